#pragma once
// Hit testing of the entry view: which line, byte, link or word lies under a
// point. Links are not stored anywhere: runs in the document's pronunciation
// colour or cross-reference colour are links, the picture is one, and any
// word can be double-clicked. A line is walked in the segments that drawing
// draws (TLineSegments, at 10 logical units per half-point), so a point finds
// what is drawn there, a tab that starts a line included.
//
// Points are in logical units relative to the text area's top-left corner
// (the view subtracts its 2-pixel inset and converts before calling).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "document/font_cache.h"
#include "document/layout.h"
#include "document/tmz_file.h"

namespace veltrix::document {

// Kinds of link the entry view reports to its owner.
enum TLinkKind : std::int16_t {
  kNoLink = 0,
  kPronunciationLink = 1,
  kPictureLink = 2,
  kWordLink = 3,  // a double-clicked word outside any link
  kCrossReferenceLink = 4,
};

// Size of the buffer that carries a link's or word's text to the owner,
// terminator included.
inline constexpr std::size_t kWordBufferSize = 1000;

// Byte the abbreviation key's mark is drawn with in the face "QVN Symbol".
inline constexpr std::uint8_t kAbbreviationMark = 0xA4;
inline constexpr const char* kSymbolFace = "QVN Symbol";

// The laid-out entry as the view holds it.
struct TPageText {
  const TTMZFile* document = nullptr;
  // The entry's bytes: text[0] is at text position textStart, text[-1] is
  // readable when textStart > 0, and the byte at entryEnd reads as 0.
  const std::uint8_t* text = nullptr;
  std::uint32_t textStart = 0;
  std::uint32_t entryEnd = 0;
  std::span<const TLineRecord> lines;
  std::uint32_t topLine = 0;
  // The text area's width: the lines of right-to-left paragraphs start at
  // its right edge, or left of the picture (pictureWidth wide, its bottom at
  // pictureBottom from the area's top) on the lines that start above its
  // bottom.
  std::int64_t width = 0;
  std::int64_t pictureWidth = 0;
  std::int64_t pictureBottom = 0;

  std::uint8_t byteAt(std::uint32_t position) const { return text[position - textStart]; }
};

// One byte of a walked line and where it is drawn.
struct TPlacedByte {
  std::uint32_t position = 0;
  std::int64_t left = 0;
  std::int64_t right = 0;
  const TTextRun* run = nullptr;
  bool rightToLeft = false;  // its character is drawn right to left
};

// A visible line, walked from its start to its end.
struct TLineWalk {
  std::uint32_t line = 0;   // index in the line table
  std::int64_t startX = 0;  // where the line starts (its right end when right to left)
  const TParagraphFormat* paragraph = nullptr;
  bool rightToLeft = false;        // the line's paragraph runs right to left
  std::vector<TPlacedByte> bytes;  // in text order, each where it is drawn

  // The byte drawn at x; else the byte whose right edge is the first beyond
  // x, or null right of the line's last byte. On a right-to-left line only
  // the byte drawn at x: null beyond either end.
  const TPlacedByte* byteUnder(std::int64_t x) const;
  // Whether x lies before the line's start: left of it, or right of it on a
  // right-to-left line.
  bool beforeStart(std::int64_t x) const { return rightToLeft ? x >= startX : x < startX; }
};

// The visible line at y (lines accumulate from topLine; the first one whose
// bottom is at or below y), walked; nothing below the last line or for an
// empty page.
std::optional<TLineWalk> WalkLineAt(FontSource& dc, TSavedFontList& cache, const TPageText& page,
                                    std::int64_t y);

// The link state that the mouse sets.
struct TLinkState {
  bool overLink = false;
  TLinkKind linkKind = kNoLink;
  const TTextRun* linkRun = nullptr;
  const TParagraphFormat* linkParagraph = nullptr;
  std::uint32_t linkStart = 0;
};

// The link under a point of the text (the picture is the view's own test):
// the run under the point, or right of the line's last byte the run of that
// byte, in one of the two link colours (1-based colour numbers, as
// NearestColour gives them). linkRun is the first run of the same colour in
// the span that ends there.
TLinkState LinkAt(FontSource& dc, TSavedFontList& cache, const TPageText& page, std::int64_t x,
                  std::int64_t y, int pronunciationColour, int crossReferenceColour);

// The word under a point, as it is looked up: letters, digits, apostrophes,
// hyphens, 0x95 and 0xBF belong to words, 0x95 and 0xBF are left out of the
// copy, a superscript part is written " (2)"; the result fits a buffer of
// `capacity` bytes with its terminator. A word begun by the abbreviation mark
// of the symbol face is that one byte. In UTF-8 runs every letter, digit and
// mark of any script belongs to words; a word with such characters is in
// code page 1252 when the code page holds all of them, else in UTF-8.
// Nothing when the byte under the point is not part of a word.
std::optional<std::string> WordAt(FontSource& dc, TSavedFontList& cache, const TPageText& page,
                                  std::int64_t x, std::int64_t y,
                                  std::size_t capacity = kWordBufferSize);

// --- Selecting text ---------------------------------------------------------

// Whether a byte belongs to a word as WordAt reads one: letters, digits,
// apostrophes, hyphens, 0x95 and 0xBF.
bool IsWordByte(std::uint8_t byte);

// A range [start, end) of text positions.
struct TTextRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool empty() const { return start >= end; }
  bool contains(std::uint32_t position) const { return position >= start && position < end; }
  bool operator==(const TTextRange&) const = default;
};

