/*
 * Paints two small controls entirely by itself: a push button built from bitmaps and a wrapped
 * label on the face colour. The setters store what they are given and ask for a repaint, and
 * paintEvent decides from the button's state which bitmap, offset and edges to draw. A disabled
 * button without its own bitmap is greyed at each paint by GreyOut, which combines the normal
 * picture with two tiled patterns.
 */
#include "page/bitmap_button.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/reader_colours.h"
#include "resources/images.h"

namespace veltrix::page {

TBitmapButton::TBitmapButton(QWidget* parent, int id) : QPushButton(parent) {
  if (id != 0) setObjectName(QString::number(id));
  setFocusPolicy(Qt::StrongFocus);
}

void TBitmapButton::SetBitmaps(const QPixmap& normal, const QPixmap& pressed,
                               const QPixmap& disabled) {
  m_normal = normal;
  m_pressed = pressed;
  m_disabled = disabled;
  update();
}

void TBitmapButton::SetBevel(bool bevel) {
  m_bevel = bevel;
  update();
}

QImage TBitmapButton::GreyOut(const QImage& bitmap, const QImage& mask, const QImage& shade) {
  QImage out = bitmap.convertToFormat(QImage::Format_RGB32);
  // Without both patterns the picture comes back ungreyed, converted to RGB32.
  if (mask.isNull() || shade.isNull()) return out;
  const QImage andPattern = mask.convertToFormat(QImage::Format_RGB32);
  const QImage orPattern = shade.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb a = andPattern.pixel(x % andPattern.width(), y % andPattern.height());
      const QRgb o = orPattern.pixel(x % orPattern.width(), y % orPattern.height());
      // Where the first pattern is white and the second black the pixel stays; where the first is
      // black the second's colour replaces it. The last term sets the top byte, which RGB32
      // expects to be 0xFF.
      line[x] = ((line[x] & a) | o) | 0xFF000000u;
    }
  }
  return out;
}

void TBitmapButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = rect();
  const bool selected = isDown();
  const platform::ReaderColours& colours = platform::Colours();
  painter.fillRect(r, colours.face);
  painter.setPen(colours.frame);
  painter.drawRect(r.adjusted(0, 0, -1, -1));

  // A button without a pressed bitmap shows the press by moving its picture 2 pixels right and
  // down.
  const bool shifted = selected && m_pressed.isNull();
  if (!m_normal.isNull()) {
    const QPixmap& bitmap = selected && !m_pressed.isNull() ? m_pressed : m_normal;
    QPoint at((r.width() - bitmap.width()) / 2, (r.height() - bitmap.height()) / 2);
    if (shifted) at += QPoint(2, 2);
    if (isEnabled()) {
      painter.drawPixmap(at, bitmap);
    } else if (!m_disabled.isNull()) {
      painter.drawPixmap(at, m_disabled);
    } else {
      painter.drawImage(
          at, GreyOut(bitmap.toImage(), resources::LoadBitmap(kGreyOutMaskBitmap).toImage(),
                      resources::LoadBitmap(kGreyOutShadeBitmap).toImage()));
    }
  }
  // Drawn a second time because a bitmap as large as the button covers the first frame.
  painter.setPen(colours.frame);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r.adjusted(0, 0, -1, -1));

  if (m_bevel) {
    // One past the last pixel, as QRect::right() is left + width - 1. On a button 20 wide, right
    // is 20, the frame is at 19 and the outer shadow at right - 2 = 18.
    const int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
    painter.setPen(selected ? colours.shadow : colours.light);
    painter.drawPolyline(QPolygon(
        {QPoint(right - 3, top + 1), QPoint(left + 1, top + 1), QPoint(left + 1, bottom - 2)}));
    if (!selected) {
      painter.drawPolyline(QPolygon(
          {QPoint(right - 4, top + 2), QPoint(left + 2, top + 2), QPoint(left + 2, bottom - 3)}));
      painter.setPen(colours.shadow);
      painter.drawPolyline(QPolygon(
          {QPoint(left + 1, bottom - 2), QPoint(right - 2, bottom - 2), QPoint(right - 2, top)}));
      painter.drawPolyline(QPolygon({QPoint(left + 2, bottom - 3), QPoint(right - 3, bottom - 3),
                                     QPoint(right - 3, top + 1)}));
    }
  }
  // While the picture is shifted the frame moves with it: the two sets of margins differ by 2 on
  // every side, so its size stays the same.
  if (hasFocus()) {
    // The focus rectangle, a dotted frame inside the bevel; a button without
    // a bevel shows it too, so that the keyboard focus is always seen.
    const QRect focus = shifted ? r.adjusted(6, 6, -2, -2) : r.adjusted(4, 4, -4, -4);
    painter.setPen(QPen(colours.frame, 1, Qt::DotLine));
    painter.drawRect(focus.adjusted(0, 0, -1, -1));
  }
}

TGrayStatic::TGrayStatic(QWidget* parent, int id, const QString& text, int left, int top, int width,
                         int height)
    : platform::T3DWindow(parent, id, left, top, width, height), m_text(text) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
}

void TGrayStatic::setText(const QString& text) {
  m_text = text;
  update();
}

void TGrayStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), platform::Colours().face);
  if (m_text.isEmpty()) return;
  painter.setFont(font());
  painter.drawText(rect().adjusted(2, 2, -2, -2), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   m_text);
}

}  // namespace veltrix::page
