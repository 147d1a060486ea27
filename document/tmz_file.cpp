#include "document/tmz_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "document/restart_table.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "storage/ascii.h"
#include "storage/coding.h"
#include "storage/compress.h"

namespace veltrix::document {

namespace {

using storage::DecodeFixed16;
using storage::DecodeFixed32;
using storage::FitsIn;

// Streams report lengths and counts as signed 32-bit values; anything below
// zero is a failure and counts as nothing.
// Compressed streams up to this size are read whole and inflated in one
// call; documents are far smaller (tens of kilobytes).
constexpr std::uint32_t kWholeStreamLimit = 32u << 20;

// A stream may deliver less than asked, so reading goes on until the count is reached or a read
// gives zero or less. The result can therefore be short, and callers compare it with what they
// asked for.
std::uint32_t ReadFully(storage::TVirtual& stream, std::uint8_t* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  while (done < count) {
    const std::int32_t got = stream.Read(buffer + done, count - done);
    if (got <= 0) break;
    done += std::min(static_cast<std::uint32_t>(got), count - done);
  }
  return done;
}

struct InflateSink {
  storage::TVirtual* stream = nullptr;
  std::vector<std::uint8_t>* image = nullptr;
  std::uint32_t limit = 0;  // the header's originalSize
};

std::uint32_t ReadFromStream(std::uint8_t* buffer, std::uint32_t count, void* userData) {
  auto* sink = static_cast<InflateSink*>(userData);
  const std::int32_t got = sink->stream->Read(buffer, count);
  return got > 0 ? std::min(static_cast<std::uint32_t>(got), count) : 0;
}

// Accepts output up to the declared size only: a stream that produces more is
// damaged, and refusing the excess makes Inflate fail instead of growing the
// image without bound.
std::uint32_t AppendToImage(const std::uint8_t* buffer, std::uint32_t count, void* userData) {
  auto* sink = static_cast<InflateSink*>(userData);
  // The image never exceeds the limit, as it starts empty and grows by at most the room left, so
  // this subtraction cannot wrap. With a limit of 100 and 90 bytes held, a block of 20 is cut to
  // 10.
  const std::uint32_t room = sink->limit - static_cast<std::uint32_t>(sink->image->size());
  const std::uint32_t taken = std::min(count, room);
  sink->image->insert(sink->image->end(), buffer, buffer + taken);
  return taken;
}

// Reads a table of records that ends with a sentinel start. The records must
// fit in the image, the first must start at 0 and no start may be smaller than
// the one before it. `decode` turns the bytes of one record into a value.
template <typename Record, typename DecodeRecord>
bool ReadSentinelTable(const std::vector<std::uint8_t>& image, std::uint32_t offset,
                       std::uint32_t recordSize, DecodeRecord decode, std::vector<Record>& out) {
  if (offset < kDocumentHeaderSize) return false;
  std::uint64_t at = offset;
  std::uint32_t previous = 0;
  for (;;) {
    if (!FitsIn(image.size(), at, recordSize)) return false;
    const Record record = decode(image.data() + at);
    out.push_back(record);
    if (record.start == kSentinel) break;
    // Equal neighbours pass: starts 0, 5, 5 are accepted, 0, 5, 3 are not. A size of 1 means that
    // this is the first record.
    if (out.size() == 1 ? record.start != 0 : record.start < previous) return false;
    previous = record.start;
    at += recordSize;
  }
  // A table that holds nothing but its sentinel is refused, so a loaded document has at least one
  // real run and paragraph.
  return out.size() > 1;
}

TDocumentHeader DecodeHeader(const std::uint8_t* h) {
  TDocumentHeader header;
  header.paragraphTableOffset = DecodeFixed32(h + 4);
  header.runTableOffset = DecodeFixed32(h + 8);
  header.textOffset = DecodeFixed32(h + 12);
  header.fontTableOffset = DecodeFixed32(h + 16);
  header.colourTableOffset = DecodeFixed32(h + 20);
  header.fontCount = h[28];
  header.colourCount = h[29];
  header.defaultTabWidth = DecodeFixed16(h + 32);
  return header;
}

TTextRun DecodeRun(const std::uint8_t* p) {
  return TTextRun{DecodeFixed32(p), p[4], p[5], p[6], p[7]};
}

TParagraphFormat DecodeParagraph(const std::uint8_t* p) {
  return TParagraphFormat{DecodeFixed32(p), static_cast<std::int16_t>(DecodeFixed16(p + 4)),
                          static_cast<std::int16_t>(DecodeFixed16(p + 6)),
                          static_cast<std::int16_t>(DecodeFixed16(p + 8))};
}

// `count` font entries, or colours, from their bytes.
std::vector<TFontEntry> DecodeFonts(const std::uint8_t* table, std::uint32_t count) {
  std::vector<TFontEntry> fonts;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = table + i * kFontEntrySize;
    const std::uint8_t* faceEnd = std::find(p, p + 256, std::uint8_t{0});
    fonts.push_back(TFontEntry{std::string(p, faceEnd), p[256], p[257]});
  }
  return fonts;
}

std::vector<TColour> DecodeColours(const std::uint8_t* table, std::uint32_t count) {
  std::vector<TColour> colours;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* p = table + i * kColourSize;
    colours.push_back(TColour{p[0], p[1], p[2]});
  }
  return colours;
}

