#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/frame_client.h"
#include "app/frame_placement.h"
#include "resources/string_table.h"

namespace veltrix::app {
namespace {

struct MenuRow {
  MenuPopup popup;
  int id;  // 0: separator
  std::string text;
  std::string shortcut;
  std::string hint;
};

// The menu bar as the user sees it, top to bottom, with every hint byte for byte.
const std::vector<MenuRow> kMenu = {
    {MenuPopup::kFile, 5110, "Save Entry &As...\tCtrl+A", "Ctrl+A", "Save current Entry to file"},
    {MenuPopup::kFile, 24337, "&Print Entry...\tCtrl+P", "Ctrl+P",
     "Print the current entry (Ctrl+\"P\")"},
    {MenuPopup::kFile, 24338, "Print Pre&view...", "",
     "Preview the pages of the current entry before printing"},
    {MenuPopup::kFile, 0, "", "", ""},
    {MenuPopup::kFile, 5109, "Pre&ferences...", "", "Change preferences..."},
    {MenuPopup::kFile, 0, "", "", ""},
    {MenuPopup::kFile, 5104, "E&xit\tAlt+X", "Alt+X",
     "Exit Orvandel's Tervane Dictionary\xAE on Veltrix\xAE (Alt+\"X\")"},
    {MenuPopup::kEdit, 24323, "&Copy Entry\tCtrl+Insert", "Ctrl+Ins",
     "Copy current entry to the clipboard"},
    {MenuPopup::kTools, 5101, "Pronunciation &Key", "",
     "Display the pronunciation key (Alt+\"K\")"},
    {MenuPopup::kTools, 5108, "&Abbreviation Key", "",
     "Display the abbreviation key for the dictionary."},
    {MenuPopup::kTools, 0, "", "", ""},
    {MenuPopup::kTools, 5113, "&History List", "", "Display history palette"},
    {MenuPopup::kTools, 5114, "&Auto Search", "", "Display Auto Search palette"},
    {MenuPopup::kTools, 24351, "&Search\tCtrl+F", "Ctrl+F", "Perform a Boolean Search"},
    {MenuPopup::kHelp, 5106, "&Contents\tF1", "F1", "Display help contents"},
    {MenuPopup::kHelp, 0, "", "", ""},
    {MenuPopup::kHelp, 5111, "&Copyright...", "", "Display copyright information"},
    {MenuPopup::kHelp, 5112, "&About...", "", "Display version information"},
    {MenuPopup::kNone, 5102, "", "Alt+Backspace",
     "Go back to previous entry (Alt+[BACKSPACE] or 'click Right Mouse Button')"},
    {MenuPopup::kNone, 5107, "", "", "Copy the entry's photograph to the clipboard"},
};

TEST(CommandTable, HoldsEveryMenuItemAcceleratorAndHintInMenuOrder) {
  const auto table = CommandTable();
  ASSERT_EQ(table.size(), kMenu.size());
  for (std::size_t i = 0; i < kMenu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].popup, kMenu[i].popup);
    EXPECT_EQ(table[i].id, kMenu[i].id);
    EXPECT_EQ(table[i].text, kMenu[i].text);
    EXPECT_EQ(table[i].shortcut, kMenu[i].shortcut);
    if (kMenu[i].id != 0) {
      EXPECT_EQ(std::string(resources::LoadResourceString(kMenu[i].id)), kMenu[i].hint);
      EXPECT_EQ(FindCommand(kMenu[i].id), &table[i]);
    }
  }
  EXPECT_EQ(PopupTitle(MenuPopup::kFile), "&File");
  EXPECT_EQ(PopupTitle(MenuPopup::kHelp), "&Help");
  EXPECT_EQ(FindCommand(0), nullptr);
  EXPECT_EQ(FindCommand(kCmdLinkFollowed), nullptr);
}

TEST(StringTable, HoldsTheTitleStatusTextsAndControlHints) {
  const std::vector<std::pair<int, std::string>> strings = {
      {5001, "Show pronunciation key (Alt+\"K\")"},
      {5002, "Select to enlarge image."},
      {5003, "Select to go to reference."},
      {5004, "Display a list of entries in the Dictionary (Alt+[DOWN ARROW])"},
      {5500, "Orvandel's Tervane Dictionary on Veltrix"},
      {5501, "is not found in any entry."},
      {5502, " is found in %lu entries."},
      {5504, "'%s' is found in %lu entries."},
      {5505, "'%s' is found in %lu entries."},
  };
  for (const auto& [id, text] : strings) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(resources::FindResourceString(id).has_value());
    EXPECT_EQ(*resources::FindResourceString(id), text);
  }
}

