#include "document/page_colours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrix::document {
namespace {

// A dark page and its plain text, as the reader's dark colours have them.
constexpr TColour kDarkPage{30, 30, 30};
constexpr TColour kDarkPageText{230, 230, 230};
constexpr TColour kLightPage{255, 255, 255};

std::string Name(TColour c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

TEST(PageColours, ContrastRatiosAreWcagsFigures) {
  const struct {
    TColour a, b;
    double ratio;
  } cases[] = {
      {{255, 255, 255}, {0, 0, 0}, 21.0},
      {{0, 0, 0}, {255, 255, 255}, 21.0},  // either order
      {{119, 119, 119}, {255, 255, 255}, 4.48},
      {{255, 0, 0}, {255, 255, 255}, 4.0},
      {{0, 0, 255}, {255, 255, 255}, 8.59},
      {{10, 20, 30}, {10, 20, 30}, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.a) + " on " + Name(c.b));
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01);
  }
}

TEST(PageColours, EveryTextColourReadsOnTheDarkPageInItsOwnHue) {
  // The house colours (headword red, pronunciation green, cross-reference
  // blue, plain black, a grey for marks) and a cube of every other.
  std::vector<TColour> colours = {{0, 0, 0},   {192, 0, 0},   {255, 0, 0},     {0, 128, 0},
                                  {0, 0, 255}, {128, 0, 128}, {128, 128, 128}, {255, 255, 255}};
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int b = 0; b < 256; b += 51)
        colours.push_back(TColour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(b)});
  const std::vector<TColour> mapped = DarkPageColours(colours, kDarkPage, kDarkPageText);
  ASSERT_EQ(mapped.size(), colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    SCOPED_TRACE(Name(colours[i]) + " -> " + Name(mapped[i]));
    EXPECT_GE(ContrastRatio(mapped[i], kDarkPage), kMinimumTextContrast);
    // A colour keeps its hue: its strongest channel stays the strongest.
    const TColour c = colours[i];
    const TColour m = mapped[i];
    if (c.red > c.green && c.red > c.blue) {
      EXPECT_GE(m.red, m.green);
      EXPECT_GE(m.red, m.blue);
    }
    if (c.blue > c.red && c.blue > c.green) {
      EXPECT_GE(m.blue, m.red);
      EXPECT_GE(m.blue, m.green);
    }
  }
  // Plain text is the dark page's own text colour; on the light page the
  // colours that already read are kept.
  EXPECT_EQ(Name(mapped[0]), Name(kDarkPageText));
  EXPECT_EQ(Name(ReadableOn({0, 0, 255}, kLightPage)), "0,0,255");
  EXPECT_GE(ContrastRatio(ReadableOn({255, 255, 0}, kLightPage), kLightPage), 4.5);
}

TEST(PageColours, TheChoiceOrTheDesktopSaysWhetherThePageIsDark) {
  const struct {
    PageColours choice;
    bool desktopDark;
    bool dark;
  } cases[] = {
      {PageColours::kLight, true, false},
      {PageColours::kDark, false, true},
      {PageColours::kFollowDesktop, true, true},
      {PageColours::kFollowDesktop, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(PageIsDark(c.choice, c.desktopDark), c.dark);
}

}  // namespace
}  // namespace veltrix::document
