#pragma once
// The typesetting engine: breaks entry text into lines that fit a width,
// measures their heights and draws them with the fonts, colours, indents, tab
// stops and highlights of the document's tables. It serves the entry view, the
// formatted static control, hit testing and printing alike.
//
// The engine works in the logical units of a device: twips (1440 per inch) in
// the windows, whose mapping wysiwygMapping computes; device pixels on a
// printer. Text positions are 32-bit counts of bytes from the first byte of
// the document's text. Text is read up to its first NUL, so a caller that lays
// out one entry hands over a copy that ends there (TTerminatedText).
//
// Run and paragraph pointers point into tables that end with a sentinel record
// (start 0xFFFFFFFF), as TTMZFile holds them; scans only move forward.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "document/font_cache.h"
#include "document/tmz_file.h"

namespace veltrix::document {

// A rectangle in logical units; right and bottom are exclusive.
struct TBox {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  bool operator==(const TBox&) const = default;
};

// One highlighted range [start, end) of text positions. A highlight list is
// an array of them in ascending order ending with a pair whose start is
// 0xFFFFFFFF.
struct THighlight {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Draw flag: page mode. Drawing is clipped to the area, stops before the first
// line that does not fit completely and returns where that line starts.
constexpr unsigned kPageMode = 0x100;

// What drawing needs of a device, besides creating fonts. The background is
// always transparent: text draws only its glyphs.
class TextDevice : public FontSource {
 public:
  // Draws bytes of entry text in a font from this device's source and a colour,
  // the top of the font box at (x, y), clipped to `clip` and to the clip set by
  // pushClip. No prefix processing: every byte is one character, or with
  // `utf8` the bytes are the text of a UTF-8 run, drawn as shapeUtf8 measures
  // it (its left end at x).
  virtual void drawText(const TSavedFont& font, TColour colour, std::int32_t x, std::int32_t y,
                        const TBox& clip, std::span<const std::uint8_t> bytes, bool utf8) = 0;
  // Inverts the colours inside a box.
  virtual void invertBox(const TBox& box) = 0;
  // Intersects the clip with a box until the matching popClip restores it.
  virtual void pushClip(const TBox& box) = 0;
  virtual void popClip() = 0;
};

// True for the bytes that end a word: 0x00, 0x09, 0x0A, 0x0C and 0x20.
constexpr bool IsWordEnd(std::uint8_t byte) {
  return byte == kEndOfText || byte == kTab || byte == kParagraphEnd || byte == kEntryEnd ||
         byte == kSpace;
}

// Distance from x to the next tab stop: to the left indent when x is left of
// it, else to the next multiple of the tab width (integer division; x is
// measured from the left edge of the text area). A tab width of 0 or less has
// no stops beyond the left indent: the advance is then 0.
std::int64_t TabAdvance(std::int64_t leftIndent, std::int64_t tabWidth, std::int64_t x);

// What every typesetting call threads through: the device that creates and
// measures the fonts, the document's font table, the cache the fonts are kept
// in and the device's logical units per inch (1440 in the windows, the
// printer's resolution when printing). Indents and tab widths scale by
// unitsPerInch / 1440, font sizes by unitsPerInch / 144 per half-point.
// Line breaking switches fonts at every run: a context remembers the fonts
// it found for the last few kinds of run (style, font and size), so that a
// switch back to one costs no request and no cache search. What it remembers
// is forgotten once the cache evicts a font.
struct TRunFonts {
  static constexpr std::size_t kSlots = 16;
  std::array<std::uint32_t, kSlots> keys{};  // 0: empty
  std::array<const TSavedFont*, kSlots> fonts{};
  std::uint64_t evictions = 0;
};

struct TTypesetContext {
  FontSource& source;
  std::span<const TFontEntry> fonts;
  TSavedFontList& cache;
  std::int32_t unitsPerInch = 1440;
  mutable TRunFonts runFonts{};

