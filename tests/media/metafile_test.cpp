/*
 * Tests the metafile writer and parser against each other and against damaged input. A sample
 * picture is drawn through the writer; its records are parsed back, compared with the parameter
 * order of the file format, and the file is then cut, patched or extended to see which fault the
 * parser names. Typed decoders turn the parameter words of a record into points, text and colours,
 * and are given records too short for the counts they claim.
 */
#include "media/metafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "storage/coding.h"

namespace veltrix::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Draws with three objects that exist at the same time, pen, brush and font, which is where the
// object count of 3 comes from. The placeable bounds follow from the window: left 12 and width 564
// give right 576, top 0 and height 389 give bottom 389. A record put in front of the polygon would
// shift the indexes 0 to 8 used below.
MetafileWriter SamplePicture() {
  MetafileWriter w;
  w.SetWindowOrg(12, 0);
  w.SetWindowExt(564, 389);
  const std::uint16_t pen = w.CreatePen(0, 2, Rgb(0, 0, 128));
  const std::uint16_t brush = w.CreateBrush(0, Rgb(255, 255, 224));
  w.SelectObject(pen);
  w.SelectObject(brush);
  w.Rectangle(27, 57, 558, 355);
  w.RoundRect(14, 4, 574, 385, 24, 24);
  const WmfPoint diamond[] = {{20, 10}, {26, 16}, {20, 22}, {14, 16}};
  w.Polygon(diamond);
  w.Polyline(diamond);
  w.MoveTo(30, 360);
  w.LineTo(550, 360);
  w.Ellipse(1, 2, 3, 4);
  w.SetBkMode(1);
  w.SetTextColor(Rgb(10, 20, 30));
  const std::uint16_t font = w.CreateFont(-12, 700, true, "Times New Roman");
  w.SelectObject(font);
  w.TextOut(40, 366, "Odd");
  w.DeleteObject(font);
  w.DeleteObject(brush);
  w.DeleteObject(pen);
  return w;
}

TEST(MetafileWriter, RoundTripsThroughTheParserWithAndWithoutPlaceableHeader) {
  const MetafileWriter w = SamplePicture();
  for (bool placeable : {false, true}) {
    const Bytes file = w.Finish(placeable);
    WmfHeader h;
    std::vector<WmfRecord> records;
    ASSERT_EQ(WmfFaultOf(ParseMetafile(file, h, records)), WmfFault::kOk) << placeable;
    EXPECT_EQ(records, w.records());
    EXPECT_EQ(h.placeable, placeable);
    EXPECT_EQ(h.sizeWords * 2 + (placeable ? kPlaceableHeaderSize : 0), file.size());
    EXPECT_EQ(h.objectCount, 3);
    EXPECT_EQ(h.version, 0x0300);
    if (placeable) {
      EXPECT_TRUE(h.placeableChecksumOk);
      EXPECT_EQ(h.left, 12);
      EXPECT_EQ(h.top, 0);
      EXPECT_EQ(h.right, 576);
      EXPECT_EQ(h.bottom, 389);
      EXPECT_EQ(h.inch, 96);
    }
  }
}

