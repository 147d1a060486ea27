#include "document/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrix::document {

namespace {

std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int16_t ClampToInt16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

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
void SwitchFont(FontSource& dc, TMeasureState& s, std::span<const TFontEntry> fonts,
                double sizeScale, TSavedFontList& cache) {
  const TTextRun* run = Cover(s.nextRun, s.position);
  s.font = &GetFont(dc, *run, fonts, cache, sizeScale);
  s.smallCaps = (run->style & kSmallCaps) != 0;
  s.nextRun = run + 1;
}

void RaiseTo(TMeasureState& s, const TSavedFont& font) {
  s.ascent = Widest(s.ascent, Metric(font.ascent));
  s.descent = Widest(s.descent, Metric(font.descent));
}

// Skips spaces, switching fonts where runs start but leaving the maxima alone:
// a space does not make a line taller.
std::int64_t SkipSpaces(FontSource& dc, TMeasureState& s, std::span<const TFontEntry> fonts,
                        double sizeScale, TSavedFontList& cache) {
  std::int64_t width = 0;
  while (*s.text == kSpace) {
    if (s.position >= s.nextRun->start) SwitchFont(dc, s, fonts, sizeScale, cache);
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
  return {static_cast<std::int32_t>(std::int64_t{paragraph.firstIndent} * unitsPerInch / 1440),
          static_cast<std::int32_t>(std::int64_t{paragraph.leftIndent} * unitsPerInch / 1440),
          static_cast<std::int32_t>(std::int64_t{paragraph.rightIndent} * unitsPerInch / 1440)};
}

bool StartsParagraph(const std::uint8_t* text, std::uint32_t position) {
  return position == 0 || text[-1] == kParagraphEnd || text[-1] == kEntryEnd;
}

TColour ColourOf(std::span<const TColour> colours, std::uint8_t index) {
  return index < colours.size() ? colours[index] : TColour{};
}

std::int64_t MulDivRound(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t product = value * numerator;
  const std::int64_t half = denominator / 2;
  return product >= 0 ? (product + half) / denominator : -((-product + half) / denominator);
}

}  // namespace

std::int64_t TabAdvance(std::int64_t leftIndent, std::int64_t tabWidth, std::int64_t x) {
  if (x < leftIndent) return leftIndent - x;
  if (tabWidth <= 0) return 0;
  return tabWidth * (x / tabWidth + 1) - x;
}

std::int64_t MeasureWord(FontSource& dc, TMeasureState& s, std::span<const TFontEntry> fonts,
                         double sizeScale, TSavedFontList& cache) {
  const std::uint8_t first = *s.text;
  // The end of the text is not measured either: stepping over it would leave the text.
  if (first == kParagraphEnd || first == kEntryEnd || first == kEndOfText) return 0;
  // The word is drawn in the font in use even when that font was taken up while
  // skipping the spaces before it, so it counts towards the line's height.
  RaiseTo(s, *s.font);
  std::int64_t width = 0;
  do {
    if (s.position >= s.nextRun->start) {
      SwitchFont(dc, s, fonts, sizeScale, cache);
      RaiseTo(s, *s.font);
    }
    const std::uint8_t byte = *s.text;
    width += s.font->widths[s.smallCaps ? smallCapital(byte) : byte];
    ++s.text;
    ++s.position;
  } while (!IsWordEnd(*s.text));
  return width;
}

TLineBreak BreakLine(FontSource& dc, const std::uint8_t* text, std::uint32_t position,
                     std::int32_t width, std::int32_t leftIndent, std::int32_t x,
                     const TTextRun* run, std::span<const TFontEntry> fonts, std::int32_t tabWidth,
                     double sizeScale, TSavedFontList& cache) {
  TLineBreak line;
  TMeasureState s;
  s.text = text;
  s.position = position;
  run = Cover(run, position);
  s.font = &GetFont(dc, *run, fonts, cache, sizeScale);
  s.smallCaps = (run->style & kSmallCaps) != 0;
  s.nextRun = run + 1;
  std::uint16_t ascent = Metric(s.font->ascent);
  std::uint16_t descent = Metric(s.font->descent);
  s.ascent = ascent;
  s.descent = descent;

  std::int64_t lineX = x;
  std::int64_t remaining = width;
  std::int64_t w = MeasureWord(dc, s, fonts, sizeScale, cache);
  lineX += w;
  remaining -= w;
  w = SkipSpaces(dc, s, fonts, sizeScale, cache);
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
      const std::int64_t advance = TabAdvance(leftIndent, tabWidth, lineX);
      lineX += advance;
      remaining -= advance;
      line.hasTab = true;
      ++s.text;
      ++s.position;
      if (s.position >= s.nextRun->start) {
        SwitchFont(dc, s, fonts, sizeScale, cache);
        ascent = Widest(ascent, Metric(s.font->ascent));
        descent = Widest(descent, Metric(s.font->descent));
      }
    } else {
      w = MeasureWord(dc, s, fonts, sizeScale, cache);
      lineX += w;
      remaining -= w;
    }
    w = SkipSpaces(dc, s, fonts, sizeScale, cache);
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

TLineSegments::TLineSegments(FontSource& dc, const std::uint8_t* text, std::uint32_t position,
                             std::uint32_t lineEnd, const TTextRun* run,
                             std::span<const TFontEntry> fonts, double sizeScale,
                             TSavedFontList& cache, std::int64_t x, std::int64_t leftIndent,
                             std::int64_t tabWidth, const THighlight* highlights)
    : m_dc(dc),
      m_text(text),
      m_position(position),
      m_lineStart(position),
      m_lineEnd(lineEnd),
      m_run(run),
      m_fonts(fonts),
      m_sizeScale(sizeScale),
      m_cache(cache),
      m_x(x),
      m_leftIndent(leftIndent),
      m_tabWidth(tabWidth),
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
  segment.font = &GetFont(m_dc, *m_run, m_fonts, m_cache, m_sizeScale);
  segment.drawn = std::span<const std::uint8_t>(m_text, segment.count);
  if (m_run->style & kSmallCaps) {
    m_capitals.assign(m_text, m_text + segment.count);
    for (std::uint8_t& byte : m_capitals) byte = smallCapital(byte);
    segment.drawn = m_capitals;
  }
  for (const std::uint8_t byte : segment.drawn) segment.width += segment.font->widths[byte];
  m_x += segment.width;
  m_text += segment.count;
  m_position = end;
  return true;
}

