#include "document/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "document/cp1252.h"

namespace veltrix::document {

namespace {

// Coordinates are added up in 64 bits and narrowed here, so an extreme value stops at the limit
// instead of wrapping to the other sign.
std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int16_t ClampToInt16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// A negative metric counts as 0; converted directly to unsigned, -3 would become 65533 and make
// the line enormous.
std::uint16_t Metric(std::int16_t value) {
  return static_cast<std::uint16_t>(value < 0 ? 0 : value);
}

// Moves a record pointer to the last record whose start is <= position; the
// sentinel (start 0xFFFFFFFF) stops every scan.
template <typename Record>
const Record* Cover(const Record* record, std::uint32_t position) {
  while (record[1].start <= position) ++record;
  return record;
}

// Takes the font of the run that starts at or before the current position
// (the last of several runs starting there) and steps past it.
void SwitchFont(const TTypesetContext& context, TMeasureState& s) {
  const TTextRun* run = Cover(s.nextRun, s.position);
  s.font = &context.fontOf(*run);
  s.smallCaps = (run->style & kSmallCaps) != 0;
  s.utf8 = IsUtf8Run(*run);
  s.nextRun = run + 1;
}

// The two maxima grow separately because they can come from different fonts: 12 over 3 and 10 over
// 5 give a line of 12 over 5, which is 17 high.
void RaiseTo(TMeasureState& s, const TSavedFont& font) {
  s.ascent = Widest(s.ascent, Metric(font.ascent));
  s.descent = Widest(s.descent, Metric(font.descent));
}

// Skips spaces, switching fonts where runs start but leaving the maxima alone:
// a space does not make a line taller.
std::int64_t SkipSpaces(const TTypesetContext& context, TMeasureState& s) {
  std::int64_t width = 0;
  while (*s.text == kSpace) {
    if (s.position >= s.nextRun->start) SwitchFont(context, s);
    width += s.font->widths[kSpace];
    ++s.text;
    ++s.position;
  }
  return width;
}

struct Indents {
  std::int32_t first = 0;
  std::int32_t left = 0;
  std::int32_t right = 0;
};

Indents ScaledIndents(const TParagraphFormat& paragraph, std::int32_t unitsPerInch) {
  // Stored indents are in 1/1440 inch: 720 at 96 units per inch gives 48. The product is formed in
  // 64 bits so that it cannot overflow before the division.
  return {static_cast<std::int32_t>(std::int64_t{paragraph.firstIndent} * unitsPerInch / 1440),
          static_cast<std::int32_t>(std::int64_t{paragraph.leftIndent} * unitsPerInch / 1440),
          static_cast<std::int32_t>(std::int64_t{paragraph.rightIndent} * unitsPerInch / 1440)};
}

std::int32_t ScaledTabWidth(std::int32_t tabWidth, std::int32_t unitsPerInch) {
  return static_cast<std::int32_t>(std::int64_t{tabWidth} * unitsPerInch / 1440);
}

// Position 0 is tested first because no byte precedes it. For any other position the caller must
// keep text[-1] readable, as TTerminatedText does with its lead byte.
bool StartsParagraph(const std::uint8_t* text, std::uint32_t position) {
  return position == 0 || text[-1] == kParagraphEnd || text[-1] == kEntryEnd;
}

TColour ColourOf(std::span<const TColour> colours, std::uint8_t index) {
  return index < colours.size() ? colours[index] : TColour{};
}

// Rounds to nearest, halves away from zero: 5/2 gives 3 and -5/2 gives -3. The denominator must be
// positive.
std::int64_t MulDivRound(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t product = value * numerator;
  const std::int64_t half = denominator / 2;
  return product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
}

// Characters after which a line may break though no space follows: the
// zero-width space and the ideographs, kana and full-width punctuation of
// scripts written without spaces.
bool BreaksAfter(char32_t c) {
  return c == 0x200B || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF01 && c <= 0xFF60) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Measures the part of a word in a UTF-8 run, its letters shaped together,
// and advances past it; true when it ended after a character that allows a
// break. Scripts written without spaces (Chinese, Japanese) may break after
// any of their characters, as text may after a zero-width space. Kept out of
// line: the code-page loop of MeasureWord stays as tight as before.
[[gnu::noinline]] bool MeasureUtf8Piece(const TTypesetContext& context, TMeasureState& s,
                                        std::int64_t& width) {
  const std::uint8_t* begin = s.text;
  bool breakAfter = false;
  do {
    std::size_t available = 0;
    while (available < 4 && s.text[available] != kEndOfText &&
           s.position + available < s.nextRun->start)
      ++available;
    char32_t c = 0;
    const std::size_t length =
        decodeRunCharacter(std::string_view(reinterpret_cast<const char*>(s.text), available), c);
    breakAfter = BreaksAfter(c);
    s.text += length;
    s.position += static_cast<std::uint32_t>(length);
  } while (!breakAfter && !IsWordEnd(*s.text) && s.position < s.nextRun->start);
  width += context.source.shapeUtf8(
      *s.font, std::span<const std::uint8_t>(begin, static_cast<std::size_t>(s.text - begin)),
      nullptr);
  return breakAfter;
}

}  // namespace

// Tab stops are multiples of tabWidth from the area's left edge, not from the indent, but text
// left of the indent goes to the indent first. With a width of 720, x = 1000 advances 440, and x =
// 720, already on a stop, advances a full 720. The test for a width of 0 or less also guards the
// division.
std::int64_t TabAdvance(std::int64_t leftIndent, std::int64_t tabWidth, std::int64_t x) {
  if (x < leftIndent) return leftIndent - x;
  if (tabWidth <= 0) return 0;
  return tabWidth * (x / tabWidth + 1) - x;
}

std::int64_t MeasureWord(const TTypesetContext& context, TMeasureState& s) {
  const std::uint8_t first = *s.text;
  // The end of the text is not measured either: stepping over it would leave the text.
  if (first == kParagraphEnd || first == kEntryEnd || first == kEndOfText) return 0;
  // The word is drawn in the font in use even when that font was taken up while
  // skipping the spaces before it, so it counts towards the line's height.
  RaiseTo(s, *s.font);
  std::int64_t width = 0;
  bool broken = false;
  do {
    if (s.position >= s.nextRun->start) {
      SwitchFont(context, s);
      RaiseTo(s, *s.font);
    }
    if (s.utf8) {
      broken = MeasureUtf8Piece(context, s, width);
      continue;
    }
    // Code-page bytes up to the word's end or the next run, in one font; the
    // walk keeps its place in locals (the text's bytes may alias the state).
    const std::uint8_t* text = s.text;
    const std::uint8_t* const runEnd = text + (s.nextRun->start - s.position);
    const auto& widths = s.font->widths;
    std::int64_t piece = 0;
    if (s.smallCaps) {
      do piece += widths[smallCapital(*text++)];
      while (!IsWordEnd(*text) && text < runEnd);
    } else {
      do piece += widths[*text++];
      while (!IsWordEnd(*text) && text < runEnd);
    }
    width += piece;
    s.position += static_cast<std::uint32_t>(text - s.text);
    s.text = text;
  } while (!broken && !IsWordEnd(*s.text));
  return width;
}

TLineBreak BreakLine(const TTypesetContext& context, const TTextStart& start,
                     const TLineGeometry& geometry) {
  TLineBreak line;
  TMeasureState s;
  s.text = start.text;
  s.position = start.position;
  const TTextRun* run = Cover(start.run, start.position);
  s.font = &context.fontOf(*run);
  s.smallCaps = (run->style & kSmallCaps) != 0;
  s.utf8 = IsUtf8Run(*run);
  s.nextRun = run + 1;
  std::uint16_t ascent = Metric(s.font->ascent);
  std::uint16_t descent = Metric(s.font->descent);
  s.ascent = ascent;
  s.descent = descent;

  std::int64_t lineX = ClampToInt32(geometry.x);
  std::int64_t remaining = ClampToInt32(geometry.width);
  std::int64_t w = MeasureWord(context, s);
  lineX += w;
  remaining -= w;
  w = SkipSpaces(context, s);
  lineX += w;
  remaining -= w;
  ascent = Widest(ascent, s.ascent);
  descent = Widest(descent, s.descent);

  std::uint32_t result = s.position;
  const std::uint8_t* wordStart = s.text;
  auto finish = [&](std::uint32_t next) {
    line.next = next;
    line.ascent = ascent;
    line.descent = descent;
    return line;
  };
  if (*s.text == kParagraphEnd || *s.text == kEntryEnd) {
    line.endsParagraph = true;
    return finish(result + 1);
  }
  if (*s.text == kEndOfText) return finish(result);

  while (remaining > 0) {
    wordStart = s.text;
    result = s.position;
    const std::uint8_t byte = *s.text;
    if (byte == kEndOfText) break;
    if (byte == kParagraphEnd || byte == kEntryEnd) {
      line.endsParagraph = true;
      break;
    }
    if (byte == kTab) {
      const std::int64_t advance = TabAdvance(geometry.leftIndent, geometry.tabWidth, lineX);
      lineX += advance;
      remaining -= advance;
      line.hasTab = true;
      ++s.text;
      ++s.position;
      if (s.position >= s.nextRun->start) {
        SwitchFont(context, s);
        ascent = Widest(ascent, Metric(s.font->ascent));
        descent = Widest(descent, Metric(s.font->descent));
      }
    } else {
      w = MeasureWord(context, s);
      lineX += w;
      remaining -= w;
    }
    w = SkipSpaces(context, s);
    lineX += w;
    remaining -= w;
    // What was just measured does not fit: it starts the next line.
    if (remaining <= 0) break;
    ascent = Widest(ascent, s.ascent);
    descent = Widest(descent, s.descent);
  }

  if (*wordStart == kParagraphEnd || *wordStart == kEntryEnd) {
    ++result;
  } else {
    while (*wordStart == kSpace) {
      ++wordStart;
      ++result;
    }
  }
  return finish(result);
}

// m_lineStart is kept so that next can tell a leading tab from a later one. The caller passes
// lineEnd without the paragraph end, and highlights may be null.
TLineSegments::TLineSegments(const TTypesetContext& context, const TTextStart& start,
                             std::uint32_t lineEnd, const TLineGeometry& geometry,
                             const THighlight* highlights)
    : m_context(context),
      m_text(start.text),
      m_position(start.position),
      m_lineStart(start.position),
      m_lineEnd(lineEnd),
      m_run(start.run),
      m_x(geometry.x),
      m_leftIndent(geometry.leftIndent),
      m_tabWidth(geometry.tabWidth),
      m_highlight(highlights) {}

bool TLineSegments::next(TLineSegment& segment) {
  if (m_position >= m_lineEnd) return false;
  m_run = Cover(m_run, m_position);
  segment = TLineSegment{};
  segment.position = m_position;
  segment.run = m_run;
  segment.left = m_x;
  if (*m_text == kTab && m_position != m_lineStart) {
    segment.count = 1;
    segment.tabStop = true;
    segment.width = TabAdvance(m_leftIndent, m_tabWidth, m_x);
    m_x += segment.width;
    ++m_text;
    ++m_position;
    return true;
  }
  std::uint32_t end = std::min(m_lineEnd, m_run[1].start);
  if (m_highlight) {
    while (m_highlight->start != kSentinel && m_highlight->end <= m_position) ++m_highlight;
    if (m_highlight->start != kSentinel) {
      if (m_highlight->start <= m_position) {
        segment.highlighted = true;
        end = std::min(end, m_highlight->end);
      } else {
        end = std::min(end, m_highlight->start);
      }
    }
  }
  for (std::uint32_t p = m_position + 1; p < end; ++p) {
    if (m_text[p - m_position] == kTab) {
      end = p;
      break;
    }
  }
  segment.count = end - m_position;
  segment.font = &m_context.fontOf(*m_run);
  segment.drawn = std::span<const std::uint8_t>(m_text, segment.count);
  segment.utf8 = IsUtf8Run(*m_run);
  if (segment.utf8) {
    segment.width = m_context.source.shapeUtf8(*segment.font, segment.drawn, nullptr);
  } else {
    if (m_run->style & kSmallCaps) {
      m_capitals.assign(m_text, m_text + segment.count);
      for (std::uint8_t& byte : m_capitals) byte = smallCapital(byte);
      segment.drawn = m_capitals;
    }
    for (const std::uint8_t byte : segment.drawn) segment.width += segment.font->widths[byte];
  }
  segment.direction =
      SegmentDirection(std::span<const std::uint8_t>(m_text, segment.count), segment.utf8);
  m_x += segment.width;
  m_text += segment.count;
  m_position = end;
  return true;
}

std::uint32_t Draw(const TDrawContext& context, const TBox& area, const TTextStart& start,
                   const TTypesetOptions& options) {
  const std::int32_t unitsPerInch = context.unitsPerInch;
  const std::uint8_t* text = start.text;
  std::uint32_t position = start.position;
  if (unitsPerInch <= 0) return position;
  TextDevice& dc = context.device;
  const bool pageMode = (options.flags & kPageMode) != 0;
  const std::int32_t deviceTabWidth = ScaledTabWidth(options.tabWidth, unitsPerInch);
  const TBox* pictureBox = options.pictureBox;
  const std::int64_t pictureWidth =
      pictureBox ? std::int64_t{pictureBox->right} - pictureBox->left : 0;

  const TTextRun* run = Cover(start.run, position);
  const TParagraphFormat* paragraph = Cover(start.paragraph, position);
  Indents indents = ScaledIndents(*paragraph, unitsPerInch);
  bool firstLine = StartsParagraph(text, position);
  bool rightToLeft = firstLine ? IsRightToLeftParagraph(text, position, run) : start.rightToLeft;
  const THighlight* highlight = options.highlights;
  std::vector<TLineSegment> placed;
  std::vector<std::vector<std::uint8_t>> drawnBytes;

  if (pageMode) dc.pushClip(area);
  std::int64_t y = area.top;
  while (y < area.bottom && *text != kEndOfText) {
    const std::int64_t firstIndent = firstLine ? indents.first : 0;
    const std::int64_t lineLeft = std::int64_t{area.left} + indents.left + firstIndent;
    std::int32_t lineRight = ClampToInt32(std::int64_t{area.right} - indents.right);
    std::int64_t width =
        std::int64_t{area.right} - area.left - indents.left - indents.right - firstIndent;
    // A right-to-left line starts at the right edge, or left of the picture.
    std::int64_t startEdge = std::int64_t{area.right} - area.left;
    if (pictureBox && y < pictureBox->bottom) {
      width -= pictureWidth;
      startEdge -= pictureWidth;
      // A word wider than the room beside the picture is clipped where the
      // picture starts, as a word wider than the line is at the right indent.
      lineRight = std::min(lineRight, pictureBox->left);
    }

    run = Cover(run, position);
    const TLineGeometry geometry{width, lineLeft - area.left, indents.left, deviceTabWidth};
    const TLineBreak line = BreakLine(context, TTextStart{text, position, run}, geometry);
    const std::uint32_t lineEnd = line.endsParagraph ? line.next - 1 : line.next;
    const std::int64_t lineHeight = std::int64_t{line.ascent} + line.descent;
    if (pageMode && y + lineHeight > area.bottom) break;

    // The line in segments: each runs to the nearest run start, tab stop,
    // highlight boundary or the line end.
    const std::int32_t lineTop = ClampToInt32(y);
    const std::int32_t lineBottom = ClampToInt32(y + lineHeight);
    TLineSegments segments(context, TTextStart{text, position, run}, lineEnd, geometry, highlight);
    // The line's segments, their drawn bytes kept (small capitals are made
    // afresh for each), then placed in visual order.
    placed.clear();
    drawnBytes.clear();
    TLineSegment next;
    bool anyRightToLeft = false;
    while (segments.next(next)) {
      placed.push_back(next);
      // Only small capitals are drawn from a buffer the next segment reuses.
      const bool copied = !next.tabStop && !next.utf8 && (next.run->style & kSmallCaps);
      drawnBytes.emplace_back(copied ? next.drawn.begin() : next.drawn.end(), next.drawn.end());
      anyRightToLeft |= next.direction == TLineSegment::Direction::kRightToLeft;
    }
    for (std::size_t k = 0; k < placed.size(); ++k)
      if (!drawnBytes[k].empty()) placed[k].drawn = drawnBytes[k];
    // Clipped at the end indent (right to left: at the left, the right indent
    // being the end one) and, for a right-to-left line, at its start edge.
    TBox lineClip{0, 0, lineRight, 0};
    if (rightToLeft) {
      PlaceRightToLeftLine(context.source, placed, startEdge);
      lineClip = TBox{ClampToInt32(std::int64_t{area.left} + indents.right), 0,
                      ClampToInt32(area.left + startEdge), 0};
    } else if (anyRightToLeft) {
      OrderRightToLeftSegments(placed);
    }
    for (TLineSegment& segment : placed) {
      if (segment.tabStop) continue;
      const TSavedFont& font = *segment.font;
      const std::int64_t fontHeight = std::int64_t{Metric(font.ascent)} + Metric(font.descent);
      std::int64_t top = y + line.ascent - Metric(font.ascent);
      if (segment.run->style & (kSuperscript | kSubscript)) {
        // Raised and lowered text keeps to the text of its own size: its box
        // is placed against the box the run's font has unraised on the line's
        // baseline, never beyond the line's top or bottom. On a line of that
        // size alone this is the line's top or bottom; beside a larger run a
        // superscript no longer floats far above the digits it belongs to.
        TTextRun unraised = *segment.run;
        unraised.style &= static_cast<std::uint8_t>(~(kSuperscript | kSubscript));
        const TSavedFont& base = context.fontOf(unraised);
        if (segment.run->style & kSuperscript) {
          top = std::max<std::int64_t>(y, y + line.ascent - Metric(base.ascent));
        } else {
          top = std::min<std::int64_t>(y + lineHeight, y + line.ascent + Metric(base.descent)) -
                fontHeight;
        }
      }
      const std::int64_t bottom = std::min<std::int64_t>(top + fontHeight, area.bottom);
      const std::int32_t left = ClampToInt32(area.left + segment.left);
      const std::int32_t clipLeft = rightToLeft ? lineClip.left : left;
      dc.drawText(font, ColourOf(options.colours, segment.run->colour), left, ClampToInt32(top),
                  TBox{clipLeft, ClampToInt32(top), lineClip.right, ClampToInt32(bottom)},
                  segment.drawn, segment.utf8);
      // A highlight on a line the area's bottom cuts stops there, as its text does.
      if (segment.highlighted && lineTop < area.bottom) {
        dc.invertBox(TBox{left, lineTop, ClampToInt32(area.left + segment.left + segment.width),
                          std::min(lineBottom, area.bottom)});
      }
    }
    text = segments.text();
    position = segments.position();
    run = segments.run();
    highlight = segments.highlights();
    y += lineHeight;
    // Step over the paragraph end, which is not drawn.
    text += line.next - position;
    position = line.next;
    if (line.endsParagraph) {
      paragraph = Cover(paragraph, position);
      indents = ScaledIndents(*paragraph, unitsPerInch);
      rightToLeft = IsRightToLeftParagraph(text, position, run);
    }
    firstLine = line.endsParagraph;
  }
  if (pageMode) dc.popClip();
  return position;
}

// The tab width stays in 1/1440 inch; Draw and buildLineTable scale it. Flags, picture box and
// highlights are left for the caller to set.
TTypesetOptions DocumentOptions(const TTMZFile& document) {
  TTypesetOptions options;
  options.tabWidth = document.DefaultTabWidth();
  options.colours = document.Colours();
  return options;
}

// Covers the whole text and ignores the area's bottom until scrollMax is worked out. Its width
// calculation has to stay the same as Draw's, or the table's line starts would differ from the
// lines drawn.
TLineTable buildLineTable(const TTypesetContext& context, const TBox& area, const TTextStart& start,
                          const TTypesetOptions& options) {
  TLineTable table;
  const std::int32_t unitsPerInch = context.unitsPerInch;
  if (unitsPerInch <= 0) return table;
  const std::uint8_t* text = start.text;
  std::uint32_t position = start.position;
  const std::int32_t tabWidth = ScaledTabWidth(options.tabWidth, unitsPerInch);
  const TBox* pictureBox = options.pictureBox;
  const TTextRun* run = Cover(start.run, position);
  const TParagraphFormat* paragraph = Cover(start.paragraph, position);
  Indents indents = ScaledIndents(*paragraph, unitsPerInch);
  bool firstLine = StartsParagraph(text, position);
  bool pictureBeside = pictureBox && area.top < pictureBox->bottom;
  const std::int64_t pictureWidth =
      pictureBox ? std::int64_t{pictureBox->right} - pictureBox->left : 0;
  std::int64_t y = area.top;
  while (*text != kEndOfText) {
    const std::int64_t firstIndent = firstLine ? indents.first : 0;
    std::int64_t width =
        std::int64_t{area.right} - area.left - indents.left - indents.right - firstIndent;
    if (pictureBeside && y < pictureBox->bottom) width -= pictureWidth;
    const TLineGeometry geometry{width, indents.left + firstIndent, indents.left, tabWidth};
    const TLineBreak line = BreakLine(context, TTextStart{text, position, run}, geometry);
    const std::int64_t height = std::int64_t{line.ascent} + line.descent;
    y += height;
    if (pictureBeside && y >= pictureBox->bottom) pictureBeside = false;
    table.lines.push_back(TLineRecord{position, ClampToInt16(height)});
    text += line.next - position;
    position = line.next;
    run = Cover(run, position);
    if (line.endsParagraph) {
      paragraph = Cover(paragraph, position);
      indents = ScaledIndents(*paragraph, unitsPerInch);
    }
    firstLine = line.endsParagraph;
  }
  // The largest top line is the smallest one from which every remaining line
  // fits in the area, so that the last line can always be scrolled into view
  // even when the lines at the end are taller than those at the start. When
  // the last line alone is taller than the area, it is the largest top line.
  const std::int64_t areaHeight = std::int64_t{area.bottom} - area.top;
  // Add up heights from the last line: 30, 30 and 50 in an area of 80 take in the last two, so
  // scrollMax is 1.
  std::int64_t below = 0;
  std::size_t top = table.lines.size();
  while (top > 0 && below + table.lines[top - 1].height <= areaHeight) {
    --top;
    below += table.lines[top].height;
  }
  if (top == table.lines.size() && top > 0) --top;
  table.scrollMax = static_cast<std::uint32_t>(top);
  return table;
}

// Copies the range with the byte before it, when there is one, and a terminator, as the layout
// functions need: 10 to 15 gives 1 + 5 + 1 bytes. start is limited first because std::clamp needs
// its lower bound not above the upper. A document that is not loaded gives the terminator alone.
TTerminatedText::TTerminatedText(const TTMZFile& document, std::uint32_t start, std::uint32_t end) {
  const std::uint32_t length = document.IsLoaded() ? document.TextLength() : 0;
  start = std::min(start, length);
  end = std::clamp(end, start, length);
  m_start = start;
  if (length > 0) {
    const std::uint8_t* source = document.Text();
    if (start > 0) {
      m_bytes.push_back(source[start - 1]);
      m_lead = 1;
    }
    m_bytes.insert(m_bytes.end(), source + start, source + end);
  }
  m_bytes.push_back(kEndOfText);
}

std::int32_t TWYSIWYGMapping::toDeviceX(std::int64_t logical) const {
  return ClampToInt32(MulDivRound(logical, viewportExtX, windowExtX));
}
std::int32_t TWYSIWYGMapping::toDeviceY(std::int64_t logical) const {
  return ClampToInt32(MulDivRound(logical, viewportExtY, windowExtY));
}
std::int32_t TWYSIWYGMapping::toLogicalX(std::int64_t device) const {
  return ClampToInt32(MulDivRound(device, windowExtX, viewportExtX));
}
std::int32_t TWYSIWYGMapping::toLogicalY(std::int64_t device) const {
  return ClampToInt32(MulDivRound(device, windowExtY, viewportExtY));
}

// The window extent is the client size in 1/1440 inch divided by the zoom: 960 pixels at 96 per
// inch and zoom 2 give 7200 units across 960 pixels.
TWYSIWYGMapping wysiwygMapping(std::int32_t clientWidth, std::int32_t clientHeight,
                               std::int32_t logPixelsX, std::int32_t logPixelsY, double zoom) {
  // Written as a negated comparison so that NaN, which fails every comparison, also falls back to
  // 1.
  if (!(zoom > 0.0) || !std::isfinite(zoom)) zoom = 1.0;
  auto extent = [zoom](std::int32_t pixels, std::int32_t resolution) {
    const double units = double(pixels) * 1440.0 / std::max(resolution, 1) / zoom;
    // Capping before the cast keeps the double within integer range. The lower bound of 1, like
    // that of the viewport below, keeps the divisors of the conversions above zero even for an
    // empty client area.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::min(units, 2.0e9)), 1,
                                    std::numeric_limits<std::int32_t>::max());
  };
  TWYSIWYGMapping mapping;
  mapping.windowExtX = static_cast<std::int32_t>(extent(clientWidth, logPixelsX));
  mapping.windowExtY = static_cast<std::int32_t>(extent(clientHeight, logPixelsY));
  mapping.viewportExtX = std::max(clientWidth, 1);
  mapping.viewportExtY = std::max(clientHeight, 1);
  return mapping;
}

}  // namespace veltrix::document