TEST(MetafileWriter, StoresParametersInFileOrder) {
  const MetafileWriter w = SamplePicture();
  const std::vector<WmfRecord>& r = w.records();
  // Parameters are stored last argument first: SetWindowOrg(12, 0) becomes {0, 12}, and
  // Rectangle(27, 57, 558, 355) becomes {355, 558, 57, 27}. The pen is different: style, width as
  // a point, then the colour as low and high word, so Rgb(0, 0, 128) gives 0x0000, 0x0080.
  EXPECT_EQ(r[0], (WmfRecord{kMetaSetWindowOrg, {0, 12}}));
  EXPECT_EQ(r[1], (WmfRecord{kMetaSetWindowExt, {389, 564}}));
  EXPECT_EQ(r[2], (WmfRecord{kMetaCreatePenIndirect, {0, 2, 0, 0x0000, 0x0080}}));
  EXPECT_EQ(r[2].Colour(3), Rgb(0, 0, 128));
  EXPECT_EQ(r[6], (WmfRecord{kMetaRectangle, {355, 558, 57, 27}}));
  EXPECT_EQ(r[7], (WmfRecord{kMetaRoundRect, {24, 24, 385, 574, 4, 14}}));

  std::vector<WmfPoint> points;
  ASSERT_TRUE(DecodePoints(r[8], points));
  EXPECT_EQ(points, (std::vector<WmfPoint>{{20, 10}, {26, 16}, {20, 22}, {14, 16}}));

  const auto text = std::find_if(r.begin(), r.end(),
                                 [](const WmfRecord& x) { return x.function == kMetaTextOut; });
  ASSERT_NE(text, r.end());
  std::string s;
  WmfPoint at;
  ASSERT_TRUE(DecodeTextOut(*text, s, at));
  EXPECT_EQ(s, "Odd");
  EXPECT_EQ(at, (WmfPoint{40, 366}));
}

TEST(MetafileWriter, GivesNewObjectsTheLowestFreeSlot) {
  MetafileWriter w;
  EXPECT_EQ(w.CreatePen(0, 1, 0), 0);
  EXPECT_EQ(w.CreateBrush(0, 0), 1);
  w.DeleteObject(0);
  EXPECT_EQ(w.CreateBrush(0, 0), 0);
  EXPECT_EQ(w.CreatePen(0, 1, 0), 2);
  WmfHeader h;
  std::vector<WmfRecord> records;
  ASSERT_EQ(WmfFaultOf(ParseMetafile(w.Finish(false), h, records)), WmfFault::kOk);
  // Four objects were created, but the second brush took slot 0 again, so three slots are enough.
  EXPECT_EQ(h.objectCount, 3);
}

TEST(MetafileParser, RefusesDamagedFiles) {
  const Bytes plain = SamplePicture().Finish(false);
  const Bytes placeable = SamplePicture().Finish(true);
  // Offsets into the plain file, which starts with an 18-byte header: 0 is the type, 2 the header
  // size, 4 the version, 6 the file size in words, 12 the largest record, and 18 the size of the
  // first record. Patching a copy keeps the cases independent.
  auto with = [&](std::size_t offset, std::uint32_t value, int size) {
    Bytes b = plain;
    if (size == 2)
      storage::EncodeFixed16(b.data() + offset, static_cast<std::uint16_t>(value));
    else
      storage::EncodeFixed32(b.data() + offset, value);
    return b;
  };
  const std::uint32_t words = static_cast<std::uint32_t>(plain.size() / 2);
  const struct {
    const char* what;
    std::function<Bytes()> make;
    WmfFault expected;
  } cases[] = {
      {"empty file", [] { return Bytes{}; }, WmfFault::kTruncated},
      {"header cut short", [&] { return Bytes(plain.begin(), plain.begin() + 17); },
       WmfFault::kTruncated},
      {"placeable header cut short",
       [&] { return Bytes(placeable.begin(), placeable.begin() + 21); }, WmfFault::kTruncated},
      {"type 3", [&] { return with(0, 3, 2); }, WmfFault::kBadHeader},
      {"header size 8 words", [&] { return with(2, 8, 2); }, WmfFault::kBadHeader},
      {"version 0x0200", [&] { return with(4, 0x0200, 2); }, WmfFault::kBadHeader},
      {"size past the end", [&] { return with(6, words + 1, 4); }, WmfFault::kTruncated},
      {"size 0xFFFFFFFF", [&] { return with(6, 0xFFFFFFFF, 4); }, WmfFault::kTruncated},
      {"size too small for an end record", [&] { return with(6, 11, 4); }, WmfFault::kBadHeader},
      {"largest record past the size", [&] { return with(12, words + 1, 4); },
       WmfFault::kBadHeader},
      {"record of size 0", [&] { return with(18, 0, 4); }, WmfFault::kBadRecord},
      {"record smaller than its header", [&] { return with(18, 2, 4); }, WmfFault::kBadRecord},
      {"record past the end", [&] { return with(18, words, 4); }, WmfFault::kBadRecord},
      {"record size 0xFFFFFFFF", [&] { return with(18, 0xFFFFFFFF, 4); }, WmfFault::kBadRecord},
      {"no end record",
       [&] {
         // The end record takes three words, so the size drops by 3 and the file by 6 bytes; the
         // remaining records are whole, and what is reported is the absent end.
         Bytes b = with(6, words - 3, 4);
         b.resize(b.size() - 6);
         return b;
       },
       WmfFault::kNoEnd},
      {"size ends inside a record header", [&] { return with(6, words - 1, 4); },
       WmfFault::kBadRecord},
  };
  for (const auto& c : cases) {
    WmfHeader h;
    // Starts with a stale record, so an empty vector shows that a refusal clears the output.
    std::vector<WmfRecord> records = {WmfRecord{1, {}}};
    EXPECT_EQ(WmfFaultOf(ParseMetafile(c.make(), h, records)), c.expected) << c.what;
    EXPECT_TRUE(records.empty()) << c.what;
  }
}

