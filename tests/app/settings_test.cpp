/*
 * Checks how settings, history lines and Back records are written to sections of key=value text
 * and read back. The first tests mostly work on a ProfileFile built from a string and compare its
 * text after a save, with FakeHistoryList as the list. The SettingsFileTest cases save to real
 * files in a scratch directory, where locking, merging with lines another session saved and
 * sections per dictionary come into play. Small helpers build a chain of Back records, flatten one
 * for comparison, and load settings into a record spoiled beforehand.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/file.h"
#include "tests/temp_dir.h"

namespace veltrix::app {
namespace {

namespace fs = std::filesystem;

// A history list in memory with two switches that make it fail on demand. The accessors use at(),
// so a wrong index throws and fails the test instead of reading past the end.
class FakeHistoryList final : public HistoryListModel {
 public:
  struct Line {
    std::string text;
    // Stays empty until setItemData() is called, which lets a test tell a line that got no data
    // from one that got 0. itemData() returns 0 for both.
    std::optional<std::uint32_t> data;
  };
  std::vector<Line> lines;
  bool countFails = false;
  bool appendFails = false;

  std::optional<int> count() const override {
    // Not being able to count is different from an empty list, which gives 0.
    if (countFails) return std::nullopt;
    return static_cast<int>(lines.size());
  }
  std::string text(int index) const override { return lines.at(index).text; }
  std::uint32_t itemData(int index) const override { return lines.at(index).data.value_or(0); }
  int append(const std::string& text) override {
    // A refusal is -1, which no caller may use as an index.
    if (appendFails) return -1;
    lines.push_back({text, std::nullopt});
    return static_cast<int>(lines.size()) - 1;
  }
  bool setItemData(int index, std::uint32_t data) override {
    lines.at(index).data = data;
    return true;
  }
};

// The fields of one Back record in the order the TPrevious constructor takes them. The file has
// the dictionary last: {1, 9, 3} is saved as "9,3,1".
struct Record {
  std::uint8_t dictionary;
  std::int32_t position;
  std::int32_t foundInIndex;
};

// Newest first, as the dictionary window keeps them.
std::unique_ptr<TPrevious> backList(const std::vector<Record>& newestFirst) {
  std::unique_ptr<TPrevious> list;
  // Goes from the oldest to the newest, because each pushed record becomes the head of the list.
  // For positions 9 and 4, 4 is pushed first and 9 ends up in front.
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
    PushBackRecord(list,
                   std::make_unique<TPrevious>(it->dictionary, it->position, it->foundInIndex));
  }
  return list;
}

// Flattens the chain, newest first, into pairs that can be compared in one go. The dictionary
// number is left out, so a test that cares about it has to look at the record itself. A null chain
// gives an empty vector.
std::vector<std::pair<std::int32_t, std::int32_t>> positionsOf(const TPrevious* r) {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  for (; r != nullptr; r = r->next.get()) out.emplace_back(r->position, r->foundInIndex);
  return out;
}

void expectPlacement(const Placement& p, int left, int top, int right, int bottom, int state) {
  EXPECT_EQ(p.left, left);
  EXPECT_EQ(p.top, top);
  EXPECT_EQ(p.right, right);
  EXPECT_EQ(p.bottom, bottom);
  EXPECT_EQ(p.state, state);
}

Settings loaded(std::string_view text) {
  Settings record;
  record.HistorySize = 0;  // so the loader has to set everything
  // These match none of the default placements, so a field the loader skipped would be seen.
  record.main = record.found = record.history = record.results = Placement{1, 2, 3, 4, 9};
  LoadSettings(record, kSettingsSection, ProfileFile::fromText(text));
  return record;
}

TEST(Settings, AnEmptySectionGivesTheDefaultsAndASaveWithoutFlagsOnlyDeletesIt) {
  // The MainX here is in another section and must not be picked up.
  const Settings record = loaded("[Other]\nMainX=5\n");
  EXPECT_EQ(record.HistorySize, 50);
  EXPECT_EQ(record.SaveWindowPos, 0);
  EXPECT_EQ(record.SaveHistory, 0);
  EXPECT_EQ(record.SaveListSizes, 0);
  // A placement holds edges, not sizes: the default main window is 486 wide and 448 high, so 30000
  // becomes 30486 and 30448.
  expectPlacement(record.main, 30000, 30000, 30486, 30448, 0);
  expectPlacement(record.found, 30000, 30000, 30108, 30350, 0);
  expectPlacement(record.history, 30000, 30000, 30108, 30098, 0);
  expectPlacement(record.results, 30000, 30000, 30188, 30116, 4);

  ProfileFile file =
      ProfileFile::fromText("[Dictionary]\nSaveHistory=0\nHistory0=a,1\n\n[Other]\nk=v\n");
  FakeHistoryList list;
  list.lines = {{"apple", 1}};
  const auto back = backList({{0, 7, -1}});
  // A list and a Back record are handed in, but SaveHistory is 0, so neither is written. The old
  // keys go all the same, and the emptied section loses its header too.
  SaveSettings(record, kSettingsSection, file, &list, back.get());
  EXPECT_EQ(file.text(), "[Other]\nk=v\n");
}

TEST(Settings, KeepsLoadedValuesInTheirRanges) {
  // HistorySize is held to 5..200, the edges to the signed 16-bit range and the state to 0..65535.
  // The right edge is worked out from the left one after that is limited, and then limited itself:
  // 30000 + 5000 gives 32767, while -40000 becomes -32768 and a width of 10 ends at -32758.
  struct Case {
    const char* text;
    int historySize;
    int mainLeft, mainRight, mainState;
    // A set flag is loaded as 1 whatever its number: 256 counts as set although its low byte is
    // zero. Text that is no number leaves the flag at 0.
    int saveWindowPos;
  } cases[] = {
      {"HistorySize=3", 5, 30000, 30486, 0, 0},
      {"HistorySize=1000", 200, 30000, 30486, 0, 0},
      {"HistorySize=-4", 5, 30000, 30486, 0, 0},
      {"HistorySize=120", 120, 30000, 30486, 0, 0},
      {"MainX=40000", 50, 32767, 32767, 0, 0},
      {"MainX=30000\nMainW=5000", 50, 30000, 32767, 0, 0},
      {"MainX=-40000\nMainW=10", 50, -32768, -32758, 0, 0},
      {"MainState=-1", 50, 30000, 30486, 0, 0},
      {"MainState=70000", 50, 30000, 30486, 65535, 0},
      {"SaveWindowPos=256", 50, 30000, 30486, 0, 1},
      {"SaveWindowPos=junk", 50, 30000, 30486, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The section is in lower case here on purpose: its name is matched without regard to case.
    const Settings record = loaded(std::string("[dictionary]\n") + c.text + "\n");
    EXPECT_EQ(record.HistorySize, c.historySize);
    EXPECT_EQ(record.main.left, c.mainLeft);
    EXPECT_EQ(record.main.right, c.mainRight);
    EXPECT_EQ(record.main.state, c.mainState);
    EXPECT_EQ(record.SaveWindowPos, c.saveWindowPos);
  }
}

TEST(Settings, TheZoomIsKeptWithinItsRangeAndSavedWhateverTheFlagsSay) {
  // Numbers outside 50..400 move to the nearer limit, so 10 gives 50 and 9000 gives 400. A missing
  // value or one that is no number gives the default of 100.
  const struct {
    const char* text;
    int zoom;
  } cases[] = {{"", 100}, {"Zoom=200", 200}, {"Zoom=10", 50}, {"Zoom=9000", 400}, {"Zoom=x", 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(loaded(std::string("[Dictionary]\n") + c.text + "\n").Zoom, c.zoom);
  }
  Settings record;
  record.Zoom = 150;
  ProfileFile file = ProfileFile::fromText("[Dictionary]\nZoom=300\n");
  SaveSettings(record, kSettingsSection, file, nullptr, nullptr);
  EXPECT_EQ(file.text(), "[Dictionary]\nZoom=150\n");
  record.Zoom = 100;  // the default is not written
  SaveSettings(record, kSettingsSection, file, nullptr, nullptr);
  // Zoom was the only key, so leaving it out empties the section and its header goes as well.
  EXPECT_EQ(file.text(), "");

  // The page's colours likewise: 0..2, else as the desktop's.
  for (const auto& [text, page] : std::vector<std::pair<const char*, int>>{
           {"", 0}, {"PageColours=2", 2}, {"PageColours=1", 1}, {"PageColours=3", 0},
           {"PageColours=-1", 0}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(loaded(std::string("[Dictionary]\n") + text + "\n").PageColours, page);
  }
  // Zoom is still at its default, so the colours are the only key the save writes.
  record.PageColours = 2;
  SaveSettings(record, kSettingsSection, file, nullptr, nullptr);
  EXPECT_EQ(file.text(), "[Dictionary]\nPageColours=2\n");
  // The third choice carries the page's colours, and accepting the dialog stores it: 2 becomes 1.
  PreferencesClose(record, true, {false, false, 1});
  EXPECT_EQ(record.PageColours, 1);
}

// A record with all three save flags on. The main window lies partly off the screen, so that
// negative edges are covered, and most of the numbers differ, so that swapped keys show up in the
// saved text.
Settings everything() {
  Settings record;
  record.SaveWindowPos = 1;
  record.SaveListSizes = 1;
  record.SaveHistory = 1;
  record.HistorySize = 120;
  record.main = {-20, -5, 780, 595, 2};
  record.found = {10, 20, 118, 370, 1};
  record.history = {30000, 30000, 30108, 30098, 6};
  record.results = {300, 400, 488, 516, 4};
  return record;
}

TEST(Settings, WritesEveryKeyInOrderAndReadsItBack) {
  // These numbers are higher than any this save writes. It has to delete them, since overwriting
  // its own numbers would leave them behind.
  ProfileFile file = ProfileFile::fromText("[Dictionary]\nHistory7=stale,1\nPrevious5=1,1,1\n");
  FakeHistoryList list;
  // The largest unsigned value is written as the signed number -1 and must come back as the same
  // 32 bits.
  list.lines = {{"whale", 812}, {"apple", 1234}, {"none", 0xFFFFFFFFu}};
  const auto back = backList({{1, 9, 3}, {0, 4, -1}});
  SaveSettings(everything(), kSettingsSection, file, &list, back.get());
  // Placements are written as position and size: left -20 and right 780 give MainW=800. History is
  // numbered from the top of the list, but the Back records count down to 0 for the oldest, so the
  // newer of the two is Previous1.
  EXPECT_EQ(file.text(),
            "[Dictionary]\n"
            "SaveWindowPos=1\n"
            "MainX=-20\nMainY=-5\nMainW=800\nMainH=600\n"
            "FoundX=10\nFoundY=20\nFoundW=108\nFoundH=350\n"
            "HistoryX=30000\nHistoryY=30000\nHistoryW=108\nHistoryH=98\n"
            "ResultsX=300\nResultsY=400\nResultsW=188\nResultsH=116\n"
            "MainState=2\nFoundState=1\nHistoryState=6\nResultsState=4\n"
            "SaveListSizes=1\nHistorySize=120\n"
            "SaveHistory=1\n"
            "History0=whale,812\nHistory1=apple,1234\nHistory2=none,-1\n"
            "Previous1=9,3,1\nPrevious0=4,-1,0\n");

  Settings reread;
  LoadSettings(reread, kSettingsSection, file);
  EXPECT_EQ(reread.HistorySize, 120);
  EXPECT_EQ(reread.SaveWindowPos + reread.SaveListSizes + reread.SaveHistory, 3);
  expectPlacement(reread.main, -20, -5, 780, 595, 2);
  expectPlacement(reread.found, 10, 20, 118, 370, 1);
  expectPlacement(reread.history, 30000, 30000, 30108, 30098, 6);
  expectPlacement(reread.results, 300, 400, 488, 516, 4);

  FakeHistoryList restored;
  std::unique_ptr<TPrevious> restoredBack;
  LoadHistory(kSettingsSection, file, &restored, restoredBack);
  ASSERT_EQ(restored.lines.size(), 3u);
  EXPECT_EQ(restored.lines[2].text, "none");
  EXPECT_EQ(restored.lines[2].data, 0xFFFFFFFFu);
  EXPECT_EQ(positionsOf(restoredBack.get()),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{9, 3}, {4, -1}}));
  EXPECT_EQ(restoredBack->dictionary, 1);
}

TEST(Settings, SavesOnlyWhatItsFlagsAsk) {
  FakeHistoryList list;
  list.lines = {{"apple", 1234}};
  const auto back = backList({{0, 5, -1}});

  // HistorySize goes with SaveListSizes, so it is missing from this file. The second record is the
  // reverse: it saves the size but neither the lines nor the Back path, although both are passed
  // in.
  Settings onlyHistory;
  onlyHistory.SaveHistory = 1;
  ProfileFile historyFile;
  SaveSettings(onlyHistory, kSettingsSection, historyFile, &list, back.get());
  EXPECT_EQ(historyFile.text(),
            "[Dictionary]\nSaveHistory=1\nHistory0=apple,1234\nPrevious0=5,-1,0\n");

  Settings onlySizes;
  onlySizes.SaveListSizes = 1;
  onlySizes.HistorySize = 7;
  ProfileFile sizesFile;
  SaveSettings(onlySizes, kSettingsSection, sizesFile, &list, back.get());
  EXPECT_EQ(sizesFile.text(), "[Dictionary]\nSaveListSizes=1\nHistorySize=7\n");

  // A list that cannot count saves no lines; without a list the flag itself is
  // not written, but the Back path still is.
  list.countFails = true;
  ProfileFile failingFile;
  SaveSettings(onlyHistory, kSettingsSection, failingFile, &list, back.get());
  EXPECT_EQ(failingFile.text(), "[Dictionary]\nSaveHistory=1\nPrevious0=5,-1,0\n");
  ProfileFile noListFile;
  SaveSettings(onlyHistory, kSettingsSection, noListFile, nullptr, back.get());
  EXPECT_EQ(noListFile.text(), "[Dictionary]\nPrevious0=5,-1,0\n");
}

TEST(Settings, LoadsHistoryLinesUpToTheFirstGap) {
  // A line is split at its last comma, so "a, an,77" gives the text "a, an" and the data 77. There
  // is no History5, so reading stops there and History6 is never reached.
  const ProfileFile file = ProfileFile::fromText(
      "[Dictionary]\n"
      "History0=apple,1234\n"
      "History1=no comma\n"
      "History2=a, an,77\n"
      "History3=odd,abc\n"
      "History4=" +
      std::string(120, 'w') +
      ",4242\n"
      "History6=after the gap,1\n"
      "Previous0=10,-1,0\n"
      "Previous1=broken\n"
      "Previous2=30,4,1\n"
      "Previous3=\n"
      "Previous4=50,-1,0\n");
  FakeHistoryList list;
  // A record that is there before the load, to show where the loaded ones are put.
  auto back = backList({{0, 99, -1}});
  LoadHistory(kSettingsSection, file, &list, back);
  ASSERT_EQ(list.lines.size(), 5u);
  EXPECT_EQ(list.lines[0].text, "apple");
  EXPECT_EQ(list.lines[0].data, 1234u);
  EXPECT_EQ(list.lines[1].text, "no comma");
  EXPECT_FALSE(list.lines[1].data) << "a line without a comma gets no item data";
  EXPECT_EQ(list.lines[2].text, "a, an");
  EXPECT_EQ(list.lines[2].data, 77u);
  // "abc" is no number and gives 0, but the data is set, unlike for the line that has no comma at
  // all.
  EXPECT_EQ(list.lines[3].data, 0u);
  EXPECT_EQ(list.lines[4].text.size(), 120u);
  EXPECT_EQ(list.lines[4].data, 4242u) << "a long headword keeps its position";
  // The broken record is skipped, the empty one ends the list, and the loaded
  // records go in front of what was there, the highest number newest.
  EXPECT_EQ(positionsOf(back.get()),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{30, 4}, {10, -1}, {99, -1}}));

  FakeHistoryList refusing;
  // The loader must notice the -1 from append(): used as an index in setItemData() it would make
  // at() throw.
  refusing.appendFails = true;
  std::unique_ptr<TPrevious> none;
  LoadHistory(kSettingsSection, file, &refusing, none);
  EXPECT_TRUE(refusing.lines.empty());

  std::unique_ptr<TPrevious> untouched;
  LoadHistory(kSettingsSection, file, nullptr, untouched);
  EXPECT_EQ(untouched, nullptr) << "nothing is loaded without a history list";
}

TEST(Settings, LoadsNoMoreRecordsThanAListCanKeep) {
  std::string text = "[Dictionary]\n";
  // Each record's position equals its number, so the position of the first record after the load
  // tells which ones were taken.
  for (int i = 0; i < 500; ++i) {
    text +=
        "History" + std::to_string(i) + "=w" + std::to_string(i) + "," + std::to_string(i) + "\n";
    text += "Previous" + std::to_string(i) + "=" + std::to_string(i) + ",-1,0\n";
  }
  FakeHistoryList list;
  std::unique_ptr<TPrevious> back;
  LoadHistory(kSettingsSection, ProfileFile::fromText(text), &list, back);
  EXPECT_EQ(list.lines.size(), kMaxHistorySize);
  EXPECT_EQ(CountBackRecords(back.get()), kMaxHistorySize);
  // The lowest numbers are read up to the limit, and the highest of those is the newest. Had the
  // last records of the file been kept instead, 499 would be in front.
  EXPECT_EQ(back->position, kMaxHistorySize - 1);
}

TEST(Preferences, OkTakesTheCheckBoxesAndClearsSaveListSizesCancelChangesNothing) {
  Settings record = everything();
  const PreferencesChoices shown = PreferencesSetup(record);
  EXPECT_TRUE(shown.SaveWindowPos);
  EXPECT_TRUE(shown.SaveHistory);

  // The second argument tells whether the dialog was accepted. With false, the cleared boxes must
  // have no effect.
  PreferencesClose(record, false, {false, false});
  EXPECT_EQ(record.SaveWindowPos, 1);
  EXPECT_EQ(record.SaveHistory, 1);
  EXPECT_EQ(record.SaveListSizes, 1);

  PreferencesClose(record, true, {false, true});
  EXPECT_EQ(record.SaveWindowPos, 0);
  EXPECT_EQ(record.SaveHistory, 1);
  // This flag is not among the choices passed in, yet accepting the dialog turns it off. The
  // history size itself is kept.
  EXPECT_EQ(record.SaveListSizes, 0);
  EXPECT_EQ(record.HistorySize, 120);
}

TEST(SettingsFile, LivesInTheUsersConfigurationDirectory) {
  // XDG_CONFIG_HOME counts only when it is an absolute path; unset, empty or relative, it gives
  // way to .config under HOME. A slash at the end of HOME is not doubled.
  struct Case {
    std::map<std::string, std::string> env;
    const char* expected;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/u"}}, "/cfg/veltrix.ini"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/veltrix.ini"},
      {{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.config/veltrix.ini"},
      {{{"HOME", "/home/u/"}}, "/home/u/.config/veltrix.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Variables are looked up in the case's own map, so the result does not depend on the
    // environment the tests run in. A missing variable is nullopt, which is not the same as an
    // empty one.
    const Environment env = [&c](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(SettingsFilePath(env), c.expected);
  }
}

TEST(SettingsFile, ASaveCreatesTheDirectoryAndAFailedOneKeepsTheOldFile) {
  const veltrix::testing::TempDir scratch("veltrix-settings");
  const fs::path& dir = scratch.path();
  // The "config" directory does not exist yet; the save has to make it.
  const std::string path = (dir / "config" / "veltrix.ini").string();
  Settings record;
  record.SaveListSizes = 1;
  ASSERT_TRUE(SaveSettings(record, kSettingsSection, path, nullptr, nullptr));
  Settings reread;
  // Neither the default nor the saved value, so the 50 checked below can only come from the load.
  reread.HistorySize = 9;
  LoadSettings(reread, kSettingsSection, path);
  EXPECT_EQ(reread.HistorySize, 50);
  EXPECT_EQ(reread.SaveListSizes, 1);

  // A directory in the way of the file: the save fails and changes nothing there.
  const std::string blocked = (dir / "blocked.ini").string();
  fs::create_directory(blocked);
  EXPECT_FALSE(SaveSettings(record, kSettingsSection, blocked, nullptr, nullptr));
  EXPECT_TRUE(fs::is_directory(blocked));
  // What the first save made is inside "config", so the other names listed here come from the
  // blocked save. A temporary file it left behind would show up among them.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  // The save's lock file is the only thing it leaves.
  EXPECT_EQ(names, (std::set<std::string>{"config", "blocked.ini", "blocked.ini.lock"}));
}

TEST(Settings, KeepsKeysThatAreNotTheReadersAndDropsAnEmptySection) {
  // The save does not know Theme and must leave it alone, while the old MainX and History3 go even
  // though no flag is set.
  ProfileFile file = ProfileFile::fromText("[Dictionary]\nTheme=dark\nMainX=5\nHistory3=x,1\n");
  Settings record;
  SaveSettings(record, kSettingsSection, file, nullptr, nullptr);
  EXPECT_EQ(file.text(), "[Dictionary]\nTheme=dark\n");
  record.SaveListSizes = 1;
  SaveSettings(record, kSettingsSection, file, nullptr, nullptr);
  // Theme kept the section alive, so the new keys are added after it under the same header.
  EXPECT_EQ(file.text(), "[Dictionary]\nTheme=dark\nSaveListSizes=1\nHistorySize=50\n");
}

TEST(Settings, HistoryAndBackRecordsOfAnotherDictionaryAreNotLoaded) {
  const std::string ownKey = HistoryOwnerKey("vurelwds.lst", 1200, 0xABCD0123u);
  // The second part is in decimal and the third in upper-case hexadecimal. The key is compared
  // with what earlier saves left in the file, so a change of this form would make their history
  // look like another word list's.
  EXPECT_EQ(ownKey, "vurelwds.lst 1200 ABCD0123");
  const HistoryOwner main{ownKey, 0};
  const HistoryOwner children{HistoryOwnerKey("childwds.lst", 40, 7), 1};
  // The last number of a Back record is its dictionary: Previous0 belongs to 1 and Previous1 to 0.
  // A history line has no such number and can be judged only by the section's key.
  const std::string records = "History0=whale,13\nPrevious0=4,-1,1\nPrevious1=13,-1,0\n";
  struct Case {
    const char* name;
    std::string text;
    const HistoryOwner* owner;
    std::size_t lines;
    std::vector<std::pair<std::int32_t, std::int32_t>> back;
  };
  // A key that differs from the owner's drops both the lines and the Back records. Without a key
  // the lines are loaded and the Back records are picked by the owner's number. Without an owner
  // neither check is made, so both Back records come in.
  const Case cases[] = {
      {"same word list",
       "[Dictionary]\nHistoryDictionary=" + ownKey + "\n" + records,
       &main,
       1,
       {{13, -1}}},
      {"another word list",
       "[Dictionary]\nHistoryDictionary=" + ownKey + "\n" + records,
       &children,
       0,
       {}},
      {"no word list named", "[Dictionary]\n" + records, &main, 1, {{13, -1}}},
      {"the children's flag", "[Dictionary]\n" + records, &children, 1, {{4, -1}}},
      {"no owner asked",
       "[Dictionary]\nHistoryDictionary=other 1 0\n" + records,
       nullptr,
       1,
       {{13, -1}, {4, -1}}},
  };
  for (const Case& c : cases) {
    FakeHistoryList list;
    std::unique_ptr<TPrevious> back;
    LoadHistory(kSettingsSection, ProfileFile::fromText(c.text), &list, back, c.owner);
    EXPECT_EQ(list.lines.size(), c.lines) << c.name;
    EXPECT_EQ(positionsOf(back.get()), c.back) << c.name;
  }
}

TEST(Settings, SavingWritesTheDictionaryOfTheHistory) {
  ProfileFile file = ProfileFile::fromText("");
  Settings record;
  record.SaveHistory = 1;
  HistoryLines list;
  list.addNewest("whale", 13);
  const HistoryOwner owner{"vurelwds.lst 20 00000001", 0};
  SaveSettings(record, kSettingsSection, file, &list, nullptr, &owner);
  // A section without this key is loaded for any word list, so the save has to write it if a later
  // load is to tell whose positions these are.
  EXPECT_EQ(file.value(kSettingsSection, "HistoryDictionary"), owner.key);
}

TEST(HistoryLines, CountsTheLinesThisSessionPutOnTop) {
  HistoryLines list;
  for (const auto& [text, position] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"a", 1}, {"b", 2}, {"c", 3}}) {
    // Lines added with append() are treated as loaded ones and do not count as this session's.
    list.setItemData(list.append(text), position);
  }
  EXPECT_EQ(list.sessionLines(), 0u);
  list.addNewest("b", 2);  // shown again: moves to the top
  list.addNewest("d", 4);
  // The list goes from a, b, c to b, a, c, then d, b, a, c and now b, d, a, c. Moving b a second
  // time leaves the count at 2.
  list.addNewest("b", 2);  // already this session's
  EXPECT_EQ(list.sessionLines(), 2u);
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.text(0), "b");
  EXPECT_EQ(list.text(1), "d");
  EXPECT_EQ(list.text(2), "a");
  // Only b is left, so the count has to shrink with the list; otherwise it would cover lines that
  // are gone.
  list.truncate(1);
  EXPECT_EQ(list.sessionLines(), 1u);
}

// Gives each test a scratch directory of its own and a path in it where no file exists yet.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { path = (dir / "veltrix.ini").string(); }
  // Reads the saved lines straight from the file's keys, without LoadHistory(), up to the first
  // missing number.
  std::vector<std::string> history(const std::string& section = kSettingsSection) const {
    std::vector<std::string> lines;
    const ProfileFile file(path);
    for (int i = 0;; ++i) {
      const auto line = file.value(section, "History" + std::to_string(i));
      if (!line) return lines;
      lines.push_back(*line);
    }
  }
  // Must stay above dir, which is initialised from it: members are set up in the order they are
  // declared.
  veltrix::testing::TempDir scratch{"veltrix-settings"};
  fs::path dir = scratch.path();
  std::string path;
};

TEST_F(SettingsFileTest, AFileWithCarriageReturnLineEndsIsMergedNotEmptied) {
  // A lone carriage return ends each line. Read as a single line, the file would show no
  // [Dictionary] section, and the save would lose both apple and the other section's key.
  std::ofstream(path, std::ios::binary)
      << "[Other]\rkeep=1\r[Dictionary]\rSaveHistory=1\rHistory0=apple,7\r";
  Settings record;
  LoadSettings(record, kSettingsSection, path);
  ASSERT_EQ(record.SaveHistory, 1);
  HistoryLines lines;
  // This list never loaded apple, so the apple line found after the save must have been merged in
  // from the file.
  lines.addNewest("pear", 9);
  ASSERT_EQ(SaveSettingsFile(record, kSettingsSection, path, {&lines, nullptr, nullptr}).code(),
            storage::kOk);
  EXPECT_EQ(history(), (std::vector<std::string>{"pear,9", "apple,7"}));
  EXPECT_EQ(ProfileFile(path).value("Other", "keep"), "1");
}

TEST_F(SettingsFileTest, ALockFileThatIsNoFileNeverLeadsToASilentUnlockedSave) {
  // A save locks a file beside the settings, not the settings file itself. If something other than
  // a regular file has the usual name, it turns to the fallback name in the same directory.
  const fs::path usual = path + ".lock";
  const fs::path fallback = SaveLockFallbackPath(path);
  EXPECT_EQ(fallback, dir / ".veltrix.ini.savelock");
  enum class Kind { kNone, kFile, kDirectory, kFifo, kLink, kHeld };
  const auto make = [](const fs::path& p, Kind kind) {
    switch (kind) {
      case Kind::kNone:
        break;
      case Kind::kFile:
      // A held lock file is made like an ordinary one; the lock is taken later, once the file is
      // open.
      case Kind::kHeld:
        std::ofstream(p) << "";
        break;
      case Kind::kDirectory:
        fs::create_directory(p);
        break;
      case Kind::kFifo:
        // ASSERT_EQ can be used here because the lambda returns nothing.
        ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        break;
      case Kind::kLink:
        // The link's target exists and can be opened, so the save has to notice the link itself in
        // order to pass it over.
        fs::create_symlink("/dev/null", p);
        break;
    }
  };
  struct Case {
    const char* what;
    Kind usualKind, fallbackKind;
    bool fallbackUsed;    // the save took the lock on the fallback file
    const char* problem;  // part of the note; nullptr: the lock was held
  };
  // A usual lock file held by another reader is no reason to turn to the fallback: two readers
  // locking different files would not keep each other out. Such a save goes ahead without the lock
  // and says so in its note.
  const Case cases[] = {
      {"ordinary", Kind::kNone, Kind::kNone, false, nullptr},
      {"directory", Kind::kDirectory, Kind::kNone, true, nullptr},
      {"FIFO", Kind::kFifo, Kind::kNone, true, nullptr},
      {"symbolic link", Kind::kLink, Kind::kNone, true, nullptr},
      {"directory, fallback a directory too", Kind::kDirectory, Kind::kDirectory, false,
       "is a file that can be locked"},
      {"held by another reader", Kind::kHeld, Kind::kNone, false, "another reader kept"},
      {"directory, fallback held by another reader", Kind::kDirectory, Kind::kHeld, true,
       "another reader kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The settings file goes too, or lines from the case before would be merged into this one.
    for (const fs::path& p : {usual, fallback, fs::path(path)}) fs::remove_all(p);
    make(usual, c.usualKind);
    make(fallback, c.fallbackKind);
    int held = -1;
    if (c.usualKind == Kind::kHeld || c.fallbackKind == Kind::kHeld) {
      held = ::open((c.usualKind == Kind::kHeld ? usual : fallback).c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(held, 0);
      // flock() locks belong to the open file, not to the process, so this one stands in the way
      // of the save's own descriptor just as another reader's would.
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    Settings record;
    record.SaveHistory = 1;
    HistoryLines lines;
    lines.addNewest("apple", 7);
    // Not empty to begin with, so the check for "" also shows that the save clears the note when
    // it held the lock.
    std::string problem = "unset";
    EXPECT_EQ(SaveSettingsFile(record, kSettingsSection, path, {&lines, nullptr, nullptr, &problem})
                  .code(),
              storage::kOk);
    if (held >= 0) ::close(held);
    // The save is made either way, and said to be unlocked when it was.
    EXPECT_EQ(history(), std::vector<std::string>{"apple,7"});
    if (c.problem == nullptr) {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    // This looks only at whether a regular file stands at the fallback name. That is also true of
    // the file the test itself made for the held fallback.
    EXPECT_EQ(fs::is_regular_file(fs::symlink_status(fallback)), c.fallbackUsed) << c.what;
    // What stood at the usual name is left as it was.
    const fs::file_status left = fs::symlink_status(usual);
    if (c.usualKind == Kind::kDirectory) {
      EXPECT_TRUE(fs::is_directory(left));
    } else if (c.usualKind == Kind::kFifo) {
      EXPECT_TRUE(fs::is_fifo(left));
    } else if (c.usualKind == Kind::kLink) {
      EXPECT_TRUE(fs::is_symlink(left));
    }
  }
}

TEST_F(SettingsFileTest, ASaveKeepsTheLinesAnotherSessionSavedSince) {
  Settings record;
  record.SaveHistory = 1;
  // Exactly the number of different lines the two sessions and the old file add up to, so none is
  // cut off.
  record.HistorySize = 5;
  const HistoryOwner owner{"vurelwds.lst 99 00000002", 0};
  {
    HistoryLines old;
    old.addNewest("old1", 1);
    old.addNewest("old2", 2);
    ASSERT_EQ(SaveSettingsFile(record, kSettingsSection, path, {&old, nullptr, &owner}).code(),
              storage::kOk);
  }
  // Two sessions start from the same file...
  HistoryLines first;
  HistoryLines second;
  std::unique_ptr<TPrevious> none;
  // Both sessions start with old2, old1 and know nothing of each other's later lines.
  LoadHistory(kSettingsSection, path, &first, none, &owner);
  LoadHistory(kSettingsSection, path, &second, none, &owner);
  first.addNewest("whale", 10);
  first.addNewest("old1", 1);
  second.addNewest("zebra", 20);
  second.addNewest("kind", 30);
  // ... and close one after the other: the later one's lines come first.
  ASSERT_EQ(SaveSettingsFile(record, kSettingsSection, path, {&second, nullptr, &owner}).code(),
            storage::kOk);
  ASSERT_EQ(SaveSettingsFile(record, kSettingsSection, path, {&first, nullptr, &owner}).code(),
            storage::kOk);
  // The second session left kind, zebra, old2, old1 in the file. The first then puts its own two
  // lines, old1 and whale, in front and takes over the rest, dropping the old1 it already has.
  EXPECT_EQ(history(),
            (std::vector<std::string>{"old1,1", "whale,10", "kind,30", "zebra,20", "old2,2"}));

  // Lines of another word list are not merged in.
  const HistoryOwner other{"childwds.lst 9 00000003", 1};
  HistoryLines third;
  third.addNewest("apple", 7);
  ASSERT_EQ(SaveSettingsFile(record, kSettingsSection, path, {&third, nullptr, &other}).code(),
            storage::kOk);
  // The key in the file is not this owner's, so the five lines there are replaced, not merged.
  EXPECT_EQ(history(), (std::vector<std::string>{"apple,7"}));
}

// Several dictionaries: the one whose records the record's section holds
// keeps them there, every other one has a section of its own, and each
// section merges what another session saved into it.
TEST_F(SettingsFileTest, EachDictionaryKeepsItsRecordsInASectionOfItsOwn) {
  Settings record;
  record.SaveHistory = 1;
  record.SaveWindowPos = 1;
  // Both owners have the same file name and dictionary number; only the rest of the key tells them
  // apart.
  const HistoryOwner gcide{"vurelwds.lst 99 00000002", 0};
  const HistoryOwner wn{"vurelwds.lst 77 00000005", 0};
  // A file from before there were several dictionaries.
  std::ofstream(path) << "[Dictionary]\nSaveHistory=1\nHistoryDictionary=" << gcide.key
                      << "\nHistory0=whale,5\nPrevious0=5,-1,0\nMainX=40\n";
  struct Case {
    std::string name;
    const HistoryOwner* owner;
    std::string section;
  };
  // The file's key is gcide's, so gcide stays in the main section and wn gets one named after it.
  // Without a name or without an owner there is nothing to tell dictionaries apart by, and the
  // main section is used.
  const Case cases[] = {
      {"gcide", &gcide, "Dictionary"},
      {"wn", &wn, "Dictionary wn"},
      {"", &wn, "Dictionary"},
      {"wn", nullptr, "Dictionary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + c.section);
    EXPECT_EQ(HistorySectionFor(path, c.name, c.owner), c.section);
  }

  // WordNet is shown at close, GCIDE was shown before it.
  HistoryLines wnLines;
  wnLines.addNewest("house", 3);
  const TPrevious wnBack(0, 3, -1);
  HistoryLines gcideLines;
  // LoadHistory() needs a Back list to fill. This one lives until the end of the statement, and
  // its records are dropped with it.
  LoadHistory(kSettingsSection, path, &gcideLines, *std::make_unique<std::unique_ptr<TPrevious>>(),
              &gcide);
  gcideLines.addNewest("zebra", 9);
  SaveRequest request{&wnLines, &wnBack, &wn};
  request.name = "wn";
  // Dictionaries shown earlier are saved by the same call, each with its own name, lines and
  // owner.
  request.others = {{"gcide", &gcideLines, nullptr, &gcide}};
  ASSERT_EQ(SaveSettingsFile(record, kSettingsSection, path, request).code(), storage::kOk);
  // Although the request is for wn, the main section still gets gcide's lines.
  EXPECT_EQ(history(), (std::vector<std::string>{"zebra,9", "whale,5"}));
  EXPECT_EQ(history("Dictionary wn"), (std::vector<std::string>{"house,3"}));
  const ProfileFile saved(path);
  EXPECT_EQ(saved.value(kSettingsSection, "HistoryDictionary"), gcide.key);
  EXPECT_EQ(saved.value("Dictionary wn", "HistoryDictionary"), wn.key);
  EXPECT_EQ(saved.value("Dictionary wn", "Previous0"), "3,-1,0");
  // The window placement belongs to the main section: the file's 40 gives way to the record's
  // default there, and wn's section gets no such key.
  EXPECT_EQ(saved.value(kSettingsSection, "MainX"), "30000");
  EXPECT_FALSE(saved.value("Dictionary wn", "MainX"));

  // Another session of WordNet saved since: its line is merged into the same section.
  HistoryLines later;
  // This list holds only tree, so the house line found below has to come from the file.
  later.addNewest("tree", 4);
  SaveRequest again{&later, nullptr, &wn};
  again.name = "wn";
  ASSERT_EQ(SaveSettingsFile(record, kSettingsSection, path, again).code(), storage::kOk);
  EXPECT_EQ(history("Dictionary wn"), (std::vector<std::string>{"tree,4", "house,3"}));
  // gcide is not among this request's others, so its lines must come through unchanged.
  EXPECT_EQ(history(), (std::vector<std::string>{"zebra,9", "whale,5"}));
}

TEST_F(SettingsFileTest, AFailedSaveGivesTheReasonAndLookalikesOfTemporariesStay) {
  Settings record;
  record.SaveListSizes = 1;
  ASSERT_EQ(SaveSettingsFile(record, kSettingsSection, path, {}).code(), storage::kOk);
  // Without write permission on the directory no new file can be made beside the old one. Root is
  // not held back by the mode, so the check is left out for it. The mode is put back afterwards so
  // that the rest of the test can write there.
  if (::geteuid() != 0) {
    ::chmod(dir.c_str(), 0500);
    EXPECT_EQ(storage::SystemError(SaveSettingsFile(record, kSettingsSection, path, {})), EACCES);
    ::chmod(dir.c_str(), 0700);
  }
  const fs::path blocked = dir / "blocked.ini";
  fs::create_directory(blocked);
  EXPECT_EQ(storage::SystemError(SaveSettingsFile(record, kSettingsSection, blocked.string(), {})),
            EISDIR);

  // Files a person could have made in the shape of a temporary stay, however
  // old: only a marked leftover of a stopped save goes (the sweep itself is
  // tested with the storage layer).
  for (const char* name : {".veltrix.ini.backup", ".veltrix.ini.Ab3dE9", "veltrix.ini.lock"})
    std::ofstream(dir / name) << "x";
  const auto now = fs::file_time_type::clock::now();
  // Dated an hour back, well before the start time passed below, so that it is not their age that
  // keeps them.
  for (const char* name : {".veltrix.ini.backup", ".veltrix.ini.Ab3dE9"})
    fs::last_write_time(dir / name, now - std::chrono::hours(1));
  const std::int64_t start = static_cast<std::int64_t>(std::time(nullptr)) - 60;
  // The result is the number of files removed.
  EXPECT_EQ(RemoveStaleTemporaries(path, start), 0);
  for (const char* name :
       {".veltrix.ini.backup", ".veltrix.ini.Ab3dE9", "veltrix.ini.lock", "veltrix.ini"})
    EXPECT_TRUE(fs::exists(dir / name)) << name;
}

}  // namespace
}  // namespace veltrix::app
