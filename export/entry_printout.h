#pragma once
// The printout of the entry on display: page after page of the entry's body,
// laid out by the typesetting engine in page mode at the printer's
// resolution, each page framed by rules, the header (entry 1 of the title
// document), the footer (entry 1 of the copyright notice) and "Page n".
//
// Everything is in device pixels of the printer: d is its horizontal
// resolution, the page is (0, 0, W, H). The body fills (d, d, W - d, H - d);
// rules run from d/2 to W - d/2 at y = d/2 and H - d/2, with one more at
// d - d/8 under a header and at H - d + d/8 over a footer; the header fills
// (d, d/2 + d/8, W - d, d/2 + d/8 + d/4), the footer (d, H - d + d/4, W - d,
// H - d + d/4 + d/4), and the page number stands at the right of (d/2,
// H - d + d/8, W - d, H - d/2) in 20 half-points of Times New Roman at d / 140
// pixels per half-point. Halves, quarters and eighths of d are truncated.
//
// The printout lays out from a copy of the entry that ends at the entry's
// end, so the document the entry view shows is never changed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "document/font_cache.h"
#include "document/layout.h"
#include "document/tmz_file.h"

namespace veltrix::exports {

// What printing needs of a printer's page besides drawing entry text.
class PrintDevice : public document::TextDevice {
 public:
  // A horizontal rule from x1 to x2 at y with the device's pen.
  virtual void drawRule(std::int32_t x1, std::int32_t x2, std::int32_t y) = 0;
  // One line of code-page 1252 text in a font of this device's source, at
  // the right of `box` and centred in its height.
  virtual void drawRightAligned(const document::TSavedFont& font, std::string_view text,
                                const document::TBox& box) = 0;
};

// The page's areas, for a resolution d and a page of W x H pixels.
struct PrintoutFrame {
  std::int32_t topRule = 0, headerRule = 0, footerRule = 0, bottomRule = 0;
  std::int32_t ruleLeft = 0, ruleRight = 0;
  document::TBox body, header, footer, pageNumber;
};
PrintoutFrame FrameOfPage(std::int32_t dotsPerInch, std::int32_t width, std::int32_t height);

// The footer's band: the footer area up to d/8 left of where the page
// number (`number` in `numberFont`, right-aligned) begins, so the two never
// meet. The whole footer area without a page number font.
document::TBox FooterBand(const PrintoutFrame& frame, const document::TSavedFont* numberFont,
                          std::string_view number, std::int32_t dotsPerInch);

// The face and size of the page number (a font table of one entry).
inline constexpr std::string_view kPageNumberFace = "Times New Roman";
inline constexpr double kPageNumberScaleDivisor = 140.0;

// The title of a print job and the name it proposes for a file: the
// headword without blanks at either end and without a homograph number
// ("For (1)" is "For").
std::string PrintTitle(std::string_view headword);

class TEntryPrintout {
 public:
  // `document` holds the entry shown, [entryStart, entryEnd) without its
  // closing 0x0C (null: nothing on display, no page). The title and
  // copyright documents (each may be null) are the printout's own.
  TEntryPrintout(std::string title, const document::TTMZFile* document, std::uint32_t entryStart,
                 std::uint32_t entryEnd, std::unique_ptr<document::TTMZFile> titleDocument,
                 std::unique_ptr<document::TTMZFile> copyrightDocument);
  TEntryPrintout(const TEntryPrintout&) = delete;
  TEntryPrintout& operator=(const TEntryPrintout&) = delete;

  // The job's title: PrintTitle of the title given.
  const std::string& title() const { return m_title; }

  // Whether page `page` (from 1) has text; moves to where the last page ended.
  // Pages are asked for in order.
  bool HasPage(int page);
  // Draws page `page` on a page of `width` x `height` device pixels at
  // `dotsPerInch`; the body resumes where the previous page stopped.
  void PrintPage(PrintDevice& dc, int page, std::int32_t width, std::int32_t height,
                 std::int32_t dotsPerInch);

  // Starts again from the first page with an empty font cache (a preview
  // draws the pages once more, perhaps for another printer).
  void Rewind();

  bool hasTitle() const { return m_titleText != nullptr; }
  bool hasCopyright() const { return m_copyrightText != nullptr; }

 private:
  // The copyright notice on one line of `band`: at its own size when it fits,
  // else smaller, down to 70 % of it, else cut after the last word that fits
  // and ended with an ellipsis. No line goes below the band.
  void drawFooter(PrintDevice& dc, const document::TBox& band, std::int32_t dotsPerInch);
  void drawSlice(PrintDevice& dc, const document::TTMZFile& slice,
                 const document::TTerminatedText& text, const document::TBox& area,
                 std::int32_t dotsPerInch);

  std::string m_title;
  const document::TTMZFile* m_document = nullptr;
  std::unique_ptr<document::TTerminatedText> m_text;
  std::unique_ptr<document::TTMZFile> m_titleDocument;
  std::unique_ptr<document::TTerminatedText> m_titleText;
  std::unique_ptr<document::TTMZFile> m_copyrightDocument;
  std::unique_ptr<document::TTerminatedText> m_copyrightText;
  std::uint32_t m_entryStart = 0;
  std::uint32_t m_pageStart = 0;
  std::uint32_t m_nextPageStart = 0;
  bool m_stalled = false;  // a page made no progress: nothing more is printed
  document::TSavedFontList m_fontCache;
};

}  // namespace veltrix::exports
