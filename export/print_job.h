#pragma once
// The printout on a Qt printer: the print device over a QPainter and the
// page loop that the printer's job runs (also for a print preview and a PDF).

#include <QPainter>

#include <memory>

#include "document/qt_text_device.h"
#include "export/entry_printout.h"

class QPagedPaintDevice;
class QPrinter;

namespace veltrix::exports {

// Draws in the painter's device pixels: entry text through the Qt text
// device at scale 1, rules with the painter's pen, the page number with the
// font's QFont.
class QtPrintDevice final : public PrintDevice {
 public:
  explicit QtPrintDevice(QPainter& painter);

  std::unique_ptr<document::FontHandle> createFont(const document::TFontRequest& request,
                                                   document::TFontMetrics& metrics) override;
  void drawText(const document::TSavedFont& font, document::TColour colour, std::int32_t x,
                std::int32_t y, const document::TBox& clip, std::span<const std::uint8_t> bytes,
                bool utf8) override;
  std::int64_t shapeUtf8(const document::TSavedFont& font, std::span<const std::uint8_t> utf8,
                         std::vector<document::TGlyphExtent>* extents) override {
    return m_text.shapeUtf8(font, utf8, extents);
  }
  void invertBox(const document::TBox& box) override;
  void pushClip(const document::TBox& box) override;
  void popClip() override;
  void drawRule(std::int32_t x1, std::int32_t x2, std::int32_t y) override;
  void drawRightAligned(const document::TSavedFont& font, std::string_view text,
                        const document::TBox& box) override;

 private:
  QPainter& m_painter;
  document::QtTextDevice m_text;
};

// Prints every page of `printout` from its first on `device`, whose pages
// are `dotsPerInch` pixels to the inch and cover the whole paper. False when
// the device could not start a job.
bool PrintEntryPages(QPagedPaintDevice& device, int dotsPerInch, TEntryPrintout& printout);
// The same on a printer (the whole paper is the page; d is its resolution),
// the job named by the printout's title.
bool PrintEntryPages(QPrinter& printer, TEntryPrintout& printout);

// Names the job before the print dialog opens: the document name is the
// printout's title, from which the dialog proposes "<title>.pdf" for printing
// to a file; a file name left from an earlier job keeps its folder and takes
// the new title.
void NamePrintJob(QPrinter& printer, const TEntryPrintout& printout);

}  // namespace veltrix::exports
