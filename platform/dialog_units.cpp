/*
 * Converts template rectangles to pixels by scaling with two base units measured once from the
 * font, horizontally in quarters and vertically in eighths.
 */
#include "platform/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace veltrix::platform {
namespace {

// Multiplies and divides rounding to nearest, as dialog templates are mapped.
int mulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Division truncates toward zero, so the half takes the product's sign: -5 units at base 7 give
  // -37 / 4 = -9.
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halving the width of a letter pair rounds the average: 390 pixels give (15 + 1) / 2 = 8.
  m_baseX = qMax(1, (letters / 26 + 1) / 2);
  m_baseY = qMax(1, metrics.height());
}

int DialogUnits::x(int units) const {
  return mulDiv(units, m_baseX, 4);
}
int DialogUnits::y(int units) const {
  return mulDiv(units, m_baseY, 8);
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
  // Position and size round separately: at base 7, x(3) + x(3) is 10 but x(6) is 11.
  return QRect(x(left), y(top), x(width), y(height));
}

QSize DialogUnits::size(int width, int height) const {
  return QSize(x(width), y(height));
}

void DialogUnits::place(QWidget* widget, int left, int top, int width, int height) const {
  widget->setGeometry(rect(left, top, width, height));
}

QFont DialogUnits::dialogFont(const QString& face, int pointSize) {
  QFont font(face, pointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace veltrix::platform
