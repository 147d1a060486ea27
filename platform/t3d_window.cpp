#include "platform/t3d_window.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>

#include "platform/reader_colours.h"

namespace veltrix::platform {

T3DWindow::T3DWindow(QWidget* parent) : QWidget(parent) {
  watchParent();
}

T3DWindow::T3DWindow(QWidget* parent, int id, int left, int top, int width, int height)
    : QWidget(parent), m_id(id) {
  setGeometry(left, top, width, height);
  watchParent();
}

T3DWindow::~T3DWindow() {
  if (m_watchedParent) m_watchedParent->removeEventFilter(this);
}

const QColor& T3DWindow::grey() {
  return Colours().shadow;
}

const QColor& T3DWindow::lightGrey() {
  return Colours().face;
}

void T3DWindow::SetBorderStyle(int style) {
  borderStyle = style;
  update();
  if (parentWidget() != nullptr) parentWidget()->update(geometry().adjusted(-1, -1, 1, 1));
}

void T3DWindow::setBordered(bool bordered) {
  m_bordered = bordered;
  setContentsMargins(bordered ? QMargins(1, 1, 1, 1) : QMargins());
  SetBorderStyle(borderStyle);
}

void T3DWindow::watchParent() {
  if (m_watchedParent == parentWidget()) return;
  if (m_watchedParent) m_watchedParent->removeEventFilter(this);
  m_watchedParent = parentWidget();
  if (m_watchedParent) m_watchedParent->installEventFilter(this);
}

bool T3DWindow::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) watchParent();
  const bool result = QWidget::event(event);
  if (event->type() == QEvent::Paint) paintBorder();
  return result;
}

bool T3DWindow::eventFilter(QObject* watched, QEvent* event) {
  // The outer frame lies on the parent: let the parent paint first, then draw
  // over what it painted, within the same paint event.
  if (watched == m_watchedParent && event->type() == QEvent::Paint && !m_inParentPaint &&
      m_bordered && borderStyle == 2 && isVisible()) {
    m_inParentPaint = true;
    QCoreApplication::sendEvent(watched, event);
    m_inParentPaint = false;
    paintOuterFrame(m_watchedParent);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void T3DWindow::paintBorder() {
  if (!m_bordered || borderStyle == 0) return;
  QPainter p(this);
  const int right = width() - 1;
  const int bottom = height() - 1;
  // Each line runs from its first point up to, not including, its last one,
  // so the corners belong to the line that starts there.
  if (borderStyle == 1) {
    p.setPen(grey());
    p.drawLine(0, 0, right, 0);
    p.drawLine(0, 0, 0, bottom - 1);
    p.setPen(Colours().light);
    p.drawLine(0, bottom, right, bottom);
    if (bottom > 0) p.drawLine(right, 1, right, bottom);
    return;
  }
  const int v = verticalScrollBarWidth();
  const int h = horizontalScrollBarHeight();
  p.setPen(Colours().frame);
  p.drawLine(0, 0, right, 0);
  p.drawLine(0, 0, 0, bottom - 1);
  p.setPen(lightGrey());
  if (h == 0 && right - v >= 0) p.drawLine(0, bottom, right - v, bottom);
  if (v == 0 && bottom - h >= 0) p.drawLine(right, 0, right, bottom - h);
}

void T3DWindow::paintOuterFrame(QWidget* parent) {
  QPainter p(parent);
  // The widget's rectangle in the parent, right and bottom exclusive, grown
  // by one pixel at the left and top.
  const int left = x() - 1;
  const int top = y() - 1;
  const int right = x() + width();
  const int bottom = y() + height();
  p.setPen(grey());
  p.drawLine(left, bottom, left, top);
  p.drawLine(left, top, right - 1, top);
  p.setPen(Colours().light);
  p.drawLine(right, top, right, bottom);
  p.drawLine(right, bottom, left + 1, bottom);
}

}  // namespace veltrix::platform
