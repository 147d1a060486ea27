#include "export/entry_printout.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace veltrix::exports {

namespace {

using document::TBox;

// The footer's notice shrinks to this share of its size before it is cut.
constexpr int kFooterSmallestPercent = 70;
// "…" in code page 1252.
constexpr std::uint8_t kEllipsis = 0x85;

// Entry 1 of a title or copyright document as its own terminated text; null
// when the document has no such entry.
std::unique_ptr<document::TTerminatedText> EntryOneOf(const document::TTMZFile* document) {
  // Entries count from 0, so entry 1 exists only when there are at least two.
  if (!document || !document->IsLoaded() || document->EntryCount() < 2) return nullptr;
  const document::EntryLocation where = document::LocateEntry(*document, 1);
  return std::make_unique<document::TTerminatedText>(*document, where.position,
                                                     where.position + where.length);
}

}  // namespace

std::string PrintTitle(std::string_view headword) {
  const auto trim = [](std::string_view& text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  };
  // Blanks go first so that a number followed by spaces still stands at the very end.
  trim(headword);
  // A homograph number: "(" digits ")" at the end.
  if (headword.size() > 2 && headword.back() == ')') {
    // The last bracket counts. In "For (1)" it is at 4, so one digit is taken from position 5, and
    // cutting at 4 leaves "For ", which is trimmed again.
    const std::size_t open = headword.rfind('(');
    // A headword that is nothing but a number in brackets keeps it.
    const std::string_view digits = open == std::string_view::npos || open == 0
                                        ? std::string_view()
                                        : headword.substr(open + 1, headword.size() - open - 2);
    // Empty brackets or ones holding anything but digits belong to the headword and stay.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
      headword = headword.substr(0, open);
      trim(headword);
    }
  }
  return std::string(headword);
}

PrintoutFrame FrameOfPage(std::int32_t d, std::int32_t w, std::int32_t h) {
  // Each fraction is truncated on its own, so merging terms can move a line: at d = 300, d - d / 8
  // is 263 but d * 7 / 8 is 262. At d = 600 the header box runs from 375 to 525 and ends on the
  // header rule.
  PrintoutFrame f;
  f.ruleLeft = d / 2;
  f.ruleRight = w - d / 2;
  f.topRule = d / 2;
  f.bottomRule = h - d / 2;
  f.headerRule = d - d / 8;
  f.footerRule = h - d + d / 8;
  f.body = TBox{d, d, w - d, h - d};
  f.header = TBox{d, d / 2 + d / 8, w - d, d / 2 + d / 8 + d / 4};
  f.footer = TBox{d, h - d + d / 4, w - d, h - d + d / 4 + d / 4};
  f.pageNumber = TBox{d / 2, h - d + d / 8, w - d, h - d / 2};
  return f;
}

TEntryPrintout::TEntryPrintout(std::string title, const document::TTMZFile* document,
                               std::uint32_t entryStart, std::uint32_t entryEnd,
                               std::unique_ptr<document::TTMZFile> titleDocument,
                               std::unique_ptr<document::TTMZFile> copyrightDocument)
    : m_title(PrintTitle(title)),
      m_titleDocument(std::move(titleDocument)),
      m_copyrightDocument(std::move(copyrightDocument)) {
  m_titleText = EntryOneOf(m_titleDocument.get());
  m_copyrightText = EntryOneOf(m_copyrightDocument.get());
  if (document && document->IsLoaded() && document->TextLength() > 0) {
    // The document is borrowed, so it must outlive the printout. Without text m_document stays
    // null, and HasPage then refuses the first page.
    m_document = document;
    m_text = std::make_unique<document::TTerminatedText>(*document, entryStart, entryEnd);
    // Offsets into the copy are document positions minus m_entryStart, so this has to be the
    // position the copy itself reports.
    m_entryStart = m_text->position();
  }
  // Comes last because it sets the page positions from m_entryStart.
  Rewind();
}

void TEntryPrintout::Rewind() {
  // Equal positions look like a page without progress, which is why HasPage tests for a stall only
  // after page 1.
  m_pageStart = m_nextPageStart = m_entryStart;
  m_stalled = false;
  // The next job may go to a printer of another resolution.
  m_fontCache.clear();
}

