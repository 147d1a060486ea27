#include "document/qt_text_device.h"

#include <QColor>
#include <QFontMetricsF>
#include <QString>

#include <cmath>

namespace veltrix::document {

QtTextDevice::QtTextDevice(QPainter& painter, double scaleX, double scaleY)
    : m_painter(painter),
      m_scaleX(scaleX),
      m_scaleY(scaleY),
      m_fonts(painter.device(), scaleX, scaleY) {}

QtTextDevice::~QtTextDevice() {
  while (m_clipDepth > 0) popClip();
}

std::unique_ptr<FontHandle> QtTextDevice::createFont(const TFontRequest& request,
                                                     TFontMetrics& metrics) {
  return m_fonts.createFont(request, metrics);
}

QRectF QtTextDevice::deviceRect(const TBox& box) const {
  return QRectF(QPointF(box.left * m_scaleX, box.top * m_scaleY),
                QPointF(box.right * m_scaleX, box.bottom * m_scaleY));
}

void QtTextDevice::drawText(const TSavedFont& font, TColour colour, std::int32_t x, std::int32_t y,
                            const TBox& clip, std::span<const std::uint8_t> bytes, bool utf8) {
  const auto* handle = dynamic_cast<const QtFontHandle*>(font.font.get());
  if (!handle || bytes.empty()) return;
  QRectF clipRect = deviceRect(clip);
  if (clipRect.isEmpty()) return;
  QString text;
  if (utf8) {
    text = utf8RunText(bytes, nullptr);
  } else {
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const std::uint8_t byte : bytes) text.append(handle->characters[byte]);
  }
  if (text.isEmpty()) return;
  // The box starts at the segment's origin, but a first glyph may reach left
  // of it (a hook, a serif): that ink is kept. The box is widened to whole
  // pixels, so a partly covered pixel at its edges keeps its ink too.
  const QFont& drawn = utf8 ? handle->font : handle->codePageFont;
  const qreal bearing = QFontMetricsF(drawn, m_painter.device()).leftBearing(text.at(0));
  if (bearing < 0) clipRect.setLeft(clipRect.left() + bearing);
  clipRect = QRectF(QPointF(std::floor(clipRect.left()), std::floor(clipRect.top())),
                    QPointF(std::ceil(clipRect.right()), std::ceil(clipRect.bottom())));
  m_painter.save();
  m_painter.setClipRect(clipRect, Qt::IntersectClip);
  m_painter.setFont(drawn);
  m_painter.setPen(QColor(colour.red, colour.green, colour.blue));
  if (utf8) {
    // Shaped as shapeUtf8 measured it.
    QTextLayout layout(text, handle->font, m_painter.device());
    const QTextLine line = layoutUtf8Line(layout);
    if (line.isValid()) {
      layout.draw(&m_painter,
                  QPointF(x * m_scaleX, (double(y) + font.ascent) * m_scaleY - line.ascent()));
    }
    m_painter.restore();
    return;
  }
  // The baseline lies the font's ascent below the top of its box.
  m_painter.drawText(QPointF(x * m_scaleX, (double(y) + font.ascent) * m_scaleY), text);
  m_painter.restore();
}

void QtTextDevice::invertBox(const TBox& box) {
  m_painter.save();
  m_painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  m_painter.fillRect(deviceRect(box), Qt::black);
  m_painter.restore();
}

void QtTextDevice::pushClip(const TBox& box) {
  m_painter.save();
  m_painter.setClipRect(deviceRect(box), Qt::IntersectClip);
  ++m_clipDepth;
}

void QtTextDevice::popClip() {
  if (m_clipDepth == 0) return;
  --m_clipDepth;
  m_painter.restore();
}

}  // namespace veltrix::document
