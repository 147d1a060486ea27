/*
 * Collects text and its formatting, then lays them out as one document image, either raw,
 * compressed, or compressed with a restart table. Formatting calls act at the current end of the
 * text, so a run or paragraph setting has to come before the Append of the text it governs. The
 * run and paragraph tables stay ascending because text only grows and a setting made twice at one
 * position overwrites the first. The output methods are const and rebuild the image on each call;
 * both compressed forms start from the bytes of Image().
 */
#include "document/tmz_writer.h"

#include <algorithm>

#include "document/restart_table.h"
#include "storage/coding.h"
#include "storage/compress.h"

namespace veltrix::document {

namespace {

// The header stores each of the two counts in one byte, so 255 is the most it can express.
constexpr std::size_t kMaxTableEntries = 255;

// Leaves start out, since two runs that differ only in position format alike and can be merged.
bool SameAttributes(const TTextRun& a, const TTextRun& b) {
  return a.style == b.style && a.colour == b.colour && a.font == b.font && a.size == b.size;
}

bool SameIndents(const TParagraphFormat& a, const TParagraphFormat& b) {
  return a.firstIndent == b.firstIndent && a.leftIndent == b.leftIndent &&
         a.rightIndent == b.rightIndent;
}

// Starts a new record at `position`, or rewrites the last one when no text has
// been appended since it began; a record equal to its predecessor is dropped.
template <typename Record, typename Same>
void SetRecord(std::vector<Record>& table, Record record, Same same) {
  // With runs A at 0 and B at 5 and the text still 5 long, setting A again first overwrites B,
  // then finds it equal to the record before and pops it, leaving A at 0 alone. The record at 0
  // has no predecessor, so it is rewritten but never removed.
  if (table.back().start == record.start) {
    table.back() = record;
    if (table.size() > 1 && same(table[table.size() - 2], record)) table.pop_back();
  } else if (!same(table.back(), record)) {
    table.push_back(record);
  }
}

}  // namespace

// Both tables get a record at 0, as the format demands, and SetRecord can rely on back() existing.
// Text appended before any setting is 10 point (20 half-points), plain, with no indents.
TTMZWriter::TTMZWriter() {
  m_runs.push_back(TTextRun{0, 0, 0, 0, 20});
  m_paragraphs.push_back(TParagraphFormat{});
}

int TTMZWriter::AddFont(std::string_view faceName, std::uint8_t pitchAndFamily, int id) {
  if (m_fonts.size() >= kMaxTableEntries) return -1;
  // An id outside 0 to 255 asks for automatic numbering and becomes the font's table index, at
  // most 254.
  if (id < 0 || id > 255) id = static_cast<int>(m_fonts.size());
  // Cutting the name at 255 bytes leaves room for the NUL in the 256-byte field.
  m_fonts.push_back(TFontEntry{std::string(faceName.substr(0, 255)), static_cast<std::uint8_t>(id),
                               pitchAndFamily});
  return id;
}

// Returns the 0-based index that a run's colour field takes, or -1 when the table is full.
int TTMZWriter::AddColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (m_colours.size() >= kMaxTableEntries) return -1;
  m_colours.push_back(TColour{red, green, blue});
  return static_cast<int>(m_colours.size() - 1);
}

void TTMZWriter::SetRun(std::uint8_t style, std::uint8_t colour, std::uint8_t font,
                        std::uint8_t size) {
  SetRecord(m_runs, TTextRun{Position(), style, colour, font, size}, SameAttributes);
}

void TTMZWriter::SetParagraph(std::int16_t firstIndent, std::int16_t leftIndent,
                              std::int16_t rightIndent) {
  SetRecord(m_paragraphs, TParagraphFormat{Position(), firstIndent, leftIndent, rightIndent},
            SameIndents);
}

void TTMZWriter::Append(std::string_view bytes) {
  for (char c : bytes) {
    // A reader ends the text at the first NUL, so one kept here would cut off everything after it.
    if (c != '\0') m_text.push_back(c);
  }
}

