/*
 * Renders the same scroll bar through ReaderStyle and through a plain proxy of the same base
 * style, and compares the two images pixel for pixel. An event filter then counts paint events to
 * show when a bar inside a widget is repainted. The last test works on the QApplication itself,
 * whose palette and style stay changed after it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include "app/reader_style.h"
#include "tests/qt_application.h"

namespace veltrix::app {
namespace {

struct ScrollBarCase {
  const char* name;
  Qt::Orientation orientation;
  int width;
  int height;
  int maximum;
  int value;
  bool enabled;
  qreal ratio;
};

// The scroll bar drawn with `style` into an image of its size.
QImage Drawn(const ScrollBarCase& c, QStyle* style) {
  QScrollBar bar(c.orientation);
  bar.setStyle(style);
  bar.setRange(0, c.maximum);
  bar.setPageStep(10);
  bar.setValue(c.value);
  bar.setEnabled(c.enabled);
  bar.resize(c.width, c.height);
  // The image is sized in device pixels: at ratio 2 a 14 by 200 bar gets 28 by 400. With the ratio
  // set on the image, the painter still works in the bar's own units.
  QImage image(QSize(c.width, c.height) * c.ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(c.ratio);
  // Magenta marks what the style leaves unpainted; the test looks for it afterwards.
  image.fill(Qt::magenta);
  QPainter painter(&image);
  bar.render(&painter);
  return image;
}

TEST(ReaderStyle, ScrollBarsDrawnInBandsHaveTheStylesOwnPixels) {
  // The page step is 10 in each case, so a maximum of 30 gives a thumb a quarter of the groove
  // long, 10 / (30 + 10), and 2777 a tiny one.
  const ScrollBarCase cases[] = {
      {"short, one band", Qt::Vertical, 14, 40, 100, 20, true, 1},
      {"one row past a band", Qt::Vertical, 14, ReaderStyle::kScrollBarBand + 1, 100, 50, true, 1},
      {"entry view's height", Qt::Vertical, 14, 359, 400, 0, true, 1},
      {"thumb across a band edge", Qt::Vertical, 14, 359, 30, 12, true, 1},
      {"thumb at the end", Qt::Vertical, 14, 252, 2777, 2777, true, 1},
      {"disabled", Qt::Vertical, 14, 252, 0, 0, false, 1},
      {"wide, uneven rows", Qt::Vertical, 23, 333, 50, 25, true, 1},
      {"device pixels twice the size", Qt::Vertical, 14, 200, 80, 40, true, 2},
      {"horizontal", Qt::Horizontal, 300, 14, 80, 40, true, 1},
  };
  // Against the same style through a plain proxy, so that only the bands differ.
  QProxyStyle plain(QStyleFactory::create(QApplication::style()->name()));
  // A second instance of the base style, because a proxy style takes ownership of the one it is
  // given.
  ReaderStyle banded(QStyleFactory::create(QApplication::style()->name()));
  for (const ScrollBarCase& c : cases) {
    const QImage expected = Drawn(c, &plain);
    const QImage drawn = Drawn(c, &banded);
    ASSERT_EQ(drawn.size(), expected.size()) << c.name;
    EXPECT_TRUE(drawn == expected) << c.name;
    // Marked opaque, the scroll bar must cover what is under it.
    if (banded.scrollBarsOpaque()) {
      // One flag for the image, so that a gap fails once per case and not once per pixel.
      bool covered = true;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
          if (drawn.pixelColor(x, y) == QColor(Qt::magenta)) covered = false;
      EXPECT_TRUE(covered) << c.name;
    }
  }
}

// Counts the paint events a widget receives.
class PaintCount final : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False lets the event go on to the widget, so counting does not change the painting.
    return false;
  }
};

TEST(ReaderStyle, AScrollBarIsPaintedWhenItChangesNotWithTheWidgetItIsIn) {
  ReaderStyle style(QStyleFactory::create(QApplication::style()->name()));
  if (!style.scrollBarsOpaque()) GTEST_SKIP() << "the style's scroll bars are not opaque";
  QWidget box;
  box.setAttribute(Qt::WA_OpaquePaintEvent);
  box.resize(120, 300);
  auto* bar = new QScrollBar(Qt::Vertical, &box);
  bar->setStyle(&style);
  bar->setGeometry(100, 0, 20, 300);
  bar->setRange(0, 50);
  // Qt draws a widget that is not opaque over its parent, so without this attribute a repaint of
  // the box would reach the bar too.
  EXPECT_TRUE(bar->testAttribute(Qt::WA_OpaquePaintEvent));
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  // Paints left over from showing the window are delivered before the filters go in, so both
  // counts start from zero.
  QApplication::processEvents();
  PaintCount boxPaints;
  PaintCount barPaints;
  box.installEventFilter(&boxPaints);
  bar->installEventFilter(&barPaints);
  // The box repainted whole (a new entry, a new list): the scroll bar, unchanged, stays.
  box.update();
  // update() only schedules a paint; it arrives here.
  QApplication::processEvents();
  EXPECT_EQ(boxPaints.paints, 1);
  EXPECT_EQ(barPaints.paints, 0);
  // The box repainted and its scroll bar changed: each is painted once.
  box.update();
  bar->setValue(20);
  QApplication::processEvents();
  EXPECT_EQ(boxPaints.paints, 2);
  EXPECT_EQ(barPaints.paints, 1);
}

TEST(ReaderStyle, TheApplicationKeepsItsColoursAndItsStyle) {
  QPalette colours = QApplication::palette();
  // An unusual colour, so that a palette replaced along with the style would be noticed.
  colours.setColor(QPalette::Window, QColor(12, 34, 56));
  QApplication::setPalette(colours);
  const QString name = QApplication::style()->name();
  UseReaderStyle();
  const auto* style = qobject_cast<ReaderStyle*>(QApplication::style());
  ASSERT_NE(style, nullptr);
  ASSERT_NE(style->baseStyle(), nullptr);
  EXPECT_EQ(style->baseStyle()->name(), name);
  // Once is enough.
  UseReaderStyle();
  // The same object, not a new style wrapped around the first.
  EXPECT_EQ(QApplication::style(), style);
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(12, 34, 56));
}

}  // namespace
}  // namespace veltrix::app
