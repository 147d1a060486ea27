#pragma once
// Entry documents (.tmz): the text of many entries and the tables that format it.
//
// All integers little-endian; offsets from the first byte of the image.
//
// Header, 34 bytes:
//   OFFSET  SIZE  FIELD
//   0       4     magic "QDOC"
//   4       4     paragraphTableOffset
//   8       4     runTableOffset
//   12      4     textOffset
//   16      4     fontTableOffset
//   20      4     colourTableOffset
//   24      4     reserved (an empty document holds 0xFFFFFFFF)
//   28      1     fontCount
//   29      1     colourCount
//   30      2     reserved
//   32      2     defaultTabWidth, twips (an empty document holds 720)
//
// Text: bytes from textOffset up to the first NUL. Entry n lies between the
// n-th and (n+1)-th form feed (0x0C); 0x09 tab, 0x0A paragraph end, 0x20 space.
//
// Run (TTextRun), 8 bytes, ascending by start, first at 0, sentinel start 0xFFFFFFFF:
//   0  4  start      text position of the run's first character
//   4  1  style      0x01 bold, 0x02 italic, 0x04 underline, 0x08 superscript,
//                    0x10 subscript, 0x20 small capitals, 0x80 strike-out;
//                    0x40 the run's text is UTF-8 (ours: documents without
//                    it never set the bit, and read as before)
//   5  1  colour     index into the colour table (0-based)
//   6  1  font       font id (matches TFontEntry::id, not a table index)
//   7  1  size       half-points
//
// Paragraph (TParagraphFormat), 10 bytes, ascending, first at 0, sentinel 0xFFFFFFFF:
//   0  4  start      text position from which the record applies
//   4  2  firstIndent  (signed twips, added to leftIndent on a first line)
//   6  2  leftIndent   (signed twips)
//   8  2  rightIndent  (signed twips)
//
// Font (TFontEntry), 260 bytes, fontCount entries:
//   0    256  faceName, NUL-terminated
//   256  1    id
//   257  1    pitchAndFamily (16 roman, 32 swiss, 80 decorative)
//   258  2    reserved
//
// Colour, 4 bytes, colourCount entries: red, green, blue, 0.
//
// A document item is either this raw image or a compressed item whose content is it.
//
// A compressed document that has a restart table beside it (document/restart_table.h)
// can be loaded one entry at a time: the object then holds that entry alone, as a
// document of its own whose text is the entry (with its form feed) and whose runs
// and paragraph records are those that cover it, moved to start at 0. Entry numbers
// stay the document's: EntryStart(n) finds the entry held under its own number.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/result.h"
#include "storage/streams.h"

namespace veltrix::storage {
class TDataBase;
}  // namespace veltrix::storage