  // Logical units per half-point.
  double sizeScale() const { return unitsPerInch / 144.0; }
  // The cached font for a run at this context's scale.
  const TSavedFont& fontOf(const TTextRun& run) const {
    // The UTF-8 bit does not change the font.
    const std::uint32_t key = 0x1000000u | std::uint32_t{run.size} << 16 |
                              std::uint32_t{run.font} << 8 |
                              std::uint32_t{static_cast<std::uint8_t>(run.style & ~kUtf8Text)};
    const std::size_t slot = (key * 0x9E3779B1u) >> 28;
    if (runFonts.evictions != cache.evictions()) {
      runFonts = TRunFonts{};
      runFonts.evictions = cache.evictions();
    } else if (runFonts.keys[slot] == key) {
      return *runFonts.fonts[slot];
    }
    const TSavedFont& font = GetFont(source, run, fonts, cache, sizeScale());
    if (runFonts.evictions == cache.evictions()) {
      runFonts.keys[slot] = key;
      runFonts.fonts[slot] = &font;
    }
    return font;
  }
};

// The context of drawing: the same, on a device that also draws.
struct TDrawContext : TTypesetContext {
  TDrawContext(TextDevice& dc, std::span<const TFontEntry> fontTable, TSavedFontList& fontCache,
               std::int32_t logicalUnitsPerInch = 1440)
      : TTypesetContext{dc, fontTable, fontCache, logicalUnitsPerInch}, device(dc) {}