// Reads the image of a compressed document through its restart table, one
// piece at a time, each checked against the table's CRC. The last few pieces
// are kept, since the tables and the text are read in small steps.
class PieceReader {
 public:
  PieceReader(storage::TVirtual& item, const RestartTable& table) : m_item(item), m_table(table) {}

  // The inflated bytes of piece i; null when they cannot be read, do not
  // inflate to the piece's size or do not match its CRC.
  const std::vector<std::uint8_t>* Piece(std::size_t i) {
    for (const Kept& kept : m_kept)
      if (kept.index == i) return &kept.bytes;
    const RestartPoint& point = m_table.points[i];
    const std::uint32_t itemEnd = m_table.ItemEnd(i);
    const std::uint32_t contentEnd = m_table.ContentEnd(i);
    std::vector<std::uint8_t> compressed(itemEnd - point.itemOffset);
    if (m_item.Seek(static_cast<std::int32_t>(point.itemOffset), storage::SeekOrigin::kStart) !=
            static_cast<std::int32_t>(point.itemOffset) ||
        ReadFully(m_item, compressed.data(), static_cast<std::uint32_t>(compressed.size())) !=
            compressed.size())
      return nullptr;
    Kept kept{i, {}};
    if (!storage::InflatePiece(compressed, contentEnd - point.contentOffset, kept.bytes).ok() ||
        storage::Crc32(0, kept.bytes.data(), kept.bytes.size()) != point.crc)
      return nullptr;
    if (m_kept.size() == kKeptPieces) m_kept.erase(m_kept.begin());
    m_kept.push_back(std::move(kept));
    return &m_kept.back().bytes;
  }

  // Copies image bytes [offset, offset + count) to `out`.
  bool Read(std::uint32_t offset, std::uint32_t count, std::uint8_t* out) {
    if (!FitsIn(m_table.documentSize, offset, count)) return false;
    while (count > 0) {
      const auto after = std::upper_bound(
          m_table.points.begin(), m_table.points.end(), offset,
          [](std::uint32_t o, const RestartPoint& p) { return o < p.contentOffset; });
      const auto i = static_cast<std::size_t>(after - m_table.points.begin()) - 1;
      const std::vector<std::uint8_t>* piece = Piece(i);
      if (!piece) return false;
      const std::uint32_t at = offset - m_table.points[i].contentOffset;
      const std::uint32_t n =
          std::min<std::uint32_t>(count, static_cast<std::uint32_t>(piece->size()) - at);
      std::memcpy(out, piece->data() + at, n);
      out += n;
      offset += n;
      count -= n;
    }
    return true;
  }

 private:
  static constexpr std::size_t kKeptPieces = 4;
  struct Kept {
    std::size_t index;
    std::vector<std::uint8_t> bytes;
  };
  storage::TVirtual& m_item;
  const RestartTable& m_table;
  std::vector<Kept> m_kept;
};

