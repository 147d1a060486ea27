/*
 * Turns PNG data into 8-bit palette bitmaps. PngFileToDib reads the bytes and hands them to
 * PngToDib, which decodes them, flattens the picture onto white and passes plain RGB pixels to
 * QuantiseToDib. That counts the distinct colours, settles a palette and writes one index byte per
 * pixel. Nothing is kept between calls: results travel through the arguments, and the caller's
 * image is assigned only once every step that can report an error has passed.
 */
#include "tools/veltrix-build/pictures.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <limits>
#include <map>

#include "storage/file.h"

namespace veltrix::build {
namespace {

using storage::RgbColour;

// Bounds the working set: a picture that passes has at most 4096 * 4096 = 16,777,216 pixels to
// copy and count.
constexpr int kMaxSide = 4096;
// A PNG of kMaxSide squared pixels compresses far below this.
constexpr std::uint64_t kMaxPngFile = std::uint64_t{64} << 20;

// Packs a colour as 0xRRGGBB, so (255, 128, 0) becomes 0xFF8000. QuantiseToDib unpacks the keys
// with the matching shifts, so the two must change together.
std::uint32_t Key(const RgbColour& c) {
  return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
}

// A colour with its pixel count, for the median cut.
struct Weighted {
  RgbColour colour;
  std::uint64_t count;
};

std::uint8_t Channel(const RgbColour& c, int channel) {
  return channel == 0 ? c.red : channel == 1 ? c.green : c.blue;
}

// Splits the colours into at most `boxes` boxes, each time halving (by pixel
// count) the box with the widest channel range, and returns each box's
// count-weighted mean colour.
std::vector<RgbColour> MedianCut(std::vector<Weighted> colours, std::size_t boxes) {
  // A half-open range of indexes into `colours`. The boxes never overlap and together cover the
  // vector, so sorting one box's range leaves the others intact.
  struct Box {
    std::size_t begin, end;
  };
  std::vector<Box> list = {{0, colours.size()}};
  // Returns the largest channel spread in the box and stores that channel in `widest`. On a tie
  // the earlier channel wins. Starting from -1 means `widest` is set even when all spreads are 0.
  auto range = [&](const Box& b, int& widest) {
    int best = -1;
    for (int ch = 0; ch < 3; ++ch) {
      int lo = 255, hi = 0;
      for (std::size_t i = b.begin; i < b.end; ++i) {
        lo = std::min<int>(lo, Channel(colours[i].colour, ch));
        hi = std::max<int>(hi, Channel(colours[i].colour, ch));
      }
      if (hi - lo > best) best = hi - lo, widest = ch;
    }
    return best;
  };
  // Each pass replaces one box by two, so the list grows by one until it reaches `boxes` or
  // nothing can be split.
  while (list.size() < boxes) {
    std::size_t pick = list.size();
    int pickRange = 0, pickChannel = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].end - list[i].begin < 2) continue;
      int ch = 0;
      const int r = range(list[i], ch);
      // The colours are distinct, so a box of two or more has a spread of at least 1 and beats the
      // initial 0. Equal spreads keep the earlier box.
      if (r > pickRange) pick = i, pickRange = r, pickChannel = ch;
    }
    if (pick == list.size()) break;  // every box holds one colour
    const Box b = list[pick];
    std::sort(colours.begin() + static_cast<std::ptrdiff_t>(b.begin),
              colours.begin() + static_cast<std::ptrdiff_t>(b.end),
              [&](const Weighted& x, const Weighted& y) {
                return Channel(x.colour, pickChannel) < Channel(y.colour, pickChannel);
              });
    std::uint64_t total = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) total += colours[i].count;
    std::uint64_t running = 0;
    // The cut falls after the colour that brings the running count to half. Counts 5, 1, 1, 1 cut
    // after the first, since 5 * 2 >= 8. Counts 1, 1, 6 cut after the second: the loop stops short
    // of the last colour, so neither half is ever empty.
    std::size_t cut = b.begin + 1;
    for (std::size_t i = b.begin; i + 1 < b.end; ++i) {
      running += colours[i].count;
      cut = i + 1;
      if (running * 2 >= total) break;
    }
    list[pick] = {b.begin, cut};
    list.push_back({cut, b.end});
  }
  std::vector<RgbColour> palette;
  for (const Box& b : list) {
    // Adding n / 2 rounds to nearest: red 10 seen three times and 13 seen once give (43 + 2) / 4 =
    // 11. The division needs n > 0, which holds while `colours` is not empty, as every listed
    // colour was counted at least once.
    std::uint64_t r = 0, g = 0, bl = 0, n = 0;
    for (std::size_t i = b.begin; i < b.end; ++i) {
      r += colours[i].colour.red * colours[i].count;
      g += colours[i].colour.green * colours[i].count;
      bl += colours[i].colour.blue * colours[i].count;
      n += colours[i].count;
    }
    palette.push_back({static_cast<std::uint8_t>((r + n / 2) / n),
                       static_cast<std::uint8_t>((g + n / 2) / n),
                       static_cast<std::uint8_t>((bl + n / 2) / n)});
  }
  return palette;
}

