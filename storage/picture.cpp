/*
 * Decodes a compressed packed bitmap into rows of pixels, and builds such a bitmap from an image.
 * Compressed bytes are pulled from a stream through one callback, and inflated bytes are pushed
 * through another into a small state machine, which gathers the header, then the colour table,
 * then whole rows, and passes the rows to a sink in bands. The sink's Begin comes before its first
 * Band, and the CRC is compared only after the last band has gone out. The overloads that fill an
 * image put a collecting sink behind the same path.
 */
#include "storage/picture.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "storage/coding.h"
#include "storage/compress.h"

namespace veltrix::storage {
namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
// Caps the colour table a 24-bit header may claim, so the buffered header never exceeds 40 + 4 *
// 256 = 1064 bytes.
constexpr std::uint32_t kMaxColours = 256;
// The row size is a 16-bit quantity: width * bits per pixel stays below this.
constexpr std::uint32_t kRowBitsLimit = 65529;

// Turns the inflated packed DIB into header, palette and bands of whole rows.
class PictureWriter {
 public:
  explicit PictureWriter(DibSink& sink) : m_sink(sink) {}

  // Accepts input cut at arbitrary points, because each phase takes only what it still lacks and
  // the loop hands the rest to the next phase. Returns `n` when everything was taken and 0 after a
  // failure, whose code stays in m_failure.
  std::uint32_t write(const std::uint8_t* data, std::uint32_t n) {
    std::uint32_t used = 0;
    while (used < n) {
      switch (m_phase) {
        case Phase::kHeader:
        case Phase::kColours: {
          const std::size_t want = m_headerWanted - m_header.size();
          const std::size_t take = std::min<std::size_t>(want, n - used);
          m_header.insert(m_header.end(), data + used, data + used + take);
          used += static_cast<std::uint32_t>(take);
          if (m_header.size() < m_headerWanted) break;
          if (m_phase == Phase::kHeader && !parseHeader()) return 0;
          // parseHeader may just have raised m_headerWanted, so the size is compared again. With a
          // colour table the loop goes on collecting; a 24-bit picture without one already has its
          // 40 bytes and must begin here, since no further header byte will come.
          if (m_phase == Phase::kColours && m_header.size() == m_headerWanted && !begin()) {
            return 0;
          }
          break;
        }
        case Phase::kPixels:
          used += takePixels(data + used, n - used);
          break;
        case Phase::kDone:
          // Data past the last row is ignored.
          return n;
        case Phase::kFailed:
          return 0;
      }
    }
    return n;
  }

  // Called after the stream ends: a partly filled row counts as a row.
  void finish() {
    // Ending in the header, after the last row or after a failure leaves nothing to deliver.
    if (m_phase != Phase::kPixels) return;
    if (m_rowFill > 0) {
      // The band buffer is reused, so the rest of the row may still hold pixels of an earlier
      // band; zeros replace them.
      std::memset(m_band.data() + m_rowsInBand * m_format.stride + m_rowFill, 0,
                  m_format.stride - m_rowFill);
      m_rowFill = 0;
      ++m_rowsInBand;
    }
    flushBand();
  }

  bool headerComplete() const { return m_phase == Phase::kPixels || m_phase == Phase::kDone; }
  Status failure() const { return m_failure; }
  const DibImage& format() const { return m_format; }

 private:
  enum class Phase { kHeader, kColours, kPixels, kDone, kFailed };

  bool fail(StorageCode code) {
    m_phase = Phase::kFailed;
    m_failure = code;
    return false;
  }

  // Checks the fixed 40 bytes before anything is sized from them. The dimension check must precede
  // the row-size product: with width in 1 to 32767 and at most 24 bits, the product fits 32 bits.
  // A negative height, which would mean rows stored from the top, is refused as corrupt.
  bool parseHeader() {
    const std::uint8_t* h = m_header.data();
    const std::uint32_t size = DecodeFixed32(h);
    const auto width = static_cast<std::int32_t>(DecodeFixed32(h + 4));
    const auto height = static_cast<std::int32_t>(DecodeFixed32(h + 8));
    const std::uint16_t bitCount = DecodeFixed16(h + 14);
    const std::uint32_t compression = DecodeFixed32(h + 16);
    const std::uint32_t clrUsed = DecodeFixed32(h + 32);

    if (size != kInfoHeaderSize || compression != 0) return fail(kCorrupt);
    if (width <= 0 || height <= 0 || width > TInflateStuff::kMaxDimension ||
        height > TInflateStuff::kMaxDimension) {
      return fail(kCorrupt);
    }
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24) return fail(kCorrupt);
    // At 24 bits a width of 2730 gives 65520 and passes, while 2731 gives 65544 and is refused.
    if (static_cast<std::uint32_t>(width) * bitCount >= kRowBitsLimit) return fail(kCorrupt);
    // A well-formed picture larger than any view shows: refused before a
    // pixel is inflated.
    if (!PictureSizeAccepted(width, height, bitCount)) return fail(kOutOfMemory);