// The records of a sentinel table that cover text positions [first, last],
// read from the restart point of that table at or before `first`: the last
// record starting at or before `first`, moved to 0, then those starting up to
// `last`, moved by -first, then a sentinel. False when the point is not on a
// record of the table or the records there disagree with it or with their order.
template <typename Record, typename DecodeRecord>
bool ReadCoveringRecords(PieceReader& pieces, const RestartTable& table, RestartKind kind,
                         std::uint32_t tableOffset, std::uint32_t recordSize, DecodeRecord decode,
                         std::uint32_t first, std::uint32_t last, std::vector<Record>& out) {
  const std::size_t at = table.LastAtOrBefore(kind, first);
  if (at == table.points.size() || tableOffset < kDocumentHeaderSize) return false;
  const RestartPoint& point = table.points[at];
  if (point.contentOffset < tableOffset || (point.contentOffset - tableOffset) % recordSize != 0)
    return false;
  std::vector<Record> records;
  std::uint32_t offset = point.contentOffset;
  std::uint32_t previous = point.key;
  bool covered = false;
  std::uint8_t bytes[16];
  for (;;) {
    if (!pieces.Read(offset, recordSize, bytes)) return false;
    Record record = decode(bytes);
    if (offset == point.contentOffset && record.start != point.key) return false;
    if (record.start == kSentinel || record.start > last) break;
    if (record.start < previous) return false;
    previous = record.start;
    if (record.start <= first) {
      record.start = 0;
      records.assign(1, record);
      covered = true;
    } else {
      record.start -= first;
      records.push_back(record);
    }
    offset += recordSize;
  }
  if (!covered) return false;
  Record sentinel{};
  sentinel.start = kSentinel;
  records.push_back(sentinel);
  out = std::move(records);
  return true;
}

}  // namespace

void TTMZFile::Reset() {
  m_loaded = false;
  m_slice = false;
  m_firstEntry = 0;
  m_header = TDocumentHeader{};
  m_text.assign(kTextPadding + 1, 0);
  m_textLength = 0;
  m_runs.clear();
  m_paragraphs.clear();
  m_fonts.clear();
  m_colours.clear();
  m_entryStarts.clear();
}

storage::Status TTMZFile::Open(storage::TVirtual& stream) {
  Reset();
  storage::Status code;
  try {
    code = Load(stream);
  } catch (const std::bad_alloc&) {
    code = storage::kOutOfMemory;
  }
  if (!code.ok()) Reset();
  return code;
}

storage::Status TTMZFile::Load(storage::TVirtual& stream) {
  if (LoadCompressed(stream).ok()) return storage::kOk;
  Reset();
  return LoadRaw(stream);
}

storage::Status TTMZFile::LoadCompressed(storage::TVirtual& stream) {
  if (stream.Seek(0, storage::SeekOrigin::kStart) != 0) return storage::kShortRead;
  std::uint8_t head[storage::kCompressedHeaderSize];
  if (ReadFully(stream, head, sizeof head) != sizeof head) return storage::kShortRead;
  storage::CompressedHeader header;
  if (!storage::CompressedHeader::Decode(head, header)) return storage::kWrongMagic;
  if (header.originalSize > kMaxDocumentSize) return storage::kOutOfMemory;

  const std::int32_t length = stream.Length();
  const std::uint32_t compressedSize =
      length > static_cast<std::int32_t>(storage::kCompressedHeaderSize)
          ? static_cast<std::uint32_t>(length) - storage::kCompressedHeaderSize
          : 0;
  // A document's stream is read whole and inflated in one call; a stream that
  // fails there (or is too large to read whole) goes through the chunked
  // inflate below, which gives the verdict.
  if (compressedSize > 0 && compressedSize <= kWholeStreamLimit) {
    std::vector<std::uint8_t> compressed(compressedSize);
    std::vector<std::uint8_t> image;
    if (ReadFully(stream, compressed.data(), compressedSize) == compressedSize &&
        storage::InflateWhole(compressed, header.originalSize, image).ok()) {
      return Decode(image);
    }
    if (stream.Seek(storage::kCompressedHeaderSize, storage::SeekOrigin::kStart) !=
        static_cast<std::int32_t>(storage::kCompressedHeaderSize)) {
      return storage::kShortRead;
    }
  }

  // The declared size is only a bound: the image grows as output arrives, so a
  // small item cannot make the loader reserve a large block.
  std::vector<std::uint8_t> image;
  image.reserve(std::min<std::uint32_t>(header.originalSize, 1u << 20));
  InflateSink sink{&stream, &image, header.originalSize};
  std::uint32_t crc = 0;
  if (!storage::Inflate(ReadFromStream, AppendToImage, nullptr, crc, header.originalSize,
                        compressedSize, &sink)
           .ok()) {
    return storage::kCorrupt;
  }
  return Decode(image);
}