std::vector<std::uint8_t> TTMZWriter::Image() const {
  using storage::PutFixed16;
  using storage::PutFixed32;
  // The header comes first and holds the offsets, so they are computed before anything is written
  // and must match the order of the writes below. With 10 bytes of text, 2 runs, 1 paragraph and 1
  // font: runs at 34 + 10 + 1 = 45, paragraphs at 45 + 3 * 8 = 69, fonts at 69 + 2 * 10 = 89,
  // colours at 89 + 260 = 349. The extra record in each of the first two tables is the sentinel.
  const std::uint32_t textOffset = kDocumentHeaderSize;
  const std::uint32_t runOffset = textOffset + Position() + 1;
  const auto runCount = static_cast<std::uint32_t>(m_runs.size());
  const std::uint32_t paragraphOffset = runOffset + (runCount + 1) * kRunSize;
  const auto paragraphCount = static_cast<std::uint32_t>(m_paragraphs.size());
  const std::uint32_t fontOffset = paragraphOffset + (paragraphCount + 1) * kParagraphSize;
  const std::uint32_t colourOffset =
      fontOffset + static_cast<std::uint32_t>(m_fonts.size()) * kFontEntrySize;

  std::vector<std::uint8_t> image;
  image.reserve(colourOffset + m_colours.size() * kColourSize);
  for (char c : {'Q', 'D', 'O', 'C'}) image.push_back(static_cast<std::uint8_t>(c));
  PutFixed32(image, paragraphOffset);
  PutFixed32(image, runOffset);
  PutFixed32(image, textOffset);
  PutFixed32(image, fontOffset);
  PutFixed32(image, colourOffset);
  PutFixed32(image, kSentinel);
  image.push_back(static_cast<std::uint8_t>(m_fonts.size()));
  image.push_back(static_cast<std::uint8_t>(m_colours.size()));
  PutFixed16(image, 0);
  PutFixed16(image, m_tabWidth);

  image.insert(image.end(), m_text.begin(), m_text.end());
  image.push_back(kEndOfText);

  for (const TTextRun& run : m_runs) {
    PutFixed32(image, run.start);
    for (std::uint8_t b : {run.style, run.colour, run.font, run.size}) image.push_back(b);
  }
  // The sentinel is a full 8-byte record, its attributes zero, as the offset arithmetic counts it.
  PutFixed32(image, kSentinel);
  PutFixed32(image, 0);

  for (const TParagraphFormat& paragraph : m_paragraphs) {
    PutFixed32(image, paragraph.start);
    // The cast keeps the two's complement bits, so an indent of -360 is stored as 0xFE98.
    PutFixed16(image, static_cast<std::uint16_t>(paragraph.firstIndent));
    PutFixed16(image, static_cast<std::uint16_t>(paragraph.leftIndent));
    PutFixed16(image, static_cast<std::uint16_t>(paragraph.rightIndent));
  }
  PutFixed32(image, kSentinel);
  PutFixed32(image, 0);
  PutFixed16(image, 0);

  for (const TFontEntry& font : m_fonts) {
    const std::size_t at = image.size();
    // Zero filling supplies the NUL and padding after the name, and the two reserved bytes at 258.
    image.resize(at + kFontEntrySize, 0);
    std::copy(font.faceName.begin(), font.faceName.end(), image.begin() + at);
    image[at + 256] = font.id;
    image[at + 257] = font.pitchAndFamily;
  }
  for (const TColour& colour : m_colours) {
    for (std::uint8_t b : {colour.red, colour.green, colour.blue, std::uint8_t{0}}) {
      image.push_back(b);
    }
  }
  return image;
}

storage::Status TTMZWriter::CompressedImage(int level, std::vector<std::uint8_t>& item) const {
  const std::vector<std::uint8_t> image = Image();
  return storage::MakeCompressedItem(level, image, 0, item);
}

}  // namespace veltrix::document

