/*
 * Builds small DIB pictures in code, packs them as compressed picture items and checks what
 * TInflateStuff::DecodePicture makes of sound, damaged and oversized input. Indexed and TrueColour
 * compute each pixel from its coordinates, so an expected colour can be worked out by hand.
 * MakePicture adds the CRC and size that decoding checks against. Decode uses the overload that
 * fills a DibImage, while RecordingSink takes the bands of rows from the streaming overload. The
 * last test goes through an archive file, where CRC and size come from the item header instead of
 * from arguments.
 */
#include "storage/picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "storage/coding.h"
#include "storage/compress.h"
#include "tests/temp_dir.h"

namespace veltrix::storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An 8-bit picture whose pixel (x, y from the top) has index (x + 3y) % colours,
// with a palette that tells the indexes apart.
DibImage Indexed(std::int32_t width, std::int32_t height, std::uint32_t colours = 256) {
  DibImage image;
  image.width = width;
  image.height = height;
  image.bitCount = 8;
  image.stride = DibStride(width, 8);
  for (std::uint32_t i = 0; i < colours; ++i) {
    // Red equals the index, so a test can read the index back from a colour. Green is 255 - i, so
    // index 0 has green 255 and cannot be mistaken for the black that PixelAt gives for a missing
    // pixel.
    image.palette.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7)});
  }
  image.pixels.assign(static_cast<std::size_t>(image.stride) * height, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    // Rows are stored bottom up: in a picture 4 rows high, y = 0 goes to stored row 3 and y = 3 to
    // offset 0. Bytes between the width and the stride stay 0.
    const std::size_t row = static_cast<std::size_t>(height - 1 - y) * image.stride;
    for (std::int32_t x = 0; x < width; ++x) {
      image.pixels[row + x] = static_cast<std::uint8_t>((x + 3 * y) % colours);
    }
  }
  return image;
}

// The channels carry x, y and x ^ y, each cut to its low byte, so mixed-up channels or rows show
// as a wrong colour. A row can be longer than 3 * width: 37 pixels take 111 bytes in a stride of
// 112.
DibImage TrueColour(std::int32_t width, std::int32_t height) {
  DibImage image;
  image.width = width;
  image.height = height;
  image.bitCount = 24;
  image.stride = DibStride(width, 24);
  image.pixels.assign(static_cast<std::size_t>(image.stride) * height, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row =
        image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * image.stride;
    for (std::int32_t x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x);          // blue
      row[3 * x + 1] = static_cast<std::uint8_t>(y);      // green
      row[3 * x + 2] = static_cast<std::uint8_t>(x ^ y);  // red
    }
  }
  return image;
}

// A picture item in memory: the compressed item and the CRC and size that the
// archive's item header carries.
struct PictureItem {
  Bytes bytes;
  std::uint32_t crc = 0;
  std::uint32_t originalSize = 0;
};

// To test a bad DIB, change the bytes before this call: CRC and size then still agree with the
// content, and a refusal must come from the DIB itself. To test a bad item, change the returned
// item instead.
PictureItem MakePicture(const Bytes& dib, std::uint8_t kind = kKindPicture) {
  PictureItem item;
  EXPECT_EQ(MakeCompressedItem(6, dib, kind, item.bytes).code(), kOk);
  // CRC and size describe the uncompressed DIB, not the compressed bytes. The inner call with a
  // null buffer supplies the CRC's start value.
  item.crc = Crc32(Crc32(0, nullptr, 0), dib.data(), dib.size());
  item.originalSize = static_cast<std::uint32_t>(dib.size());
  return item;
}

// Logs the calls and drops the pixels. A begins count of 0 shows that a refusal came before a
// picture was announced to the sink.
class RecordingSink final : public DibSink {
 public:
  bool Begin(const DibImage& picture) override {
    ++begins;
    format = picture;
    return true;
  }
  void Band(std::uint32_t firstRow, std::uint32_t rowCount, const std::uint8_t*) override {
    bands.push_back({firstRow, rowCount});
  }

