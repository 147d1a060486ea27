// The reader model on a small compiled dictionary, with a listener that
// records what a front end would be asked to do; no window system.

#include "page/reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "document/hot_spots.h"
#include "page/lookup.h"
#include "tests/temp_dir.h"
#include "tools/veltrix-build/compiler.h"

namespace veltrix::page {
namespace {

namespace fs = std::filesystem;
using search::kNoPosition;

// The entries are picked for the tests below: two "lead" entries share a spelling, "Polish" and
// "polish" differ only in case, and "whales" has an entry although it is also a plural. "sea"
// occurs in the text of "whale" and "zebra", which gives its occurrence list the two lines several
// tests need. Changing a text here can change those lists.
constexpr const char* kSource = R"(%title Test Dictionary
%entry dictionary
A book of the words of a language. {seealso kind}

%entry kind
Friendly and gentle; compare {xref lead^2}.

%entry lead
To show the way.

%entry lead
A soft grey metal.

%entry Polish
Of Poland.

%entry polish
To make smooth and shiny.

%entry run
To move fast on foot.

%entry sea
The salt water of the earth, where the whale lives.

%entry whale
A very large sea mammal, often running deep.

%entry whales
No entry of its own in most dictionaries; here it has one.

%entry zebra
A striped horse of the plains, far from the sea.
)";

class RecordingListener final : public ReaderListener {
 public:
  void ShowEntry(const EntryToShow& entry) override { shown.push_back(entry); }
  void SelectHeadword(std::uint32_t position) override { selected.push_back(position); }
  void StatusTextChanged(const std::string& text) override { status.push_back(text); }
  void BackAvailable(bool available) override { back = available; }
  void ForwardAvailable(bool available) override { forward = available; }
  void HighlightQuery(const std::string& query, search::MarkMode mode) override {
    highlights.push_back(query + "/" + std::to_string(static_cast<int>(mode)));
  }
  void ShowMessage(const std::string& text, const std::string& caption, MessageKind kind) override {
    messages.push_back(caption + ": " + text + (kind == MessageKind::kWarning ? " (!)" : ""));
  }
  void Beep() override { ++beeps; }
  void SessionChanged(bool now) override { sessions.push_back(now); }
  void ShowFoundInList(const std::string& caption,
                       const std::vector<std::uint32_t>& entries) override {
    foundInCaption = caption;
    foundInList = entries;
  }
  void SelectFoundInLine(std::int32_t line) override { foundInLines.push_back(line); }
  void HistoryLineAdded(const std::string& text, std::uint32_t) override {
    historyAdded.push_back(text);
  }
  void ShowSearchResults(const std::vector<std::uint32_t>& entries,
                         const std::string& caption) override {
    results = entries;
    resultsCaption = caption;
  }

  std::string foundInCaption;
  std::vector<std::uint32_t> foundInList;
  std::vector<std::int32_t> foundInLines;
  std::vector<std::string> historyAdded;
  std::vector<std::uint32_t> results;
  std::string resultsCaption;
  std::vector<EntryToShow> shown;
  std::vector<std::uint32_t> selected;
  std::vector<std::string> status;
  std::vector<std::string> highlights;
  std::vector<std::string> messages;
  std::vector<bool> sessions;
  bool back = false;
  bool forward = false;
  int beeps = 0;
};

class ReaderTest : public ::testing::Test {
 protected:
  // The dictionary is compiled once for the whole suite, since the tests only read it; each test
  // gets its own Reader from SetUp.
  static void SetUpTestSuite() {
    s_temp = std::make_unique<veltrix::testing::TempDir>("veltrix-reader-model");
    s_root = s_temp->path();
    build::SourceDocument document;
    std::string error;
    ASSERT_TRUE(build::ParseSource(kSource, "test.src", document, error)) << error;
    build::BuildOptions options;
    options.outputDirectory = (s_root / "data").string();
    options.withMedia = false;
    // Two entries to a document spread the eleven entries over several documents, so the tests
    // also move from one document to another.
    options.entriesPerDocument = 2;
    build::BuildSummary summary;
    ASSERT_TRUE(build::BuildDataDirectory(document, options, summary, error)) << error;
  }
  // Lets go of the temporary directory when the suite ends instead of leaving it to the static's
  // destruction at program exit.
  static void TearDownTestSuite() { s_temp.reset(); }

  void SetUp() override { open(); }