std::uint32_t Draw(TextDevice& dc, const TBox& area, const std::uint8_t* text,
                   std::uint32_t position, const TTextRun* run, const TParagraphFormat* paragraph,
                   std::span<const TFontEntry> fonts, std::span<const TColour> colours,
                   std::int32_t tabWidth, std::int32_t unitsPerInch, TSavedFontList& cache,
                   const THighlight* highlights, const TBox* pictureBox, unsigned flags) {
  if (unitsPerInch <= 0) return position;
  const bool pageMode = (flags & kPageMode) != 0;
  const double sizeScale = unitsPerInch / 144.0;
  const std::int32_t deviceTabWidth =
      static_cast<std::int32_t>(std::int64_t{tabWidth} * unitsPerInch / 1440);
  const std::int64_t pictureWidth =
      pictureBox ? std::int64_t{pictureBox->right} - pictureBox->left : 0;

  run = Cover(run, position);
  paragraph = Cover(paragraph, position);
  Indents indents = ScaledIndents(*paragraph, unitsPerInch);
  bool firstLine = StartsParagraph(text, position);
  const THighlight* highlight = highlights;

  if (pageMode) dc.pushClip(area);
  std::int64_t y = area.top;
  while (y < area.bottom && *text != kEndOfText) {
    const std::int64_t firstIndent = firstLine ? indents.first : 0;
    const std::int64_t lineLeft = std::int64_t{area.left} + indents.left + firstIndent;
    std::int32_t lineRight = ClampToInt32(std::int64_t{area.right} - indents.right);
    std::int64_t width =
        std::int64_t{area.right} - area.left - indents.left - indents.right - firstIndent;
    if (pictureBox && y < pictureBox->bottom) {
      width -= pictureWidth;
      // A word wider than the room beside the picture is clipped where the
      // picture starts, as a word wider than the line is at the right indent.
      lineRight = std::min(lineRight, pictureBox->left);
    }

    run = Cover(run, position);
    const TLineBreak line =
        BreakLine(dc, text, position, ClampToInt32(width), indents.left,
                  ClampToInt32(lineLeft - area.left), run, fonts, deviceTabWidth, sizeScale, cache);
    const std::uint32_t lineEnd = line.endsParagraph ? line.next - 1 : line.next;
    const std::int64_t lineHeight = std::int64_t{line.ascent} + line.descent;
    if (pageMode && y + lineHeight > area.bottom) break;

    // The line in segments: each runs to the nearest run start, tab stop,
    // highlight boundary or the line end.
    const std::int32_t lineTop = ClampToInt32(y);
    const std::int32_t lineBottom = ClampToInt32(y + lineHeight);
    TLineSegments segments(dc, text, position, lineEnd, run, fonts, sizeScale, cache,
                           lineLeft - area.left, indents.left, deviceTabWidth, highlight);
    TLineSegment segment;
    while (segments.next(segment)) {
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
        const TSavedFont& base = GetFont(dc, unraised, fonts, cache, sizeScale);
        if (segment.run->style & kSuperscript) {
          top = std::max<std::int64_t>(y, y + line.ascent - Metric(base.ascent));
        } else {
          top = std::min<std::int64_t>(y + lineHeight, y + line.ascent + Metric(base.descent)) -
                fontHeight;
        }
      }
      const std::int64_t bottom = std::min<std::int64_t>(top + fontHeight, area.bottom);
      const std::int32_t left = ClampToInt32(area.left + segment.left);
      dc.drawText(font, ColourOf(colours, segment.run->colour), left, ClampToInt32(top),
                  TBox{left, ClampToInt32(top), lineRight, ClampToInt32(bottom)}, segment.drawn);
      if (segment.highlighted) {
        dc.invertBox(TBox{left, lineTop, ClampToInt32(area.left + segment.left + segment.width),
                          lineBottom});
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
    }
    firstLine = line.endsParagraph;
  }
  if (pageMode) dc.popClip();
  return position;
}