  int begins = 0;
  DibImage format;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> bands;
};

// Each call wraps the item in a new stream, so decoding starts at its first byte.
Status Decode(const PictureItem& item, DibImage& image) {
  TVirtualMemory stream(item.bytes);
  return TInflateStuff::DecodePicture(stream, item.crc, item.originalSize, image);
}

// Comparing through PixelAt covers bit unpacking, palette lookup and row order together. A failed
// ASSERT leaves this function only; the calling test goes on.
void ExpectSamePixels(const DibImage& decoded, const DibImage& source) {
  ASSERT_EQ(decoded.width, source.width);
  ASSERT_EQ(decoded.height, source.height);
  for (std::int32_t y = 0; y < source.height; ++y) {
    for (std::int32_t x = 0; x < source.width; ++x) {
      const RgbColour a = decoded.PixelAt(x, y);
      const RgbColour b = source.PixelAt(x, y);
      ASSERT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue) << x << "," << y;
    }
  }
}

TEST(Picture, WideIndexedPictureStreamsInBandsOfWholeRows) {
  const DibImage source = Indexed(640, 250);
  const PictureItem item = MakePicture(EncodeDib(source));
  TVirtualMemory stream(item.bytes);
  RecordingSink sink;
  std::int32_t width = 0, height = 0;
  ASSERT_EQ(
      TInflateStuff::DecodePicture(stream, item.crc, item.originalSize, sink, width, height).code(),
      kOk);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 250);
  EXPECT_EQ(sink.format.stride, 640u);
  EXPECT_EQ(sink.format.palette.size(), 256u);
  using Band = std::pair<std::uint32_t, std::uint32_t>;
  // A row is 640 bytes, so 102 rows make 65280 bytes and one more would pass 65536. The 250 rows
  // arrive as 102, 102 and 46, each band starting where the one before it ended.
  EXPECT_EQ(sink.bands, (std::vector<Band>{{0, 102}, {102, 102}, {204, 46}}));
}

