#pragma once
// Adding a whole item to an archive, or reading one, in one call.

#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/archive.h"
#include "storage/compress.h"
#include "storage/result.h"

namespace veltrix::storage {

// Adds an item named `name` holding `bytes` to an archive open for writing:
// begin, write, end, stopping at the first step that fails. An item that
// starts with a compressed-item header gets that header's CRC and original
// size in its directory entry.
inline Status AddItem(TDataBase& archive, const std::string& name,
                      std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return kBadArgument;
  TItemHeader header;
  header.SetName(name);
  CompressedHeader compressed;
  if (CompressedHeader::Decode(bytes, compressed)) {
    header.crc = compressed.crc;
    header.originalSize = compressed.originalSize;
  }
  Status rc = archive.BeginItem(header);
  std::uint32_t done = 0;
  if (rc.ok()) rc = archive.WriteItem(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
  if (rc.ok()) rc = archive.EndItem();
  return rc;
}

// The whole data of the item named `name`, at most `limit` bytes: kNotFound
// when there is none, kOutOfMemory when it is larger than `limit`.
inline Status ReadItem(TDataBase& archive, const std::string& name, std::uint32_t limit,
                       std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<TDataBaseItem> item;
  Status rc = archive.FindItem(name, item);
  if (!rc.ok()) return rc;
  if (!item) return kNotFound;
  if (item->GetLength() > limit) return kOutOfMemory;
  bytes.assign(item->GetLength(), 0);
  std::uint32_t done = 0;
  while (done < bytes.size()) {
    std::uint32_t got = 0;
    rc = item->Read(bytes.data() + done, static_cast<std::uint32_t>(bytes.size()) - done, got);
    if (!rc.ok()) return rc;
    if (got == 0) return kShortRead;
    done += got;
  }
  return kOk;
}

}  // namespace veltrix::storage