  // A new model on the data, started as the reader starts.
  void open(const std::string& settingsText = "") {
    fs::remove(settingsFile());
    if (!settingsText.empty()) std::ofstream(settingsFile()) << settingsText;
    m_listener = RecordingListener();
    m_reader = Reader::Open((s_root / "data").string() + "/", m_settings).reader;
    m_reader->setListener(&m_listener);
    if (!m_reader->Restore(settingsFile())) choose("dictionary");
  }

  static std::string settingsFile() { return (s_root / "veltrix.ini").string(); }
  // The word box's choice of a headword typed in full.
  void choose(const std::string& headword) {
    // ShowSelection takes both the typed text and the position found for it, and complains when
    // the two do not match.
    m_reader->ShowSelection(headword, m_reader->FindWord(headword));
  }
  std::string shown() const { return m_reader->currentHeadword(); }

  static inline fs::path s_root;
  static inline std::unique_ptr<veltrix::testing::TempDir> s_temp;
  // Tests change HistorySize here after the reader is built, and the reader follows the change. It
  // is declared before the reader so that it outlives it; open does not reset it.
  app::Settings m_settings;
  RecordingListener m_listener;
  std::unique_ptr<Reader> m_reader;
};

TEST_F(ReaderTest, ChoosesTheMainDictionaryAndStartsOnDictionary) {
  EXPECT_FALSE(m_reader->children());
  EXPECT_TRUE(m_reader->hasDictionary());
  EXPECT_TRUE(m_reader->indexAvailable());
  EXPECT_EQ(shown(), "dictionary");
  ASSERT_EQ(m_listener.shown.size(), 1u);
  EXPECT_EQ(m_listener.shown[0].itemFormat, "vurel%d.tmz");
  EXPECT_EQ(m_listener.shown[0].archive, m_reader->mainArchive());
  EXPECT_EQ(m_listener.shown[0].pictureKey, -1);
  EXPECT_FALSE(m_listener.back);
  // Nothing has been left yet, so the back path is empty, which is a null pointer and not an empty
  // record.
  EXPECT_EQ(m_reader->backList(), nullptr);
}

TEST_F(ReaderTest, AModelThatLeavesTheIndexClosedStillLooksUpAndShowsEntries) {
  ReaderOpen opened = Reader::Open((s_root / "data").string() + "/", m_settings,
                                   Reader::OccurrenceIndexUse::kLeaveClosed);
  ASSERT_TRUE(opened.status.ok()) << opened.status.message();
  Reader& reader = *opened.reader;
  RecordingListener listener;
  reader.setListener(&listener);
  EXPECT_FALSE(reader.indexAvailable());
  EXPECT_FALSE(reader.indexDamaged());
  EXPECT_TRUE(reader.GetOccurrences(reader.FindWord("whale")).empty());
  reader.ShowSelection("whale", reader.FindWord("whale"));
  EXPECT_EQ(reader.currentHeadword(), "whale");
  ASSERT_EQ(listener.shown.size(), 1u);
  // The same data opened as the reader opens it has its index.
  EXPECT_TRUE(m_reader->indexAvailable());
  EXPECT_FALSE(m_reader->GetOccurrences(m_reader->FindWord("whale")).empty());
}

TEST_F(ReaderTest, TheSameHeadwordTwiceIsOneBackRecord) {
  choose("whale");
  EXPECT_TRUE(m_listener.back);
  // A choice pushes a record for the entry being left, not for the new one: after "whale" the path
  // holds "dictionary".
  ASSERT_EQ(app::CountBackRecords(m_reader->backList()), 1u);
  EXPECT_EQ(m_reader->backList()->position,
            static_cast<std::int32_t>(m_reader->FindWord("dictionary")));
  choose("whale");
  // Choosing "whale" again leaves "whale" and pushes it, which makes two records. The third time
  // the newest record already names it, so the path does not grow.
  ASSERT_EQ(app::CountBackRecords(m_reader->backList()), 2u);
  choose("whale");
  EXPECT_EQ(app::CountBackRecords(m_reader->backList()), 2u);
  EXPECT_EQ(m_reader->history().count(), 2);
}

TEST_F(ReaderTest, BackOnOneRecordShowsItAndThenThereIsNoBack) {
  choose("zebra");
  m_reader->GoBack();
  EXPECT_EQ(shown(), "dictionary");
  EXPECT_FALSE(m_listener.back);
  EXPECT_EQ(m_listener.selected.back(), m_reader->FindWord("dictionary"));
  // The count is compared because the headword alone would not tell whether the second Back had
  // shown "dictionary" again.
  const std::size_t entries = m_listener.shown.size();
  m_reader->GoBack();
  EXPECT_EQ(shown(), "dictionary");
  EXPECT_EQ(m_listener.shown.size(), entries);
}

TEST_F(ReaderTest, ForwardReturnsAlongThePathBackTookUntilANewEntryClearsIt) {
  choose("kind");
  choose("sea");
  m_reader->ShowFoundInLine(1);  // an entry reached from the Auto Search list
  const std::uint32_t foundIn = m_reader->currentPosition();
  EXPECT_FALSE(m_listener.forward);
  m_reader->GoForward();  // nothing to return to: nothing happens
  EXPECT_EQ(m_reader->currentPosition(), foundIn);

  // Back, Back, Forward, Forward: the same entries in reverse, the found-in
  // line with its mark again, and the Back path as it was.
  m_reader->GoBack();
  EXPECT_EQ(shown(), "sea");
  EXPECT_TRUE(m_listener.forward);
  m_reader->GoBack();
  EXPECT_EQ(shown(), "kind");
  EXPECT_EQ(app::CountBackRecords(m_reader->forwardList()), 2u);
  m_reader->GoForward();
  EXPECT_EQ(shown(), "sea");
  EXPECT_TRUE(m_listener.forward);
  m_listener.highlights.clear();
  m_reader->GoForward();
  EXPECT_EQ(m_reader->currentPosition(), foundIn);
  EXPECT_EQ(m_reader->foundInIndex(), 1);
  EXPECT_EQ(m_listener.highlights, std::vector<std::string>{"sea/0"});
  EXPECT_FALSE(m_listener.forward);
  EXPECT_EQ(m_reader->forwardList(), nullptr);
  ASSERT_EQ(app::CountBackRecords(m_reader->backList()), 3u);
  EXPECT_EQ(m_reader->backList()->position, static_cast<std::int32_t>(m_reader->FindWord("sea")));

  // After Back, a new entry clears the way forward; the entry already shown does not.
  m_reader->GoBack();
  choose("sea");
  EXPECT_TRUE(m_listener.forward);
  choose("zebra");
  EXPECT_FALSE(m_listener.forward);
  EXPECT_EQ(m_reader->forwardList(), nullptr);
  m_reader->GoForward();
  EXPECT_EQ(shown(), "zebra");
}

TEST_F(ReaderTest, LinkedWordsAreTriedAsWrittenThenInflectedThenWithoutAPrefix) {
  struct Case {
    const char* word;
    const char* shown;
  } cases[] = {
      {"kindly", "kind"},      // -ly dropped, as "kindly" has no entry
      {"unkindly", "kind"},    // then without "un"
      {"whales", "whales"},    // as written first
      {"Zebras", "zebra"},     // plural, any case
      {"  zebra  ", "zebra"},  // blanks trimmed
      {"running", "run"},      // doubled consonant
      {"leads", "lead "},      // the first "lead (n)" headword
      {"Polish", "Polish"},    // the case-exact headword is preferred
      {"polish", "polish"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // Going back to "dictionary" before each case keeps a failed lookup from passing on the
    // previous result: "kindly" and "unkindly" both expect "kind".
    choose("dictionary");
    EXPECT_NE(m_reader->LookUpWord(c.word, true), kNoPosition);
    EXPECT_EQ(shown(), c.shown);
  }
  EXPECT_TRUE(m_listener.messages.empty());
  EXPECT_EQ(m_reader->LookUpWord("quixotically", true), kNoPosition);
  EXPECT_EQ(m_listener.messages,
            std::vector<std::string>{
                "Word not Found!: Could not find the definition for the word 'quixotically'."});
  // A word that is not found leaves the entry on display, here the one from the last case.
  EXPECT_EQ(shown(), "polish");
}

TEST_F(ReaderTest, LinksFollowCrossReferencesAndAskForTheKeys) {
  EXPECT_EQ(m_reader->HotSpotAction(document::kCrossReferenceLink, "See also kind"),
            HotSpotRequest::kLookedUp);
  // The link text is more than the headword: "See also kind" leads to "kind" and, in the next
  // call, "see zebra" to "zebra". The leading words are dropped for the lookup, in either case.
  EXPECT_EQ(shown(), "kind");
  EXPECT_EQ(m_reader->HotSpotAction(document::kWordLink, "see zebra"), HotSpotRequest::kLookedUp);
  EXPECT_EQ(shown(), "zebra");
  EXPECT_EQ(m_reader->HotSpotAction(document::kCrossReferenceLink, "\xA4 abbr"),
            HotSpotRequest::kAbbreviationKey);
  EXPECT_EQ(m_reader->HotSpotAction(document::kPronunciationLink, "x"),
            HotSpotRequest::kPronunciationKey);
  EXPECT_EQ(m_reader->HotSpotAction(document::kPictureLink, "x"), HotSpotRequest::kNothing);
  // The last three requests looked nothing up, so the entry from the word link is still on
  // display; opening a key is left to the caller.
  EXPECT_EQ(shown(), "zebra");
}

TEST_F(ReaderTest, TextThatDoesNotNameTheSelectionBeepsAndSays) {
  // The position is right for "dictionary" but the text has one letter too many, so the pair is
  // refused and the entry stays.
  m_reader->ShowSelection("dictionaryx", m_reader->FindWord("dictionary"));
  EXPECT_EQ(m_listener.beeps, 1);
  EXPECT_EQ(m_listener.messages,
            std::vector<std::string>{"Orvandel's Tervane Dictionary on Veltrix: Could not find an "
                                     "entry for 'dictionaryx'. (!)"});
  EXPECT_EQ(shown(), "dictionary");
}

TEST_F(ReaderTest, TheStatusLineNamesTheOccurrenceCount) {
  for (const char* word : {"whale", "zebra", "kind"}) {
    choose(word);
    const auto record = m_reader->GetWordRecord(m_reader->currentPosition());
    ASSERT_TRUE(record.has_value());
    // The comparison is exact down to the blanks: the form with a count has two after the quoted
    // word, the form without has one. The count comes from the word's record, so either wording
    // can be expected for a word.
    const std::string expected = record->occurrenceCount == 0
                                     ? "'" + std::string(word) + "' is not found in any entry."
                                     : "'" + std::string(word) + "'  is found in " +
                                           std::to_string(record->occurrenceCount) + " entries.";
    EXPECT_EQ(m_reader->statusText(), expected);
    EXPECT_EQ(m_listener.status.back(), expected);
  }
}

TEST_F(ReaderTest, StartsOnTheNewestBackRecordOfItsOwnDictionary) {
  // Positions are read before open replaces the reader; they stay valid because the new one uses
  // the same data.
  const std::uint32_t zebra = m_reader->FindWord("zebra");
  const std::uint32_t kind = m_reader->FindWord("kind");
  // Each record is the word's position, the line in its occurrence list (-1 for its own entry) and
  // the dictionary, 0 for the main one. The highest number is the newest, so "zebra" in Previous1
  // is shown first.
  const std::string records = "[Dictionary]\nPrevious0=" + std::to_string(kind) +
                              ",-1,0\nPrevious1=" + std::to_string(zebra) + ",-1,0\n";
  open(records);
  EXPECT_EQ(shown(), "zebra");
  // Showing "zebra" uses up its own record; what Back still has is the older "kind".
  EXPECT_TRUE(m_listener.back);
  EXPECT_TRUE(m_listener.sessions.empty());  // restoring changes nothing to save
  m_reader->GoBack();
  EXPECT_EQ(shown(), "kind");
  EXPECT_FALSE(m_listener.back);

  // Records of the children's dictionary or of another word list are not used.
  for (const std::string& text :
       {"[Dictionary]\nPrevious0=" + std::to_string(zebra) + ",-1,1\n",
        "[Dictionary]\nHistoryDictionary=childwds.lst 3 00000001\nPrevious0=" +
            std::to_string(zebra) + ",-1,0\n"}) {
    SCOPED_TRACE(text);
    open(text);
    EXPECT_EQ(shown(), "dictionary");
    EXPECT_FALSE(m_listener.back);
  }
  // A newest record that names no headword shows nothing, then "dictionary";
  // the older one is still there for Back.
  open("[Dictionary]\nPrevious0=" + std::to_string(zebra) + ",-1,0\nPrevious1=4000000,-1,0\n");
  EXPECT_EQ(shown(), "dictionary");
  EXPECT_TRUE(m_listener.back);
  m_reader->GoBack();
  EXPECT_EQ(shown(), "zebra");
  EXPECT_FALSE(m_listener.back);
}

TEST_F(ReaderTest, ARecordFromAnOccurrenceListShowsThatEntryWithTheWordMarked) {
  // The occurrence list of "sea": the entries whose text holds it.
  const std::uint32_t sea = m_reader->FindWord("sea");
  const std::vector<std::uint32_t> occurrences = m_reader->GetOccurrences(sea);
  ASSERT_GE(occurrences.size(), 2u);
  const auto second = m_reader->GetWordRecord(occurrences[1]);
  ASSERT_TRUE(second.has_value());
  open("[Dictionary]\nPrevious0=" + std::to_string(sea) + ",1,0\n");
  EXPECT_EQ(m_reader->currentPosition(), occurrences[1]);
  EXPECT_EQ(m_reader->searchPosition(), sea);
  EXPECT_EQ(m_reader->foundInIndex(), 1);
  EXPECT_EQ(m_listener.highlights, std::vector<std::string>{"sea/0"});
  EXPECT_EQ(m_listener.selected.back(), sea);  // the word box names the search word
  // A line the list does not have: the word's own entry.
  open("[Dictionary]\nPrevious0=" + std::to_string(sea) + ",99,0\n");
  EXPECT_EQ(shown(), "sea");
  // The same rule for another program's search hit; -1 is the word's own entry.
  m_reader->ShowSearchHit("1,sea");
  // The hit is a list line, a comma and the word, so "1,sea" means the second line of the list of
  // "sea".
  EXPECT_EQ(m_reader->currentPosition(), occurrences[1]);
  m_reader->ShowSearchHit("-1,zebra");
  EXPECT_EQ(shown(), "zebra");
}

TEST_F(ReaderTest, FoundInEntriesKeepTheListAndBackReturnsToTheFirstWithItsLine) {
  choose("sea");
  const std::uint32_t sea = m_reader->FindWord("sea");
  ASSERT_EQ(m_listener.foundInList, m_reader->GetOccurrences(sea));
  ASSERT_GE(m_listener.foundInList.size(), 2u);
  EXPECT_EQ(m_listener.foundInCaption,
            FoundInCaption("sea", m_reader->GetWordRecord(sea)->occurrenceCount));
  // A copy, because the listener's list is cleared below to show that following a line sends no
  // new one.
  const std::vector<std::uint32_t> list = m_listener.foundInList;

  // A line of the list: its entry, the followed word marked; the list stays.
  m_listener.highlights.clear();
  m_listener.foundInList.clear();
  m_reader->ShowFoundInLine(0);
  EXPECT_EQ(m_reader->currentPosition(), list[0]);
  EXPECT_EQ(m_reader->foundInIndex(), 0);
  EXPECT_EQ(m_listener.highlights, std::vector<std::string>{"sea/0"});
  EXPECT_TRUE(m_listener.foundInList.empty());
  // The same line again does nothing; another line of the same list pushes the first.
  const std::size_t entries = m_listener.shown.size();
  m_reader->ShowFoundInLine(0);
  EXPECT_EQ(m_listener.shown.size(), entries);
  m_reader->ShowFoundInLine(1);
  EXPECT_EQ(m_reader->currentPosition(), list[1]);
  ASSERT_NE(m_reader->backList(), nullptr);
  EXPECT_EQ(m_reader->backList()->position, static_cast<std::int32_t>(sea));
  EXPECT_EQ(m_reader->backList()->foundInIndex, 0);

  // Back: the list of "sea" again, its line 0 selected, that entry marked.
  m_listener.foundInLines.clear();
  m_listener.highlights.clear();
  m_reader->GoBack();
  EXPECT_EQ(m_reader->currentPosition(), list[0]);
  // The field still held this list, so the stronger evidence is the line selection and the
  // highlight, which were cleared before going back.
  EXPECT_EQ(m_listener.foundInList, list);
  EXPECT_EQ(m_listener.foundInLines, std::vector<std::int32_t>{0});
  EXPECT_EQ(m_listener.highlights, std::vector<std::string>{"sea/0"});
  // Back once more: "sea" itself.
  m_reader->GoBack();
  EXPECT_EQ(shown(), "sea");

  // A double click makes the line's headword the current one, with its own list.
  m_reader->ChooseFoundInLine(1);
  EXPECT_EQ(m_reader->currentPosition(), list[1]);
  // Unlike a single line shown from the list, a chosen one becomes the followed word itself, so
  // the list of "sea" gives way to its own.
  EXPECT_EQ(m_listener.foundInList, m_reader->GetOccurrences(list[1]));
  // Lines outside the list do nothing.
  const std::size_t before = m_listener.shown.size();
  m_reader->ShowFoundInLine(-1);
  m_reader->ShowFoundInLine(100000);
  m_reader->ChooseFoundInLine(100000);
  EXPECT_EQ(m_listener.shown.size(), before);
}

TEST_F(ReaderTest, TheHistoryTakesEachHeadwordOnceNewestFirst) {
  m_settings.HistorySize = 3;
  m_listener.historyAdded.clear();
  for (const char* word : {"kind", "run", "kind"}) choose(word);
  // The listener hears of every choice, the repeated "kind" included, while the history moves the
  // existing line to the top and stays at three.
  EXPECT_EQ(m_listener.historyAdded, (std::vector<std::string>{"kind", "run", "kind"}));
  ASSERT_EQ(m_reader->history().count(), 3);
  EXPECT_EQ(m_reader->history().text(0), "kind");
  EXPECT_EQ(m_reader->history().text(1), "run");
  EXPECT_EQ(m_reader->history().text(2), "dictionary");
  for (const char* word : {"sea", "whale", "zebra"}) choose(word);
  // Three more headwords push out "kind", "run" and "dictionary", since the size limit of 3
  // removes the oldest lines.
  ASSERT_EQ(m_reader->history().count(), 3);
  EXPECT_EQ(m_reader->history().text(0), "zebra");
  EXPECT_EQ(m_reader->history().text(2), "sea");
  // The same setting also bounds the back path.
  EXPECT_LE(app::CountBackRecords(m_reader->backList()), 3u);
  // A chosen History line is shown as the word box would show it.
  m_reader->ChoosePosition(m_reader->history().itemData(2));
  EXPECT_EQ(shown(), "sea");
  EXPECT_EQ(m_listener.selected.back(), m_reader->FindWord("sea"));
}

TEST_F(ReaderTest, ABooleanSearchListsItsResultsAndMarksTheQueryInTheOneChosen) {
  ASSERT_TRUE(m_reader->RunSearch("whale and sea"));
  EXPECT_EQ(m_reader->searchQuery(), "whale and sea");
  ASSERT_FALSE(m_listener.results.empty());
  EXPECT_EQ(m_listener.resultsCaption, std::to_string(m_listener.results.size()) +
                                           " entries found that contain 'whale and sea'");
  EXPECT_EQ(m_listener.results, m_reader->Search("whale and sea").entries);
  m_listener.highlights.clear();
  m_reader->ShowSearchResult(m_listener.results[0]);
  EXPECT_EQ(m_reader->currentPosition(), m_listener.results[0]);
  EXPECT_EQ(m_listener.highlights, std::vector<std::string>{"whale and sea/1"});

  // Nothing found: the list is emptied, a beep and the message.
  for (const char* query : {"and or not", "whalebone", "not sea"}) {
    m_listener.messages.clear();
    const int beeps = m_listener.beeps;
    EXPECT_FALSE(m_reader->RunSearch(query)) << query;
    EXPECT_TRUE(m_listener.results.empty()) << query;
    EXPECT_EQ(m_listener.beeps, beeps + 1) << query;
    ASSERT_EQ(m_listener.messages.size(), 1u) << query;
    EXPECT_NE(
        m_listener.messages[0].find("No entries found containing '" + std::string(query) + "'."),
        std::string::npos);
  }
  // A word that is no headword is searched as a clicked word is looked up,
  // the status line says so, and the entries chosen mark what was searched.
  m_listener.status.clear();
  ASSERT_TRUE(m_reader->RunSearch("zebras and sea"));
  EXPECT_EQ(m_listener.results, m_reader->Search("zebra and sea").entries);
  EXPECT_EQ(m_listener.status, std::vector<std::string>{"'zebras' was searched as 'zebra'."});
  EXPECT_EQ(m_reader->searchQuery(), "zebras and sea");
  m_listener.highlights.clear();
  m_reader->ShowSearchResult(m_listener.results[0]);
  EXPECT_EQ(m_listener.highlights, std::vector<std::string>{"zebra and sea/1"});
  // "leads" finds "lead (1)"; the qualifier is not part of the word marked.
  ASSERT_TRUE(m_reader->RunSearch("leads"));
  EXPECT_EQ(m_reader->searchedQuery(), "lead");

  // A full query of one word repeated answers as the word alone.
  std::string repeated = "sea";
  while (repeated.size() + 4 <= search::kMaxQueryLength) repeated += " sea";
  EXPECT_TRUE(m_reader->RunSearch(repeated));
  EXPECT_EQ(m_listener.results, m_reader->GetOccurrences(m_reader->FindWord("sea")));
}

TEST_F(ReaderTest, PreferencesCutTheHistoryAndTheBackPathToTheirSize) {
  for (const char* word : {"kind", "whales", "run", "sea", "whale", "zebra", "Polish"})
    choose(word);
  // Seven choices plus the starting "dictionary" make eight history lines. The path has one fewer,
  // because "Polish" is still on display and has not been left.
  ASSERT_EQ(m_reader->history().count(), 8);
  ASSERT_EQ(app::CountBackRecords(m_reader->backList()), 7u);
  m_settings.HistorySize = 5;
  m_listener.sessions.clear();
  // A smaller HistorySize does not cut what is already stored; this call does, for the history and
  // the back path together.
  m_reader->TrimToHistorySize();
  EXPECT_EQ(m_reader->history().count(), 5);
  EXPECT_EQ(app::CountBackRecords(m_reader->backList()), 5u);
  EXPECT_EQ(m_listener.sessions, std::vector<bool>{true});
  // New entries keep both at that size.
  choose("run");
  // "run" survived the cut, so choosing it only moves its line. The path gains "Polish" and drops
  // its oldest record to stay at five.
  EXPECT_EQ(m_reader->history().count(), 5);
  EXPECT_EQ(app::CountBackRecords(m_reader->backList()), 5u);
  // The saved form has the entry on display on top, the path itself is unchanged.
  const std::unique_ptr<app::TPrevious> saved = m_reader->BackListWithCurrentEntry();
  // Five records plus the entry on display. The saved form may pass the limit by this one, which a
  // later Restore takes as the newest record and shows first.
  EXPECT_EQ(app::CountBackRecords(saved.get()), 6u);
  EXPECT_EQ(static_cast<std::uint32_t>(saved->position), m_reader->currentPosition());
  EXPECT_EQ(app::CountBackRecords(m_reader->backList()), 5u);
}

// Each dictionary keeps its own History lines and Back path: switching
// A -> B -> A returns to where the user was in each, and Back works in each.
TEST_F(ReaderTest, SwitchingDictionariesKeepsTheHistoryAndBackPathOfEach) {
  const fs::path other = s_root / "other";
  fs::remove_all(other);
  fs::copy(s_root / "data", other);
  const auto open = [this](const fs::path& dir, const std::string& name) {
    DictionaryOpen opened = OpenedDictionary::Open(dir.string() + "/", OccurrenceIndexUse::kOpen,
                                                   {name, name});
    EXPECT_TRUE(opened.status.ok()) << opened.status.message();
    return std::move(opened.dictionary);
  };
  choose("whale");
  choose("sea");
  std::unique_ptr<OpenedDictionary> a = m_reader->SwitchDictionary(open(other, "b"));
  EXPECT_EQ(a->names().name, "data");
  a.reset();
  EXPECT_EQ(m_reader->backList(), nullptr);
  EXPECT_EQ(m_reader->history().count(), 0);
  // A dictionary never shown before starts on its first headword.
  EXPECT_TRUE(m_reader->ShowDictionaryStart(settingsFile()));
  EXPECT_EQ(m_reader->currentPosition(), 0u);
  choose("zebra");
  m_reader->SwitchDictionary(open(s_root / "data", "data"));
  EXPECT_TRUE(m_reader->ShowDictionaryStart(settingsFile()));
  EXPECT_EQ(shown(), "sea");
  EXPECT_EQ(m_reader->history().text(0), "sea");
  m_reader->GoBack();
  EXPECT_EQ(shown(), "whale");
  ASSERT_NE(m_reader->LeftSession("b"), nullptr);
  EXPECT_EQ(m_reader->LeftSession("b")->history.text(0), "zebra");
  m_reader->SwitchDictionary(open(other, "b"));
  EXPECT_TRUE(m_reader->ShowDictionaryStart(settingsFile()));
  EXPECT_EQ(shown(), "zebra");
  m_reader->GoBack();
  EXPECT_EQ(m_reader->currentPosition(), 0u);
  EXPECT_EQ(m_reader->LeftDictionaries(), std::vector<std::string>{"data"});
}

// A reader that started without data (its dictionary compiled for its first
// use) starts in the first one it is given as any start does; a dictionary
// switched to later starts on its first headword.
TEST_F(ReaderTest, AReaderStartedWithoutDataStartsOnDictionaryInItsFirstDictionary) {
  // Headwords before "dictionary", so that its entry is not the first.
  const fs::path other = s_root / "aardvark";
  fs::remove_all(other);
  build::SourceDocument document;
  std::string error;
  ASSERT_TRUE(build::ParseSource("%title Other\n%entry aardvark\nAn animal.\n\n"
                                 "%entry dictionary\nA book of words.\n",
                                 "other.src", document, error))
      << error;
  build::BuildOptions options;
  options.outputDirectory = other.string();
  options.withMedia = false;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(document, options, summary, error)) << error;
  m_reader = Reader::Open((s_root / "none").string() + "/", m_settings).reader;
  m_reader->setListener(&m_listener);
  const auto open = [](const fs::path& dir, const std::string& name) {
    return OpenedDictionary::Open(dir.string() + "/", OccurrenceIndexUse::kOpen, {name, name})
        .dictionary;
  };
  m_reader->SwitchDictionary(open(other, "other"));
  EXPECT_TRUE(m_reader->ShowDictionaryStart(settingsFile()));
  EXPECT_EQ(shown(), "dictionary");
  m_reader->SwitchDictionary(open(s_root / "data", "data"));
  m_reader->SwitchDictionary(open(other, "copy"));
  EXPECT_TRUE(m_reader->ShowDictionaryStart(settingsFile()));
  EXPECT_EQ(shown(), "aardvark");
}

// A word the dictionary shown lacks but others have: the message names them.
TEST_F(ReaderTest, AWordNotFoundHereNamesTheDictionariesThatHaveIt) {
  m_reader->setOtherDictionaries([](std::string_view word) {
    return word == "narwhal" ? std::vector<std::string>{"WordNet", "GCIDE"}
                             : std::vector<std::string>{};
  });
  struct Case {
    const char* word;
    const char* says;
  };
  const Case cases[] = {
      {"narwhal", "It is a headword of WordNet, GCIDE."},
      {"unicorn", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    m_listener.messages.clear();
    EXPECT_EQ(m_reader->LookUpWord(c.word, true), kNoPosition);
    ASSERT_EQ(m_listener.messages.size(), 1u);
    EXPECT_EQ(m_listener.messages[0].find("It is a headword of") != std::string::npos,
              *c.says != '\0');
    EXPECT_NE(m_listener.messages[0].find(c.says), std::string::npos) << m_listener.messages[0];
  }
}

// Opening says what is wrong with a data directory, naming the file; the
// model is handed out whatever the outcome.
TEST_F(ReaderTest, OpeningReportsWhatKeepsADataDirectoryFromBeingRead) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    bool ok;
    const char* says;
  };
  const Case cases[] = {
      {"intact", [](const fs::path&) {}, true, ""},
      {"no archive", [](const fs::path& d) { fs::remove(d / "vurel.qvn"); }, false,
       "no dictionary in"},
      {"not an archive",
       [](const fs::path& d) { std::ofstream(d / "vurel.qvn") << "not an archive"; }, false,
       "cannot be opened"},
      {"no word list", [](const fs::path& d) { fs::remove(d / "vurelwds.lst"); }, false,
       "vurelwds.lst' is missing"},
      {"damaged word list",
       [](const fs::path& d) { std::ofstream(d / "vurelwds.lst") << "short"; }, false,
       "vurelwds.lst' is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = s_root / "copy";
    fs::remove_all(copy);
    fs::copy(s_root / "data", copy);
    c.damage(copy);
    ReaderOpen opened = Reader::Open(copy.string() + "/", m_settings);
    ASSERT_NE(opened.reader, nullptr);
    EXPECT_EQ(opened.status.ok(), c.ok);
    EXPECT_NE(opened.status.message().find(c.says), std::string::npos) << opened.status.message();
    EXPECT_EQ(opened.reader->dictionary().names().name, "copy");
  }
}

TEST(ReaderData, WithoutADictionaryNothingIsShownAndNothingBreaks) {
  const veltrix::testing::TempDir scratch("veltrix-reader-empty");
  const std::filesystem::path& empty = scratch.path();
  app::Settings settings;
  RecordingListener listener;
  ReaderOpen opened = Reader::Open(empty.string() + "/", settings);
  ASSERT_NE(opened.reader, nullptr);
  EXPECT_FALSE(opened.status.ok());
  Reader& reader = *opened.reader;
  reader.setListener(&listener);
  EXPECT_FALSE(reader.hasDictionary());
  EXPECT_FALSE(reader.wordListOpen());
  EXPECT_EQ(reader.historyOwner(), nullptr);
  EXPECT_FALSE(reader.Restore((empty / "none.ini").string()));
  EXPECT_EQ(reader.LookUpWord("whale", true), kNoPosition);
  reader.GoBack();
  reader.ShowByPosition("3");
  reader.ShowSearchHit("1,whale");
  EXPECT_TRUE(listener.shown.empty());
}

}  // namespace
}  // namespace veltrix::page