TEST(Picture, DecodesPixelsOfEveryKind) {
  struct Case {
    const char* what;
    DibImage source;
  };
  DibImage mono;
  mono.width = 13;
  mono.height = 5;
  mono.bitCount = 1;
  mono.stride = DibStride(13, 1);
  mono.palette = {{0, 0, 0}, {255, 255, 255}};
  // 13 pixels of 1 bit need 2 bytes, padded to a stride of 4, so this is 20 bytes. The loop below
  // fills the padding too, with a different value in each byte.
  mono.pixels.assign(mono.stride * 5, 0);
  for (std::size_t i = 0; i < mono.pixels.size(); ++i)
    mono.pixels[i] = static_cast<std::uint8_t>(0x5A + i);
  DibImage sixteen = mono;
  sixteen.bitCount = 4;
  sixteen.stride = DibStride(13, 4);
  // 13 pixels of 4 bits take 7 bytes, padded to 8. The byte 0x3C holds the indexes 3 and 12, so
  // swapped half-bytes would give other colours.
  sixteen.pixels.assign(sixteen.stride * 5, 0x3C);
  sixteen.palette.clear();
  for (std::uint8_t i = 0; i < 16; ++i)
    sixteen.palette.push_back({i, static_cast<std::uint8_t>(i * 16), 1});

  const Case cases[] = {
      {"8-bit, rows crossing output chunks", Indexed(641, 100)},
      {"8-bit with a short palette", Indexed(7, 3, 5)},
      {"24-bit", TrueColour(37, 29)},
      {"1-bit", mono},
      {"4-bit", sixteen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DibImage decoded;
    ASSERT_EQ(Decode(MakePicture(EncodeDib(c.source)), decoded).code(), kOk);
    EXPECT_EQ(decoded.bitCount, c.source.bitCount);
    EXPECT_EQ(decoded.stride, c.source.stride);
    EXPECT_EQ(decoded.palette.size(), c.source.palette.size());
    // This compares whole rows with their padding, so the decoder has to deliver the padding bytes
    // as stored. The colour comparison after it would not notice a difference there.
    EXPECT_EQ(decoded.pixels, c.source.pixels);
    ExpectSamePixels(decoded, c.source);
  }
}

TEST(Picture, TrueColourPictureHasNoPalette) {
  DibImage decoded;
  ASSERT_EQ(Decode(MakePicture(EncodeDib(TrueColour(4, 2))), decoded).code(), kOk);
  EXPECT_TRUE(decoded.palette.empty());
  EXPECT_EQ(decoded.stride, 12u);
  // Pixel (3, 0) has blue 3, green 0 and red 3 ^ 0 = 3; pixel (2, 1) below has green 1 and red 2 ^
  // 1 = 3. The differing greens show that the rows are not upside down.
  const RgbColour top = decoded.PixelAt(3, 0);
  EXPECT_EQ(top.blue, 3);
  EXPECT_EQ(top.green, 0);
  EXPECT_EQ(top.red, 3);
  const RgbColour bottom = decoded.PixelAt(2, 1);
  EXPECT_EQ(bottom.green, 1);
  EXPECT_EQ(bottom.red, 3);
}

TEST(Picture, PixelAtIsBlackOutsideThePictureAndPastThePalette) {
  DibImage image = Indexed(4, 4, 2);
  image.pixels[0] = 7;  // bottom-left, index past the two colours
  // The first four points lie one step outside each edge. The fifth, (0, 3), is the bottom-left
  // pixel that was just given index 7 in a palette of two.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {0, 3}}) {
    const RgbColour c = image.PixelAt(x, y);
    EXPECT_TRUE(c.red == 0 && c.green == 0 && c.blue == 0) << x << "," << y;
  }
  image.pixels.resize(image.stride);  // only the bottom row delivered
  // Pixel (1, 0) had index 1 and green 254, but its row is gone, so it must read as black. Pixel
  // (1, 3) has index (1 + 9) % 2 = 0, whose green is 255, and its row is still there.
  EXPECT_EQ(image.PixelAt(1, 0).green, 0);
  EXPECT_EQ(image.PixelAt(1, 3).green, 255);
}

TEST(Picture, RefusesItemsThatAreNotCompressedPictures) {
  const Bytes dib = EncodeDib(Indexed(8, 8));
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"kind 1", 13, 1}, {"kind 0", 13, 0}, {"method 9", 12, 9}, {"magic", 0, 'X'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureItem item = MakePicture(dib);
    // The change is made after compression, so it hits the item's own header: the magic at offset
    // 0, the method at 12 and the kind at 13.
    item.bytes[c.offset] = c.value;
    TVirtualMemory stream(item.bytes);
    RecordingSink sink;
    std::int32_t width = -1, height = -1;
    EXPECT_EQ(TInflateStuff::DecodePicture(stream, item.crc, item.originalSize, sink, width, height)
                  .code(),
              kWrongMagic);
    // Seeking by 0 from the current position returns that position. The compressed header is 18
    // bytes long, so the refusal has to come before any of the deflated data is read.
    EXPECT_EQ(stream.Seek(0, SeekOrigin::kCurrent), 18)
        << "nothing read past the compressed header";
    EXPECT_EQ(sink.begins, 0);
    // The starting value -1 has to survive: a refused item leaves the caller's width alone.
    EXPECT_EQ(width, -1);
  }
}

