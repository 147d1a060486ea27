#pragma once
// Adding a whole item to an archive in one call.

#include <limits>
#include <span>
#include <string>

#include "storage/archive.h"
#include "storage/compress.h"
#include "storage/result.h"

namespace veltrix::storage {

// Adds an item named `name` holding `bytes` to an archive open for writing:
// begin, write, end, stopping at the first code that is not kOk. An item that
// starts with a compressed-item header gets that header's CRC and original
// size in its directory entry.
[[nodiscard]] inline StorageCode AddItem(TDataBase& archive, const std::string& name,
                                         std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return kBadArgument;
  TItemHeader header;
  header.SetName(name);
  CompressedHeader compressed;
  if (CompressedHeader::Decode(bytes, compressed)) {
    header.crc = compressed.crc;
    header.originalSize = compressed.originalSize;
  }
  StorageCode rc = archive.BeginItem(header);
  std::uint32_t done = 0;
  if (rc == kOk)
    rc = archive.WriteItem(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
  if (rc == kOk) rc = archive.EndItem();
  return rc;
}

}  // namespace veltrix::storage
