/*
 * Generates the window background metafile with MakeBackground, parses it again and checks the
 * drawing records against the layout from DefaultBackgroundLayout. The layout says where the
 * window's children lie, and the picture must draw its frames around those same rectangles.
 * Records does the round trip for each test, while HasRectangle and HasBevel search its result for
 * one particular frame.
 */
#include "tools/veltrix-build/background.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/metafile.h"

namespace veltrix::build {
namespace {

using media::WmfPoint;
using media::WmfRecord;

// EXPECT is used because ASSERT cannot stand in a function that returns a value. After a failed
// parse the caller still gets whatever records there are.
std::vector<WmfRecord> Records(bool children, bool placeable) {
  media::WmfHeader header;
  std::vector<WmfRecord> records;
  EXPECT_EQ(
      media::WmfFaultOf(media::ParseMetafile(MakeBackground(children, placeable), header, records)),
      media::WmfFault::kOk);
  EXPECT_EQ(header.placeable, placeable);
  return records;
}

bool HasRectangle(const std::vector<WmfRecord>& records, const BackgroundRect& r) {
  // A metafile stores the parameters of a rectangle in reverse, from bottom to left, so the order
  // here must not be changed to the usual one.
  const WmfRecord wanted{media::kMetaRectangle,
                         {static_cast<std::uint16_t>(r.bottom), static_cast<std::uint16_t>(r.right),
                          static_cast<std::uint16_t>(r.top), static_cast<std::uint16_t>(r.left)}};
  return std::find(records.begin(), records.end(), wanted) != records.end();
}

// The bevel's shadow runs along the pixels just outside `r`, up its left side and
// along its top (a line's last pixel is not drawn).
bool HasBevel(const std::vector<WmfRecord>& records, const BackgroundRect& r) {
  // Three points make two lines: up from the bottom at left - 1, then right along top - 1. Ending
  // at right + 1 makes the last pixel drawn the one at `right`.
  const std::vector<WmfPoint> wanted = {
      {static_cast<std::int16_t>(r.left - 1), r.bottom},
      {static_cast<std::int16_t>(r.left - 1), static_cast<std::int16_t>(r.top - 1)},
      {static_cast<std::int16_t>(r.right + 1), static_cast<std::int16_t>(r.top - 1)}};
  for (const WmfRecord& rec : records) {
    std::vector<WmfPoint> points;
    if (rec.function == media::kMetaPolyline && media::DecodePoints(rec, points) &&
        points == wanted)
      return true;
  }
  return false;
}

// The sums are computed as int, and braces refuse to narrow them, hence the casts. Growing {29,
// 59, 556, 353} by 3 gives {26, 56, 559, 356}.
BackgroundRect Grow(const BackgroundRect& r, std::int16_t by) {
  return {static_cast<std::int16_t>(r.left - by), static_cast<std::int16_t>(r.top - by),
          static_cast<std::int16_t>(r.right + by), static_cast<std::int16_t>(r.bottom + by)};
}

TEST(Background, PlacesTheFramesWhereTheWindowPutsItsChildren) {
  const BackgroundLayout main = DefaultBackgroundLayout(false);
  EXPECT_EQ(main.entryView, (BackgroundRect{29, 59, 556, 353}));
  EXPECT_EQ(main.wordBox.left, 31);
  EXPECT_EQ(main.wordBox.top, 28);
  EXPECT_EQ(main.backButton, (BackgroundRect{526, 24, 556, 54}));
  EXPECT_TRUE(main.soundButton.empty());
  const BackgroundLayout children = DefaultBackgroundLayout(true);
  EXPECT_EQ(children.soundButton, (BackgroundRect{31, 28, 54, 48}));
  // The sound button takes x from 31 to 54, so the word box starts at 59 here instead of at 31.
  EXPECT_EQ(children.wordBox.left, 59);

  for (bool child : {false, true}) {
    const BackgroundLayout l = DefaultBackgroundLayout(child);
    const std::vector<WmfRecord> records = Records(child, true);
    for (const BackgroundRect& r : {l.wordBox, l.soundButton, l.backButton, l.entryView}) {
      if (r.empty()) continue;
      EXPECT_TRUE(HasBevel(records, r)) << child << " " << r.left << "," << r.top;
    }
    // The back button is left out: it is checked for a bevel but not for a frame rectangle 3 units
    // outside it.
    for (const BackgroundRect& r : {l.wordBox, l.soundButton, l.entryView}) {
      if (r.empty()) continue;
      EXPECT_TRUE(HasRectangle(records, Grow(r, 3))) << child << " " << r.left << "," << r.top;
    }
  }
}

TEST(Background, MapsItsWindowOntoTheAreaTheWindowPlaysItIn) {
  const std::vector<WmfRecord> records = Records(false, false);
  ASSERT_GE(records.size(), 2u);
  // These records store y before x: the origin is x = 12, y = 0, and the extent is 564 wide and
  // 389 high.
  EXPECT_EQ(records[0], (WmfRecord{media::kMetaSetWindowOrg, {0, 12}}));
  EXPECT_EQ(records[1], (WmfRecord{media::kMetaSetWindowExt, {389, 564}}));
}

TEST(Background, PlaceableAndPlainFilesHoldTheSameRecords) {
  EXPECT_EQ(Records(false, true), Records(false, false));
  EXPECT_NE(Records(false, false), Records(true, false)) << "the children's design differs";
}

TEST(Background, DeletesEveryObjectItCreates) {
  // Counts created pens, brushes and fonts against deletions; a creation without its deletion
  // would leave the sum above 0.
  int live = 0;
  for (const WmfRecord& r : Records(true, false)) {
    if (r.function == media::kMetaCreatePenIndirect ||
        r.function == media::kMetaCreateBrushIndirect ||
        r.function == media::kMetaCreateFontIndirect) {
      ++live;
    }
    if (r.function == media::kMetaDeleteObject) --live;
  }
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace veltrix::build
