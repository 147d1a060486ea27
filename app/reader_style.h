#pragma once
// The reader's widget style: the desktop's own, except that a tall vertical
// scroll bar is drawn in bands of kScrollBarBand rows, one after the other on
// the GUI thread. Qt's raster engine splits a fill of more than about 96 rows
// over its thread pool; a scroll bar's gradients (the entry view's, the
// lists') woke up to seven threads at every repaint, and each lookup repaints
// several. Drawn in bands, the same pixels come out with no thread woken
// (Fusion's scroll bars, the ones known to fill their rectangle; any other
// style draws its own as it always did).
// Where the style fills a scroll bar whole, the scroll bar is marked opaque,
// so that it is repainted when it changes and not with the widget it is in.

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
  // Scroll bars are opaque where the style paints every pixel of them (it
  // fills the groove first): a widget repainted around its scroll bar then
  // leaves the scroll bar alone unless it changed itself, and a scroll bar
  // that changed is painted once, not again with the widget under it.
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
  // Whether the style paints every pixel of a scroll bar.
  bool scrollBarsOpaque() const;
};

// Makes the reader's style the application's.
void UseReaderStyle();

}  // namespace veltrix::app
