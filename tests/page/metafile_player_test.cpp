/*
 * Plays one generated background metafile onto an image twice, with and without the placeable
 * header, and compares the pixels, then feeds the player a truncated file to check that it reports
 * failure and leaves the image alone.
 */
#include "page/metafile_player.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/qt_application.h"
#include "tools/veltrix-build/background.h"

namespace veltrix::page {
namespace {

TEST(MetafilePlayer, PlaysAMetafileWithAndWithoutThePlaceableHeaderAlike) {
  auto render = [](const std::vector<std::uint8_t>& file) {
    QImage image(588, 397, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter painter(&image);
    EXPECT_TRUE(PlayMetafile(painter, file, QRect(12, 0, 564, 389)));
    return image;
  };
  const QImage placeable = render(build::MakeBackground(false, true));
  const QImage plain = render(build::MakeBackground(false, false));
  // Equality alone would also hold if both calls drew nothing, so a pixel inside the picture must
  // also have lost the grey fill.
  EXPECT_EQ(placeable, plain);
  // The picture's frame around the entry view is drawn where the view sits.
  EXPECT_NE(placeable.pixelColor(300, 200), QColor(192, 192, 192));

  // Damaged files draw nothing.
  std::vector<std::uint8_t> cut = build::MakeBackground(false, false);
  cut.resize(cut.size() / 2);
  QImage untouched(50, 50, QImage::Format_RGB32);
  untouched.fill(Qt::white);
  QPainter painter(&untouched);
  EXPECT_FALSE(PlayMetafile(painter, cut, QRect(0, 0, 50, 50)));
  painter.end();
  EXPECT_EQ(untouched.pixelColor(25, 25), QColor(Qt::white));
}

}  // namespace
}  // namespace veltrix::page