TEST(MetafileParser, RefusesEveryTruncatedPrefix) {
  for (const Bytes& file : {SamplePicture().Finish(false), SamplePicture().Finish(true)}) {
    for (std::size_t n = 0; n < file.size(); ++n) {
      WmfHeader h;
      std::vector<WmfRecord> records;
      EXPECT_NE(WmfFaultOf(ParseMetafile(std::span(file).first(n), h, records)), WmfFault::kOk)
          << n;
    }
  }
}

TEST(MetafileParser, PlaysAPlaceableHeaderWithABadChecksumAndIgnoresTrailingBytes) {
  Bytes file = SamplePicture().Finish(true);
  // Bytes 20 and 21 hold the checksum, the last word of the 22-byte header; flipping the bits of
  // one of them makes it wrong without touching the bounds.
  file[20] ^= 0xFF;
  file.insert(file.end(), {0, 0, 0, 0});
  WmfHeader h;
  std::vector<WmfRecord> records;
  ASSERT_EQ(WmfFaultOf(ParseMetafile(file, h, records)), WmfFault::kOk);
  EXPECT_FALSE(h.placeableChecksumOk);
  EXPECT_EQ(records, SamplePicture().records());
}

TEST(MetafileParser, TypedDecodersRefuseCountsPastTheRecord) {
  EXPECT_FALSE([] {
    std::vector<WmfPoint> p;
    return DecodePoints(WmfRecord{kMetaPolygon, {}}, p);
  }());
  EXPECT_FALSE([] {
    std::vector<WmfPoint> p;
    return DecodePoints(WmfRecord{kMetaPolygon, {3, 1, 2, 3, 4, 5}}, p);
  }());
  EXPECT_FALSE([] {
    std::vector<WmfPoint> p;
    return DecodePoints(WmfRecord{kMetaPolygon, {0xFFFF, 1, 2}}, p);
  }());
  std::string s;
  WmfPoint at;
  EXPECT_FALSE(DecodeTextOut(WmfRecord{kMetaTextOut, {}}, s, at));
  // Three characters take two words, 0x4241 and 0x43, and two more have to follow for the
  // position; one does.
  EXPECT_FALSE(DecodeTextOut(WmfRecord{kMetaTextOut, {3, 0x4241, 0x43, 5}}, s, at))
      << "position missing";
  EXPECT_FALSE(DecodeTextOut(WmfRecord{kMetaTextOut, {0xFFFF, 0, 0}}, s, at));
  // A colour takes two words; with one or none the result is 0, not a colour made from half of it.
  EXPECT_EQ(WmfRecord{}.Colour(0), 0u);
  EXPECT_EQ((WmfRecord{kMetaSetTextColor, {1}}).Colour(0), 0u);
}

}  // namespace
}  // namespace veltrix::media