  TextDevice& device;
};

// Where typesetting starts: the byte at `text`, which is at text position
// `position`, and the run and paragraph records that cover it (or earlier
// ones: scans move forward from them). Lines read only the run.
struct TTextStart {
  const std::uint8_t* text = nullptr;
  std::uint32_t position = 0;
  const TTextRun* run = nullptr;
  const TParagraphFormat* paragraph = nullptr;
  // A start inside a paragraph cannot see the paragraph's first letters: the
  // caller says whether the paragraph runs right to left
  // (IsRightToLeftParagraphAt). A start at a paragraph's first byte, and
  // every later paragraph, is read from its own text.
  bool rightToLeft = false;
};

// How a line is laid out beyond its text, in logical units; x values are
// measured from the left edge of the text area.
struct TLineGeometry {
  std::int64_t width = 0;       // the room for the line (breaking only)
  std::int64_t x = 0;           // where the line starts
  std::int64_t leftIndent = 0;  // the first tab stop
  std::int64_t tabWidth = 0;    // the distance between the later ones
};

// The state MeasureWord moves forward.
struct TMeasureState {
  const std::uint8_t* text = nullptr;  // current byte
  std::uint32_t position = 0;          // its text position
  const TTextRun* nextRun = nullptr;   // the run record after the one in use
  const TSavedFont* font = nullptr;    // the font in use
  bool smallCaps = false;              // the run in use is small capitals
  bool utf8 = false;                   // the run in use holds UTF-8 text
  std::uint16_t ascent = 0;            // running maxima over the fonts met
  std::uint16_t descent = 0;
};

// Measures one word: the current byte, then every following byte up to the
// next word end (the part of a word in a UTF-8 run shaped as one piece; in
// scripts written without spaces a word ends after each character). 0
// without moving at a 0x0A or 0x0C. Switches fonts where runs start, raising
// the running maxima to each font met, and advances the state past the word.
std::int64_t MeasureWord(const TTypesetContext& context, TMeasureState& state);

// The result of breaking one line.
struct TLineBreak {
  std::uint32_t next = 0;    // text position where the next line starts
  std::uint16_t ascent = 0;  // maxima over the fonts of the characters placed
  std::uint16_t descent = 0;
  bool endsParagraph = false;  // the line ended at a 0x0A or 0x0C (next is past it)
  bool hasTab = false;
};

// Breaks the line that starts at `start` to fit geometry.width, the line
// starting at geometry.x (width and x beyond the 32-bit range count as its
// ends). The first word is always placed; a word is never split; a word that
// ends exactly at the margin, or whose trailing spaces reach it, starts the
// next line.
TLineBreak BreakLine(const TTypesetContext& context, const TTextStart& start,
                     const TLineGeometry& geometry);

// One piece of a drawn line: bytes in one font up to the nearest run start,
// tab, highlight boundary or line end; or a tab that jumps to a tab stop.
struct TLineSegment {
  std::uint32_t position = 0;  // text position of the first byte
  std::uint32_t count = 0;     // bytes of the text covered (1 for a tab stop)
  const TTextRun* run = nullptr;
  const TSavedFont* font = nullptr;     // null for a tab stop
  std::span<const std::uint8_t> drawn;  // the bytes as drawn (small capitals in upper case)
  bool utf8 = false;                    // drawn is the text of a UTF-8 run
  std::int64_t left = 0;                // x of the segment, measured as the walk's x
  std::int64_t width = 0;
  bool tabStop = false;
  bool highlighted = false;
  // The direction of its letters: right to left when it has letters of a
  // right-to-left script (Arabic, Hebrew ...) and none of another; neutral
  // without letters (spaces, punctuation, digits).
  enum class Direction : std::uint8_t { kNeutral, kLeftToRight, kRightToLeft };
  Direction direction = Direction::kNeutral;
  // On a line of a right-to-left paragraph: the bidi level of its characters
  // (odd ones run right to left). 0 on the lines of other paragraphs.
  std::uint8_t level = 0;
};

// Places a line's segments in visual order, as the bidi rules order the runs
// of a left-to-right paragraph: each stretch of right-to-left segments (and
// of neutral ones between two of them, up to a tab stop) is mirrored inside
// the room it takes, its first segment rightmost. Shaping orders the letters
// inside each segment. Drawing and hit testing both place segments so.
void OrderRightToLeftSegments(std::span<TLineSegment> segments);
// The direction of the bytes of a segment (code page 1252, or a UTF-8 run's).
TLineSegment::Direction SegmentDirection(std::span<const std::uint8_t> bytes, bool utf8);

// Whether the paragraph that starts at `text` (text position `position`, in
// `run` or a later run) runs right to left: its first strong character by
// the Unicode bidi rules (ICU's classes) is of a right-to-left script. A
// paragraph without one runs left to right. Reads up to the paragraph's end.
bool IsRightToLeftParagraph(const std::uint8_t* text, std::uint32_t position, const TTextRun* run);
// The same for the paragraph that holds `position`: `text` is the
// document's text from text position `textStart` on, ending with a 0x00;
// the paragraph's start is looked for back to textStart.
bool IsRightToLeftParagraphAt(const TTMZFile& document, const std::uint8_t* text,
                              std::uint32_t textStart, std::uint32_t position);

// Places the segments of a line of a right-to-left paragraph, walked from
// the line's start edge (their `left` the walk's x from that edge), as the
// bidi rules order them with the paragraph's direction right to left: the
// line's text is resolved by ICU's bidi algorithm, the segments split where
// the level changes (and, at odd levels, around every character that is not
// a right-to-left letter, so that a piece shapes alone as it is drawn),
// widths measured again, a bracket at an odd level drawn as its mirror
// image, and the pieces placed in visual order so that the line's start lies
// at `startEdge` (x from the area's left edge, as drawing places segments).
// Pieces stay in logical order; each gets its level.
void PlaceRightToLeftLine(FontSource& source, std::vector<TLineSegment>& segments,
                          std::int64_t startEdge);

// Walks one line from its first byte to `lineEnd` (the paragraph end, when
// the line has one, is not part of it) in the segments that drawing draws
// and hit testing measures, so that both place every byte alike. A tab that
// is the line's first byte is a character of its font; every other tab jumps
// to the next tab stop (TabAdvance, from the walk's x).
class TLineSegments {
 public:
  // geometry: the line's starting x and its tab stops (its width is not
  // read); highlights: a highlight list or null.
  TLineSegments(const TTypesetContext& context, const TTextStart& start, std::uint32_t lineEnd,
                const TLineGeometry& geometry, const THighlight* highlights);

  // The next segment, or false at the line end. `drawn` stays valid until
  // the next call.
  bool next(TLineSegment& segment);

  const std::uint8_t* text() const { return m_text; }
  std::uint32_t position() const { return m_position; }
  const TTextRun* run() const { return m_run; }
  const THighlight* highlights() const { return m_highlight; }

