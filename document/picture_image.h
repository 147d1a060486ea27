#pragma once
// A decoded picture (storage/picture.h) as a QImage, for the entry view, the
// large view and the rendered entries of veltrix-lookup.

#include <QImage>

#include <cstdint>

#include "storage/picture.h"

namespace veltrix::document {

// Pictures are shown up to this many pixels on a side.
inline constexpr std::int32_t kMaxPictureSide = 4096;

// The picture top row first; a null image for a picture without pixels or
// larger than kMaxPictureSide on a side.
QImage DibToQImage(const storage::DibImage& picture);

}  // namespace veltrix::document
