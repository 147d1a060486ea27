// Picture decoding over a stream: the compressed header's CRC and size stand
// in for the archive's item header, as an item whose headers agree would give.

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "storage/compress.h"
#include "storage/picture.h"
#include "storage/streams.h"

using namespace veltrix;
using namespace veltrix::storage;

namespace {

// Takes decoded rows band by band and holds them to the format announced first. Begin must run
// before Band, because it stores the stride and row count that Band checks against.
class CheckingSink final : public DibSink {
 public:
  bool Begin(const DibImage& format) override {
    FUZZ_CHECK(PictureSizeAccepted(format.width, format.height, format.bitCount));
    FUZZ_CHECK(format.height != 0);
    m_stride = format.stride;
    // A negative height is allowed and only its magnitude counts: -480 gives 480 rows.
    m_rows = static_cast<std::uint32_t>(format.height < 0 ? -format.height : format.height);
    return true;
  }
  void Band(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t* rows) override {
    FUZZ_CHECK(firstRow + rowCount <= m_rows);
    std::uint32_t sum = 0;
    const std::uint64_t bytes = std::uint64_t{rowCount} * m_stride;
    // Reading each byte lets AddressSanitizer catch a band that holds fewer than rowCount * stride
    // bytes.
    for (std::uint64_t i = 0; i < bytes; ++i) sum += rows[i];
    (void)sum;
  }

 private:
  std::uint32_t m_stride = 0;
  std::uint32_t m_rows = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  CompressedHeader header;
  // The result is ignored on purpose of coverage: bytes without a valid header still go on to both
  // decoders.
  CompressedHeader::Decode(bytes, header);

  DibImage image;
  {
    TVirtualMemory stream(bytes);
    if (TInflateStuff::DecodePicture(stream, header.crc, header.originalSize, image).ok()) {
      FUZZ_CHECK(image.width > 0 && image.height != 0);
      const std::int32_t h = image.height < 0 ? -image.height : image.height;
      FUZZ_CHECK(image.pixels.size() <= std::uint64_t{image.stride} * std::uint64_t(h));
      // Probes the first, middle and last row and column, then one step outside on either side.
      for (std::int32_t y : {0, h / 2, h - 1, h, -1})
        for (std::int32_t x : {0, image.width / 2, image.width - 1, image.width, -1})
          (void)image.PixelAt(x, y);
    }
  }
  {
    // A stream of its own, so the position left by the first decode does not carry over.
    TVirtualMemory stream(bytes);
    CheckingSink sink;
    std::int32_t width = 0, height = 0;
    TInflateStuff::DecodePicture(stream, header.crc, header.originalSize, sink, width, height);
  }
  return 0;
}
