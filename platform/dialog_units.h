#pragma once
// Dialog templates measure in dialog units: a horizontal unit is a quarter of
// the dialog font's average character width, a vertical unit an eighth of its
// height. DialogUnits turns template rectangles into pixels for one font.

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace veltrix::platform {

class DialogUnits final {
 public:
  // The base units of `font`: the average width of the 52 ASCII letters
  // (rounded) and the font's line height.
  explicit DialogUnits(const QFont& font);

  int baseX() const { return m_baseX; }
  int baseY() const { return m_baseY; }

  int x(int units) const;
  int y(int units) const;
  QRect rect(int left, int top, int width, int height) const;
  QSize size(int width, int height) const;
  // Places `widget` at the template rectangle.
  void place(QWidget* widget, int left, int top, int width, int height) const;

  // A dialog font by template point size and face name; faces this machine
  // lacks resolve through fontconfig's substitutes.
  static QFont dialogFont(const QString& face, int pointSize);

 private:
  int m_baseX = 4;
  int m_baseY = 8;
};

}  // namespace veltrix::platform
