/*
 * Builds pixmaps, icons and cursors from numbered PNG files in the Qt resources.
 */
#include "resources/images.h"

#include <QString>

// Stands outside the namespace because Q_INIT_RESOURCE declares a global function and cannot be
// used inside one.
static void initResourcesQrc() {
  Q_INIT_RESOURCE(resources);
}

namespace veltrix::resources {

void InitResourceImages() {
  initResourcesQrc();
}

QPixmap LoadIconPixmap(int id) {
  return QPixmap(QStringLiteral(":/veltrix/icon/%1.png").arg(id));
}

QIcon LoadIcon(int id) {
  return QIcon(LoadIconPixmap(id));
}

QPixmap LoadBitmap(int id) {
  return QPixmap(QStringLiteral(":/veltrix/bitmap/%1.png").arg(id));
}

QCursor LoadCursor(int id) {
  const QPixmap pixmap(QStringLiteral(":/veltrix/cursor/%1.png").arg(id));
  // An unknown number gives a null pixmap, which could not make a visible cursor.
  if (pixmap.isNull()) return QCursor(Qt::ArrowCursor);
  // The hand's fingertip.
  if (id == kCursorHotSpot) return QCursor(pixmap, 6, 0);
  return QCursor(pixmap);
}

}  // namespace veltrix::resources
