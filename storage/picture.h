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
#include "storage/streams.h"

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

  // The colour of pixel (x, y), y counted from the top row. Black outside the
  // picture, for rows the data did not deliver and for indexes past the palette.
  RgbColour PixelAt(std::int32_t x, std::int32_t y) const;
};

// Receives the picture band by band: rows firstRow ... firstRow + rowCount - 1
// (counted from the bottom row, as stored), `rowCount` * stride bytes.
// Bands arrive before the CRC is known: a sink keeps nothing of a decode that
// does not return 0.
class DibSink {
 public:
  virtual ~DibSink() = default;
  // Palette and size known, no pixels yet; false refuses the picture (code 1).
  virtual bool Begin(const DibImage& format) = 0;
  virtual void Band(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* rows) = 0;
};

class TInflateStuff {
 public:
  static constexpr std::uint32_t kBandSize = 65535;
  // Largest width and height a picture can state: both are 16-bit quantities.
  static constexpr std::int32_t kMaxDimension = 32767;

  // Decodes a picture item into `image`; kWrongMagic (12) when it is not a
  // compressed picture, kCorrupt (7) when the content is damaged or its CRC
  // differs, kOutOfMemory (1) when its header declares a picture larger than
  // PictureSizeAccepted takes (refused before any pixel is inflated); the
  // image is then untouched.
  static Status DecodePicture(TDataBaseItem& item, DibImage& image);
  // The same, delivering bands to `sink` as they complete.
  static Status DecodePicture(TDataBaseItem& item, DibSink& sink, std::int32_t& width,
                              std::int32_t& height);
  // The same over any stream positioned at the compressed header, with the CRC
  // and size that the archive's item header gives for the content.
  static Status DecodePicture(TVirtual& stream, std::uint32_t crc, std::uint32_t originalSize,
                              DibSink& sink, std::int32_t& width, std::int32_t& height);
  static Status DecodePicture(TVirtual& stream, std::uint32_t crc, std::uint32_t originalSize,
                              DibImage& image);
};

// Bytes per pixel row: whole bytes for `width` pixels, padded to a multiple of 4.
std::uint32_t DibStride(std::int32_t width, std::uint16_t bitCount);

// The largest picture the reader shows, and so the largest the decoder
// inflates: up to kMaxPictureSide pixels on a side, and at most
// kMaxPictureBytes of pixel rows (what such a picture takes at 24 bits).
inline constexpr std::int32_t kMaxPictureSide = 4096;
inline constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{kMaxPictureSide} * 3 *
                                                  kMaxPictureSide;
// Whether a picture of these sides and depth is within those limits; the
// decoder and every view ask this one question.
bool PictureSizeAccepted(std::int32_t width, std::int32_t height, std::uint16_t bitCount);

// Writes a packed DIB for writers and tests: the header, the palette (8-bit
// and fewer bits; none for 24-bit) and image.pixels, padded or cut to
// height rows of the stride.
std::vector<std::uint8_t> EncodeDib(const DibImage& image);

}  // namespace veltrix::storage
