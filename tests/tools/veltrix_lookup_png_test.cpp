#include "tools/veltrix-lookup/png_render.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <string>

#include "tests/tools/lookup_fixture.h"

namespace veltrix::tools {
namespace {

using fixture::LookupTest;
using fixture::Result;

// How many pixels of an image are not white.
int InkedPixels(const QImage& image) {
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) != QColor(Qt::white)) ++inked;
  return inked;
}

TEST_F(LookupTest, RendersTheEntryToAPngOfTheWidthAsked) {
  m_renderer = RenderEntryPng;
  const std::string path = (m_root / "whale.png").string();
  const Result result = Lookup({"--png", path, "--width", "320", "whales"});
  ASSERT_EQ(result.code, kLookupFound) << result.err;
  EXPECT_EQ(result.out, "");
  const QImage image(QString::fromStdString(path), "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 320);
  EXPECT_GT(image.height(), 10);
  EXPECT_GT(InkedPixels(image), 100);

  // The default width; a narrower page needs more lines.
  const std::string wide = (m_root / "wide.png").string();
  ASSERT_EQ(Lookup({"--png", wide, "--position", "9"}).code, kLookupFound);
  const QImage wideImage(QString::fromStdString(wide), "PNG");
  EXPECT_EQ(wideImage.width(), kDefaultPngWidth);
  EXPECT_LE(wideImage.height(), image.height());
}

TEST_F(LookupTest, ReportsAPngThatCannotBeWritten) {
  m_renderer = RenderEntryPng;
  const std::string path = (m_root / "no-such-dir" / "x.png").string();
  const Result result = Lookup({"--png", path, "whale"});
  EXPECT_EQ(result.code, kLookupError);
  EXPECT_NE(result.err.find("cannot write '" + path + "'"), std::string::npos) << result.err;
  EXPECT_EQ(Lookup({"--png", path, "--width", "20", "whale"}).code, kLookupError);
}

}  // namespace
}  // namespace veltrix::tools
