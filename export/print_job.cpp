/*
 * Paints a printout page by page: a QPainter is opened on the paged device, and for each page a
 * fresh print device hands the printout's drawing calls on to it. Entry text and clipping go
 * through the Qt text device, while rules and right-aligned text use the painter directly, so both
 * work on one painter state. The QPrinter form sets up paper and job name, then runs the general
 * loop.
 */
#include "export/print_job.h"

#include <QDir>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPrinter>

#include "document/qt_font_source.h"
#include "platform/ansi_text.h"

namespace veltrix::exports {

QtPrintDevice::QtPrintDevice(QPainter& painter) : m_painter(painter), m_text(painter, 1.0, 1.0) {}

std::unique_ptr<document::FontHandle> QtPrintDevice::createFont(
    const document::TFontRequest& request, document::TFontMetrics& metrics) {
  return m_text.createFont(request, metrics);
}

void QtPrintDevice::drawText(const document::TSavedFont& font, document::TColour colour,
                             std::int32_t x, std::int32_t y, const document::TBox& clip,
                             std::span<const std::uint8_t> bytes, bool utf8) {
  m_text.drawText(font, colour, x, y, clip, bytes, utf8);
}

// A printer has no raster operations, and printouts mark nothing.
void QtPrintDevice::invertBox(const document::TBox&) {}

void QtPrintDevice::pushClip(const document::TBox& box) {
  m_text.pushClip(box);
}

void QtPrintDevice::popClip() {
  m_text.popClip();
}

void QtPrintDevice::drawRule(std::int32_t x1, std::int32_t x2, std::int32_t y) {
  m_painter.drawLine(x1, y, x2, y);
}

void QtPrintDevice::drawRightAligned(const document::TSavedFont& font, std::string_view text,
                                     const document::TBox& box) {
  const auto* handle = dynamic_cast<const document::QtFontHandle*>(font.font.get());
  // A null font, or one that is not a Qt font handle, draws nothing.
  if (!handle) return;
  m_painter.save();
  m_painter.setFont(handle->font);
  m_painter.setPen(Qt::black);
  m_painter.drawText(QRect(box.left, box.top, box.right - box.left, box.bottom - box.top),
                     Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     platform::FromAnsi(text));
  m_painter.restore();
}

bool PrintEntryPages(QPagedPaintDevice& device, int dotsPerInch, TEntryPrintout& printout) {
  printout.Rewind();
  QPainter painter;
  if (!painter.begin(&device)) return false;
  // The pen of a printer's rules: one pixel wide at its resolution.
  painter.setPen(QPen(Qt::black, 0));
  for (int page = 1; printout.HasPage(page); ++page) {
    // begin() already opened page 1, so newPage() is called only from page 2 on.
    if (page > 1 && !device.newPage()) break;
    // What a page changes in the painter ends at restore(), which brings back the rule pen set
    // above.
    painter.save();
    QtPrintDevice pageDevice(painter);
    printout.PrintPage(pageDevice, page, painter.device()->width(), painter.device()->height(),
                       dotsPerInch);
    painter.restore();
  }
  return painter.end();
}

void NamePrintJob(QPrinter& printer, const TEntryPrintout& printout) {
  const QString title = platform::FromAnsi(printout.title());
  printer.setDocName(title);
  const QString earlier = printer.outputFileName();
  // With no earlier file name the job goes to a printer; setting one here would turn it into file
  // output.
  if (earlier.isEmpty() || title.isEmpty()) return;
  QString name = title + QStringLiteral(".pdf");
  name.replace(QLatin1Char('/'), QLatin1Char('-'));  // "and/or" names one file
  // "/tmp/old.pdf" with the title "Letter" becomes "/tmp/Letter.pdf".
  printer.setOutputFileName(QFileInfo(earlier).dir().filePath(name));
}

bool PrintEntryPages(QPrinter& printer, TEntryPrintout& printout) {
  // Page setup and name must be set before the painter begins the job.
  printer.setFullPage(true);
  printer.setDocName(platform::FromAnsi(printout.title()));
  return PrintEntryPages(printer, printer.resolution(), printout);
}

}  // namespace veltrix::exports