 private:
  const TTypesetContext m_context;
  const std::uint8_t* m_text;
  std::uint32_t m_position;
  const std::uint32_t m_lineStart;
  const std::uint32_t m_lineEnd;
  const TTextRun* m_run;
  std::int64_t m_x;
  std::int64_t m_leftIndent;
  std::int64_t m_tabWidth;
  const THighlight* m_highlight;
  std::vector<std::uint8_t> m_capitals;
};

// What laying out and drawing take besides the context, the area and the
// text. Line tables read the tab width and the picture only.
struct TTypesetOptions {
  // The document's tab width in twips.
  std::int32_t tabWidth = 0;
  // The picture beside which lines give way by its width while they start
  // above its bottom, or null.
  const TBox* pictureBox = nullptr;
  // The colour table that runs index; a colour past its end draws black.
  std::span<const TColour> colours;
  // A highlight list, or null.
  const THighlight* highlights = nullptr;
  // kPageMode or 0.
  unsigned flags = 0;
};

// The options a document's own tables give: its tab width and colours.
TTypesetOptions DocumentOptions(const TTMZFile& document);

// Draws text into an area from `start` and returns the position reached.
// Draws nothing when the context's units per inch are not positive.
// REQUIRES: when start.position > 0, start.text[-1] is readable (it tells
// whether the first line starts a paragraph).
std::uint32_t Draw(const TDrawContext& context, const TBox& area, const TTextStart& start,
                   const TTypesetOptions& options);

// One line of the entry view's line table.
struct TLineRecord {
  std::uint32_t start = 0;  // text position of the line's first byte
  std::int16_t height = 0;  // ascent + descent, logical units
};

struct TLineTable {
  std::vector<TLineRecord> lines;
  // The largest scroll position: the smallest top line from which every
  // remaining line fits in the area (the last line when it alone does not).
  std::uint32_t scrollMax = 0;
};

// Lays out every line from `start` to the end of the text in a window's text
// area, as the entry view keeps it (in twips when the context has the
// default 1440 units per inch). Empty when the context's units per inch are
// not positive.
// REQUIRES: as for Draw.
TLineTable buildLineTable(const TTypesetContext& context, const TBox& area, const TTextStart& start,
                          const TTypesetOptions& options);

// A NUL-terminated copy of the text positions [start, end) of a document, with
// the byte before start kept, so that one entry or slice can be laid out as if
// it ended the text. Positions stay those of the document.
class TTerminatedText {
 public:
  TTerminatedText(const TTMZFile& document, std::uint32_t start, std::uint32_t end);

  const std::uint8_t* text() const { return m_bytes.data() + m_lead; }
  std::uint32_t position() const { return m_start; }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_lead = 0;
  std::uint32_t m_start = 0;
};

// The logical mapping of a window that shows entry text: window extent =
// client size in pixels / resolution × 1440 / zoom, each truncated; viewport
// extent = client size; origin 0. One logical unit is one twip at zoom 1.
struct TWYSIWYGMapping {
  std::int32_t windowExtX = 1;
  std::int32_t windowExtY = 1;
  std::int32_t viewportExtX = 1;
  std::int32_t viewportExtY = 1;

  double scaleX() const { return double(viewportExtX) / windowExtX; }  // pixels per unit
  double scaleY() const { return double(viewportExtY) / windowExtY; }
  // Logical units to pixels and back, rounded to the nearest.
  std::int32_t toDeviceX(std::int64_t logical) const;
  std::int32_t toDeviceY(std::int64_t logical) const;
  std::int32_t toLogicalX(std::int64_t device) const;
  std::int32_t toLogicalY(std::int64_t device) const;

  bool operator==(const TWYSIWYGMapping&) const = default;
};

// An empty client (0 pixels) or a zoom that is not a positive number would give
// a degenerate mapping: extents are at least 1 and such a zoom counts as 1.
TWYSIWYGMapping wysiwygMapping(std::int32_t clientWidth, std::int32_t clientHeight,
                               std::int32_t logPixelsX, std::int32_t logPixelsY, double zoom);

}  // namespace veltrix::document
