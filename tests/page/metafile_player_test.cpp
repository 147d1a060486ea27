/*
 * Checks the playing of Windows metafiles onto a Qt painter and the budget that limits how much
 * work one picture may cause. PlayMetafile is used in two ways: on the bytes of a file, which it
 * refuses if they are damaged, and on parsed records, where it reports how far it got. The
 * drawings come from the same writer and background maker that the build tool uses, so no sample
 * files are needed. The last test drives the budget by itself, on a small device where its limits
 * are quickly reached.
 */
#include "page/metafile_player.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/qt_application.h"
#include "tools/veltrix-build/background.h"

namespace veltrix::page {
namespace {

TEST(MetafilePlayer, PlaysAMetafileWithAndWithoutThePlaceableHeaderAlike) {
  // Plays the file onto a grey canvas of fixed size, so that two results can be compared pixel by
  // pixel and any pixel that is not grey was drawn by the picture.
  auto render = [](const std::vector<std::uint8_t>& file) {
    QImage image(588, 397, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter painter(&image);
    EXPECT_TRUE(PlayMetafile(painter, file, QRect(12, 0, 564, 389)));
    return image;
  };
  const QImage placeable = render(build::MakeBackground(false, true));
  const QImage plain = render(build::MakeBackground(false, false));
  EXPECT_EQ(placeable, plain);
  // The picture's frame around the entry view is drawn where the view sits.
  EXPECT_NE(placeable.pixelColor(300, 200), QColor(192, 192, 192));

  // Damaged files draw nothing.
  std::vector<std::uint8_t> cut = build::MakeBackground(false, false);
  // Half a file still begins with a valid header, so the fault lies further on; the white pixel
  // below shows that nothing was painted before it was noticed.
  cut.resize(cut.size() / 2);
  QImage untouched(50, 50, QImage::Format_RGB32);
  untouched.fill(Qt::white);
  QPainter painter(&untouched);
  EXPECT_FALSE(PlayMetafile(painter, cut, QRect(0, 0, 50, 50)));
  // Painting is ended before the pixels are read, so that everything drawn has reached the image.
  painter.end();
  EXPECT_EQ(untouched.pixelColor(25, 25), QColor(Qt::white));
}

TEST(MetafilePlayer, BoundsTheWorkOfAHostilePictureAndDrawsWhatTheBudgetAllows) {
  using media::MetafileWriter;
  using media::WmfPoint;
  // Each bomb draws in red, on a window of the reader's size.
  const auto redPen = [](MetafileWriter& w, std::int16_t width) {
    // The window extent equals the size of the image, so one logical unit is one pixel and the
    // sampled point can be worked out from the coordinates below.
    w.SetWindowExt(588, 397);
    w.SelectObject(w.CreatePen(0, width, media::Rgb(255, 0, 0)));
    w.SelectObject(w.CreateBrush(0, media::Rgb(255, 0, 0)));
  };
  struct Case {
    const char* what;
    std::function<void(MetafileWriter&)> write;
    bool drawsSomething;
  };
  const Case cases[] = {
      {"100 000 ellipses with a 32767-wide pen",
       [&](MetafileWriter& w) {
         redPen(w, 32767);
         // The ellipse is centred on (255, 155), so the sampled point (250, 150) is red as soon as
         // one of them is drawn.
         for (int i = 0; i < 100000; ++i) w.Ellipse(10, 10, 500, 300);
       },
       true},
      {"wide polylines of many points",
       [&](MetafileWriter& w) {
         // The line runs to and fro at y = 150 with a pen 40 wide, covering roughly y 130 to 170
         // and with it the sampled point. The 200 lines of 2000 points make 400 000 points in all.
         redPen(w, 40);
         std::vector<WmfPoint> points;
         for (int i = 0; i < 2000; ++i)
           points.push_back({static_cast<std::int16_t>(i % 2 == 0 ? 0 : 580), 150});
         for (int i = 0; i < 200; ++i) w.Polyline(points);
       },
       true},
      {"text in a font 32767 units high",
       [&](MetafileWriter& w) {
         redPen(w, 1);
         // Text takes its own colour and not that of the pen or brush, so red has to be set again.
         w.SetTextColor(media::Rgb(255, 0, 0));
         w.SelectObject(w.CreateFont(32767, 400, false, "Arial"));
         for (int i = 0; i < 20000; ++i) w.TextOut(0, 0, "WWWWWWWWWWWWWWWWWWWW");
       },
       true},
      {"690 000 saved states",
       [&](MetafileWriter& w) {
         redPen(w, 1);
         for (int i = 0; i < 690000; ++i) w.SaveDc();
         w.Rectangle(10, 10, 100, 100);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MetafileWriter writer;
    c.write(writer);
    QImage image(588, 397, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const MetafilePlayback played =
        PlayMetafile(painter, writer.records(), QRect(0, 0, 588, 397));
    painter.end();
    EXPECT_FALSE(played.complete);
    EXPECT_LE(played.records, media::DrawBudget::kMaxRecords);
    // Drawn as far as the budget went: the first shapes are there.
    EXPECT_EQ(image.pixelColor(250, 150) == QColor(Qt::red), c.drawsSomething);
  }

  // The reader's own background is far inside the budget.
  QImage image(588, 397, QImage::Format_RGB32);
  QPainter painter(&image);
  media::WmfHeader header;
  std::vector<media::WmfRecord> records;
  // The records are used only if the background parses without a fault; otherwise a complete
  // playback would prove nothing.
  ASSERT_EQ(
      media::WmfFaultOf(media::ParseMetafile(build::MakeBackground(false, false), header, records)),
      media::WmfFault::kOk);
  EXPECT_TRUE(PlayMetafile(painter, records, QRect(12, 0, 564, 389)).complete);
}

TEST(DrawBudget, ClampsSizesBoundsTheStateStackAndStopsForGood) {
  media::DrawBudget budget(100, 50);
  // Sizes are limited to the longer side of the 100 x 50 device, and negative ones become 0.
  EXPECT_EQ(budget.ClampToDevice(32767), 100);
  EXPECT_EQ(budget.ClampToDevice(7), 7);
  EXPECT_EQ(budget.ClampToDevice(-3), 0);
  // Saves beyond the bound are ignored, and so are the restores that pair with them.
  for (std::size_t i = 0; i < media::DrawBudget::kMaxSavedStates; ++i) EXPECT_TRUE(budget.Save());
  EXPECT_FALSE(budget.Save());
  // Restores pair with the latest save first. The first one belongs to the save that was just
  // refused and is ignored too; the next undoes a save that was really made.
  EXPECT_FALSE(budget.Restore());
  EXPECT_TRUE(budget.Restore());
  // A shape off the device costs only its points; one that covers it, the device.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(budget.Shape(-900, -900, -800, -800, 1, 2));
  for (int i = 0; i < static_cast<int>(media::DrawBudget::kDeviceCovers) - 1; ++i)
    ASSERT_TRUE(budget.Shape(0, 0, 100, 50, 0, 0));
  // Each full cover is 100 * 50 = 5000 pixels. One fewer than kDeviceCovers of them still fit, and
  // this one does not.
  EXPECT_FALSE(budget.Shape(0, 0, 100, 50, 0, 0));
  EXPECT_TRUE(budget.exhausted());
  // Once exhausted, the budget refuses even a single pixel and any further record, so a player
  // cannot carry on with cheaper shapes.
  EXPECT_FALSE(budget.Shape(0, 0, 1, 1, 0, 0));
  EXPECT_FALSE(budget.Record());
  media::DrawBudget fresh(100, 50);
  // Comparisons with NaN are false, so such a coordinate could slip past range checks. The budget
  // is unspent, so the refusal is due to the coordinate alone.
  EXPECT_FALSE(fresh.Shape(0, 0, std::nan(""), 1, 0, 0));
}

}  // namespace
}  // namespace veltrix::page