// Changes state, so ask once per page and before printing it. A second call for the same later
// page finds no progress since the first and marks the job as stalled.
bool TEntryPrintout::HasPage(int page) {
  // A page that could not place a single line (one taller than the body)
  // would be printed again and again: the job ends there instead.
  if (page > 1 && m_nextPageStart <= m_pageStart) m_stalled = true;
  m_pageStart = m_nextPageStart;
  if (!m_document || m_stalled) return false;
  // Standing on the terminator means the entry is used up; an empty entry therefore has no page at
  // all.
  return m_text->text()[m_pageStart - m_entryStart] != document::kEndOfText;
}

void TEntryPrintout::drawSlice(PrintDevice& dc, const document::TTMZFile& slice,
                               const document::TTerminatedText& text, const TBox& area,
                               std::int32_t dotsPerInch) {
  const std::uint32_t position = text.position();
  const document::TTextRun* run = document::RunAt(slice, position);
  const document::TParagraphFormat* paragraph = document::ParagraphAt(slice, position);
  // Without a run and a paragraph record at this position there is nothing to format with, so the
  // area stays blank. Draw's result is ignored below: text that does not fit is not carried to
  // another page.
  if (!run || !paragraph) return;
  document::Draw(document::TDrawContext(dc, slice.Fonts(), m_fontCache, dotsPerInch), area,
                 document::TTextStart{text.text(), position, run, paragraph},
                 document::DocumentOptions(slice));
}

void TEntryPrintout::PrintPage(PrintDevice& dc, int page, std::int32_t width, std::int32_t height,
                               std::int32_t dotsPerInch) {
  // Leaves m_nextPageStart alone, so the next HasPage sees no progress and ends the job.
  if (dotsPerInch <= 0) return;
  const PrintoutFrame frame = FrameOfPage(dotsPerInch, width, height);
  dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.topRule);
  dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.bottomRule);

  const document::TTextRun* run = m_document ? document::RunAt(*m_document, m_pageStart) : nullptr;
  const document::TParagraphFormat* paragraph =
      m_document ? document::ParagraphAt(*m_document, m_pageStart) : nullptr;
  if (run && paragraph) {
    document::TTypesetOptions options = document::DocumentOptions(*m_document);
    // Replaces the flags from DocumentOptions instead of adding to them.
    options.flags = document::kPageMode;
    // The text pointer is relative to the copy, the position to the document: with an entry at
    // 1000 and a page at 1850, the pointer moves by 850 while runs are still looked up at 1850.
    // The returned position starts the next page.
    m_nextPageStart = document::Draw(
        document::TDrawContext(dc, m_document->Fonts(), m_fontCache, dotsPerInch), frame.body,
        document::TTextStart{m_text->text() + (m_pageStart - m_entryStart), m_pageStart, run,
                             paragraph,
                             document::IsRightToLeftParagraphAt(*m_document, m_text->text(),
                                                                m_entryStart, m_pageStart)},
        options);
  }
  if (m_titleText) {
    dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.headerRule);
    dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.topRule);
    drawSlice(dc, *m_titleDocument, *m_titleText, frame.header, dotsPerInch);
  }

  document::TTextRun numberRun;
  numberRun.style = 0;
  numberRun.colour = 1;
  // Refers to the id of the single entry in the font table below.
  numberRun.font = 1;
  numberRun.size = 20;
  const document::TFontEntry fonts[] = {{std::string(kPageNumberFace), 1, 16}};
  // The divisor is a double, so the scale keeps its fraction: 600 dots per inch give about 4.29
  // pixels per half-point, or about 86 pixels for size 20.
  const document::TSavedFont& font =
      document::GetFont(dc, numberRun, fonts, m_fontCache, dotsPerInch / kPageNumberScaleDivisor);
  const std::string number = "Page " + std::to_string(page);
  if (m_copyrightText) {
    dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.footerRule);
    dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.bottomRule);
    // The number's font is looked up before the footer is drawn because its widths decide how much
    // room the notice gets.
    drawFooter(dc, FooterBand(frame, font.font ? &font : nullptr, number, dotsPerInch),
               dotsPerInch);
  }
  if (font.font) dc.drawRightAligned(font, number, frame.pageNumber);
}