    std::uint32_t colours = clrUsed;
    if (bitCount <= 8) {
      const std::uint32_t full = 1u << bitCount;
      // A count of 0 stands for the full table: at 8 bits that is 256 colours, so m_headerWanted
      // becomes 40 + 1024 = 1064. A smaller table is accepted, and PixelAt answers black for
      // indexes beyond it.
      if (colours == 0) colours = full;
      if (colours > full) return fail(kCorrupt);
    } else if (colours > kMaxColours) {
      return fail(kCorrupt);
    }

    m_format.width = width;
    m_format.height = height;
    m_format.bitCount = bitCount;
    m_format.stride = DibStride(width, bitCount);
    m_colours = colours;
    // m_header keeps its first 40 bytes and the table is appended to them, so the total counts
    // both.
    m_headerWanted = kInfoHeaderSize + 4 * colours;
    m_phase = Phase::kColours;
    return true;
  }

  // Runs once, when header and table are complete: builds the palette, allocates the band and
  // announces the format. The phase moves to kPixels only after the sink agrees, so a refusal
  // leaves headerComplete false.
  bool begin() {
    // A 24-bit picture may carry a colour table; it is skipped, the picture
    // has no palette.
    if (m_format.bitCount <= 8) {
      m_format.palette.resize(m_colours);
      for (std::uint32_t i = 0; i < m_colours; ++i) {
        const std::uint8_t* entry = m_header.data() + kInfoHeaderSize + 4 * i;
        m_format.palette[i] = RgbColour{entry[2], entry[1], entry[0]};
      }
    }
    // Whole rows only: a stride of 300 gives 65535 / 300 = 218 rows, or 65400 bytes. The row-size
    // limit keeps the stride at 8192 or less, so at least 7 rows fit.
    m_rowsPerBand = TInflateStuff::kBandSize / m_format.stride;
    try {
      m_band.assign(static_cast<std::size_t>(m_rowsPerBand) * m_format.stride, 0);
    } catch (const std::bad_alloc&) {
      return fail(kOutOfMemory);
    }
    if (!m_sink.Begin(m_format)) return fail(kOutOfMemory);
    m_phase = Phase::kPixels;
    return true;
  }

  // Takes bytes up to the end of the current row at most, and write loops for the rest. A band is
  // flushed as soon as it is full, so the next row has room in m_band.
  std::uint32_t takePixels(const std::uint8_t* data, std::uint32_t n) {
    const std::uint32_t take = std::min(n, m_format.stride - m_rowFill);
    std::memcpy(m_band.data() + m_rowsInBand * m_format.stride + m_rowFill, data, take);
    m_rowFill += take;
    if (m_rowFill == m_format.stride) {
      m_rowFill = 0;
      ++m_rowsInBand;
      // Counts the flushed rows plus those waiting in the band, including the one just completed,
      // so a final band shorter than m_rowsPerBand still goes out.
      const bool lastRow = m_rowsDone + m_rowsInBand == static_cast<std::uint32_t>(m_format.height);
      if (m_rowsInBand == m_rowsPerBand || lastRow) flushBand();
      if (lastRow) m_phase = Phase::kDone;
    }
    return take;
  }

  void flushBand() {
    if (m_rowsInBand == 0) return;
    // The sink gets a pointer into m_band, which the next rows overwrite, so it must copy what it
    // wants to keep. m_rowsDone is still the index of the band's first row here and advances
    // afterwards.
    m_sink.Band(m_rowsDone, m_rowsInBand, m_band.data());
    m_rowsDone += m_rowsInBand;
    m_rowsInBand = 0;
  }

