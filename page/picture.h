#pragma once
// The pictures of the children's dictionary: the small and the large picture
// of an entry, items of images.qvn named from the entry's picture key.

#include <cstdint>

#include "storage/archive.h"
#include "storage/picture.h"

namespace veltrix::page {

// The code of LoadPicture's result when there is no picture.
inline constexpr storage::StorageCode kNoPicture = storage::kNotFound;

// The picture key of entry `entry` of document `document`: the document in
// the low 16 bits, the entry in the high 16 bits.
std::int32_t PictureKey(std::uint16_t document, std::int16_t entry);

// Decodes the small (or, with `large`, the large) picture of `pictureKey`
// from `images` into `image`; kNoPicture without the archive, the item or a
// picture that decodes whole (image untouched then). A key of -1 names none.
storage::Status LoadPicture(storage::TDataBase* images, std::int32_t pictureKey, bool large,
                            storage::DibImage& image);

}  // namespace veltrix::page