storage::Status TTMZFile::LoadRaw(storage::TVirtual& stream) {
  if (stream.Seek(0, storage::SeekOrigin::kStart) != 0) return storage::kShortRead;
  const std::int32_t length = stream.Length();
  if (length < static_cast<std::int32_t>(kDocumentHeaderSize)) return storage::kShortRead;
  if (static_cast<std::uint32_t>(length) > kMaxDocumentSize) return storage::kOutOfMemory;
  std::vector<std::uint8_t> image(static_cast<std::uint32_t>(length));
  if (ReadFully(stream, image.data(), kDocumentHeaderSize) != kDocumentHeaderSize) {
    return storage::kShortRead;
  }
  if (std::memcmp(image.data(), "QDOC", 4) != 0) return storage::kWrongMagic;
  const std::uint32_t rest = static_cast<std::uint32_t>(length) - kDocumentHeaderSize;
  if (ReadFully(stream, image.data() + kDocumentHeaderSize, rest) != rest) {
    return storage::kShortRead;
  }
  return Decode(image);
}

// Checks the whole image before anything is kept, so a refused document leaves
// no partial tables behind.
storage::Status TTMZFile::Decode(const std::vector<std::uint8_t>& image) {
  if (image.size() < kDocumentHeaderSize) return storage::kShortRead;
  const std::uint8_t* h = image.data();
  if (std::memcmp(h, "QDOC", 4) != 0) return storage::kWrongMagic;

  const TDocumentHeader header = DecodeHeader(h);

  // Text: from its offset to the first NUL, which must lie inside the image.
  if (header.textOffset < kDocumentHeaderSize || header.textOffset >= image.size()) {
    return storage::kShortRead;
  }
  const auto textBegin = image.begin() + header.textOffset;
  const auto nul = std::find(textBegin, image.end(), kEndOfText);
  if (nul == image.end()) return storage::kShortRead;
  const auto textLength = static_cast<std::uint32_t>(nul - textBegin);

  std::vector<TTextRun> runs;
  if (!ReadSentinelTable(
          image, header.runTableOffset, kRunSize, DecodeRun, runs)) {
    return storage::kShortRead;
  }
  std::vector<TParagraphFormat> paragraphs;
  if (!ReadSentinelTable(
          image, header.paragraphTableOffset, kParagraphSize, DecodeParagraph, paragraphs)) {
    return storage::kShortRead;
  }

  // Fonts and colours are sized by their counts; an empty table's offset is never used.
  std::vector<TFontEntry> fonts;
  if (header.fontCount > 0) {
    if (header.fontTableOffset < kDocumentHeaderSize ||
        !FitsIn(image.size(), header.fontTableOffset,
                std::uint64_t{header.fontCount} * kFontEntrySize)) {
      return storage::kShortRead;
    }
    fonts = DecodeFonts(image.data() + header.fontTableOffset, header.fontCount);
  }
  std::vector<TColour> colours;
  if (header.colourCount > 0) {
    if (header.colourTableOffset < kDocumentHeaderSize ||
        !FitsIn(image.size(), header.colourTableOffset,
                std::uint64_t{header.colourCount} * kColourSize)) {
      return storage::kShortRead;
    }
    colours = DecodeColours(image.data() + header.colourTableOffset, header.colourCount);
  }

  std::vector<std::uint8_t> text(textBegin, nul);
  text.resize(std::size_t{textLength} + 1 + kTextPadding, 0);
  std::vector<std::uint32_t> entryStarts;
  if (textLength > 0) entryStarts.push_back(0);
  for (std::uint32_t i = 0; i < textLength; ++i) {
    if (text[i] == kEntryEnd && i + 1 < textLength) entryStarts.push_back(i + 1);
  }

  m_header = header;
  m_text = std::move(text);
  m_textLength = textLength;
  m_runs = std::move(runs);
  m_paragraphs = std::move(paragraphs);
  m_fonts = std::move(fonts);
  m_colours = std::move(colours);
  m_entryStarts = std::move(entryStarts);
  m_loaded = true;
  return storage::kOk;
}