TEST(Picture, DamagedItemsGiveNoImage) {
  const Bytes dib = EncodeDib(Indexed(100, 60));
  const PictureItem good = MakePicture(dib);
  struct Case {
    const char* what;
    PictureItem item;
  };
  std::vector<Case> cases;
  {
    PictureItem item = good;
    // The data itself inflates without trouble here, so the mismatch shows only once the content
    // has been run through the CRC. Even then the caller's image must stay as it was.
    item.crc ^= 1;
    cases.push_back({"intact data, item crc differs", item});
  }
  {
    PictureItem item = good;
    item.bytes.resize(10);
    cases.push_back({"shorter than the compressed header", item});
  }
  {
    PictureItem item = good;
    item.bytes.resize(item.bytes.size() / 2);
    cases.push_back({"truncated stream", item});
  }
  {
    PictureItem item = good;
    // The pixel rows alone take 100 * 60 = 6000 bytes, so the content runs past the stated 1000.
    item.originalSize = 1000;
    cases.push_back({"content larger than the item header says", item});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DibImage image;
    // 99 is a marker: if decoding wrote to the caller's image before it had succeeded, this value
    // would change.
    image.width = 99;
    EXPECT_EQ(Decode(c.item, image).code(), kCorrupt);
    EXPECT_EQ(image.width, 99);
    EXPECT_TRUE(image.pixels.empty());
  }
}

TEST(Picture, RefusesHostileBitmapHeaders) {
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
    // The bit count is a 2-byte field at offset 14. Writing 4 bytes there would also overwrite the
    // compression field at 16 and blur which field caused the refusal.
    int size;  // bytes of the field
  };
  const Case cases[] = {
      {"header size 12", 0, 12, 4},
      {"header size 124", 0, 124, 4},
      {"width 0", 4, 0, 4},
      {"negative width", 4, 0xFFFFFFFBu, 4},
      {"negative height", 8, 0xFFFFFFFFu, 4},
      {"height 0", 8, 0, 4},
      {"height past 16 bits", 8, 40000, 4},
      {"width past 16 bits", 4, 0x7FFFFFFFu, 4},
      {"row of 65536 bits", 4, 8192, 4},
      {"16 bits per pixel", 14, 16, 2},
      {"32 bits per pixel", 14, 32, 2},
      {"0 bits per pixel", 14, 0, 2},
      {"run-length compression", 16, 1, 4},
      {"257 colours", 32, 257, 4},
      {"absurd colour count", 32, 0xFFFFFFFFu, 4},
  };
  const Bytes good = EncodeDib(Indexed(16, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes dib = good;
    if (c.size == 4) {
      EncodeFixed32(dib.data() + c.offset, c.value);
    } else {
      EncodeFixed16(dib.data() + c.offset, static_cast<std::uint16_t>(c.value));
    }
    // Packing after the patch gives the item a CRC that matches the altered header, so kCorrupt
    // cannot come from a CRC mismatch.
    const PictureItem item = MakePicture(dib);
    TVirtualMemory stream(item.bytes);
    RecordingSink sink;
    std::int32_t width = -1, height = -1;
    EXPECT_EQ(TInflateStuff::DecodePicture(stream, item.crc, item.originalSize, sink, width, height)
                  .code(),
              kCorrupt);
    EXPECT_EQ(sink.begins, 0);
    EXPECT_TRUE(sink.bands.empty());
  }

  // More colours than the bit count can index.
  DibImage mono = Indexed(8, 2, 2);
  mono.bitCount = 1;
  mono.stride = DibStride(8, 1);
  // Three palette entries with 1 bit per pixel: a pixel can name index 0 or 1, so the third could
  // never be used, and the picture is refused.
  mono.palette.resize(3);
  mono.pixels.assign(mono.stride * 2, 0);
  DibImage image;
  EXPECT_EQ(Decode(MakePicture(EncodeDib(mono)), image).code(), kCorrupt);
  // Content that ends inside the header or the colour table.
  EXPECT_EQ(Decode(MakePicture(Bytes(good.begin(), good.begin() + 30)), image).code(), kCorrupt);
  // 100 bytes cover the 40-byte header and 60 bytes of the colour table, which is 15 of its 256
  // entries of 4 bytes.
  EXPECT_EQ(Decode(MakePicture(Bytes(good.begin(), good.begin() + 100)), image).code(), kCorrupt);
}

