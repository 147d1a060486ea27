/*
 * Checks the borders of T3DWindow pixel by pixel. Each test puts a blue Bordered child on a dark
 * green Parent, grabs the parent as an image and reads pixels on the child's edge, inside it and
 * just outside. Because the three areas differ in colour, a pixel tells whether a border was drawn
 * there or left out. Style and border have to be set before render(), which shows the parent.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include "platform/t3d_window.h"
#include "tests/qt_application.h"

namespace veltrix::platform {
namespace {

const QColor kGrey(128, 128, 128);
const QColor kLightGrey(192, 192, 192);
const QColor kFill(0, 0, 255);

// A bordered window that fills its inside blue and may claim scroll bars.
class Bordered final : public T3DWindow {
 public:
  // The parent owns the window, so the tests create it with new and never delete it.
  Bordered(QWidget* parent, int style, int vertical, int horizontal)
      : T3DWindow(parent, 77, 20, 20, 40, 30), m_vertical(vertical), m_horizontal(horizontal) {
    borderStyle = style;
  }

 protected:
  // These two only claim space for a bar; none is created, so the claimed area stays blue.
  int verticalScrollBarWidth() const override { return m_vertical; }
  int horizontalScrollBarHeight() const override { return m_horizontal; }
  // Fills the edge pixels too, so a border shows only if it is painted over this.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kFill); }

 private:
  int m_vertical;
  int m_horizontal;
};

// The parent painted in one plain colour under its bordered child.
class Parent final : public QWidget {
 public:
  Parent() { resize(80, 70); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkGreen); }
};

QImage render(Parent& parent) {
  parent.show();
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
  return parent.grab().toImage();
}

QColor at(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

// Window (20, 20) 40 x 30: its pixels run from (20, 20) to (59, 49).
TEST(T3DWindow, StyleOneIsAGreyAndWhiteSunkenLine) {
  Parent parent;
  auto* window = new Bordered(&parent, 1, 0, 0);
  window->setBordered(true);
  const QImage image = render(parent);
  EXPECT_EQ(at(image, 20, 20), kGrey);
  EXPECT_EQ(at(image, 59, 20), kGrey);
  // The left line stops one pixel short: the bottom left corner belongs to the white line, the top
  // right one to the grey.
  EXPECT_EQ(at(image, 20, 48), kGrey);
  EXPECT_EQ(at(image, 20, 49), Qt::white);
  EXPECT_EQ(at(image, 59, 49), Qt::white);
  EXPECT_EQ(at(image, 59, 21), Qt::white);
  EXPECT_EQ(at(image, 30, 30), kFill);
  EXPECT_EQ(at(image, 19, 19), QColor(Qt::darkGreen));
  // One pixel goes on each side: 40 - 2 = 38 and 30 - 2 = 28.
  EXPECT_EQ(window->contentsRect(), QRect(1, 1, 38, 28));
}

TEST(T3DWindow, StyleTwoDrawsAnInnerAndAnOuterFrame) {
  Parent parent;
  auto* window = new Bordered(&parent, 2, 0, 0);
  window->setBordered(true);
  const QImage image = render(parent);
  EXPECT_EQ(at(image, 30, 20), Qt::black);
  EXPECT_EQ(at(image, 20, 30), Qt::black);
  EXPECT_EQ(at(image, 30, 49), kLightGrey);
  EXPECT_EQ(at(image, 59, 30), kLightGrey);
  // One pixel outside, on the parent.
  EXPECT_EQ(at(image, 30, 19), kGrey);
  EXPECT_EQ(at(image, 19, 30), kGrey);
  EXPECT_EQ(at(image, 30, 50), Qt::white);
  EXPECT_EQ(at(image, 60, 30), Qt::white);
  // The outer frame is one pixel thick: row 49 is the child's last, 50 is white, and 51 is the
  // parent again.
  EXPECT_EQ(at(image, 30, 51), QColor(Qt::darkGreen));
}

TEST(T3DWindow, StyleTwoLeavesTheEdgesOfAScrollBarAlone) {
  Parent parent;
  // A vertical bar 10 pixels wide along the right edge.
  auto* window = new Bordered(&parent, 2, 10, 0);
  window->setBordered(true);
  const QImage image = render(parent);
  EXPECT_EQ(at(image, 59, 30), kFill);
  // The bar takes columns 50 to 59, so the bottom line ends at 49.
  EXPECT_EQ(at(image, 49, 49), kLightGrey);
  EXPECT_EQ(at(image, 50, 49), kFill);

  Parent other;
  auto* horizontal = new Bordered(&other, 2, 0, 8);
  horizontal->setBordered(true);
  const QImage second = render(other);
  EXPECT_EQ(at(second, 30, 49), kFill);
  // The bar takes rows 42 to 49, so the right line ends at 41.
  EXPECT_EQ(at(second, 59, 41), kLightGrey);
  EXPECT_EQ(at(second, 59, 42), kFill);
}

TEST(T3DWindow, AWindowWithoutABorderLooksFlatWhateverItsStyle) {
  for (const int style : {1, 2}) {
    SCOPED_TRACE(style);
    Parent parent;
    auto* window = new Bordered(&parent, style, 0, 0);
    // Choosing a style does not turn the border on; only setBordered does, so nothing is drawn or
    // taken from the contents.
    EXPECT_FALSE(window->isBordered());
    const QImage image = render(parent);
    for (const QPoint p : {QPoint(20, 20), QPoint(59, 49), QPoint(30, 49), QPoint(59, 30)}) {
      EXPECT_EQ(at(image, p.x(), p.y()), kFill);
    }
    EXPECT_EQ(at(image, 30, 19), QColor(Qt::darkGreen));
    EXPECT_EQ(at(image, 60, 30), QColor(Qt::darkGreen));
    EXPECT_EQ(window->contentsRect(), window->rect());
  }
}

}  // namespace
}  // namespace veltrix::platform