storage::Status TTMZFile::OpenImage(std::span<const std::uint8_t> image) {
  if (image.size() > 0x7FFFFFFFu) {
    Reset();
    return storage::kOutOfMemory;
  }
  storage::TVirtualMemory stream(image);
  return Open(stream);
}

storage::Status TTMZFile::OpenItem(storage::TDataBase& archive, const std::string& itemName,
                                   storage::Status* found) {
  std::unique_ptr<storage::TDataBaseItem> item;
  storage::Status code = archive.FindItem(itemName, item);
  if (code.ok() && !item) code = storage::kNotFound;
  if (found) *found = code;
  if (!code.ok()) {
    Reset();
    return code;
  }
  storage::TVirtualDatabaseFile stream(*item);
  code = Open(stream);
  stream.Close();
  return code;
}

storage::Status TTMZFile::OpenEntry(storage::TDataBase& archive, const std::string& itemName,
                                    std::uint32_t entry, storage::Status* found) {
  std::unique_ptr<storage::TDataBaseItem> item;
  storage::Status code = archive.FindItem(itemName, item);
  if (code.ok() && !item) code = storage::kNotFound;
  if (found) *found = code;
  Reset();
  if (!code.ok()) return code;

  std::vector<std::uint8_t> table;
  if (!storage::ReadItem(archive, RestartTableName(itemName), kMaxRestartTableSize, table).ok())
    table.clear();
  storage::TVirtualDatabaseFile stream(*item);
  code = OpenEntry(stream, table, entry);
  stream.Close();
  return code;
}

storage::Status TTMZFile::OpenEntry(storage::TVirtual& stream,
                                    std::span<const std::uint8_t> restartTable,
                                    std::uint32_t entry) {
  Reset();
  if (!restartTable.empty()) {
    try {
      if (LoadSlice(stream, restartTable, entry).ok()) return storage::kOk;
    } catch (const std::bad_alloc&) {
    }
    Reset();
  }
  return Open(stream);
}

