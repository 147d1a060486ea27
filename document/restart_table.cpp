/*
 * Writes, reads and checks a table of places where a compressed document can be inflated without
 * what comes before them. Encode and Decode share one byte layout under a checksum, and Decode
 * hands out a table only when its offsets ascend and its keys keep their order. LastAtOrBefore
 * relies on that order to choose a point. RestartTableFault does the costly check: it decodes the
 * table, matches it to the compressed item, inflates each piece alone and compares the points with
 * the joined document.
 */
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
    // Three zero bytes fill the point up to 20; Decode reads only the kind byte before them.
    out.insert(out.end(), 3, 0);
  }
  // The checksum comes last because it covers every byte from 8 on; the magic and the checksum
  // field itself stay outside it, and Decode sums the same range.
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
  // An empty table is refused, and so are missing or surplus bytes: with a header of 24 bytes and
  // points of 20, two points need exactly 64.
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
    // This must precede the key check below, which indexes seen and lastKey with the same byte.
    if (p[16] > static_cast<std::uint8_t>(RestartKind::kParagraphs)) return false;
    // The first piece starts at the document's first byte, right behind the compressed header.
    // Both offsets then rise strictly, so no piece is empty and the distance from one point to the
    // next never goes negative.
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
  // Assigned only after every check, so a refused table leaves the caller's one as it was.
  out = std::move(table);
  return true;
}

// Returns points.size() when no point of the kind lies at or before the key. With text keys 0, 40
// and 90, key 50 gives the point of 40, and 90 ends the scan.
std::size_t RestartTable::LastAtOrBefore(RestartKind kind, std::uint32_t key) const {
  std::size_t found = points.size();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].kind != kind) continue;
    if (points[i].key > key) break;
    found = i;
  }
  return found;
}

// Returns an empty string for a table that fits the item, otherwise the first fault found as the
// end of a sentence.
std::string RestartTableFault(std::span<const std::uint8_t> tableBytes,
                              std::span<const std::uint8_t> item) {
  using storage::DecodeFixed32;
  RestartTable table;
  if (!RestartTable::Decode(tableBytes, table)) return "it is damaged";
  storage::CompressedHeader header;
  if (!storage::CompressedHeader::Decode(item, header) || table.itemLength != item.size() ||
      table.documentCrc != header.crc || table.documentSize != header.originalSize)
    return "it was written for another document";
  std::vector<std::uint8_t> image;
  std::vector<std::uint8_t> piece;
  for (std::size_t i = 0; i < table.points.size(); ++i) {
    const RestartPoint& p = table.points[i];
    const auto compressed = item.subspan(p.itemOffset, table.ItemEnd(i) - p.itemOffset);
    if (!storage::InflatePiece(compressed, table.ContentEnd(i) - p.contentOffset, piece).ok() ||
        storage::Crc32(0, piece.data(), piece.size()) != p.crc)
      return "its piece at " + std::to_string(p.contentOffset) + " does not inflate alone";
    image.insert(image.end(), piece.begin(), piece.end());
  }
  if (storage::Crc32(0, image.data(), image.size()) != header.crc)
    return "its pieces do not make up the document";
  if (image.size() < 34) return "the document is too short";
  const std::uint32_t textOffset = DecodeFixed32(image.data() + 12);
  const std::uint32_t runOffset = DecodeFixed32(image.data() + 8);
  const std::uint32_t paragraphOffset = DecodeFixed32(image.data() + 4);
  std::uint32_t entries = 0;
  // Runs on from one text point to the next, so the text is scanned once and entries holds the
  // 0x0C bytes passed so far.
  std::uint32_t counted = textOffset;
  for (const RestartPoint& p : table.points) {
    const std::string where = "its point at " + std::to_string(p.contentOffset);
    switch (p.kind) {
      case RestartKind::kOther:
        break;
      case RestartKind::kText:
        if (p.contentOffset < textOffset || p.contentOffset < counted)
          return where + " is not in the text";
        for (; counted < p.contentOffset; ++counted) {
          if (image[counted] == 0) return where + " is past the text's end";
          if (image[counted] == 0x0C) ++entries;
        }
        // With the text at 100 and its first 0x0C at 102, a point at 103 must have key 1; one at
        // 104 does not follow a 0x0C and is refused.
        if ((p.contentOffset > textOffset && image[p.contentOffset - 1] != 0x0C) ||
            p.key != entries)
          return where + " does not start entry " + std::to_string(p.key);
        break;
      case RestartKind::kRuns:
      case RestartKind::kParagraphs: {
        const std::uint32_t start = p.kind == RestartKind::kRuns ? runOffset : paragraphOffset;
        // Records start with their key: with runs from 200, a point at 224 is the fourth record
        // and its first four bytes must equal the point's key.
        const std::uint32_t size = p.kind == RestartKind::kRuns ? 8 : 10;
        if (p.contentOffset < start || (p.contentOffset - start) % size != 0 ||
            p.contentOffset + 4 > image.size() || DecodeFixed32(image.data() + p.contentOffset) != p.key)
          return where + " does not start a record at " + std::to_string(p.key);
        break;
      }
    }
  }
  return {};
}

std::string RestartTableName(std::string_view documentItem) {
  constexpr std::string_view kDocumentEnding = ".tmz";
  // Only a longer name loses the ending: "a.tmz" gives "a.rst", while ".tmz" alone gives
  // ".tmz.rst".
  if (documentItem.size() > kDocumentEnding.size() &&
      documentItem.substr(documentItem.size() - kDocumentEnding.size()) == kDocumentEnding)
    documentItem.remove_suffix(kDocumentEnding.size());
  return std::string(documentItem) + ".rst";
}

}  // namespace veltrix::document
