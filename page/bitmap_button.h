#pragma once
// The reader's own controls: a push button drawn from bitmaps (the Back and
// sound buttons) and a word-wrapped grey label that lets clicks through.

#include <QPixmap>
#include <QPushButton>
#include <QString>

#include "platform/t3d_window.h"

namespace veltrix::page {

// Bitmaps of the grey-out of a disabled button without a disabled bitmap:
// the bitmap is ANDed with the first pattern, then ORed with the second.
inline constexpr int kGreyOutMaskBitmap = 4011;
inline constexpr int kGreyOutShadeBitmap = 4012;

class TBitmapButton final : public QPushButton {
  Q_OBJECT

 public:
  explicit TBitmapButton(QWidget* parent, int id = 0);

  // Any bitmap may be null; the button repaints.
  void SetBitmaps(const QPixmap& normal, const QPixmap& pressed, const QPixmap& disabled);
  // The 3D edges (on at construction). The focus rectangle is drawn either way.
  void SetBevel(bool bevel);
  bool bevel() const { return m_bevel; }

  // `bitmap` greyed out with the two patterns, tiled from its top left.
  static QImage GreyOut(const QImage& bitmap, const QImage& mask, const QImage& shade);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_normal;
  QPixmap m_pressed;
  QPixmap m_disabled;
  bool m_bevel = true;
};

// A static text on light grey, word-wrapped 2 pixels inside its border; the
// mouse goes through it to the window beneath.
class TGrayStatic final : public platform::T3DWindow {
  Q_OBJECT

 public:
  TGrayStatic(QWidget* parent, int id, const QString& text, int left, int top, int width,
              int height);

  void setText(const QString& text);
  const QString& text() const { return m_text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_text;
};

}  // namespace veltrix::page