// Every check fails over to the whole document, which gives the verdict, so
// the codes here only say that this way did not work.
storage::Status TTMZFile::LoadSlice(storage::TVirtual& item,
                                    std::span<const std::uint8_t> tableBytes, std::uint32_t entry) {
  RestartTable table;
  const std::int32_t length = item.Length();
  if (!RestartTable::Decode(tableBytes, table) || length < 0 ||
      table.itemLength != static_cast<std::uint32_t>(length) ||
      table.documentSize < kDocumentHeaderSize || table.documentSize > kMaxDocumentSize)
    return storage::kCorrupt;
  std::uint8_t head[storage::kCompressedHeaderSize];
  storage::CompressedHeader compressed;
  if (item.Seek(0, storage::SeekOrigin::kStart) != 0 ||
      ReadFully(item, head, sizeof head) != sizeof head ||
      !storage::CompressedHeader::Decode(head, compressed) ||
      compressed.method != storage::kMethodDeflate || compressed.crc != table.documentCrc ||
      compressed.originalSize != table.documentSize)
    return storage::kCorrupt;

  PieceReader pieces(item, table);
  std::uint8_t h[kDocumentHeaderSize];
  if (!pieces.Read(0, kDocumentHeaderSize, h) || std::memcmp(h, "QDOC", 4) != 0)
    return storage::kCorrupt;
  const TDocumentHeader header = DecodeHeader(h);
  if (header.textOffset < kDocumentHeaderSize || header.textOffset >= table.documentSize)
    return storage::kCorrupt;

  std::vector<TFontEntry> fonts;
  std::vector<TColour> colours;
  std::vector<std::uint8_t> bytes;
  if (header.fontCount > 0) {
    bytes.resize(std::size_t{header.fontCount} * kFontEntrySize);
    if (header.fontTableOffset < kDocumentHeaderSize ||
        !pieces.Read(header.fontTableOffset, static_cast<std::uint32_t>(bytes.size()), bytes.data()))
      return storage::kCorrupt;
    fonts = DecodeFonts(bytes.data(), header.fontCount);
  }
  if (header.colourCount > 0) {
    bytes.resize(std::size_t{header.colourCount} * kColourSize);
    if (header.colourTableOffset < kDocumentHeaderSize ||
        !pieces.Read(header.colourTableOffset, static_cast<std::uint32_t>(bytes.size()),
                     bytes.data()))
      return storage::kCorrupt;
    colours = DecodeColours(bytes.data(), header.colourCount);
  }

  // The entry's text: from the text restart at or before it, counting form
  // feeds, up to and including its own. The count agrees with every text
  // restart passed on the way.
  const std::size_t from = table.LastAtOrBefore(RestartKind::kText, entry);
  const std::size_t firstText = table.LastAtOrBefore(RestartKind::kText, 0);
  if (from == table.points.size() || firstText == table.points.size() ||
      table.points[firstText].contentOffset != header.textOffset ||
      table.points[from].contentOffset < header.textOffset)
    return storage::kCorrupt;
  std::uint32_t number = table.points[from].key;
  std::uint32_t start = table.points[from].contentOffset;
  std::vector<std::uint8_t> text;
  bool ended = false;
  for (std::size_t i = from; i < table.points.size() && !ended; ++i) {
    const RestartPoint& point = table.points[i];
    if (i > from && point.kind == RestartKind::kText && point.key != number)
      return storage::kCorrupt;
    const std::vector<std::uint8_t>* piece = pieces.Piece(i);
    if (!piece) return storage::kCorrupt;
    std::size_t j = 0;
    for (; j < piece->size() && !ended; ++j) {
      const std::uint8_t b = (*piece)[j];
      if (number == entry) {
        if (b == kEndOfText) {
          ended = true;
        } else {
          text.push_back(b);
          ended = b == kEntryEnd;
        }
      } else if (b == kEndOfText) {
        return storage::kCorrupt;  // past the last entry: the whole document answers
      } else if (b == kEntryEnd) {
        ++number;
        start = point.contentOffset + static_cast<std::uint32_t>(j) + 1;
      }
    }
    // The rest of the piece is at hand: its entries must bring the count to
    // the next text restart's number.
    if (ended && i + 1 < table.points.size() && table.points[i + 1].kind == RestartKind::kText) {
      if (text.empty() || text.back() != kEntryEnd) return storage::kCorrupt;
      std::uint32_t after = number + 1;
      for (; j < piece->size(); ++j) {
        if ((*piece)[j] == kEndOfText) return storage::kCorrupt;
        if ((*piece)[j] == kEntryEnd) ++after;
      }
      if (after != table.points[i + 1].key) return storage::kCorrupt;
    }
  }
  // An entry with nothing before the text's end is no entry (as in Decode).
  if (!ended || text.empty()) return storage::kCorrupt;
  const std::uint32_t first = start - header.textOffset;
  const std::uint32_t last =
      first + static_cast<std::uint32_t>(text.size()) - (text.back() == kEntryEnd ? 1 : 0);

  std::vector<TTextRun> runs;
  std::vector<TParagraphFormat> paragraphs;
  if (!ReadCoveringRecords(pieces, table, RestartKind::kRuns, header.runTableOffset, kRunSize,
                           DecodeRun, first, last, runs) ||
      !ReadCoveringRecords(pieces, table, RestartKind::kParagraphs, header.paragraphTableOffset,
                           kParagraphSize, DecodeParagraph, first, last, paragraphs))
    return storage::kCorrupt;

  m_textLength = static_cast<std::uint32_t>(text.size());
  text.resize(text.size() + 1 + kTextPadding, 0);
  m_header = header;
  m_text = std::move(text);
  m_runs = std::move(runs);
  m_paragraphs = std::move(paragraphs);
  m_fonts = std::move(fonts);
  m_colours = std::move(colours);
  m_entryStarts.assign(1, 0);
  m_firstEntry = entry;
  m_slice = true;
  m_loaded = true;
  return storage::kOk;
}