namespace veltrix::document {

constexpr std::uint32_t kDocumentHeaderSize = 34;
constexpr std::uint32_t kRunSize = 8;
constexpr std::uint32_t kParagraphSize = 10;
constexpr std::uint32_t kFontEntrySize = 260;
constexpr std::uint32_t kColourSize = 4;
constexpr std::uint32_t kSentinel = 0xFFFFFFFFu;
constexpr std::uint16_t kDefaultTabWidth = 720;
// Largest document image the loader accepts (raw, or inflated from a compressed item).
constexpr std::uint32_t kMaxDocumentSize = 256u << 20;

// Text control bytes.
constexpr std::uint8_t kEndOfText = 0x00;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kParagraphEnd = 0x0A;
constexpr std::uint8_t kEntryEnd = 0x0C;
constexpr std::uint8_t kSpace = 0x20;

// Run style bits.
enum RunStyle : std::uint8_t {
  kBold = 0x01,
  kItalic = 0x02,
  kUnderline = 0x04,
  kSuperscript = 0x08,
  kSubscript = 0x10,
  kSmallCaps = 0x20,
  kUtf8Text = 0x40,
  kStrikeOut = 0x80,
};

// Text in a run with kUtf8Text is UTF-8 in the run's face, any script. Its
// control bytes (0x00, 0x09, 0x0A, 0x0C, 0x20) are those of every run, as
// UTF-8 never uses them inside a sequence; decodeRunCharacter (cp1252.h)
// reads its characters, damage as U+FFFD, never past the run's end. The
// compiler writes such runs only for text that code page 1252 and the
// special faces cannot hold.

struct TTextRun {
  std::uint32_t start = 0;
  std::uint8_t style = 0;
  std::uint8_t colour = 0;
  std::uint8_t font = 0;
  std::uint8_t size = 0;
};

constexpr bool IsUtf8Run(const TTextRun& run) {
  return (run.style & kUtf8Text) != 0;
}

struct TParagraphFormat {
  std::uint32_t start = 0;
  std::int16_t firstIndent = 0;
  std::int16_t leftIndent = 0;
  std::int16_t rightIndent = 0;
};

struct TFontEntry {
  std::string faceName;
  std::uint8_t id = 0;
  std::uint8_t pitchAndFamily = 0;
};

struct TColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

struct TDocumentHeader {
  char magic[4] = {'Q', 'D', 'O', 'C'};
  std::uint32_t paragraphTableOffset = kSentinel;
  std::uint32_t runTableOffset = kSentinel;
  std::uint32_t textOffset = kSentinel;
  std::uint32_t fontTableOffset = kSentinel;
  std::uint32_t colourTableOffset = kSentinel;
  std::uint8_t fontCount = 0;
  std::uint8_t colourCount = 0;
  std::uint16_t defaultTabWidth = kDefaultTabWidth;
};

// The codes of the open functions' Status are the storage numbers kOutOfMemory
// (1), kShortRead (5), kCorrupt (7) and kWrongMagic (12). A header, table or
// text that does not lie inside the image is a damaged document: kShortRead.
using storage::StorageCode;

// One loaded entry document. The tables are checked and decoded once at load:
// offsets and counts inside the image, a NUL that ends the text, sentinels that
// end the run and paragraph tables, records in ascending order starting at 0.
// A document that fails any check is refused and the object stays empty, so no
// walk over a loaded document can leave its tables.
class TTMZFile {
 public:
  TTMZFile() = default;

  // Loads from a stream: the compressed form first, then the raw image.
  // Fails with kOutOfMemory (no memory, or an image above kMaxDocumentSize),
  // kShortRead (short read / damaged tables), kCorrupt (inflate failed) or
  // kWrongMagic. Any failure leaves
  // the object empty. When the compressed attempt fails the raw attempt decides
  // the code, so a damaged compressed item ends with 12 ("QCMP" is not "QDOC").
  storage::Status Open(storage::TVirtual& stream);
  // Loads a raw or compressed image held in memory (writers checking their output, tests).
  storage::Status OpenImage(std::span<const std::uint8_t> image);
  // Loads item `itemName` of `archive` as Open does. `found`, when given, gets
  // the archive's result of finding the item (ok when it is there); an item
  // that is not there also gives that result (kNotFound).
  storage::Status OpenItem(storage::TDataBase& archive, const std::string& itemName,
                           storage::Status* found = nullptr);
  // Loads what entry `entry` of item `itemName` needs: through the item's
  // restart table, when it has one that is sound and agrees with the item,
  // that entry alone; otherwise (no table, a damaged one, a piece that does
  // not inflate to what the table says, an entry past the last) the whole
  // document as OpenItem does, with OpenItem's result.
  storage::Status OpenEntry(storage::TDataBase& archive, const std::string& itemName,
                            std::uint32_t entry, storage::Status* found = nullptr);
  // The same over a document's stream and its restart table's bytes (none:
  // the whole document).
  storage::Status OpenEntry(storage::TVirtual& stream, std::span<const std::uint8_t> restartTable,
                            std::uint32_t entry);
  void Reset();

  bool IsLoaded() const { return m_loaded; }
  // Whether the object holds one entry of its document rather than all of it.
  bool IsSlice() const { return m_slice; }
  // The number of the first entry held: 0 for a whole document.
  std::uint32_t FirstEntry() const { return m_firstEntry; }
  // Whether entry n is held (a whole document holds every number).
  bool HoldsEntry(std::uint32_t n) const {
    return m_loaded && (!m_slice || n == m_firstEntry);
  }
  const TDocumentHeader& Header() const { return m_header; }

  // The id of the first font whose face equals faceName (ASCII case ignored), or -1.
  int FindFont(std::string_view faceName) const;
  // 1-based index of the colour nearest to (red, green, blue); 1 with no colours.
  int NearestColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
  int FontCount() const { return m_header.fontCount; }
  int ColourCount() const { return m_header.colourCount; }
  std::uint16_t DefaultTabWidth() const { return m_header.defaultTabWidth; }

