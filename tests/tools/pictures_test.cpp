/*
 * Checks how pictures become 8-bit palette bitmaps. Lists of pixels, top row first, go straight to
 * QuantiseToDib and are read back through PixelAt; images made with Qt are encoded in memory by
 * Png and then go through PngToDib. The last test feeds in what must be refused and reads the
 * error text.
 */
#include "tools/veltrix-build/pictures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "storage/coding.h"
#include "tests/temp_dir.h"

namespace veltrix::build {
namespace {

using storage::RgbColour;

std::vector<std::uint8_t> Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

bool Same(const RgbColour& a, const RgbColour& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(Pictures, KeepsFewColoursExactlyWithRowsBottomFirstAndPaddedStride) {
  // 5 x 2: top row red, bottom row blue, one green pixel.
  std::vector<RgbColour> pixels(10, RgbColour{255, 0, 0});
  // Index y * 5 + x counts from the top row, so 5 to 9 are the bottom row and 2 is the middle of
  // the top one.
  for (int x = 0; x < 5; ++x) pixels[5 + x] = {0, 0, 255};
  pixels[2] = {0, 255, 0};
  const storage::DibImage dib = QuantiseToDib(pixels, 5, 2);
  EXPECT_EQ(dib.bitCount, 8);
  // Five one-byte pixels are padded to a multiple of four: 8 bytes a row, 16 for both rows.
  EXPECT_EQ(dib.stride, 8u);
  EXPECT_EQ(dib.palette.size(), 3u);
  ASSERT_EQ(dib.pixels.size(), 16u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 5; ++x)
      EXPECT_TRUE(Same(dib.PixelAt(x, y), pixels[y * 5 + x])) << x << "," << y;
  }
  // The first stored row is the bottom (blue) one.
  EXPECT_TRUE(Same(dib.palette[dib.pixels[0]], RgbColour{0, 0, 255}));
}

TEST(Pictures, ReducesManyColoursToAPaletteOf256WithSmallErrors) {
  std::vector<RgbColour> pixels;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // The channels stay within a byte (63 * 4 = 252, 126 * 2 = 252), and no two pixels share
      // both red and green, so 4096 distinct colours compete for at most 256 entries.
      pixels.push_back({static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                        static_cast<std::uint8_t>((x + y) * 2)});
    }
  }
  const storage::DibImage dib = QuantiseToDib(pixels, 64, 64);
  EXPECT_LE(dib.palette.size(), 256u);
  EXPECT_GE(dib.palette.size(), 200u) << "the palette should be used";
  int worst = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const RgbColour got = dib.PixelAt(x, y), want = pixels[y * 64 + x];
      worst = std::max({worst, std::abs(got.red - want.red), std::abs(got.green - want.green),
                        std::abs(got.blue - want.blue)});
    }
  }
  EXPECT_LE(worst, 24);
}

TEST(Pictures, DecodesPngLayingTransparencyOverWhite) {
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));
  // The stored colour is black but alpha is 0, so only laying it over white gives the 255, 255,
  // 255 expected below.
  image.setPixel(1, 0, qRgba(0, 0, 0, 0));
  image.setPixel(2, 0, qRgba(0, 0, 255, 255));
  storage::DibImage dib;
  std::string error;
  ASSERT_TRUE(PngToDib(Png(image), dib, error)) << error;
  EXPECT_EQ(dib.width, 3);
  EXPECT_EQ(dib.height, 1);
  EXPECT_TRUE(Same(dib.PixelAt(0, 0), RgbColour{255, 0, 0}));
  EXPECT_TRUE(Same(dib.PixelAt(1, 0), RgbColour{255, 255, 255}));
  EXPECT_TRUE(Same(dib.PixelAt(2, 0), RgbColour{0, 0, 255}));

  const std::vector<std::uint8_t> packed = storage::EncodeDib(dib);
  // A Windows bitmap info header is 40 bytes long and has its bit count at offset 14, after three
  // 4-byte fields and the 2-byte plane count.
  ASSERT_GE(packed.size(), 40u);
  EXPECT_EQ(storage::DecodeFixed16(packed.data() + 14), 8) << "8 bits per pixel";
}

TEST(Pictures, RefusesWhatIsNoPictureOrTooLarge) {
  storage::DibImage dib;
  std::string error;
  EXPECT_FALSE(PngToDib({}, dib, error));
  const std::vector<std::uint8_t> garbage = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(PngToDib(garbage, dib, error));
  QImage wide(4097, 1, QImage::Format_RGB32);
  wide.fill(Qt::white);
  EXPECT_FALSE(PngToDib(Png(wide), dib, error));
  EXPECT_NE(error.find("4097"), std::string::npos) << error;
  EXPECT_FALSE(PngFileToDib("/nonexistent/veltrix.png", dib, error));

  // Special files are refused before a byte is read (/dev/zero grew without end).
  const veltrix::testing::TempDir scratch("veltrix-pictures");
  const std::string fifo = scratch.file("fifo.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), scratch.path().string()}) {
    // Emptied each time, so a message left by the path before cannot pass the prefix check below.
    error.clear();
    EXPECT_FALSE(PngFileToDib(path, dib, error)) << path;
    EXPECT_EQ(error.rfind(path + ": is ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace veltrix::build
