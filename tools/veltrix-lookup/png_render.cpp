#include "tools/veltrix-lookup/png_render.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstdio>
#include <vector>

#include "document/qt_font_source.h"
#include "document/render.h"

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

}  // namespace

bool RenderEntryPng(const PngRequest& request, std::string& error) {
  if (request.document == nullptr || request.width < kMinPngWidth || request.width > kMaxPngWidth) {
    error = "no entry to render";
    return false;
  }
  EnsureApplication();
  LoadFontsOf(request.dataDirectory);
  const QImage image = document::renderEntry(*request.document, request.entry, request.width);
  if (image.isNull()) {
    error = "the entry could not be drawn";
    return false;
  }
  QImageWriter writer(QString::fromStdString(request.path), "png");
  if (!writer.write(image)) {
    error = writer.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace veltrix::tools