  DibSink& m_sink;
  Phase m_phase = Phase::kHeader;
  Status m_failure = kOk;
  std::vector<std::uint8_t> m_header;
  // Total bytes m_header must reach before the current phase can end: the fixed header first, then
  // header plus colour table.
  std::size_t m_headerWanted = kInfoHeaderSize;
  DibImage m_format;
  std::uint32_t m_colours = 0;
  std::vector<std::uint8_t> m_band;
  std::uint32_t m_rowsPerBand = 0;
  std::uint32_t m_rowsInBand = 0;
  // Bytes already in the row being filled; it returns to 0 when the row completes, so a nonzero
  // value in finish means a cut row.
  std::uint32_t m_rowFill = 0;
  std::uint32_t m_rowsDone = 0;
};

// Carries both ends of the decode through the single userData pointer of Inflate. It only holds
// references, so stream and writer must outlive the call.
struct DecodeContext {
  TVirtual& stream;
  PictureWriter& writer;
};

// An error and the end of the stream both become 0, so the inflater sees either one as no more
// input.
std::uint32_t ReadPictureStream(std::uint8_t* buffer, std::uint32_t count, void* userData) {
  auto* context = static_cast<DecodeContext*>(userData);
  const std::int32_t got = context->stream.Read(buffer, count);
  return got > 0 ? std::min(static_cast<std::uint32_t>(got), count) : 0;
}

std::uint32_t WritePicture(const std::uint8_t* buffer, std::uint32_t count, void* userData) {
  return static_cast<DecodeContext*>(userData)->writer.write(buffer, count);
}

// Collects the bands into a DibImage.
class ImageSink final : public DibSink {
 public:
  bool Begin(const DibImage& format) override {
    image = format;
    return true;
  }
  // Band has no return value, so a failed allocation is only noted here, and DecodePicture reports
  // it once decoding is over.
  void Band(std::uint32_t, std::uint32_t rowCount, const std::uint8_t* rows) override {
    try {
      image.pixels.insert(image.pixels.end(), rows, rows + rowCount * image.stride);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  }

  DibImage image;
  bool outOfMemory = false;
};

}  // namespace

// Rounds bits up to bytes, then bytes up to a multiple of 4: 3 pixels at 24 bits are 72 bits, 9
// bytes, stride 12. A negative width counts as 0 and gives 0.
std::uint32_t DibStride(std::int32_t width, std::uint16_t bitCount) {
  const std::uint64_t bytes = (static_cast<std::uint64_t>(std::max(width, 0)) * bitCount + 7) / 8;
  return static_cast<std::uint32_t>((bytes + 3) & ~std::uint64_t{3});
}

bool PictureSizeAccepted(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    return false;
  // The product is taken in 64 bits. Up to 24 bits per pixel the side limit already keeps it
  // within bounds, 4096 by 4096 at 24 bits being exactly the maximum; a 32-bit picture of that
  // size would be refused.
  return std::uint64_t{DibStride(width, bitCount)} * static_cast<std::uint64_t>(height) <=
         kMaxPictureBytes;
}

RgbColour DibImage::PixelAt(std::int32_t x, std::int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height || stride == 0) return {};
  // Rows are stored from the bottom, so in a picture 10 rows high y = 0 reads stored row 9.
  const std::uint64_t row = static_cast<std::uint64_t>(height - 1 - y);
  const std::uint64_t start = row * stride;
  // A row must be present in full, or all its pixels read as black.
  if (start + stride > pixels.size()) return {};
  const std::uint8_t* p = pixels.data() + start;
  std::uint32_t index = 0;
  switch (bitCount) {
    case 24: {
      const std::uint8_t* px = p + 3 * static_cast<std::uint32_t>(x);
      return RgbColour{px[2], px[1], px[0]};
    }
    case 8:
      index = p[x];
      break;
    case 4:
      // The left pixel of each pair sits in the high four bits.
      index = (p[x / 2] >> ((x % 2 == 0) ? 4 : 0)) & 0x0F;
      break;
    case 1:
      // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
      index = (p[x / 8] >> (7 - x % 8)) & 0x01;
      break;
    default:
      return {};
  }
  return index < palette.size() ? palette[index] : RgbColour{};
}

