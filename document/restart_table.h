#pragma once
// Restart tables: where the deflate stream of a compressed entry document can
// be entered, so that one entry is read without inflating what comes before
// it. A table is an archive item of its own beside its document ("vurel3.rst"
// beside "vurel3.tmz"); the document stays one ordinary compressed item, and
// a reader that does not look for the table reads the document whole.
//
// All integers little-endian.
//   OFFSET  SIZE  FIELD
//   0       4     magic "QRST"
//   4       4     crc: CRC-32 of the bytes from offset 8 to the end
//   8       4     documentCrc: `crc` of the document's compressed header
//   12      4     documentSize: `originalSize` of that header
//   16      4     itemLength: length of the document item in bytes
//   20      4     pointCount
//   24      pointCount points of 20 bytes, ascending in both offsets:
//     0   4  contentOffset  offset in the document image
//     4   4  itemOffset     offset in the document item (header included) of
//                           the first compressed byte from contentOffset on
//     8   4  crc            CRC-32 of the image from contentOffset up to the
//                           next point's (the last: up to documentSize)
//     12  4  key            text: the number of the entry that starts there;
//                           run and paragraph tables: the start of the record there
//     16  1  kind           0 other bytes, 1 text, 2 run table, 3 paragraph table
//     17  3  reserved, 0
// The first point is at content offset 0 and item offset 18. Between two
// points the compressed bytes inflate, from a fresh state, to exactly the
// image bytes between them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrix::document {

constexpr std::uint32_t kRestartTableHeaderSize = 24;
constexpr std::uint32_t kRestartPointSize = 20;
// Largest table a reader takes; a document of kMaxDocumentSize restarted
// every kilobyte stays below it.
constexpr std::uint32_t kMaxRestartTableSize = 8u << 20;

enum class RestartKind : std::uint8_t { kOther = 0, kText = 1, kRuns = 2, kParagraphs = 3 };

struct RestartPoint {
  std::uint32_t contentOffset = 0;
  std::uint32_t itemOffset = 0;
  std::uint32_t crc = 0;
  std::uint32_t key = 0;
  RestartKind kind = RestartKind::kOther;
};

struct RestartTable {
  std::uint32_t documentCrc = 0;
  std::uint32_t documentSize = 0;
  std::uint32_t itemLength = 0;
  std::vector<RestartPoint> points;

  std::vector<std::uint8_t> Encode() const;
  // False unless `bytes` is a whole table: magic, its CRC, a count that fits,
  // points ascending in both offsets inside the document and its item, the
  // first at (0, 18), known kinds.
  static bool Decode(std::span<const std::uint8_t> bytes, RestartTable& out);

  // Content range of point i: [contentOffset, next contentOffset or documentSize).
  std::uint32_t ContentEnd(std::size_t i) const {
    return i + 1 < points.size() ? points[i + 1].contentOffset : documentSize;
  }
  std::uint32_t ItemEnd(std::size_t i) const {
    return i + 1 < points.size() ? points[i + 1].itemOffset : itemLength;
  }
  // The last point of `kind` whose key is <= key, or points.size() when none.
  std::size_t LastAtOrBefore(RestartKind kind, std::uint32_t key) const;
};

// What is wrong with `table` as the restart table of the compressed document
// item `item`: empty when it decodes, names this item, every piece inflates
// alone to its size and CRC, the pieces make up the whole document (its CRC
// in the item's header), and every text point starts the entry it names and
// every table point the record it names. One inflate of the document.
std::string RestartTableFault(std::span<const std::uint8_t> table,
                              std::span<const std::uint8_t> item);

// The name of the restart table of the document item `documentItem`: its
// ".tmz" ending becomes ".rst" ("vurel3.tmz" -> "vurel3.rst"); other names
// get ".rst" added.
std::string RestartTableName(std::string_view documentItem);

}  // namespace veltrix::document
