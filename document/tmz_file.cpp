#include "document/tmz_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "storage/archive.h"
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
    if (out.size() == 1 ? record.start != 0 : record.start < previous) return false;
    previous = record.start;
    at += recordSize;
  }
  return out.size() > 1;
}

}  // namespace

void TTMZFile::Reset() {
  m_loaded = false;
  m_header = TDocumentHeader{};
  m_text.assign(kTextPadding + 1, 0);
  m_textLength = 0;
  m_runs.clear();
  m_paragraphs.clear();
  m_fonts.clear();
  m_colours.clear();
  m_entryStarts.clear();
}

std::uint16_t TTMZFile::Open(storage::TVirtual& stream) {
  Reset();
  std::uint16_t code;
  try {
    code = Load(stream);
  } catch (const std::bad_alloc&) {
    code = storage::kOutOfMemory;
  }
  if (code != storage::kOk) Reset();
  return code;
}

std::uint16_t TTMZFile::Load(storage::TVirtual& stream) {
  if (LoadCompressed(stream) == storage::kOk) return storage::kOk;
  Reset();
  return LoadRaw(stream);
}

std::uint16_t TTMZFile::LoadCompressed(storage::TVirtual& stream) {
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
        storage::InflateWhole(compressed, header.originalSize, image) == storage::kOk) {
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
  if (storage::Inflate(ReadFromStream, AppendToImage, nullptr, crc, header.originalSize,
                       compressedSize, &sink) != storage::kOk) {
    return storage::kCorrupt;
  }
  return Decode(image);
}

std::uint16_t TTMZFile::LoadRaw(storage::TVirtual& stream) {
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
std::uint16_t TTMZFile::Decode(const std::vector<std::uint8_t>& image) {
  if (image.size() < kDocumentHeaderSize) return storage::kShortRead;
  const std::uint8_t* h = image.data();
  if (std::memcmp(h, "QDOC", 4) != 0) return storage::kWrongMagic;

  TDocumentHeader header;
  header.paragraphTableOffset = DecodeFixed32(h + 4);
  header.runTableOffset = DecodeFixed32(h + 8);
  header.textOffset = DecodeFixed32(h + 12);
  header.fontTableOffset = DecodeFixed32(h + 16);
  header.colourTableOffset = DecodeFixed32(h + 20);
  header.fontCount = h[28];
  header.colourCount = h[29];
  header.defaultTabWidth = DecodeFixed16(h + 32);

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
          image, header.runTableOffset, kRunSize,
          [](const std::uint8_t* p) {
            return TTextRun{DecodeFixed32(p), p[4], p[5], p[6], p[7]};
          },
          runs)) {
    return storage::kShortRead;
  }
  std::vector<TParagraphFormat> paragraphs;
  if (!ReadSentinelTable(
          image, header.paragraphTableOffset, kParagraphSize,
          [](const std::uint8_t* p) {
            return TParagraphFormat{DecodeFixed32(p),
                                    static_cast<std::int16_t>(DecodeFixed16(p + 4)),
                                    static_cast<std::int16_t>(DecodeFixed16(p + 6)),
                                    static_cast<std::int16_t>(DecodeFixed16(p + 8))};
          },
          paragraphs)) {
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
    for (std::uint32_t i = 0; i < header.fontCount; ++i) {
      const std::uint8_t* p = image.data() + header.fontTableOffset + i * kFontEntrySize;
      const std::uint8_t* faceEnd = std::find(p, p + 256, std::uint8_t{0});
      fonts.push_back(TFontEntry{std::string(p, faceEnd), p[256], p[257]});
    }
  }
  std::vector<TColour> colours;
  if (header.colourCount > 0) {
    if (header.colourTableOffset < kDocumentHeaderSize ||
        !FitsIn(image.size(), header.colourTableOffset,
                std::uint64_t{header.colourCount} * kColourSize)) {
      return storage::kShortRead;
    }
    for (std::uint32_t i = 0; i < header.colourCount; ++i) {
      const std::uint8_t* p = image.data() + header.colourTableOffset + i * kColourSize;
      colours.push_back(TColour{p[0], p[1], p[2]});
    }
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

std::uint16_t TTMZFile::OpenImage(std::span<const std::uint8_t> image) {
  if (image.size() > 0x7FFFFFFFu) {
    Reset();
    return storage::kOutOfMemory;
  }
  storage::TVirtualMemory stream(image);
  return Open(stream);
}

std::uint16_t TTMZFile::OpenItem(storage::TDataBase& archive, const std::string& itemName,
                                 std::uint16_t* found) {
  std::unique_ptr<storage::TDataBaseItem> item;
  std::uint16_t code = archive.FindItem(itemName, item);
  if (code == storage::kOk && !item) code = storage::kNotFound;
  if (found) *found = code;
  if (code != storage::kOk) {
    Reset();
    return code;
  }
  storage::TVirtualDatabaseFile stream(*item);
  code = Open(stream);
  stream.Close();
  return code;
}

int TTMZFile::FindFont(std::string_view faceName) const {
  for (const TFontEntry& font : m_fonts) {
    if (storage::AsciiEqualNoCase(font.faceName, faceName)) return font.id;
  }
  return -1;
}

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
  return static_cast<std::uint32_t>(m_entryStarts.size());
}

std::uint32_t EntryStart(const TTMZFile& document, std::uint32_t n, const std::uint8_t** pointer) {
  const std::uint32_t position =
      n < document.m_entryStarts.size() ? document.m_entryStarts[n] : document.TextLength();
  if (pointer) *pointer = document.Text() + position;
  return position;
}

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

EntryLocation LocateEntry(const TTMZFile& document, std::uint32_t n) {
  EntryLocation location;
  location.position = EntryStart(document, n, &location.text);
  location.length = EntryLength(location.text);
  location.run = RunAt(document, location.position);
  location.paragraph = ParagraphAt(document, location.position);
  return location;
}

}  // namespace veltrix::document
