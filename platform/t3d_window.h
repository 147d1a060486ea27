#pragma once
// A plain widget that draws one of two chiselled 3D borders: the base of the
// pronunciation key's chart (TPronunciationWindow) and of TGrayStatic.
//
// Style 1, a single sunken line on the widget's outer pixels: grey along the
// top and left, white along the bottom and right.
// Style 2, a double sunken frame: black along the top and left, light grey
// along the bottom and right except where a scroll bar runs along that edge
// (the bottom line stops where a vertical bar begins, and the right line
// where a horizontal bar begins); and one pixel outside the widget, drawn on
// the parent, grey along the top and left and white along the bottom and right.
//
// The border is drawn only while the widget is bordered (setBordered), which
// also keeps the contents one pixel inside it. Derived classes paint their
// contents in paintEvent and leave event() to this class, which draws the
// border after them.

#include <QPointer>
#include <QWidget>

namespace veltrix::platform {

class T3DWindow : public QWidget {
  Q_OBJECT

 public:
  explicit T3DWindow(QWidget* parent = nullptr);
  T3DWindow(QWidget* parent, int id, int left, int top, int width, int height);
  ~T3DWindow() override;

  int id() const { return m_id; }
  int BorderStyle() const { return borderStyle; }
  void SetBorderStyle(int style);
  bool isBordered() const { return m_bordered; }
  void setBordered(bool bordered);

  static const QColor& grey();
  static const QColor& lightGrey();

 protected:
  // The width of the vertical scroll bar along the right edge and the height
  // of the horizontal one along the bottom, each 0 when it is not shown.
  virtual int verticalScrollBarWidth() const { return 0; }
  virtual int horizontalScrollBarHeight() const { return 0; }

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // 0 none, 1 single sunken line, 2 double sunken frame aware of scroll bars.
  int borderStyle = 0;

 private:
  void paintBorder();
  void paintOuterFrame(QWidget* parent);
  void watchParent();

  int m_id = 0;
  bool m_bordered = false;
  bool m_inParentPaint = false;
  QPointer<QWidget> m_watchedParent;
};

}  // namespace veltrix::platform
