#pragma once
// A decoded picture (storage/picture.h) as a QImage, for the entry view, the
// large view and the rendered entries of veltrix-lookup.

#include <QImage>

#include <cstdint>

#include "storage/picture.h"

namespace veltrix::document {

// The picture top row first; a null image for a picture without pixels or
// one storage::PictureSizeAccepted refuses (the decoder refuses it first).
QImage DibToQImage(const storage::DibImage& picture);

}  // namespace veltrix::document
