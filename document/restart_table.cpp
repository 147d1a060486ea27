#include "document/restart_table.h"

#include <algorithm>
#include <cstring>

#include "storage/coding.h"
#include "storage/compress.h"

namespace veltrix::document {

namespace {

constexpr char kRestartMagic[4] = {'Q', 'R', 'S', 'T'};

}  // namespace

std::vector<std::uint8_t> RestartTable::Encode() const {
  using storage::PutFixed32;
  std::vector<std::uint8_t> out;
  out.reserve(kRestartTableHeaderSize + points.size() * kRestartPointSize);
  for (char c : kRestartMagic) out.push_back(static_cast<std::uint8_t>(c));
  PutFixed32(out, 0);  // crc, filled in below
  PutFixed32(out, documentCrc);
  PutFixed32(out, documentSize);
  PutFixed32(out, itemLength);
  PutFixed32(out, static_cast<std::uint32_t>(points.size()));
  for (const RestartPoint& p : points) {
    PutFixed32(out, p.contentOffset);
    PutFixed32(out, p.itemOffset);
    PutFixed32(out, p.crc);
    PutFixed32(out, p.key);
    out.push_back(static_cast<std::uint8_t>(p.kind));
    out.insert(out.end(), 3, 0);
  }
  storage::EncodeFixed32(out.data() + 4, storage::Crc32(0, out.data() + 8, out.size() - 8));
  return out;
}

bool RestartTable::Decode(std::span<const std::uint8_t> bytes, RestartTable& out) {
  using storage::DecodeFixed32;
  if (bytes.size() < kRestartTableHeaderSize || bytes.size() > kMaxRestartTableSize) return false;
  if (std::memcmp(bytes.data(), kRestartMagic, 4) != 0) return false;
  if (DecodeFixed32(bytes.data() + 4) != storage::Crc32(0, bytes.data() + 8, bytes.size() - 8))
    return false;
  RestartTable table;
  table.documentCrc = DecodeFixed32(bytes.data() + 8);
  table.documentSize = DecodeFixed32(bytes.data() + 12);
  table.itemLength = DecodeFixed32(bytes.data() + 16);
  const std::uint32_t count = DecodeFixed32(bytes.data() + 20);
  if (count == 0 || count > (bytes.size() - kRestartTableHeaderSize) / kRestartPointSize ||
      bytes.size() != kRestartTableHeaderSize + std::uint64_t{count} * kRestartPointSize)
    return false;
  table.points.reserve(count);
  std::uint32_t lastKey[4] = {0, 0, 0, 0};
  bool seen[4] = {false, false, false, false};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = bytes.data() + kRestartTableHeaderSize + i * kRestartPointSize;
    RestartPoint point{DecodeFixed32(p), DecodeFixed32(p + 4), DecodeFixed32(p + 8),
                       DecodeFixed32(p + 12), static_cast<RestartKind>(p[16])};
    if (p[16] > static_cast<std::uint8_t>(RestartKind::kParagraphs)) return false;
    if (i == 0 ? point.contentOffset != 0 || point.itemOffset != storage::kCompressedHeaderSize
               : point.contentOffset <= table.points.back().contentOffset ||
                     point.itemOffset <= table.points.back().itemOffset)
      return false;
    if (point.contentOffset >= table.documentSize || point.itemOffset >= table.itemLength)
      return false;
    // Keys ascend within a kind, so the last point at or before a key is found by one scan.
    if (seen[p[16]] && point.key < lastKey[p[16]]) return false;
    seen[p[16]] = true;
    lastKey[p[16]] = point.key;
    table.points.push_back(point);
  }
  out = std::move(table);
  return true;
}

std::size_t RestartTable::LastAtOrBefore(RestartKind kind, std::uint32_t key) const {
  std::size_t found = points.size();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].kind != kind) continue;
    if (points[i].key > key) break;
    found = i;
  }
  return found;
}

std::string RestartTableName(std::string_view documentItem) {
  constexpr std::string_view kDocumentEnding = ".tmz";
  if (documentItem.size() > kDocumentEnding.size() &&
      documentItem.substr(documentItem.size() - kDocumentEnding.size()) == kDocumentEnding)
    documentItem.remove_suffix(kDocumentEnding.size());
  return std::string(documentItem) + ".rst";
}

}  // namespace veltrix::document
