/*
 * Prints an entry page by page, with rules, an optional header and footer, and a page number. The
 * caller alternates HasPage(n) and PrintPage(n) from page 1: PrintPage records in m_nextPageStart
 * where the body stopped, and HasPage moves m_pageStart there and checks whether text remains.
 * Both are positions in the whole document, while m_text holds just the entry, so m_entryStart is
 * subtracted to index it. Rewind must come before another pass.
 */
#include "export/entry_printout.h"

#include <utility>

namespace veltrix::exports {

namespace {

using document::TBox;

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

// Example for d = 600 on a page of 4800 x 6600: the body is (600, 600, 4200, 6000), the header
// spans y 375 to 525 with its rule at 525, and the footer spans 6150 to 6300 with its rule at
// 6075. Each fraction is truncated by itself, so d = 203 gives a header bottom of 101 + 25 + 50 =
// 176 but a header rule at 178.
PrintoutFrame FrameOfPage(std::int32_t d, std::int32_t w, std::int32_t h) {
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
    : m_title(std::move(title)),
      m_titleDocument(std::move(titleDocument)),
      m_copyrightDocument(std::move(copyrightDocument)) {
  // Reads the members, because the parameters were emptied by the moves above.
  m_titleText = EntryOneOf(m_titleDocument.get());
  m_copyrightText = EntryOneOf(m_copyrightDocument.get());
  if (document && document->IsLoaded() && document->TextLength() > 0) {
    m_document = document;
    m_text = std::make_unique<document::TTerminatedText>(*document, entryStart, entryEnd);
    m_entryStart = m_text->position();
  }
  Rewind();
}

void TEntryPrintout::Rewind() {
  m_pageStart = m_nextPageStart = m_entryStart;
  m_stalled = false;
  // The next job may go to a printer of another resolution.
  m_fontCache.clear();
}

bool TEntryPrintout::HasPage(int page) {
  // A page that could not place a single line (one taller than the body)
  // would be printed again and again: the job ends there instead.
  if (page > 1 && m_nextPageStart <= m_pageStart) m_stalled = true;
  // Page 1 is exempt from the check above because Rewind makes both positions equal. From page 2
  // on, equal positions mean the previous page was not drawn or placed nothing, so HasPage must
  // not be called twice for the same page.
  m_pageStart = m_nextPageStart;
  if (!m_document || m_stalled) return false;
  // With the entry starting at 1000 and the last page ending at 1450, this looks at index 450; the
  // end mark there means the entry is finished.
  return m_text->text()[m_pageStart - m_entryStart] != document::kEndOfText;
}

void TEntryPrintout::drawSlice(PrintDevice& dc, const document::TTMZFile& slice,
                               const document::TTerminatedText& text, const TBox& area,
                               std::int32_t dotsPerInch) {
  const std::uint32_t position = text.position();
  const document::TTextRun* run = document::RunAt(slice, position);
  const document::TParagraphFormat* paragraph = document::ParagraphAt(slice, position);
  if (!run || !paragraph) return;
  document::Draw(document::TDrawContext(dc, slice.Fonts(), m_fontCache, dotsPerInch), area,
                 document::TTextStart{text.text(), position, run, paragraph},
                 document::DocumentOptions(slice));
}

void TEntryPrintout::PrintPage(PrintDevice& dc, int page, std::int32_t width, std::int32_t height,
                               std::int32_t dotsPerInch) {
  // Leaves m_nextPageStart unchanged, so the job ends when HasPage is asked for the following
  // page.
  if (dotsPerInch <= 0) return;
  const PrintoutFrame frame = FrameOfPage(dotsPerInch, width, height);
  dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.topRule);
  dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.bottomRule);

  const document::TTextRun* run = m_document ? document::RunAt(*m_document, m_pageStart) : nullptr;
  const document::TParagraphFormat* paragraph =
      m_document ? document::ParagraphAt(*m_document, m_pageStart) : nullptr;
  if (run && paragraph) {
    document::TTypesetOptions options = document::DocumentOptions(*m_document);
    // Replaces the flags from DocumentOptions instead of adding to them; the other options are
    // kept.
    options.flags = document::kPageMode;
    // The text pointer is relative to the entry, but the position passed with it stays relative to
    // the document, as the run and paragraph lookups need.
    m_nextPageStart = document::Draw(
        document::TDrawContext(dc, m_document->Fonts(), m_fontCache, dotsPerInch), frame.body,
        document::TTextStart{m_text->text() + (m_pageStart - m_entryStart), m_pageStart, run,
                             paragraph},
        options);
  }
  if (m_titleText) {
    dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.headerRule);
    dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.topRule);
    drawSlice(dc, *m_titleDocument, *m_titleText, frame.header, dotsPerInch);
  }
  if (m_copyrightText) {
    dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.footerRule);
    dc.drawRule(frame.ruleLeft, frame.ruleRight, frame.bottomRule);
    drawSlice(dc, *m_copyrightDocument, *m_copyrightText, frame.footer, dotsPerInch);
  }

  document::TTextRun numberRun;
  numberRun.style = 0;
  numberRun.colour = 1;
  numberRun.font = 1;
  numberRun.size = 20;
  // The id 1 here must match numberRun.font, or the lookup would not find this face.
  const document::TFontEntry fonts[] = {{std::string(kPageNumberFace), 1, 16}};
  // The divisor is a double, so the scale keeps its fraction: 600 / 140 is about 4.29 pixels per
  // half-point, or roughly 86 pixels for size 20.
  const document::TSavedFont& font =
      document::GetFont(dc, numberRun, fonts, m_fontCache, dotsPerInch / kPageNumberScaleDivisor);
  if (font.font) dc.drawRightAligned(font, "Page " + std::to_string(page), frame.pageNumber);
}

}  // namespace veltrix::exports