  // The text; Text()[TextLength()] is the NUL that ends it, followed by spare zero bytes.
  const std::uint8_t* Text() const { return m_text.data(); }
  std::uint32_t TextLength() const { return m_textLength; }
  // The tables, each ending with its sentinel record (start 0xFFFFFFFF).
  std::span<const TTextRun> Runs() const { return m_runs; }
  std::span<const TParagraphFormat> Paragraphs() const { return m_paragraphs; }
  std::span<const TFontEntry> Fonts() const { return m_fonts; }
  std::span<const TColour> Colours() const { return m_colours; }

  // The font entry with that id, or null (callers then use "Arial").
  const TFontEntry* FontById(std::uint8_t id) const;
  // The colour at a run's colour index; an index past the table gives black.
  TColour ColourAt(std::uint8_t index) const;

  // Number of entries (form-feed terminated pieces of the text, plus a final
  // unterminated piece when the text does not end with a form feed); for one
  // entry held alone, one past its number.
  std::uint32_t EntryCount() const;
  // The bytes the decoded document holds in memory, about.
  std::size_t MemorySize() const {
    return sizeof(*this) + m_text.capacity() + m_runs.capacity() * sizeof(TTextRun) +
           m_paragraphs.capacity() * sizeof(TParagraphFormat) +
           m_fonts.capacity() * sizeof(TFontEntry) + m_colours.capacity() * sizeof(TColour) +
           m_entryStarts.capacity() * sizeof(std::uint32_t);
  }

 private:
  friend std::uint32_t EntryStart(const TTMZFile&, std::uint32_t, const std::uint8_t**);
  static constexpr std::size_t kTextPadding = 16;

  storage::Status Load(storage::TVirtual& stream);
  storage::Status LoadCompressed(storage::TVirtual& stream);
  storage::Status LoadRaw(storage::TVirtual& stream);
  storage::Status Decode(const std::vector<std::uint8_t>& image);
  storage::Status LoadSlice(storage::TVirtual& item, std::span<const std::uint8_t> table,
                            std::uint32_t entry);

  bool m_loaded = false;
  bool m_slice = false;
  std::uint32_t m_firstEntry = 0;
  TDocumentHeader m_header;
  // Text, its NUL and 16 spare zero bytes; an empty document holds just the zero
  // bytes, so Text() is a valid empty text in every state.
  std::vector<std::uint8_t> m_text = std::vector<std::uint8_t>(kTextPadding + 1, 0);
  std::uint32_t m_textLength = 0;
  std::vector<TTextRun> m_runs;
  std::vector<TParagraphFormat> m_paragraphs;
  std::vector<TFontEntry> m_fonts;
  std::vector<TColour> m_colours;
  std::vector<std::uint32_t> m_entryStarts;  // text position of each entry's first byte
};

// Entry helpers over a loaded document. Positions are 32-bit text positions.

// Position of the first character of entry n (0-based); for n past the last
// entry, the position of the NUL that ends the text (an empty entry).
std::uint32_t EntryStart(const TTMZFile& document, std::uint32_t n,
                         const std::uint8_t** pointer = nullptr);
// Bytes from `pointer` up to, not including, the next 0x0C or 0x00.
std::uint32_t EntryLength(const std::uint8_t* pointer);
// Pointer to the 0x0C that ends entry n (or to the NUL when there is none).
const std::uint8_t* EntryEnd(const TTMZFile& document, std::uint32_t n);
// The last record whose start is <= position (never the sentinel).
const TTextRun* RunAt(const TTMZFile& document, std::uint32_t position);
const TParagraphFormat* ParagraphAt(const TTMZFile& document, std::uint32_t position);

struct EntryLocation {
  std::uint32_t position = 0;  // text position of the entry's first byte
  const std::uint8_t* text = nullptr;
  std::uint32_t length = 0;       // EntryLength(text)
  const TTextRun* run = nullptr;  // run covering the first byte
  const TParagraphFormat* paragraph = nullptr;
};
EntryLocation LocateEntry(const TTMZFile& document, std::uint32_t n);

}  // namespace veltrix::document