TLineTable buildLineTable(FontSource& dc, const TBox& area, const std::uint8_t* text,
                          std::uint32_t position, const TTextRun* run,
                          const TParagraphFormat* paragraph, std::span<const TFontEntry> fonts,
                          std::int32_t tabWidth, TSavedFontList& cache, const TBox* pictureBox) {
  constexpr double kTwipsPerHalfPoint = 10.0;
  TLineTable table;
  run = Cover(run, position);
  paragraph = Cover(paragraph, position);
  Indents indents = ScaledIndents(*paragraph, 1440);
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
    const TLineBreak line = BreakLine(dc, text, position, ClampToInt32(width), indents.left,
                                      ClampToInt32(indents.left + firstIndent), run, fonts,
                                      tabWidth, kTwipsPerHalfPoint, cache);
    const std::int64_t height = std::int64_t{line.ascent} + line.descent;
    y += height;
    if (pictureBeside && y >= pictureBox->bottom) pictureBeside = false;
    table.lines.push_back(TLineRecord{position, ClampToInt16(height)});
    text += line.next - position;
    position = line.next;
    run = Cover(run, position);
    if (line.endsParagraph) {
      paragraph = Cover(paragraph, position);
      indents = ScaledIndents(*paragraph, 1440);
    }
    firstLine = line.endsParagraph;
  }
  // The largest top line is the smallest one from which every remaining line
  // fits in the area, so that the last line can always be scrolled into view
  // even when the lines at the end are taller than those at the start. When
  // the last line alone is taller than the area, it is the largest top line.
  const std::int64_t areaHeight = std::int64_t{area.bottom} - area.top;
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

TWYSIWYGMapping wysiwygMapping(std::int32_t clientWidth, std::int32_t clientHeight,
                               std::int32_t logPixelsX, std::int32_t logPixelsY, double zoom) {
  if (!(zoom > 0.0) || !std::isfinite(zoom)) zoom = 1.0;
  auto extent = [zoom](std::int32_t pixels, std::int32_t resolution) {
    const double units = double(pixels) * 1440.0 / std::max(resolution, 1) / zoom;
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