int TTMZFile::FindFont(std::string_view faceName) const {
  for (const TFontEntry& font : m_fonts) {
    if (storage::AsciiEqualNoCase(font.faceName, faceName)) return font.id;
  }
  return -1;
}

// Distance is the sum of the three channel differences; a tie keeps the earlier colour. With black
// and (255, 0, 0) in the table, (200, 0, 0) is 200 from the first and 55 from the second, so the
// result is 2. ColourAt counts from 0, so its index is one less.
int TTMZFile::NearestColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
  int best = 0;
  int bestDistance = -1;
  for (std::size_t i = 0; i < m_colours.size(); ++i) {
    const TColour& c = m_colours[i];
    const int distance =
        std::abs(c.red - red) + std::abs(c.green - green) + std::abs(c.blue - blue);
    if (bestDistance < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best + 1;
}

const TFontEntry* TTMZFile::FontById(std::uint8_t id) const {
  for (const TFontEntry& font : m_fonts) {
    if (font.id == id) return &font;
  }
  return nullptr;
}

TColour TTMZFile::ColourAt(std::uint8_t index) const {
  return index < m_colours.size() ? m_colours[index] : TColour{};
}

std::uint32_t TTMZFile::EntryCount() const {
  return m_firstEntry + static_cast<std::uint32_t>(m_entryStarts.size());
}

std::uint32_t EntryStart(const TTMZFile& document, std::uint32_t n, const std::uint8_t** pointer) {
  const std::uint32_t held = n - document.m_firstEntry;
  const std::uint32_t position = n >= document.m_firstEntry && held < document.m_entryStarts.size()
                                     ? document.m_entryStarts[held]
                                     : document.TextLength();
  if (pointer) *pointer = document.Text() + position;
  return position;
}

// No length limit is taken: the pointer must not be null and must lie in text that ends with 0x0C
// or NUL, or the scan runs on past the buffer.
std::uint32_t EntryLength(const std::uint8_t* pointer) {
  std::uint32_t length = 0;
  while (pointer[length] != kEntryEnd && pointer[length] != kEndOfText) ++length;
  return length;
}

const std::uint8_t* EntryEnd(const TTMZFile& document, std::uint32_t n) {
  const std::uint8_t* start = nullptr;
  EntryStart(document, n, &start);
  return start + EntryLength(start);
}

namespace {

// The last record (sentinel excluded) whose start is <= position.
template <typename Record>
const Record* LastAtOrBefore(std::span<const Record> table, std::uint32_t position) {
  if (table.size() < 2) return nullptr;
  const auto records = table.first(table.size() - 1);
  // The search finds the first record that starts after the position, and the one before it
  // applies. With starts 0, 10 and 20, position 15 leads to 20 and so returns 10; of several equal
  // starts the last wins.
  const auto after = std::upper_bound(records.begin(), records.end(), position,
                                      [](std::uint32_t p, const Record& r) { return p < r.start; });
  return after == records.begin() ? nullptr : &*(after - 1);
}

}  // namespace

const TTextRun* RunAt(const TTMZFile& document, std::uint32_t position) {
  return LastAtOrBefore(document.Runs(), position);
}

const TParagraphFormat* ParagraphAt(const TTMZFile& document, std::uint32_t position) {
  return LastAtOrBefore(document.Paragraphs(), position);
}

// EntryStart must run first, as it fills in the text pointer that EntryLength scans. For n past
// the last entry the length is 0, while run and paragraph still name the records in force at the
// end of the text; in an empty object they are null.
EntryLocation LocateEntry(const TTMZFile& document, std::uint32_t n) {
  EntryLocation location;
  location.position = EntryStart(document, n, &location.text);
  location.length = EntryLength(location.text);
  location.run = RunAt(document, location.position);
  location.paragraph = ParagraphAt(document, location.position);
  return location;
}

}  // namespace veltrix::document
