#include "page/picture.h"

#include <memory>
#include <string>

#include "storage/data_files.h"

namespace veltrix::page {

std::int32_t PictureKey(std::uint16_t document, std::int16_t entry) {
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(entry)) << 16) | document);
}

storage::Status LoadPicture(storage::TDataBase* images, std::int32_t pictureKey, bool large,
                            storage::DibImage& image) {
  if (images == nullptr || pictureKey == -1) return kNoPicture;
  const auto bits = static_cast<std::uint32_t>(pictureKey);
  // Both halves as signed numbers, the entry first.
  const int entry = static_cast<std::int16_t>(bits >> 16);
  const int document = static_cast<std::int16_t>(bits & 0xFFFFu);
  const std::string name = large ? storage::files::LargePictureItemName(entry, document)
                                 : storage::files::PictureItemName(entry, document);
  std::unique_ptr<storage::TDataBaseItem> item;
  if (!images->FindItem(name, item).ok() || !item) return kNoPicture;
  storage::DibImage decoded;
  if (!storage::TInflateStuff::DecodePicture(*item, decoded).ok()) return kNoPicture;
  // The decoder keeps the rows an item delivers; a header that claims more
  // rows than the item holds makes it no picture here.
  if (decoded.pixels.size() <
      static_cast<std::uint64_t>(decoded.stride) * static_cast<std::uint32_t>(decoded.height))
    return kNoPicture;
  image = std::move(decoded);
  return storage::kOk;
}

}  // namespace veltrix::page