TEST(StringTable, NumbersWithoutAStringGiveNothingAndAnEmptyBuffer) {
  for (const int id : {0, -1, 5000, 5005, 5115, 5503, 24324, 99999}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(resources::FindResourceString(id).has_value());
    EXPECT_STREQ(resources::LoadResourceString(id), "");
  }
}

TEST(StringTable, EachLoadOverwritesTheOneBuffer) {
  const char* first = resources::LoadResourceString(5500);
  const char* second = resources::LoadResourceString(5002);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "Select to enlarge image.");
}

Placement saved(int left, int top, int width, int height) {
  Placement p;
  p.left = static_cast<std::int16_t>(left);
  p.top = static_cast<std::int16_t>(top);
  p.right = static_cast<std::int16_t>(left + width);
  p.bottom = static_cast<std::int16_t>(top + height);
  return p;
}

TEST(FramePlacement, CentresAnUnsetOrOffScreenPositionLeftOfThePaletteStrip) {
  struct Case {
    const char* what;
    Placement placement;
    FrameRect expected;
  };
  const Case cases[] = {
      {"first start", Settings().main, {103, 76, 486, 448}},
      {"left within 20 px of the right edge", saved(781, 10, 500, 400), {96, 100, 500, 400}},
      {"top within 20 px of the bottom edge", saved(10, 580, 500, 400), {96, 100, 500, 400}},
      {"left 21 px from the right edge is kept", saved(779, 10, 500, 400), {779, 10, 500, 400}},
      {"a window left of the screen", saved(-600, 10, 500, 400), {96, 100, 500, 400}},
      {"a window above the screen", saved(10, -400, 500, 400), {96, 100, 500, 400}},
      {"a window partly off the left is kept", saved(-200, 10, 500, 400), {-200, 10, 500, 400}},
      {"a size below the minimum is raised to it", saved(40, 30, 100, -50), {40, 30, 415, 306}},
      {"and centred at the raised size", saved(30000, 30000, -5, 0), {138, 147, 415, 306}},
      {"odd sizes truncate toward zero", saved(30000, 30000, 695, 601), {-1, 0, 695, 601}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrameRect r = InitialFramePlacement(c.placement, 800, 600);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

TEST(FramePlacement, ScalesTheFirstStartSizeWithTheScreenButKeepsASavedPlacement) {
  struct Case {
    const char* what;
    Placement placement;
    int availableWidth, availableHeight;
    double dpi;
    int width, height;
  };
  const Case cases[] = {
      {"1920 x 1080: two thirds of the height", Settings().main, 1920, 1080, 96, 781, 720},
      {"2560 x 1440", Settings().main, 2560, 1440, 96, 1041, 960},
      {"800 x 600 keeps the default", Settings().main, 800, 600, 96, 486, 448},
      {"1024 x 768 at 144 dpi scales with the dpi", Settings().main, 1024, 768, 144, 729, 672},
      {"800 x 600 at 192 dpi stays on the screen", Settings().main, 800, 600, 192, 692, 600},
      {"a saved placement wins", saved(40, 30, 486, 448), 1920, 1080, 96, 486, 448},
      {"a saved size with an unset position wins", saved(30000, 30000, 500, 400), 1920, 1080, 96,
       500, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Placement p =
        FirstStartPlacement(c.placement, c.availableWidth, c.availableHeight, c.dpi);
    EXPECT_EQ(p.left, c.placement.left);
    EXPECT_EQ(p.top, c.placement.top);
    EXPECT_EQ(p.right - p.left, c.width);
    EXPECT_EQ(p.bottom - p.top, c.height);
  }
  // The position stays unset, so the frame is centred left of the palette strip.
  const FrameRect r =
      InitialFramePlacement(FirstStartPlacement(Settings().main, 1920, 1080, 96), 1920, 1080);
  EXPECT_EQ(r.left, (1920 - (781 + 108)) / 2);
  EXPECT_EQ(r.top, (1080 - 720) / 2);
}

}  // namespace
}  // namespace veltrix::app