TBox FooterBand(const PrintoutFrame& frame, const document::TSavedFont* numberFont,
                std::string_view number, std::int32_t dotsPerInch) {
  TBox band = frame.footer;
  if (!numberFont) return band;
  std::int64_t numberWidth = 0;
  // The cast keeps the index from going negative where char is signed.
  for (const char c : number) numberWidth += numberFont->widths[static_cast<std::uint8_t>(c)];
  // At 600 dots per inch, a right edge of 4200 and a number 400 wide leave the band ending at 4200
  // - 400 - 75 = 3725.
  const std::int64_t right = std::int64_t{frame.pageNumber.right} - numberWidth - dotsPerInch / 8;
  // A very wide number shrinks the band to zero width at worst, and drawFooter then draws nothing.
  band.right = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(right, band.left, band.right));
  return band;
}

void TEntryPrintout::drawFooter(PrintDevice& dc, const TBox& band, std::int32_t dotsPerInch) {
  const document::TTMZFile& slice = *m_copyrightDocument;
  const std::uint32_t position = m_copyrightText->position();
  const document::TTextRun* run = document::RunAt(slice, position);
  const document::TParagraphFormat* paragraph = document::ParagraphAt(slice, position);
  if (!run || !paragraph || band.right <= band.left) return;
  const document::TTypesetOptions options = document::DocumentOptions(slice);
  const document::TTextStart start{m_copyrightText->text(), position, run, paragraph};
  const std::int32_t bandHeight = band.bottom - band.top;
  // Lays the notice out without drawing it. An empty layout counts as fitting, and a single line
  // must also be no taller than the band.
  const auto fitsOneLine = [&](std::int32_t unitsPerInch, const TBox& box) {
    const document::TLineTable table = document::buildLineTable(
        document::TTypesetContext{dc, slice.Fonts(), m_fontCache, unitsPerInch}, box, start,
        options);
    return table.lines.size() <= 1 && (table.lines.empty() || table.lines[0].height <= bandHeight);
  };
  // The notice at its own size when it fits on the one line, else smaller in
  // steps down to the smallest size that is still read easily.
  std::int32_t unitsPerInch = dotsPerInch;
  for (int percent = 100; percent >= kFooterSmallestPercent; percent -= 5) {
    // Lowering the units per inch shrinks the type without changing the document's runs. From 600
    // the tries are 600, 570, 540 and so on to 420, and that last value stays in use for the cut
    // version below.
    unitsPerInch = dotsPerInch * percent / 100;
    if (fitsOneLine(unitsPerInch, band)) {
      document::Draw(document::TDrawContext(dc, slice.Fonts(), m_fontCache, unitsPerInch), band,
                     start, options);
      return;
    }
  }
  // Still too long: the words that fit before an ellipsis, on the one line.
  const document::TTypesetContext context{dc, slice.Fonts(), m_fontCache, unitsPerInch};
  const std::int32_t ellipsisWidth = context.fontOf(*run).widths[kEllipsis];
  TBox narrower = band;
  // Keeps room for the ellipsis, but leaves at least one unit of width to lay out in.
  narrower.right = std::max(band.left + 1, band.right - ellipsisWidth);
  const document::TLineTable table = document::buildLineTable(context, narrower, start, options);
  // The first line ends where the second begins, so that start is the cut, as a document position.
  std::uint32_t cut = table.lines.size() > 1 ? table.lines[1].start : position;
  const std::uint8_t* text = m_copyrightText->text();
  // Drops blanks and line ends before the cut so that the ellipsis follows the last word directly.
  while (cut > position && (text[cut - 1 - position] == ' ' || text[cut - 1 - position] == '\n'))
    --cut;
  std::vector<std::uint8_t> line;
  // The byte before the notice is copied along because it is looked at through text[-1]; at
  // position 0 there is none.
  if (position > 0) line.push_back(text[-1]);  // tells whether a paragraph starts
  line.insert(line.end(), text, text + (cut - position));
  line.push_back(kEllipsis);
  line.push_back(document::kEndOfText);
  document::TTextStart cutStart = start;
  // Skips that leading byte. Position, run and paragraph stay as they were, so formatting still
  // matches the copied bytes one for one.
  cutStart.text = line.data() + (position > 0 ? 1 : 0);
  document::TDrawContext drawContext(dc, slice.Fonts(), m_fontCache, unitsPerInch);
  TBox oneLine = band;
  // Limits the box to the height of the first line, so that a second line has no room should the
  // ellipsis wrap.
  oneLine.bottom = band.top + std::min(bandHeight, table.lines.empty()
                                                       ? bandHeight
                                                       : std::int32_t{table.lines[0].height});
  document::Draw(drawContext, oneLine, cutStart, options);
}

}  // namespace veltrix::exports
