/*
 * Renders the bitmap button into an image and checks single pixels, so the drawing rules for the
 * enabled, pressed, disabled and focused states are pinned down without comparing whole pictures.
 * Solid() makes bitmaps of one colour, which makes any other pixel the work of the button, and
 * Shown() captures the widget. The last test covers the grey label, which has to let mouse clicks
 * through to what lies behind it.
 */
#include "page/bitmap_button.h"

#include <QPainter>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "resources/images.h"
#include "tests/qt_application.h"

namespace veltrix::page {
namespace {

QPixmap Solid(int width, int height, QColor colour) {
  // A new QPixmap has undefined contents until it is filled.
  QPixmap pixmap(width, height);
  pixmap.fill(colour);
  return pixmap;
}

QImage Shown(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  widget.render(&image);
  return image;
}

TEST(TBitmapButton, DrawsTheBitmapOfItsStateAndGreysOutWithoutADisabledOne) {
  resources::InitResourceImages();
  QWidget parent;
  TBitmapButton button(&parent, 5102);
  button.setGeometry(0, 0, 30, 30);
  const QColor red(255, 0, 0);
  button.SetBitmaps(Solid(10, 10, red), QPixmap(), QPixmap());
  // Enabled: the bitmap centred.
  QImage shown = Shown(button);
  // A 10 by 10 bitmap in a 30 by 30 button starts at (30 - 10) / 2 = 10 and covers pixels 10 to
  // 19.
  EXPECT_EQ(shown.pixelColor(10, 10), red);
  EXPECT_EQ(shown.pixelColor(19, 19), red);
  EXPECT_NE(shown.pixelColor(20, 20), red);

  // Pressed without a pressed bitmap: 2 pixels right and down.
  button.setDown(true);
  shown = Shown(button);
  EXPECT_NE(shown.pixelColor(11, 11), red);
  EXPECT_EQ(shown.pixelColor(12, 12), red);
  EXPECT_EQ(shown.pixelColor(21, 21), red);
  button.setDown(false);

  // Disabled without a disabled bitmap: every other pixel light grey.
  button.setEnabled(false);
  shown = Shown(button);
  int redPixels = 0, greyPixels = 0;
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 20; ++x) {
      const QColor c = shown.pixelColor(x, y);
      if (c == red) ++redPixels;
      // Two greys are accepted for the masked pixels: plain light grey, and light grey combined
      // with the red below it, which keeps red at 255.
      if (c == QColor(255, 192, 192) || c == QColor(192, 192, 192)) ++greyPixels;
    }
  EXPECT_EQ(redPixels, 50);
  EXPECT_EQ(greyPixels, 50);

  // With a disabled bitmap, that one.
  const QColor blue(0, 0, 255);
  button.SetBitmaps(Solid(10, 10, red), QPixmap(), Solid(10, 10, blue));
  EXPECT_EQ(Shown(button).pixelColor(15, 15), blue);
}

TEST(TBitmapButton, ShowsTheFocusAlsoWithoutABevel) {
  QWidget parent;
  TBitmapButton button(&parent, 5115);
  button.setGeometry(0, 0, 23, 20);
  // A white bitmap over the whole button means that black pixels can come from the focus frame
  // alone.
  button.SetBitmaps(Solid(23, 20, Qt::white), QPixmap(), QPixmap());
  button.SetBevel(false);
  parent.show();
  const QImage unfocused = Shown(button);
  button.setFocus();
  // Focus arrives through the event loop, so it has to be waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return button.hasFocus(); }));
  const QImage focused = Shown(button);
  EXPECT_NE(unfocused, focused);
  // A dotted frame 4 pixels inside the edge.
  int black = 0;
  // The frame's top line runs from x = 4 to 18, 15 pixels. Drawn with every second pixel it has
  // seven or eight black ones, and five leaves some room for other dot patterns.
  for (int x = 4; x < 19; ++x) black += focused.pixelColor(x, 4) == QColor(Qt::black) ? 1 : 0;
  EXPECT_GE(black, 5);
}

TEST(TGrayStatic, AClickReachesTheWindowBehind) {
  QWidget window;
  window.resize(200, 100);
  QPushButton behind(&window);
  behind.setGeometry(0, 0, 200, 100);
  TGrayStatic label(&window, -1, QStringLiteral("Entry:"), 10, 10, 100, 20);
  label.raise();
  EXPECT_EQ(label.text(), QStringLiteral("Entry:"));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int clicks = 0;
  QObject::connect(&behind, &QPushButton::clicked, [&clicks] { ++clicks; });
  // The click goes to the native window, so Qt picks the receiving widget itself. Sent to the
  // label directly it would not show whether the label lets it through. The point (30, 20) lies
  // inside the label.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 20));
  EXPECT_EQ(clicks, 1);
  // Light grey behind its text.
  EXPECT_EQ(Shown(label).pixelColor(95, 15), QColor(192, 192, 192));
}

}  // namespace
}  // namespace veltrix::page
