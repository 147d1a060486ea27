#include "tools/veltrix-lookup/png_render.h"

#include <sys/stat.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QMarginsF>
#include <QPageSize>
#include <QPdfWriter>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

#include "document/picture_image.h"
#include "document/qt_font_source.h"
#include "document/render.h"
#include "export/entry_printout.h"
#include "export/print_job.h"
#include "storage/file.h"

namespace veltrix::tools {
namespace {

// Qt's notes about the platform (no runtime directory, no display) mean
// nothing to a user of a command-line tool; its errors still go through.
void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) fprintf(stderr, "%s\n", qPrintable(message));
}

void EnsureApplication() {
  if (QGuiApplication::instance() != nullptr) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietHandler);
  // Never destroyed: Qt's own statics (fonts, the platform plugin) may be torn
  // down first at exit, and an application object destroyed after them crashes.
  static int argc = 1;
  static char name[] = "veltrix-lookup";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  (void)application;
}

void LoadFontsOf(const std::string& dataDirectory) {
  static std::string loadedFrom;
  static std::vector<int> ids;
  static bool loaded = false;
  if (loaded && loadedFrom == dataDirectory) return;
  document::unloadDataFonts(ids);
  ids = document::loadDataFonts(QString::fromStdString(dataDirectory));
  loadedFrom = dataDirectory;
  loaded = true;
}

constexpr int kPdfDotsPerInch = 300;

// Writes the encoded output to the file the user named, through a temporary
// beside it: a write that fails leaves the old file as it was.
bool WriteOutput(const std::string& path, const QByteArray& bytes, std::string& error) {
  const storage::Status written = storage::WriteOutputFile(
      path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
      storage::DocumentFileMode());
  if (!written.ok()) error = written.message();
  return written.ok();
}

}  // namespace

bool RenderEntryPng(const PngRequest& request, std::string& error) {
  if (request.document == nullptr || request.width < kMinPngWidth || request.width > kMaxPngWidth) {
    error = "no entry to render";
    return false;
  }
  EnsureApplication();
  LoadFontsOf(request.dataDirectory);
  document::RenderOptions options;
  // A small picture; one of absurd size (a damaged item) is left out rather than blown up.
  if (request.picture != nullptr) options.picture = document::DibToQImage(*request.picture);
  const QImage image =
      document::renderEntry(*request.document, request.entry, request.width, options);
  if (image.isNull()) {
    error = "the entry could not be drawn";
    return false;
  }
  // Encoded in memory and written here, so a failed write reports the system's reason.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) {
    error = writer.errorString().toStdString();
    return false;
  }
  return WriteOutput(request.path, png, error);
}

bool RenderEntryPdf(PdfRequest& request, std::string& error) {
  if (request.document == nullptr || request.entry >= request.document->EntryCount()) {
    error = "no entry to print";
    return false;
  }
  EnsureApplication();
  LoadFontsOf(request.dataDirectory);
  const document::EntryLocation entry = document::LocateEntry(*request.document, request.entry);
  exports::TEntryPrintout printout(request.title, request.document, entry.position,
                                   entry.position + entry.length, std::move(request.titleDocument),
                                   std::move(request.copyrightDocument));
  // Made in memory and written here, as the PNG is.
  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfDotsPerInch);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(
        QString::fromLatin1(printout.title().data(), static_cast<qsizetype>(printout.title().size())));
    if (!exports::PrintEntryPages(writer, kPdfDotsPerInch, printout)) {
      error = "the entry could not be printed";
      return false;
    }
  }
  return WriteOutput(request.path, pdf, error);
}

}  // namespace veltrix::tools