// All other overloads end here. `width` and `height` are written only on success, but the sink may
// already have received bands when a failure is returned.
Status TInflateStuff::DecodePicture(TVirtual& stream, std::uint32_t crc, std::uint32_t originalSize,
                                    DibSink& sink, std::int32_t& width, std::int32_t& height) {
  std::uint8_t raw[kCompressedHeaderSize];
  if (stream.Read(raw, kCompressedHeaderSize) != static_cast<std::int32_t>(kCompressedHeaderSize)) {
    return kCorrupt;
  }
  CompressedHeader header;
  if (!CompressedHeader::Decode(raw, header) || header.method != kMethodDeflate ||
      header.kind != kKindPicture) {
    return kWrongMagic;
  }

  PictureWriter writer(sink);
  DecodeContext context{stream, writer};
  const std::int32_t length = stream.Length();
  // Length covers the whole stream, so the header just read is subtracted; a stream no longer than
  // the header gives 0 instead of wrapping around.
  const std::uint32_t compressedSize =
      length > static_cast<std::int32_t>(kCompressedHeaderSize)
          ? static_cast<std::uint32_t>(length) - kCompressedHeaderSize
          : 0;
  std::uint32_t computed = 0;
  const Status result = Inflate(ReadPictureStream, WritePicture, nullptr, computed, originalSize,
                                compressedSize, &context);
  // The writer's own reason comes first; otherwise a picture refused as too large could be
  // reported as corrupt.
  if (!writer.failure().ok()) return writer.failure();
  // A stream that fails to decode is refused even where the bytes it did
  // deliver happen to match the CRC.
  if (!result.ok() || !writer.headerComplete()) return kCorrupt;
  // Only a stream that decoded cleanly gets its last partial band delivered, and this happens
  // before the CRC verdict.
  writer.finish();
  if (computed != crc) return kCorrupt;
  width = writer.format().width;
  height = writer.format().height;
  return kOk;
}

Status TInflateStuff::DecodePicture(TVirtual& stream, std::uint32_t crc, std::uint32_t originalSize,
                                    DibImage& image) {
  ImageSink sink;
  std::int32_t width = 0;
  std::int32_t height = 0;
  const Status result = DecodePicture(stream, crc, originalSize, sink, width, height);
  if (!result.ok()) return result;
  if (sink.outOfMemory) return kOutOfMemory;
  // Moved only after every check, which is what leaves the caller's image untouched on failure.
  image = std::move(sink.image);
  return kOk;
}

Status TInflateStuff::DecodePicture(TDataBaseItem& item, DibSink& sink, std::int32_t& width,
                                    std::int32_t& height) {
  TVirtualDatabaseFile stream(item);
  return DecodePicture(stream, item.GetCrc(), item.GetOriginalSize(), sink, width, height);
}

Status TInflateStuff::DecodePicture(TDataBaseItem& item, DibImage& image) {
  TVirtualDatabaseFile stream(item);
  return DecodePicture(stream, item.GetCrc(), item.GetOriginalSize(), image);
}

// The stride is computed afresh and image.stride is ignored, so image.pixels must already be laid
// out with rows of DibStride bytes.
std::vector<std::uint8_t> EncodeDib(const DibImage& image) {
  const std::uint32_t stride = DibStride(image.width, image.bitCount);
  const auto height = static_cast<std::uint32_t>(std::max(image.height, 0));
  const bool indexed = image.bitCount <= 8;
  const auto colours = static_cast<std::uint32_t>(indexed ? image.palette.size() : 0);

  // Starts zeroed, so the fields not set below, compression among them, are written as 0, as
  // parseHeader requires.
  std::uint8_t header[kInfoHeaderSize] = {};
  EncodeFixed32(header, kInfoHeaderSize);
  EncodeFixed32(header + 4, static_cast<std::uint32_t>(image.width));
  EncodeFixed32(header + 8, static_cast<std::uint32_t>(image.height));
  EncodeFixed16(header + 12, 1);
  EncodeFixed16(header + 14, image.bitCount);
  EncodeFixed32(header + 20, stride * height);
  EncodeFixed32(header + 32, colours);
  std::vector<std::uint8_t> out(header, header + kInfoHeaderSize);
  for (std::uint32_t i = 0; i < colours; ++i) {
    const RgbColour& c = image.palette[i];
    out.insert(out.end(), {c.blue, c.green, c.red, 0});
  }
  const std::size_t pixelBytes = static_cast<std::size_t>(stride) * height;
  const std::size_t copied = std::min(pixelBytes, image.pixels.size());
  out.insert(out.end(), image.pixels.begin(),
             image.pixels.begin() + static_cast<std::ptrdiff_t>(copied));
  // Missing pixel bytes become zeros: a 2 by 2 picture at 24 bits needs 16 bytes, so 10 given
  // bytes get 6 more. As rows start at the bottom, the gap falls at the top.
  out.resize(out.size() + (pixelBytes - copied), 0);
  return out;
}

}  // namespace veltrix::storage