TEST(Picture, WidestRowStillDecodes) {
  // 2730 pixels of 24 bits: 65520 bits, the widest row allowed.
  DibImage decoded;
  // 2730 * 3 = 8190 bytes, which the stride rounds up to 8192. In the last pixel, red is 2729 ^ 2
  // = 2731, whose low byte is 171.
  ASSERT_EQ(Decode(MakePicture(EncodeDib(TrueColour(2730, 3))), decoded).code(), kOk);
  EXPECT_EQ(decoded.stride, 8192u);
  EXPECT_EQ(decoded.PixelAt(2729, 2).red, static_cast<std::uint8_t>(2729 ^ 2));
  // At 8 bits the widest side the reader shows comes first.
  ASSERT_EQ(Decode(MakePicture(EncodeDib(Indexed(kMaxPictureSide, 2))), decoded).code(), kOk);
  EXPECT_EQ(decoded.PixelAt(kMaxPictureSide - 1, 1).red,
            static_cast<std::uint8_t>((kMaxPictureSide - 1 + 3) % 256));
}

TEST(Picture, APictureLargerThanTheReaderShowsIsRefusedBeforeItsPixelsAreInflated) {
  struct Case {
    std::int32_t width, height;
    std::uint16_t bitCount;
    bool accepted;
  };
  const Case cases[] = {
      {2730, 32767, 24, false},  // half a gigabyte of rows
      {kMaxPictureSide, kMaxPictureSide, 24, true},
      {kMaxPictureSide + 1, 1, 8, false},
      {1, kMaxPictureSide + 1, 1, false},
      {kMaxPictureSide, kMaxPictureSide, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.bitCount));
    EXPECT_EQ(PictureSizeAccepted(c.width, c.height, c.bitCount), c.accepted);
    // Accepted sizes are checked against PictureSizeAccepted alone; decoding them here would need
    // their full pixel data.
    if (c.accepted) continue;
    // The header states the size; a megabyte of rows that do not compress follows.
    DibImage picture = c.bitCount == 24 ? TrueColour(4, 1) : Indexed(4, 1, 2);
    picture.bitCount = c.bitCount;
    picture.stride = DibStride(4, c.bitCount);
    picture.pixels.assign(picture.stride, 0);
    Bytes dib = EncodeDib(picture);
    EncodeFixed32(dib.data() + 4, static_cast<std::uint32_t>(c.width));
    EncodeFixed32(dib.data() + 8, static_cast<std::uint32_t>(c.height));
    std::uint32_t noise = 12345;
    for (int i = 0; i < 1024 * 1024; ++i) {
      // A linear congruential generator that wraps at 32 bits. The top byte is taken because the
      // low bits of such a generator repeat after short periods and would compress well.
      noise = noise * 1103515245u + 12345u;
      dib.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    const PictureItem item = MakePicture(dib);
    TVirtualMemory stream(item.bytes);
    RecordingSink sink;
    std::int32_t width = -1, height = -1;
    EXPECT_EQ(TInflateStuff::DecodePicture(stream, item.crc, item.originalSize, sink, width, height)
                  .code(),
              kOutOfMemory);
    // No picture may be announced, and the read position must stay below 64 KB in an item of about
    // a megabyte. Inflating the rows first and refusing afterwards would fail the second check.
    EXPECT_EQ(sink.begins, 0);
    // Decoding stopped at the header: the stream was read only a little way.
    EXPECT_LT(stream.Seek(0, SeekOrigin::kCurrent), 64 * 1024);
  }
}