// Smallest squared distance with red, green and blue weighted 2, 4 and 3; a tie keeps the lower
// index. A colour that is itself in the palette has distance 0 and so maps to itself. The index
// fits a byte only while the palette has at most 256 entries.
std::uint8_t Nearest(const std::vector<RgbColour>& palette, const RgbColour& c) {
  int best = std::numeric_limits<int>::max();
  std::size_t index = 0;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = palette[i].red - c.red, dg = palette[i].green - c.green,
              db = palette[i].blue - c.blue;
    const int d = 2 * dr * dr + 4 * dg * dg + 3 * db * db;
    if (d < best) best = d, index = i;
  }
  return static_cast<std::uint8_t>(index);
}

}  // namespace

storage::DibImage QuantiseToDib(std::span<const RgbColour> pixels, std::int32_t width,
                                std::int32_t height) {
  // The map is ordered by key, so the same pixels give the same palette order on every run.
  std::map<std::uint32_t, std::uint64_t> counts;
  for (const RgbColour& c : pixels) ++counts[Key(c)];
  std::vector<Weighted> colours;
  colours.reserve(counts.size());
  for (const auto& [key, count] : counts) {
    colours.push_back({{static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                        static_cast<std::uint8_t>(key)},
                       count});
  }

  storage::DibImage image;
  image.width = width;
  image.height = height;
  image.bitCount = 8;
  // Rows are padded to a multiple of four bytes: a width of 5 gives a stride of 8, a width of 120
  // stays 120.
  image.stride = (static_cast<std::uint32_t>(width) + 3u) & ~3u;
  if (colours.size() <= 256) {
    for (const Weighted& w : colours) image.palette.push_back(w.colour);
  } else {
    // `colours` is given up here, which is why the loop below goes back to `counts` for the keys.
    image.palette = MedianCut(std::move(colours), 256);
  }
  // The palette search runs once per distinct colour rather than once per pixel.
  std::map<std::uint32_t, std::uint8_t> indexOf;
  for (const auto& [key, count] : counts) {
    (void)count;
    indexOf[key] = Nearest(
        image.palette, {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                        static_cast<std::uint8_t>(key)});
  }
  // Filling with 0 also settles the padding bytes, which the loop below does not write.
  image.pixels.assign(static_cast<std::size_t>(image.stride) * static_cast<std::size_t>(height), 0);
  for (std::int32_t y = 0; y < height; ++y) {
    // Rows are stored bottom row first.
    std::uint8_t* row =
        image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * image.stride;
    for (std::int32_t x = 0; x < width; ++x)
      row[x] = indexOf[Key(pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)])];
  }
  return image;
}

bool PngToDib(std::span<const std::uint8_t> png, storage::DibImage& image, std::string& error) {
  QImage decoded;
  if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !decoded.loadFromData(png.data(), static_cast<int>(png.size()))) {
    error = "not a picture Qt can decode";
    return false;
  }
  if (decoded.width() <= 0 || decoded.height() <= 0 || decoded.width() > kMaxSide ||
      decoded.height() > kMaxSide) {
    error = "picture of " + std::to_string(decoded.width()) + " x " +
            std::to_string(decoded.height()) + " pixels; at most " + std::to_string(kMaxSide) +
            " on a side";
    return false;
  }
  // Drawing onto an opaque 32-bit image blends transparent parts with the white and gives one
  // known pixel layout, whatever format was decoded. The scan lines can then be read as QRgb.
  QImage flat(decoded.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    // The inner scope ends the painter before the pixels of `flat` are read.
    QPainter p(&flat);
    p.drawImage(0, 0, decoded);
  }
  std::vector<RgbColour> pixels;
  pixels.reserve(static_cast<std::size_t>(flat.width()) * static_cast<std::size_t>(flat.height()));
  for (int y = 0; y < flat.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
    for (int x = 0; x < flat.width(); ++x) {
      pixels.push_back({static_cast<std::uint8_t>(qRed(line[x])),
                        static_cast<std::uint8_t>(qGreen(line[x])),
                        static_cast<std::uint8_t>(qBlue(line[x]))});
    }
  }
  image = QuantiseToDib(pixels, flat.width(), flat.height());
  return true;
}

bool PngFileToDib(const std::string& path, storage::DibImage& image, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (const storage::Status read = storage::ReadRegularFile(path, kMaxPngFile, bytes); !read.ok()) {
    error = read.message();
    return false;
  }
  // PngToDib sees only bytes, so the path is put in front of its message here.
  if (!PngToDib(bytes, image, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace veltrix::build