namespace veltrix::document {

storage::Status TTMZWriter::RestartableImage(int level, std::vector<std::uint8_t>& item,
                                             std::vector<std::uint8_t>& restartTable,
                                             std::uint32_t spacing) const {
  const std::vector<std::uint8_t> image = Image();
  spacing = std::max<std::uint32_t>(spacing, 1);
  // The layout Image() writes: header, text and NUL, runs, paragraphs, fonts, colours.
  const std::uint32_t textOffset = kDocumentHeaderSize;
  const std::uint32_t runOffset = textOffset + Position() + 1;
  const std::uint32_t paragraphOffset =
      runOffset + static_cast<std::uint32_t>(m_runs.size() + 1) * kRunSize;
  const std::uint32_t fontOffset =
      paragraphOffset + static_cast<std::uint32_t>(m_paragraphs.size() + 1) * kParagraphSize;

  RestartTable table;
  // The first point covers the header, and gives the add lambda a back() to compare with.
  table.points.push_back(RestartPoint{0, 0, 0, 0, RestartKind::kOther});
  const auto add = [&](std::uint32_t offset, std::uint32_t key, RestartKind kind) {
    // Keeps offsets strictly ascending and inside the image. Without fonts and colours, fontOffset
    // equals the image size and its point is dropped here.
    if (offset >= image.size() || offset <= table.points.back().contentOffset) return;
    table.points.push_back(RestartPoint{offset, 0, 0, key, kind});
  };
  std::uint32_t entry = 0;
  std::uint32_t last = textOffset;
  add(textOffset, 0, RestartKind::kText);
  for (std::uint32_t i = 0; i < Position(); ++i) {
    if (m_text[i] != static_cast<char>(kEntryEnd)) continue;
    // Counted even when no point follows, so a point's key is the true entry number.
    ++entry;
    const std::uint32_t next = textOffset + i + 1;
    // A point goes only where an entry starts, once at least `spacing` bytes have passed since the
    // last one. With spacing 100 and entries starting at 60, 120 and 180, only 120 gets a point,
    // with key 2. A form feed that ends the text starts no entry.
    if (next - last >= spacing && i + 1 < Position()) {
      add(next, entry, RestartKind::kText);
      last = next;
    }
  }
  const auto addTable = [&](std::uint32_t offset, std::uint32_t recordSize, const auto& records,
                            RestartKind kind) {
    // Counts whole records, so points never split one: spacing 4096 gives every 512th run. The key
    // here is the record's text position, not an entry number.
    const std::uint32_t every = std::max<std::uint32_t>(spacing / recordSize, 1);
    for (std::size_t r = 0; r < records.size(); r += every)
      add(offset + static_cast<std::uint32_t>(r) * recordSize, records[r].start, kind);
  };
  addTable(runOffset, kRunSize, m_runs, RestartKind::kRuns);
  addTable(paragraphOffset, kParagraphSize, m_paragraphs, RestartKind::kParagraphs);
  add(fontOffset, 0, RestartKind::kOther);

  std::vector<std::uint32_t> restarts;
  // Skips point 0, where the compressed data begins anyway, hence the i - 1 when itemOffsets is
  // read back below.
  for (std::size_t i = 1; i < table.points.size(); ++i)
    restarts.push_back(table.points[i].contentOffset);
  std::vector<std::uint32_t> itemOffsets;
  const storage::Status rc =
      storage::MakeRestartableItem(level, image, restarts, 0, item, itemOffsets);
  // Returning here leaves the caller's restartTable untouched.
  if (!rc.ok()) return rc;

  storage::CompressedHeader header;
  storage::CompressedHeader::Decode(item, header);
  // The checksum and lengths tie the table to this very item, so a reader can tell when the two do
  // not belong together.
  table.documentCrc = header.crc;
  table.documentSize = static_cast<std::uint32_t>(image.size());
  table.itemLength = static_cast<std::uint32_t>(item.size());
  table.points[0].itemOffset = storage::kCompressedHeaderSize;
  for (std::size_t i = 0; i < table.points.size(); ++i) {
    RestartPoint& point = table.points[i];
    if (i > 0) point.itemOffset = itemOffsets[i - 1];
    const std::uint32_t end = table.ContentEnd(i);
    // Taken over the piece's uncompressed bytes, so each piece can be checked on its own after
    // inflating.
    point.crc = storage::Crc32(0, image.data() + point.contentOffset, end - point.contentOffset);
  }
  restartTable = table.Encode();
  return storage::kOk;
}

}  // namespace veltrix::document