TEST(Picture, IgnoresDataPastTheLastRowAndKeepsAShortLastRow) {
  const DibImage source = Indexed(10, 6);
  Bytes longer = EncodeDib(source);
  longer.insert(longer.end(), 500, 0xEE);
  DibImage decoded;
  ASSERT_EQ(Decode(MakePicture(longer), decoded).code(), kOk);
  EXPECT_EQ(decoded.pixels, source.pixels);

  // Two and a half rows: the half row counts as a row, the rest stays black.
  Bytes shorter = EncodeDib(source);
  // The stride is 12, so 36 + 6 = 42 of the 72 pixel bytes go and 30 remain. Rows are stored
  // bottom up, so those are y = 5, y = 4 and the first six pixels of y = 3.
  shorter.resize(shorter.size() - 3 * source.stride - source.stride / 2);
  ASSERT_EQ(Decode(MakePicture(shorter), decoded).code(), kOk);
  EXPECT_EQ(decoded.pixels.size(), 3u * source.stride);
  EXPECT_EQ(decoded.PixelAt(1, 5).red, source.PixelAt(1, 5).red);
  // Pixel (1, 3) lies in the half that arrived and keeps index 1 + 9 = 10. Pixel (9, 3) lies in
  // the missing half, and row 0 was not delivered at all.
  EXPECT_EQ(decoded.PixelAt(1, 3).red, source.PixelAt(1, 3).red);
  EXPECT_EQ(decoded.PixelAt(9, 3).red, 0) << "the missing half of the row reads as index 0";
  EXPECT_EQ(decoded.PixelAt(1, 0).red, 0);
}

TEST(Picture, DecodesAnItemOfAnArchive) {
  const veltrix::testing::TempDir scratch("veltrix-picture");
  const std::filesystem::path& dir = scratch.path();
  const std::string path = (dir / "images.qvn").string();
  const DibImage source = Indexed(64, 40);
  const Bytes dib = EncodeDib(source);
  const PictureItem picture = MakePicture(dib);
  {
    TDataBase writer;
    ASSERT_EQ(writer.Open(path, OpenMode::kCreate).code(), kOk);
    TItemHeader header;
    header.SetName("Image - 1_2");
    // The item header carries the CRC and size of the uncompressed DIB, while the bytes written
    // below are the compressed ones.
    header.crc = picture.crc;
    header.originalSize = picture.originalSize;
    ASSERT_EQ(writer.BeginItem(header).code(), kOk);
    std::uint32_t done = 0;
    ASSERT_EQ(
        writer
            .WriteItem(picture.bytes.data(), static_cast<std::uint32_t>(picture.bytes.size()), done)
            .code(),
        kOk);
    ASSERT_EQ(writer.EndItem().code(), kOk);
    ASSERT_EQ(writer.Close().code(), kOk);
  }
  TDataBase archive;
  ASSERT_EQ(archive.Open(path, OpenMode::kRead).code(), kOk);
  std::unique_ptr<TDataBaseItem> item;
  ASSERT_EQ(archive.FindItem("Image - 1_2", item).code(), kOk);
  DibImage decoded;
  EXPECT_EQ(TInflateStuff::DecodePicture(*item, decoded).code(), kOk);
  ExpectSamePixels(decoded, source);

  // The CRC is taken from the archive's item header: flip its top bit in the file.
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // The CRC is stored with its lowest byte first, so the byte at + 3 holds bits 24 to 31, and
    // flipping 0x80 there flips bit 31 of the value.
    file.seekg(item->HeaderOffset() + kItemCrcAt + 3);
    const char top = static_cast<char>(file.get() ^ 0x80);
    // Reading moved the position on by one, so it must be set back. A file stream also needs a
    // seek between a read and a write.
    file.seekp(item->HeaderOffset() + kItemCrcAt + 3);
    file.put(top);
    ASSERT_TRUE(file.good());
  }
  std::unique_ptr<TDataBaseItem> again;
  ASSERT_EQ(archive.FindItem("Image - 1_2", again).code(), kOk);
  // The item found earlier still reports the old CRC, while a new lookup sees the changed file.
  // That makes sure the next decode fails because of the CRC.
  ASSERT_EQ(again->GetCrc(), item->GetCrc() ^ 0x80000000u);
  DibImage untouched;
  EXPECT_EQ(TInflateStuff::DecodePicture(*again, untouched).code(), kCorrupt);
  EXPECT_TRUE(untouched.pixels.empty());
  (void)archive.Close();
}

}  // namespace
}  // namespace veltrix::storage
