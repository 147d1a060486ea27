#pragma once
// The reader's widget style: the desktop's own, except that a tall vertical
// scroll bar is drawn in bands of kScrollBarBand rows, one after the other on
// the GUI thread. Qt's raster engine splits a fill of more than about 96 rows
// over its thread pool; a scroll bar's gradients (the entry view's, the
// lists') woke up to seven threads at every repaint, and each lookup repaints
// several. Drawn in bands, the same pixels come out with no thread woken.

#include <QProxyStyle>

namespace veltrix::app {

class ReaderStyle final : public QProxyStyle {
  Q_OBJECT

 public:
  // Fewer rows than a fill the raster engine would split.
  static constexpr int kScrollBarBand = 64;

  // Over `base` (owned), or over the application's style when null.
  explicit ReaderStyle(QStyle* base = nullptr);

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Makes the reader's style the application's.
void UseReaderStyle();

}  // namespace veltrix::app