// The text position a caret at a point stands before: the byte under x
// when x lies in its left half, else the one after it; left of a line its
// first byte, right of its last byte the line's end. Above the first visible
// line the top line's start, below the last line the entry's end. On a
// right-to-left line the sides turn: a right-to-left character's right half
// is read first, and right of the line lies its start, left of it its end.
std::uint32_t CaretAt(FontSource& dc, TSavedFontList& cache, const TPageText& page,
                      std::int64_t x, std::int64_t y);

// What a drag from caret `anchor` to caret `caret` selects: byte by byte
// while the two lie inside one word; once the drag has passed a word
// boundary (`wordMode` is then set, and stays set for the drag), whole
// words: each end moves out to the edge of the word it lies in. Words are
// those a double click reads: in UTF-8 runs every letter, digit and mark of
// any script belongs to them.
TTextRange DragSelection(const TPageText& page, std::uint32_t anchor, std::uint32_t caret,
                         bool& wordMode);

// A link of the entry as the keyboard moves between them: the span of
// consecutive runs in one link colour, within the entry, with the state a
// click on it sets.
struct TLinkSpan {
  TTextRange range;
  TLinkState state;
};

// Every link of the laid-out entry, in text order (1-based link colours as
// for LinkAt).
std::vector<TLinkSpan> LinksOf(const TPageText& page, int pronunciationColour,
                               int crossReferenceColour);

// The text of a cross reference from linkStart: the consecutive runs in the
// cross-reference colour, a superscript part in parentheses ("word (2)"),
// trailing spaces and 0x97 bytes removed, at most capacity - 1 bytes.
std::string CrossReferenceText(const TPageText& page, const TTextRun* linkRun,
                               std::uint32_t linkStart, int crossReferenceColour,
                               std::size_t capacity = kWordBufferSize);

// The bytes [start, end) of a document as query marking reads them: its
// queries are code page 1252, so the letters of UTF-8 runs beyond ASCII
// (whose bytes the code page would read as other letters) become 0x01, which
// is part of no word; ASCII in those runs is matched as anywhere.
std::vector<std::uint8_t> MarkableText(const TTMZFile& document, std::uint32_t start,
                                       std::uint32_t end);

// Text whose first byte stands at `textStart`, in runs `runs` (ascending by
// start, a sentinel allowed), as UTF-8, as the marking and the occurrence
// index of a dictionary with a UTF-8 word list read it: code-page bytes as
// their characters, UTF-8 runs as they are (damage as U+FFFD). `positions`
// receives the text position that gave each byte of the result: the
// character's first byte, and for the last byte of a character its last
// byte, so that [position of a first byte, position of a last byte + 1)
// covers whole characters of the document.
std::string UnicodeText(std::string_view text, std::uint32_t textStart,
                        std::span<const TTextRun> runs, std::vector<std::uint32_t>& positions);
// The same for the bytes [start, end) of a document.
std::string MarkableUnicodeText(const TTMZFile& document, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions);

}  // namespace veltrix::document
