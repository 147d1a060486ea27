#pragma once
// Pictures: compressed items of kind 2 whose content is a packed
// device-independent bitmap, decoded in bands of whole rows.
//
// Packed DIB (little-endian):
//   OFFSET  SIZE  FIELD
//   0       4     biSize, 40
//   4       4     biWidth (signed)
//   8       4     biHeight (signed; rows are stored bottom row first)
//   12      2     biPlanes, 1
//   14      2     biBitCount: 1, 4, 8 (with a colour table) or 24
//   16      4     biCompression, 0
//   20      4     biSizeImage
//   24      8     biXPelsPerMeter, biYPelsPerMeter
//   32      4     biClrUsed: colours in the table, 0 = 2^biBitCount
//   36      4     biClrImportant
//   40      4*n   colour table: blue, green, red, 0
//   ...           pixel rows, each padded to a multiple of 4 bytes

#include <cstdint>
#include <vector>

#include "storage/archive.h"

namespace veltrix::storage {

struct RgbColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// The decoded picture: the colour table and the pixel rows as the file holds
// them (bottom row first, each `stride` bytes). The Qt edge turns it into a QImage.
struct DibImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t bitCount = 0;
  std::uint32_t stride = 0;
  std::vector<RgbColour> palette;  // empty for 24-bit pictures
  std::vector<std::uint8_t> pixels;

  // The colour of pixel (x, y), y counted from the top row.
  RgbColour PixelAt(std::int32_t x, std::int32_t y) const;
};

// Receives the picture band by band: rows firstRow ... firstRow + rowCount - 1
// (counted from the bottom row, as stored), `rowCount` * stride bytes.
class DibSink {
 public:
  virtual ~DibSink() = default;
  virtual bool Begin(const DibImage& format) = 0;  // palette and size known, no pixels yet
  virtual void Band(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* rows) = 0;
};

class TInflateStuff {
 public:
  static constexpr std::uint32_t kBandSize = 65535;

  // Decodes a picture item into `image` (0), or 12 when it is not a compressed
  // picture, 7 when the content is damaged or its CRC differs.
  static std::uint16_t DecodePicture(TDataBaseItem& item, DibImage& image);
  // The same, delivering bands to `sink` as they complete.
  static std::uint16_t DecodePicture(TDataBaseItem& item, DibSink& sink, std::int32_t& width,
                                     std::int32_t& height);
};

// Writes a packed DIB (8-bit with a palette, or 24-bit) for writers and tests.
std::vector<std::uint8_t> EncodeDib(const DibImage& image);

}  // namespace veltrix::storage
