/*
 * Checks the arithmetic of scrolling by whole lines: which line becomes the top one for a scroll
 * code, and how far apart two top lines are. The tests work on line tables built from heights
 * alone, with no document behind them. One runs a table of cases through ScrollTarget, where
 * scrollMax is the last top line allowed; the other gives ScrollDistance its line indexes in both
 * orders and past the end.
 */
#include "document/page_scroll.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrix::document {
namespace {

std::vector<TLineRecord> Lines(std::initializer_list<std::int16_t> heights) {
  std::vector<TLineRecord> lines;
  std::uint32_t start = 0;
  for (const std::int16_t h : heights) {
    lines.push_back({start, h});
    start += 10;
  }
  return lines;
}

TEST(ScrollTarget, FollowsEachScrollCodeOverTheLineTable) {
  // In an area of 700, three lines of 200 fit and a fourth would end at 800, so page down from 0
  // gives 2 and page up from 5 gives 3. In the uneven tables the same rule would leave the top
  // where it is, as with 600 beside 200; the target must then still move one line.
  const auto even = Lines({200, 200, 200, 200, 200, 200, 200, 200, 200, 200});
  const auto tallSecond = Lines({200, 1000, 200, 200, 200});
  const auto tallThird = Lines({200, 200, 1000, 200, 200});
  const auto wideGap = Lines({200, 600, 200, 200});
  struct Case {
    const char* what;
    const std::vector<TLineRecord>* lines;
    std::uint32_t scrollMax, top;
    int code;
    std::int64_t thumb, area;
    std::uint32_t expected;
  } cases[] = {
      {"line up at the top stays", &even, 7, 0, kScrollLineUp, 0, 700, 0},
      {"line up", &even, 7, 3, kScrollLineUp, 0, 700, 2},
      {"line down", &even, 7, 3, kScrollLineDown, 0, 700, 4},
      {"line down at the end stays", &even, 7, 7, kScrollLineDown, 0, 700, 7},
      {"page down: the last complete line becomes the top", &even, 7, 0, kScrollPageDown, 0, 700,
       2},
      {"page down: a line ending at the bottom is not complete", &even, 7, 0, kScrollPageDown, 0,
       600, 1},
      {"page down past a second line taller than the area", &tallSecond, 4, 0, kScrollPageDown, 0,
       700, 1},
      {"page down when the rest fits goes to the end", &even, 9, 8, kScrollPageDown, 0, 700, 9},
      {"page down at the end stays", &even, 7, 7, kScrollPageDown, 0, 700, 7},
      {"page up: the top line ends the new page", &even, 7, 5, kScrollPageUp, 0, 700, 3},
      {"page up from a line taller than the area", &tallThird, 4, 2, kScrollPageUp, 0, 700, 1},
      {"page up when the line above does not fit beside the top", &wideGap, 3, 2, kScrollPageUp, 0,
       700, 1},
      {"page up at the top stays", &even, 7, 0, kScrollPageUp, 0, 700, 0},
      {"thumb position", &even, 7, 1, kScrollThumbPosition, 4, 700, 4},
      {"thumb track beyond the end", &even, 7, 1, kScrollThumbTrack, 99, 700, 7},
      {"thumb before the start", &even, 7, 3, kScrollThumbTrack, -5, 700, 0},
      {"top", &even, 7, 5, kScrollTop, 0, 700, 0},
      {"bottom", &even, 7, 2, kScrollBottom, 0, 700, 7},
      {"end scroll", &even, 7, 5, kScrollEnd, 0, 700, 5},
      {"nothing to scroll", &even, 0, 0, kScrollPageDown, 0, 5000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScrollTarget(*c.lines, c.scrollMax, c.top, c.code, c.thumb, c.area), c.expected)
        << c.what;
  }
}

TEST(ScrollDistance, AddsTheHeightsOfTheLinesBetweenTheTwoTopLinesInEitherDirection) {
  const auto lines = Lines({100, 200, 300, 400});
  EXPECT_EQ(ScrollDistance(lines, 1, 3), 500);
  EXPECT_EQ(ScrollDistance(lines, 3, 1), 500);
  EXPECT_EQ(ScrollDistance(lines, 2, 2), 0);
  // Index 9 lies past the four lines, so the sum ends with the table: 300 + 400.
  EXPECT_EQ(ScrollDistance(lines, 2, 9), 700);
}

}  // namespace
}  // namespace veltrix::document
