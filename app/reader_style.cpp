#include "app/reader_style.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComplex>

#include <algorithm>
#include <cmath>

namespace veltrix::app {

ReaderStyle::ReaderStyle(QStyle* base) : QProxyStyle(base) {}

void ReaderStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
  const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
  // On a device of one pixel a point, moved by whole pixels only, so that
  // the bands meet exactly.
  const QTransform toDevice = painter != nullptr ? painter->deviceTransform() : QTransform();
  const bool plainDevice = painter != nullptr && toDevice.type() <= QTransform::TxTranslate &&
                           toDevice.dx() == std::floor(toDevice.dx()) &&
                           toDevice.dy() == std::floor(toDevice.dy());
  // Only a style known to fill its scroll bars whole is drawn in bands: the
  // bands start transparent, and another style's patterns need not line up.
  if (control != CC_ScrollBar || slider == nullptr || slider->orientation != Qt::Vertical ||
      option->rect.height() <= kScrollBarBand || option->rect.width() <= 0 || !plainDevice ||
      !scrollBarsOpaque()) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  // Each band is drawn into an image of its own, whose edges clip what the
  // style draws (the style sets clip rectangles of its own), then put in
  // place. The scroll bar covers its rectangle, so the band's transparent
  // start does not show.
  const QRect whole = option->rect;
  QImage band(whole.width(), kScrollBarBand, QImage::Format_ARGB32_Premultiplied);
  for (int top = whole.top(); top <= whole.bottom(); top += kScrollBarBand) {
    const int rows = std::min(kScrollBarBand, whole.bottom() + 1 - top);
    band.fill(Qt::transparent);
    {
      QPainter bandPainter(&band);
      bandPainter.setRenderHints(painter->renderHints());
      bandPainter.setFont(painter->font());
      bandPainter.translate(-whole.left(), -top);
      QProxyStyle::drawComplexControl(control, option, &bandPainter, widget);
    }
    painter->drawImage(QPoint(whole.left(), top), band, QRect(0, 0, whole.width(), rows));
  }
}

bool ReaderStyle::scrollBarsOpaque() const {
  // Fusion fills the whole groove with the button colour before it draws
  // anything else, unless its scroll bars are the transient kind that fade.
  const QStyle* base = baseStyle();
  return base != nullptr &&
         base->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 &&
         !base->styleHint(SH_ScrollBar_Transient, nullptr, nullptr);
}

void ReaderStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (widget != nullptr && qobject_cast<QScrollBar*>(widget) != nullptr && scrollBarsOpaque() &&
      widget->palette().color(QPalette::Button).alpha() == 255)
    widget->setAttribute(Qt::WA_OpaquePaintEvent);
}

void UseReaderStyle() {
  if (qobject_cast<ReaderStyle*>(QApplication::style()) != nullptr) return;
  // A new instance of the style in use, which the application then owns.
  // The colours set before stay.
  const QPalette colours = QApplication::palette();
  QStyle* base = QStyleFactory::create(QApplication::style()->name());
  QApplication::setStyle(new ReaderStyle(base));
  if (QApplication::palette() != colours) QApplication::setPalette(colours);
}

}  // namespace veltrix::app
