/*
 * Checks the data and the arithmetic behind the application frame: the command rows that feed menu
 * and accelerators, the status-bar hints and other resource strings, and the frame's starting
 * rectangle. Command ids join the first two, since a row's id is also the number of its hint. Rule
 * checks walk the whole table, while lists of literals pin chosen rows and strings exactly.
 * Placement runs in two steps, FirstStartPlacement choosing a size and InitialFramePlacement
 * turning the result into an on-screen rectangle. LoadResourceString hands out one shared buffer,
 * so its result is compared before the next load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/frame_client.h"
#include "app/frame_placement.h"
#include "resources/string_table.h"

namespace veltrix::app {
namespace {

// What the menu bar and the accelerators need of the table, whatever its rows.
TEST(CommandTable, EveryCommandHasAHintAndARowOfItsOwnAndEveryPopupReadsWell) {
  const auto table = CommandTable();
  ASSERT_FALSE(table.empty());
  std::set<int> ids;
  std::set<std::string_view> shortcuts;
  std::vector<MenuPopup> popups;  // in the order the rows hold them
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CommandEntry& row = table[i];
    SCOPED_TRACE(std::string(row.text) + " #" + std::to_string(row.id));
    // A new popup value starts a new run of rows. If the order were File, Edit, File, the second
    // File run would find File already in the list and fail.
    if (popups.empty() || popups.back() != row.popup) {
      EXPECT_EQ(std::count(popups.begin(), popups.end(), row.popup), 0)
          << "a popup's rows stand together";
      popups.push_back(row.popup);
    }
    if (row.id == 0) {
      // A separator stands between two items of its popup.
      EXPECT_NE(row.popup, MenuPopup::kNone);
      EXPECT_TRUE(row.text.empty() && row.shortcut.empty());
      // These two asserts end the test before the neighbour lookups below could index outside the
      // table. They also rule out a separator as the first or last row.
      ASSERT_GT(i, 0u);
      ASSERT_LT(i + 1, table.size());
      EXPECT_EQ(table[i - 1].popup, row.popup);
      EXPECT_NE(table[i - 1].id, 0);
      EXPECT_EQ(table[i + 1].popup, row.popup);
      EXPECT_NE(table[i + 1].id, 0);
      continue;
    }
    EXPECT_TRUE(ids.insert(row.id).second) << "one row per command";
    // Compares addresses, so FindCommand must return the row inside the same storage that
    // CommandTable exposes, not a copy.
    EXPECT_EQ(FindCommand(row.id), &row);
    EXPECT_STRNE(resources::LoadResourceString(row.id), "") << "every command has its status-bar hint";
    // Rows without a shortcut are left out, as two empty ones would count as a duplicate.
    if (!row.shortcut.empty()) {
      EXPECT_TRUE(shortcuts.insert(row.shortcut).second);
    }
    if (row.popup == MenuPopup::kNone) {
      EXPECT_TRUE(row.text.empty());
    } else {
      // One mnemonic; the accelerator shown after a tab is the row's own.
      EXPECT_EQ(std::count(row.text.begin(), row.text.end(), '&'), 1);
      // Only the presence of the tab is tied to the shortcut, not the wording after it: Copy Entry
      // shows "Ctrl+Insert" while its shortcut field holds "Ctrl+Ins".
      EXPECT_EQ(row.text.find('\t') != std::string_view::npos, !row.shortcut.empty());
    }
  }
  EXPECT_EQ(popups, (std::vector<MenuPopup>{MenuPopup::kFile, MenuPopup::kEdit, MenuPopup::kTools,
                                            MenuPopup::kHelp, MenuPopup::kNone}));
  EXPECT_EQ(PopupTitle(MenuPopup::kFile), "&File");
  EXPECT_EQ(PopupTitle(MenuPopup::kEdit), "&Edit");
  EXPECT_EQ(PopupTitle(MenuPopup::kTools), "&Tools");
  EXPECT_EQ(PopupTitle(MenuPopup::kHelp), "&Help");
  // Separator rows carry id 0, yet a lookup of 0 must not return one of them.
  EXPECT_EQ(FindCommand(0), nullptr);
  EXPECT_EQ(FindCommand(kCmdLinkFollowed), nullptr);
}

// A hint that names a key ("(Alt+"K")", "(Ctrl+"P")") names one the
// accelerators have.
TEST(CommandTable, EveryKeyAHintNamesIsAnAccelerator) {
  std::set<std::string> shortcuts;
  for (const CommandEntry& row : CommandTable()) shortcuts.insert(std::string(row.shortcut));
  int named = 0;
  // Both ranges have gaps, such as 5005 and 24324, so numbers without a string are skipped.
  for (const auto& [first, last] : {std::pair{5001, 5505}, std::pair{24323, 24351}}) {
    for (int id = first; id <= last; ++id) {
      const auto hint = resources::FindResourceString(id);
      if (!hint) continue;
      for (const char* modifier : {"Alt", "Ctrl"}) {
        const std::string mark = std::string("(") + modifier + "+\"";
        const std::size_t at = hint->find(mark);
        // The second test keeps at() below from throwing when a hint ends right after the opening
        // quote. Hints that name a key in brackets, like (Alt+[DOWN ARROW]), do not match the mark
        // and go unchecked.
        if (at == std::string_view::npos || at + mark.size() >= hint->size()) continue;
        ++named;
        // For (Alt+"K") the mark is the six characters up to and including the quote, so the next
        // one is K and the key becomes Alt+K.
        const std::string key = std::string(modifier) + "+" + hint->at(at + mark.size());
        EXPECT_EQ(shortcuts.count(key), 1u) << id << ": " << *hint;
      }
    }
  }
  // Without this floor, a change in how hints quote their keys would match nothing and the test
  // would still pass.
  EXPECT_GE(named, 4);  // the pronunciation key twice, Print, Exit
}

// A few rows as the user meets them, hint byte for byte.
TEST(CommandTable, HoldsTheKnownMenuItemsAcceleratorsAndHints) {
  const struct {
    int id;
    MenuPopup popup;
    const char* text;
    const char* shortcut;
    // In the hints below, \xAE is a single byte. The space after it ends the escape; a hex digit
    // there would be read as part of it.
    const char* hint;
  } known[] = {
      {kCmdSaveEntry, MenuPopup::kFile, "Save Entry &As...\tCtrl+A", "Ctrl+A",
       "Save current Entry to file"},
      {kCmdExit, MenuPopup::kFile, "E&xit\tAlt+X", "Alt+X",
       "Exit Orvandel's Tervane Dictionary\xAE on Veltrix\xAE (Alt+\"X\")"},
      {kCmdCopyEntry, MenuPopup::kEdit, "&Copy Entry\tCtrl+Insert", "Ctrl+Ins",
       "Copy current entry to the clipboard"},
      {kCmdSearch, MenuPopup::kTools, "&Search\tCtrl+F", "Ctrl+F", "Perform a Boolean Search"},
      {kCmdPronunciationKey, MenuPopup::kTools, "Pronunciation &Key\tAlt+K", "Alt+K",
       "Display the pronunciation key (Alt+\"K\")"},
      {kCmdHelpContents, MenuPopup::kHelp, "&Contents\tF1", "F1", "Display help contents"},
      {kCmdBack, MenuPopup::kNone, "", "Alt+Backspace",
       "Go back to previous entry (Alt+[BACKSPACE] or 'click Right Mouse Button')"},
  };
  for (const auto& k : known) {
    SCOPED_TRACE(k.id);
    const CommandEntry* row = FindCommand(k.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->popup, k.popup);
    EXPECT_EQ(row->text, k.text);
    EXPECT_EQ(row->shortcut, k.shortcut);
    EXPECT_STREQ(resources::LoadResourceString(k.id), k.hint);
  }
  // The File menu opens with the save and print commands and ends with Exit.
  const auto table = CommandTable();
  EXPECT_EQ(table.front().id, kCmdSaveEntry);
  EXPECT_EQ(table[1].id, kCmdPrintEntry);
  // Indexes count separators too, so File fills rows 0 to 6. Adding or removing a File row means
  // changing these numbers.
  EXPECT_EQ(table[6].id, kCmdExit);
  EXPECT_EQ(table[7].popup, MenuPopup::kEdit);
}

TEST(StringTable, HoldsTheTitleStatusTextsAndControlHints) {
  // Texts are compared as stored: %s and %lu stay unfilled, and the leading space of 5502 counts.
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
  // Besides zero, a negative and a very large number, the list probes gaps next to real strings:
  // 5000 and 5005 enclose 5001 to 5004, and 5503 lies between 5502 and 5504.
  for (const int id : {0, -1, 5000, 5005, 5115, 5503, 24324, 99999}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(resources::FindResourceString(id).has_value());
    EXPECT_STREQ(resources::LoadResourceString(id), "");
  }
}

TEST(StringTable, EachLoadOverwritesTheOneBuffer) {
  const char* first = resources::LoadResourceString(5500);
  const char* second = resources::LoadResourceString(5002);
  // Compares the pointers, not the texts. After the second load the first pointer reads the new
  // text too, so a caller must copy a string it wants to keep.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "Select to enlarge image.");
}

// Takes a size but stores edges, so left + width and top + height must fit 16 bits: 30000 + 695
// does. A negative size puts the right or bottom edge before the left or top one.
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
  // Centring sets 108 px aside for the strip: a 500 x 400 frame gets left (800 - 608) / 2 = 96 and
  // top (600 - 400) / 2 = 100. For 695 x 601 the left is -3 / 2 = -1. The case at 40, 30 has a raw
  // bottom of -20, so its position survives only if the size is raised before the off-screen test.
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
  // At 1080 high, two thirds is 720 and the 486 : 448 shape gives a width of 781. At 600 high, two
  // thirds is only 400, so the default 448 stands. At 192 dpi the doubled 972 x 896 is cut
  // separately in each direction, to 800 - 108 = 692 and to 600. Either a set position or a size
  // other than the default is enough to mark a placement as saved.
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
  // The strip counts only toward the width, giving left 515 and top 180.
  EXPECT_EQ(r.left, (1920 - (781 + 108)) / 2);
  EXPECT_EQ(r.top, (1080 - 720) / 2);
}

}  // namespace
}  // namespace veltrix::app
