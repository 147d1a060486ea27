/*
 * Drives the dictionary window as a user would and checks what it shows. Source text is compiled
 * into a data directory, a window is opened on it, and the tests act through the word box, mouse,
 * keys, commands and dialogs, then look at the entry view, status line, palettes, Back path and
 * recorded messages. Tests of the main fixture share one data directory and one settings file, so
 * a test that writes that file removes it again. Later tests build their own data: damaged files,
 * the children's dictionary, switched dictionaries and a dictionary of five scripts.
 */
#include "page/dictionary_window.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dictionary_app.h"
#include "app/preferences_dialog.h"
#include "app/settings.h"
#include "document/entry_view.h"
#include "document/page_colours.h"
#include "document/page_scroll.h"
#include "media/frame_layout.h"
#include "page/entry_export.h"
#include "page/find_bar.h"
#include "page/lookup.h"
#include "page/media.h"
#include "page/speech.h"
#include "page/palettes.h"
#include "platform/help.h"
#include "platform/audio_output.h"
#include "platform/messages.h"
#include "platform/reader_colours.h"
#include "search/fast_huge_list_box.h"
#include "search/indexed_list_box.h"
#include "search/search_combo_box.h"
#include "search/word_list.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "tests/damaged_index.h"
#include "tests/qt_application.h"
#include "tests/scripts_fixture.h"
#include "tests/temp_dir.h"
#include "tools/veltrix-build/background.h"
#include "tools/veltrix-build/compiler.h"

namespace veltrix::page {
namespace {

// Positions in the word list are used as plain numbers further down: dictionary 0, kind 1, lead 2,
// the second lead 3, run 4, whale 5, zebra 6. With two entries to a document, dictionary and kind
// share the first one, run and whale the third, and zebra is alone in the fourth. Adding or moving
// an entry changes these numbers, and with them the saved records and item names that several
// tests spell out.
constexpr const char* kSource = R"(%title Test Dictionary
%entry dictionary
A book of the words of a language. {seealso kind}

%entry kind
Friendly and gentle; compare {xref lead^2}.

%entry lead
To show the way.

%entry lead
A soft grey metal.

%entry run
To move fast on foot.

%entry whale
A very large sea mammal, often running deep.

%entry zebra
A striped horse.
)";

// Compiles `source` into `directory` (entries two to a document, no media).
void BuildData(const char* source, const std::filesystem::path& directory, bool children = false) {
  // A failing ASSERT leaves this helper but not the test that called it, so the caller goes on
  // without data.
  build::SourceDocument document;
  std::string error;
  ASSERT_TRUE(build::ParseSource(source, "test.src", document, error)) << error;
  build::BuildOptions options;
  options.outputDirectory = directory.string();
  options.withMedia = false;
  options.children = children;
  options.entriesPerDocument = 2;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(document, options, summary, error)) << error;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // An existing file is emptied first, so a shorter text leaves nothing of the old one. The stream
  // is a temporary and is closed at the end of the statement, before the caller opens a window on
  // the file.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stands in for the main frame and keeps what the window sends to it, in order. The status text
// and the hints are kept apart, because an empty hint means that the status line is shown again.
class RecordingFrame final : public app::FrameServices {
 public:
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  void SetStatusTextCoding(bool utf8) override { statusUtf8 = utf8; }
  void SetHintText(const std::string& hint) override { hints.push_back(hint); }
  void SessionChanged(bool now) override { sessionChanges.push_back(now); }
  std::vector<std::string> status;
  bool statusUtf8 = false;
  std::vector<std::string> hints;
  std::vector<bool> sessionChanges;
};

// The data directory is built once for the suite; settings, messages, frame and window are new for
// each test. A test that plays a restart destroys m_window and calls open() again, with or without
// fresh settings.
class DictionaryWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_temp = std::make_unique<veltrix::testing::TempDir>("veltrix-dictionary-window");
    s_root = s_temp->path();
    std::filesystem::create_directories(s_root);
    BuildData(kSource, s_root / "data");
    // BuildData leaves out the media, so the background picture is written by hand under the name
    // the window looks for.
    const std::vector<std::uint8_t> background = build::MakeBackground(false);
    std::ofstream(s_root / "data" / "quorvane.wmf", std::ios::binary)
        .write(reinterpret_cast<const char*>(background.data()),
               static_cast<std::streamsize>(background.size()));
  }
  static void TearDownTestSuite() { s_temp.reset(); }

  void SetUp() override { open(); }

  // The frame is attached before SetUp() chooses the first entry, so that entry's status text is
  // recorded. A caller that already has a window resets m_window first: make_unique would
  // otherwise build the new window while the old one still exists.
  void open() {
    m_window = std::make_unique<TDictionaryWindow>(m_settings, m_messages, dataDirectory());
    m_window->AttachFrame(m_frame);
    m_window->resize(588, 397);
    m_window->show();
    m_window->SetUp(settingsFile());
    // The palettes come up as at the first paint, before the test acts.
    m_window->ShowPalettesAsSaved();
    QApplication::processEvents();
  }

  // The slash at the end is part of the value: file names are appended to it directly, as the
  // error messages that name '{}vurel.qvn' show.
  static std::string dataDirectory() { return (s_root / "data").string() + "/"; }
  static std::string settingsFile() { return (s_root / "veltrix.ini").string(); }
  // Needs an entry on display, because a std::string cannot be made from a null pointer.
  std::string entryText() const {
    return reinterpret_cast<const char*>(m_window->entryView()->EntryText());
  }
  void choose(const char* headword) { m_window->wordBox()->SetText(headword); }
  // Clicks (or double-clicks) the first byte of `text` in the entry shown.
  void clickText(const std::string& text, bool twice = false) {
    // Offsets in the entry's text start at 0, positions in the page count through the whole
    // document, and EntryPosition() is the difference. One more is added to get past the start of
    // the text.
    document::TDictionaryPage* page = m_window->entryView();
    const std::size_t at = entryText().find(text);
    ASSERT_NE(at, std::string::npos) << text << " in " << entryText();
    const auto point =
        page->pointOfPosition(page->EntryPosition() + static_cast<std::uint32_t>(at) + 1);
    ASSERT_TRUE(point.has_value());
    if (twice) {
      // As the window system delivers one: click, press, double click, release.
      QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, *point);
      QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, *point);
      QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, *point);
      QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, *point);
    } else {
      QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, *point);
    }
  }

  static inline std::filesystem::path s_root;
  static inline std::unique_ptr<veltrix::testing::TempDir> s_temp;
  app::Settings m_settings;
  platform::RecordingMessages m_messages;
  RecordingFrame m_frame;
  // Declared last and so destroyed first, while the settings, messages and frame it works with
  // still exist.
  std::unique_ptr<TDictionaryWindow> m_window;
};

// Nothing is chosen here: with no saved session the window looks up "dictionary" by itself. That
// first entry is not put on the Back path, so the button is off.
TEST_F(DictionaryWindowTest, StartsOnTheEntryForDictionaryWithTheMainDictionary) {
  EXPECT_FALSE(m_window->children());
  EXPECT_EQ(m_window->soundButton(), nullptr);
  EXPECT_TRUE(m_window->indexAvailable());
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
  EXPECT_NE(entryText().find("A book of the words"), std::string::npos);
  EXPECT_FALSE(m_window->backButton()->isEnabled());
  EXPECT_TRUE(m_messages.messages.empty());
  ASSERT_FALSE(m_frame.status.empty());
  EXPECT_EQ(m_frame.status.back(), m_window->statusText());
}

TEST_F(DictionaryWindowTest, ChoosingAHeadwordShowsItsEntryAndTheStatusLine) {
  choose("whale");
  EXPECT_EQ(m_window->currentHeadword(), "whale");
  EXPECT_NE(entryText().find("sea mammal"), std::string::npos);
  const auto record = m_window->reader().GetWordRecord(m_window->currentPosition());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(m_window->entryView()->FileNumber(), record->document);
  EXPECT_EQ(m_window->entryView()->EntryIndex(), record->entry);
  // The two forms differ in more than the words: the one with a count has two spaces after the
  // closing quote.
  const std::string expected =
      record->occurrenceCount == 0
          ? "'whale' is not found in any entry."
          : "'whale'  is found in " + std::to_string(record->occurrenceCount) + " entries.";
  EXPECT_EQ(m_window->statusText(), expected);
  EXPECT_EQ(m_frame.status.back(), expected);
  EXPECT_TRUE(m_window->backButton()->isEnabled());
  // The record holds the entry that was left, not the one now shown, and it holds it as a position
  // in the word list.
  ASSERT_EQ(app::CountBackRecords(m_window->BackList()), 1u);
  EXPECT_EQ(m_window->BackList()->position,
            static_cast<std::int32_t>(m_window->reader().FindWord("dictionary")));
  // Choosing it again records it once; after that the newest record is the entry on display.
  choose("whale");
  // The path was dictionary; choosing whale while whale is shown adds whale, which makes two. Now
  // the top record and the entry on display are the same, so the third choice adds nothing.
  ASSERT_EQ(app::CountBackRecords(m_window->BackList()), 2u);
  choose("whale");
  EXPECT_EQ(app::CountBackRecords(m_window->BackList()), 2u);
}

// The second lead is listed as "lead " with a space at the end, which keeps it apart from the
// first; the reference {xref lead^2} has to arrive there and not at "To show the way".
TEST_F(DictionaryWindowTest, FollowsCrossReferencesAndInflectedWordsAndComesBack) {
  clickText("kind");  // "See also kind": the prefix is dropped before the lookup
  EXPECT_EQ(m_window->currentHeadword(), "kind");
  clickText("lead");  // a cross reference with a superscript 2
  EXPECT_EQ(m_window->currentHeadword(), "lead ");
  EXPECT_NE(entryText().find("grey metal"), std::string::npos);
  choose("whale");
  clickText("running", true);  // double-clicked: tried as "running", then "run"
  EXPECT_EQ(m_window->currentHeadword(), "run");
  EXPECT_TRUE(m_messages.messages.empty());

  // Four steps were recorded: dictionary, kind, "lead " and whale were each left for the next
  // entry. Run is the entry on display and so is not on the path.
  const std::vector<std::string> back = {"whale", "lead ", "kind", "dictionary"};
  for (const std::string& headword : back) {
    ASSERT_TRUE(m_window->backButton()->isEnabled());
    EXPECT_TRUE(m_window->HandleCommand(app::kCmdBack));
    EXPECT_EQ(m_window->currentHeadword(), headword);
  }
  EXPECT_FALSE(m_window->backButton()->isEnabled());
  EXPECT_EQ(m_window->CommandEnabled(app::kCmdBack), false);
  // History: each headword once, the one shown last on top (going back shows them again).
  const app::HistoryListModel* history = m_window->HistoryList();
  // Five different headwords were shown. Going back showed whale, "lead ", kind and dictionary
  // once more and moved each to the top, so run, last shown before that, ends at the bottom with
  // index 4.
  ASSERT_EQ(history->count(), 5);
  EXPECT_EQ(history->text(0), "dictionary");
  EXPECT_EQ(history->text(1), "kind");
  EXPECT_EQ(history->text(2), "lead ");
  EXPECT_EQ(history->text(4), "run");
}

TEST_F(DictionaryWindowTest, EditTextThatDoesNotNameTheSelectionBeepsAndSays) {
  // The text goes into the line edit itself, so the entry on display stays as it is until
  // ShowSelection() compares the text with the selected headword and refuses it.
  m_window->wordBox()->edit()->setText("dictionaryx");
  m_window->ShowSelection();
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.beeps, 1);
  EXPECT_EQ(m_messages.messages[0],
            (platform::RecordingMessages::Message{"Could not find an entry for 'dictionaryx'.",
                                                  "Orvandel's Tervane Dictionary on Veltrix",
                                                  platform::MessageIcon::kWarning}));
  EXPECT_EQ(m_messages.events, (std::vector<std::string>{"beep", "message"}));
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
}

TEST_F(DictionaryWindowTest, SavedHistoryAndBackPathBringBackTheEntryOnDisplay) {
  choose("zebra");
  m_settings.SaveHistory = 1;
  m_window->CollectPalettePlacement(m_settings);
  // Puts zebra itself on the path, above dictionary. At the next start the top record is taken off
  // and shown, which leaves dictionary for Back; without this step the window would open on
  // dictionary.
  m_window->PushCurrentEntry();
  ASSERT_TRUE(app::SaveSettings(m_settings, app::kSettingsSection, settingsFile(),
                                m_window->HistoryList(), m_window->BackList()));
  m_window.reset();
  open();
  std::filesystem::remove(settingsFile());
  EXPECT_EQ(m_window->currentHeadword(), "zebra");
  EXPECT_EQ(m_window->HistoryList()->text(0), "zebra");
  EXPECT_TRUE(m_window->backButton()->isEnabled());
  m_window->GoBack();
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
}

TEST_F(DictionaryWindowTest, ThePalettesComeUpBesideTheWindowAndTheirCommandsToggleThem) {
  TFoundInPalette* autoSearch = m_window->autoSearchPalette();
  TFoundInPalette* history = m_window->historyPalette();
  ASSERT_NE(autoSearch, nullptr);
  ASSERT_NE(history, nullptr);
  EXPECT_TRUE(autoSearch->isVisible());
  EXPECT_TRUE(history->isVisible());
  EXPECT_EQ(autoSearch->windowTitle(), QStringLiteral("Auto Search"));
  const QRect main = m_window->frameGeometry();
  // QRect::right() is the last column inside the rectangle, so one more is the first column beside
  // the window.
  EXPECT_EQ(autoSearch->pos(), QPoint(main.right() + 1, main.top()));
  // The palette starts 350 pixels below the window's top, unless that would push it off the
  // screen; then it ends at the screen's last row.
  EXPECT_EQ(history->y(),
            std::min(main.top() + 350, QGuiApplication::primaryScreen()->geometry().bottom() + 1 -
                                           history->height()));
  EXPECT_EQ(m_window->CommandChecked(app::kCmdHistoryPalette), true);
  EXPECT_EQ(m_window->CommandChecked(app::kCmdAutoSearchPalette), true);
  m_window->HandleCommand(app::kCmdHistoryPalette);
  m_window->HandleCommand(app::kCmdAutoSearchPalette);
  EXPECT_FALSE(history->isVisible());
  EXPECT_FALSE(autoSearch->isVisible());
  EXPECT_EQ(m_window->CommandChecked(app::kCmdHistoryPalette), false);
  EXPECT_EQ(m_window->CommandEnabled(app::kCmdAutoSearchPalette), true);
  m_window->HandleCommand(app::kCmdHistoryPalette);
  EXPECT_TRUE(history->isVisible());
  // Another program's view command shows and hides the Auto Search palette.
  for (const auto& [name, shown] :
       std::vector<std::pair<const char*, bool>>{{"Auto Search(1)", true},
                                                 {"AUTO SEARCH (1)", true},
                                                 {"auto search(0)", false},
                                                 {"AUTO SEARCH(2)", false},
                                                 {"AUTO SEARCHES(1)", false},
                                                 {"AUTO SEARCH(1)", true}}) {
    // The calls build on each other. The palette is hidden when the loop starts; case and a space
    // before the bracket do not matter, (1) shows and (0) hides. The names with (2) and with
    // "SEARCHES" come while it is hidden and must leave it so, and the last call shows that it
    // still answers.
    m_window->ViewSection(name);
    EXPECT_EQ(autoSearch->isVisible(), shown) << name;
  }
  // The lists follow the entries shown.
  choose("kind");
  choose("run");
  choose("kind");
  // Kind is shown twice but listed once, moved to the top, with the dictionary entry from the
  // start below run.
  ASSERT_GE(m_window->historyDialog()->count(), 3);
  EXPECT_EQ(m_window->historyDialog()->lineText(0), "kind");
  EXPECT_EQ(m_window->historyDialog()->lineText(1), "run");
  EXPECT_EQ(m_window->historyDialog()->lineText(2), "dictionary");
  Reader& reader = m_window->reader();
  const std::uint32_t kind = reader.FindWord("kind");
  // The occurrences are positions in the word list, one for each line of the found-in list and in
  // the same order, so lines[0] is the entry the first line opens.
  const std::vector<std::uint32_t> lines = reader.GetOccurrences(kind);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(m_window->foundInDialog()->captionLine()->text().toStdString(),
            FoundInCaption("kind", reader.GetWordRecord(kind)->occurrenceCount));
  ASSERT_EQ(m_window->foundInDialog()->list()->count(), lines.size());
  // A found-in line shows the entry with "kind" marked; a History line its headword.
  m_window->foundInDialog()->list()->setFocus();
  // Space opens the line with the caret. foundInIndex() then tells which line of the list the
  // entry came from, and the word searched for is marked in its text.
  QTest::keyClick(m_window->foundInDialog()->list(), Qt::Key_Space);
  EXPECT_EQ(m_window->currentPosition(), lines[0]);
  EXPECT_EQ(reader.foundInIndex(), 0);
  EXPECT_FALSE(m_window->entryView()->Highlights().empty());
  // Back from another line of the list returns to this one, its line selected.
  QTest::keyClick(m_window->foundInDialog()->list(), Qt::Key_Down);
  QTest::keyClick(m_window->foundInDialog()->list(), Qt::Key_Space);
  EXPECT_EQ(m_window->currentPosition(), lines[1]);
  m_window->GoBack();
  EXPECT_EQ(m_window->currentPosition(), lines[0]);
  EXPECT_EQ(m_window->foundInDialog()->GetSelectedLine(), 0);
  EXPECT_EQ(m_window->foundInDialog()->list()->count(), lines.size());
  THistoryDialog* historyList = m_window->historyDialog();
  for (int line = 0; line < historyList->count(); ++line) {
    // Looks for the line by its text, as its row depends on the entries opened above. The double
    // click is then given as the signal itself, without a mouse event.
    if (historyList->lineText(line) == "run") historyList->list()->setCurrentRow(line);
  }
  ASSERT_EQ(historyList->lineText(historyList->selectedLine()), "run");
  emit historyList->doubleClicked();
  EXPECT_EQ(m_window->currentHeadword(), "run");
}

TEST_F(DictionaryWindowTest, ABooleanSearchFromItsDialogOpensTheResultsWithTheWordsMarked) {
  ASSERT_EQ(m_window->CommandEnabled(app::kCmdSearch), true);
  EXPECT_EQ(m_window->resultsPalette(), nullptr);
  std::string query = "kind or lead";
  bool palettesDisabled = false;
  // Runs in place of the dialog's own modal loop, so the test fills the dialog in and nothing
  // waits for a user. `query` is captured by reference: the later searches change the string and
  // use the same runner. That the palettes are disabled has to be noted here, while the dialog is
  // open, since they are enabled again afterwards.
  m_window->setModalRunner([&](QDialog& dialog) {
    auto& search = dynamic_cast<TSearchDialog&>(dialog);
    palettesDisabled = !m_window->historyPalette()->isEnabled();
    search.edit()->setText(QString::fromStdString(query));
    search.findButton()->click();
    return search.result();
  });
  EXPECT_TRUE(m_window->HandleCommand(app::kCmdSearch));
  EXPECT_TRUE(palettesDisabled);
  EXPECT_TRUE(m_window->historyPalette()->isEnabled());
  TFoundInPalette* results = m_window->resultsPalette();
  ASSERT_NE(results, nullptr);
  EXPECT_TRUE(results->isVisible());
  EXPECT_EQ(results->windowTitle(), QStringLiteral("Search Results"));
  // Never placed: 123 x 349 over the main window's right part.
  const QRect main = m_window->window()->frameGeometry();
  // With a frame 588 wide, the palette begins 400 pixels from its left edge and ends 65 pixels
  // before its right one.
  EXPECT_EQ(results->geometry(), QRect(main.x() + main.width() - 188, main.y() + 15, 123, 349));
  TFoundInDialog* list = m_window->resultsDialog();
  const std::vector<std::uint32_t> found = m_window->reader().Search(query).entries;
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(list->captionLine()->text().toStdString(),
            std::to_string(found.size()) + " entries found that contain 'kind or lead'");
  ASSERT_EQ(list->list()->count(), found.size());
  list->list()->setFocus();
  // The first line has the caret when the list is filled, so one step down and Space open
  // found[1].
  QTest::keyClick(list->list(), Qt::Key_Down);
  QTest::keyClick(list->list(), Qt::Key_Space);
  EXPECT_EQ(m_window->currentPosition(), found[1]);
  EXPECT_EQ(m_window->reader().searchQuery(), "kind or lead");
  EXPECT_FALSE(m_window->entryView()->Highlights().empty());

  // Nothing found: the list is emptied, a beep and the message.
  m_messages.events.clear();
  query = "whalebone";
  m_window->HandleCommand(app::kCmdSearch);
  // The palette and its list stay from the first search and are filled again, so `list` is still
  // the one to look at.
  EXPECT_EQ(list->list()->count(), 0u);
  EXPECT_EQ(m_messages.events, (std::vector<std::string>{"beep", "message"}));
  EXPECT_EQ(m_messages.messages.back().text, "No entries found containing 'whalebone'.");

  // An inflected word: searched as its headword, the status line says which.
  m_messages.events.clear();
  query = "kinds";
  m_window->HandleCommand(app::kCmdSearch);
  EXPECT_EQ(list->list()->count(), m_window->reader().Search("kind").entries.size());
  EXPECT_NE(list->list()->count(), 0u);
  EXPECT_TRUE(m_messages.events.empty());
  EXPECT_EQ(m_frame.status.back(), "'kinds' was searched as 'kind'.");
}

TEST_F(DictionaryWindowTest, ModalDialogsAreFixedSizeDialogsWithoutMinimiseOrMaximise) {
  const struct {
    int command;
    const char* what;
  } commands[] = {
      {app::kCmdPreferences, "Preferences"},
      {app::kCmdSearch, "Search"},
      {app::kCmdPronunciationKey, "Pronunciation Key"},
      {app::kCmdCopyright, "Copyright"},
      {app::kCmdAbout, "About"},
  };
  for (const auto& c : commands) {
    int shown = 0;
    // Looks at each dialog while it is open and answers Rejected, so the command ends as if
    // cancelled. Equal minimum and maximum sizes are what makes a dialog fixed. The count shows
    // that the command opened one dialog, and opened it through the runner.
    m_window->setModalRunner([&](QDialog& dialog) {
      ++shown;
      const Qt::WindowFlags flags = dialog.windowFlags();
      EXPECT_EQ(dialog.windowType(), Qt::Dialog) << c.what;
      EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)) << c.what;
      EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << c.what;
      EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << c.what;
      return static_cast<int>(QDialog::Rejected);
    });
    EXPECT_TRUE(m_window->HandleCommand(c.command)) << c.what;
    EXPECT_EQ(shown, 1) << c.what;
  }
}

TEST_F(DictionaryWindowTest, ThePalettesPlacementsAndStatesComeBackAfterARestart) {
  m_window->autoSearchPalette()->move(30, 40);
  m_window->autoSearchPalette()->ToggleRollUp();
  m_window->historyPalette()->move(200, 100);
  m_window->HandleCommand(app::kCmdHistoryPalette);  // hidden
  m_settings.SaveWindowPos = 1;
  m_window->CollectPalettePlacement(m_settings);
  // Auto Search was rolled up and left visible; History was hidden and not rolled up. The results
  // palette is created by the first search, which this test does not make, so its state goes
  // through unchanged.
  EXPECT_EQ(m_settings.found.state, 1);
  EXPECT_EQ(m_settings.history.state, 2 | 4);
  EXPECT_EQ(m_settings.results.state, 4);  // never made: as loaded
  ASSERT_TRUE(
      app::SaveSettings(m_settings, app::kSettingsSection, settingsFile(), nullptr, nullptr));
  m_window.reset();
  // Fresh settings are loaded from the file, so what comes back has gone through the file and not
  // through the object in memory. The window is destroyed first because it refers to m_settings.
  m_settings = app::Settings();
  app::LoadSettings(m_settings, app::kSettingsSection, settingsFile());
  open();
  std::filesystem::remove(settingsFile());
  TFoundInPalette* autoSearch = m_window->autoSearchPalette();
  EXPECT_EQ(autoSearch->pos(), QPoint(30, 40));
  EXPECT_TRUE(autoSearch->rolledUp());
  EXPECT_TRUE(autoSearch->isVisible());
  EXPECT_EQ(m_window->historyPalette()->pos(), QPoint(200, 100));
  EXPECT_FALSE(m_window->historyPalette()->isVisible());
  EXPECT_FALSE(m_window->historyPalette()->rolledUp());
}

TEST_F(DictionaryWindowTest, PlacesItsChildrenInTheFramesOfTheBackground) {
  // The margins grow with the window instead of being fixed: the entry view leaves 61 of 588
  // pixels free, 80 of 860 and 55 of 500. The children are placed within resize() itself, since
  // nothing processes events before the checks.
  struct Case {
    int width, height;
    QRect view;
    QPoint wordBox, back;
  } cases[] = {
      {588, 397, QRect(29, 59, 527, 294), QPoint(31, 28), QPoint(526, 24)},
      {860, 607, QRect(38, 70, 780, 482), QPoint(40, 39), QPoint(788, 35)},
      {500, 300, QRect(26, 54, 445, 207), QPoint(28, 23), QPoint(441, 19)},
  };
  for (const Case& c : cases) {
    m_window->resize(c.width, c.height);
    EXPECT_EQ(m_window->entryView()->geometry(), c.view) << c.width;
    EXPECT_EQ(m_window->wordBox()->pos(), c.wordBox) << c.width;
    EXPECT_EQ(m_window->backButton()->pos(), c.back) << c.width;
    ASSERT_FALSE(m_window->backgroundBitmap().isNull());
    EXPECT_EQ(m_window->backgroundBitmap().size(), QSize(c.width, c.height));
  }
}

TEST_F(DictionaryWindowTest, PageKeysOfTheWordBoxScrollTheEntryButHomeAndEndDoNot) {
  // Made too low for its text, since an entry that fits has nothing to scroll. Down goes through
  // the word box to the entry; Home stays with the edit field, so the top line remains 1.
  m_window->entryView()->resize(300, 40);
  ASSERT_GT(m_window->entryView()->ScrollMax(), 0u);
  QTest::keyClick(m_window->wordBox()->edit(), Qt::Key_Down);
  EXPECT_EQ(m_window->entryView()->TopLine(), 1u);
  QTest::keyClick(m_window->wordBox()->edit(), Qt::Key_Home);
  EXPECT_EQ(m_window->entryView()->TopLine(), 1u);
}

TEST_F(DictionaryWindowTest, KeysTheFocusedEntryViewDoesNotTakeEndWithoutComingBackToIt) {
  document::TDictionaryPage* page = m_window->entryView();
  // The view is kept so small that there is something to scroll; otherwise a top line of 0 would
  // prove nothing for the keys below.
  page->resize(90, 30);
  ASSERT_GT(page->ScrollMax(), 3u);
  page->setFocus();
  // These once went from the view to the window and back without end.
  for (const auto& [key, modifiers] :
       std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{{Qt::Key_Left, Qt::NoModifier},
                                                              {Qt::Key_Right, Qt::NoModifier},
                                                              {Qt::Key_Down, Qt::AltModifier},
                                                              {Qt::Key_PageDown, Qt::AltModifier},
                                                              {Qt::Key_Escape, Qt::NoModifier}}) {
    QTest::keyClick(page, key, modifiers);
    EXPECT_EQ(page->TopLine(), 0u) << key;
  }
  QTest::keyClick(page, Qt::Key_Down);
  EXPECT_EQ(page->TopLine(), 1u);
  QTest::keyClick(page, Qt::Key_End);
  EXPECT_EQ(page->TopLine(), page->ScrollMax());
  QTest::keyClick(page, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(page->TopLine(), 0u);
  QTest::keyClick(page, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(page->TopLine(), page->ScrollMax());
  QTest::keyClick(page, Qt::Key_Home);
  EXPECT_EQ(page->TopLine(), 0u);

  // The wheel: the desktop's lines per notch, a notch at a time.
  const int notch = QApplication::wheelScrollLines();
  // Qt reports the wheel in eighths of a degree, 120 for one notch, and a negative value turns it
  // towards the user, which scrolls down.
  auto wheel = [page](int delta) {
    QWheelEvent event(QPointF(10, 10), page->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &event);
  };
  wheel(-120);
  EXPECT_EQ(page->TopLine(), std::min<std::uint32_t>(notch, page->ScrollMax()));
  wheel(120);
  EXPECT_EQ(page->TopLine(), 0u);
  wheel(-60);  // half a notch waits for the other half
  // With three lines to a notch, half a notch is 1.5 lines: one line moves now.
  EXPECT_EQ(page->TopLine(), static_cast<std::uint32_t>(notch / 2));
}

TEST_F(DictionaryWindowTest, ButtonsTakeNeitherArrowsNorPageKeys) {
  m_window->activateWindow();
  // A widget reports focus only in the active window, so the window is activated before hasFocus()
  // is asked.
  QApplication::setActiveWindow(m_window.get());
  choose("whale");
  m_window->entryView()->resize(300, 40);
  ASSERT_GT(m_window->entryView()->ScrollMax(), 0u);
  m_window->backButton()->setFocus();
  ASSERT_TRUE(m_window->backButton()->hasFocus());
  for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageDown}) {
    QTest::keyClick(m_window->backButton(), key);
    EXPECT_TRUE(m_window->backButton()->hasFocus()) << key;
  }
  EXPECT_EQ(m_window->entryView()->TopLine(), 0u);
  EXPECT_EQ(m_window->currentHeadword(), "whale");
  // Tab is the one key of this test that may leave the button; the others neither move the focus
  // nor reach the entry or the word list.
  QTest::keyClick(m_window->backButton(), Qt::Key_Tab);
  EXPECT_TRUE(m_window->entryView()->hasFocus());
}

TEST_F(DictionaryWindowTest, AfterBackTheSameHintTargetLeavesTheStatusLine) {
  choose("whale");
  QTest::mouseMove(m_window->backButton(), QPoint(5, 5));
  // The number of hints so far is the measure: the second move on the button must not add one, or
  // its hint would cover the status text of the entry just shown.
  const std::size_t hints = m_frame.hints.size();
  m_window->GoBack();
  // The entry shown sets the status line; a small move on the button is the
  // same target again and shows nothing new.
  QTest::mouseMove(m_window->backButton(), QPoint(6, 5));
  EXPECT_EQ(m_frame.hints.size(), hints);
  ASSERT_FALSE(m_frame.status.empty());
  EXPECT_NE(m_frame.status.back().find("dictionary"), std::string::npos);
}

TEST_F(DictionaryWindowTest, EntriesShownAndPreferencesAskForTheSessionToBeSaved) {
  m_frame.sessionChanges.clear();
  choose("whale");
  m_window->GoBack();
  // One call comes for each entry shown, and both pass false for `now`.
  EXPECT_EQ(m_frame.sessionChanges, (std::vector<bool>{false, false}));
  // The saved form of the Back path has the entry on display on top; the
  // path itself is as it was.
  choose("zebra");
  // Returns a new path that the caller owns, with one record more than the window's own. A save
  // can use it without pushing the entry for real, which would change what Back does.
  const std::unique_ptr<app::TPrevious> saved = m_window->BackListWithCurrentEntry();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(saved->position), m_window->currentPosition());
  EXPECT_EQ(app::CountBackRecords(saved.get()), app::CountBackRecords(m_window->BackList()) + 1);
  ASSERT_NE(m_window->HistoryDictionary(), nullptr);
  // rfind() with a start of 0 can match only at the beginning, so this tests for a prefix: the key
  // starts with the name of the word list file.
  EXPECT_EQ(m_window->HistoryDictionary()->key.rfind("vurelwds.lst ", 0), 0u);
}

TEST_F(DictionaryWindowTest, RecordsOfAnotherDictionaryAreNotUsed) {
  // Back records saved with the children's dictionary.
  WriteFile(settingsFile(), "[Dictionary]\nPrevious0=3,-1,1\nPrevious1=4,-1,1\n");
  // The last number of these records is 1, while the records accepted in other tests have 0 there.
  // Although 3 and 4 are valid positions in this word list, both records are dropped.
  m_window.reset();
  open();
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
  EXPECT_FALSE(m_window->backButton()->isEnabled());

  // Records of another word list.
  WriteFile(settingsFile(),
            "[Dictionary]\nHistoryDictionary=childwds.lst 3 00000001\n"
            "Previous0=3,-1,0\nPrevious1=4,-1,0\nHistory0=apple,3\n");
  // Here the records end in 0, but the dictionary key names another list. Position and flag look
  // right, so the key alone tells that they belong elsewhere; the history line goes with them.
  m_window.reset();
  open();
  std::filesystem::remove(settingsFile());
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
  EXPECT_FALSE(m_window->backButton()->isEnabled());
  EXPECT_EQ(m_window->HistoryList()->text(0), "dictionary");
}

TEST_F(DictionaryWindowTest, BackToAnEntryOfADocumentShownBeforeDoesNotDecodeItAgain) {
  // Two entries to a document: "dictionary" and "zebra" are in different ones.
  const document::TTMZFile* first = m_window->entryView()->Document();
  ASSERT_NE(first, nullptr);
  choose("zebra");
  // The comparison is of addresses. Zebra's document must be another object, and Back must then
  // return the very object seen first, which shows that it was kept and not decoded into a new
  // one.
  ASSERT_NE(m_window->entryView()->Document(), first);
  m_window->GoBack();
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
  EXPECT_EQ(m_window->entryView()->Document(), first);
  EXPECT_NE(entryText().find("A book of the words"), std::string::npos);
}

TEST_F(DictionaryWindowTest, HintsFollowTheControlUnderTheMouse) {
  QTest::mouseMove(m_window->backButton(), QPoint(5, 5));
  ASSERT_FALSE(m_frame.hints.empty());
  EXPECT_EQ(m_frame.hints.back(),
            "Go back to previous entry (Alt+[BACKSPACE] or 'click Right Mouse Button')");
  // This point is below the entry view, which ends at 59 + 294 = 353, and so over the bare window;
  // leaving a control sends an empty hint.
  QTest::mouseMove(m_window.get(), QPoint(5, 380));
  EXPECT_EQ(m_frame.hints.back(), "");
}

TEST_F(DictionaryWindowTest, BackOnTheLastRecordDisablesTheButtonAndGivesTheWordBoxTheFocus) {
  m_window->activateWindow();
  QApplication::setActiveWindow(m_window.get());
  choose("whale");
  ASSERT_EQ(app::CountBackRecords(m_window->BackList()), 1u);
  ASSERT_TRUE(m_window->backButton()->isEnabled());
  // The button is about to be disabled while it has the focus. A disabled widget cannot keep it,
  // so the window has to hand it to the word box, or the keyboard would end up wherever Qt moves
  // it.
  m_window->backButton()->setFocus();
  ASSERT_TRUE(m_window->backButton()->hasFocus());
  QTest::keyClick(m_window->backButton(), Qt::Key_Return);  // the button pressed from the keyboard
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
  // An empty path is a null pointer, not a list without records.
  EXPECT_EQ(m_window->BackList(), nullptr);
  EXPECT_FALSE(m_window->backButton()->isEnabled());
  EXPECT_TRUE(m_window->wordBox()->edit()->hasFocus());
  // Back on the empty path changes nothing.
  m_window->GoBack();
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
  EXPECT_FALSE(m_window->backButton()->isEnabled());
}

TEST_F(DictionaryWindowTest, ACrossReferenceShowsItsHintAndPlainTextTheStatusLineAgain) {
  document::TDictionaryPage* page = m_window->entryView();
  const std::size_t link = entryText().find("kind");
  const std::size_t plain = entryText().find("words");
  ASSERT_NE(link, std::string::npos);
  const auto overLink =
      page->pointOfPosition(page->EntryPosition() + static_cast<std::uint32_t>(link) + 1);
  const auto overLinkToo =
      page->pointOfPosition(page->EntryPosition() + static_cast<std::uint32_t>(link) + 2);
  const auto overText =
      page->pointOfPosition(page->EntryPosition() + static_cast<std::uint32_t>(plain) + 1);
  ASSERT_TRUE(overLink && overLinkToo && overText);
  // Starts on plain text, so the move onto the link is a change of target whatever the mouse was
  // over before.
  QTest::mouseMove(page, *overText);
  m_frame.hints.clear();
  QTest::mouseMove(page, *overLink);
  ASSERT_EQ(m_frame.hints, std::vector<std::string>{"Select to go to reference."});
  QTest::mouseMove(page, *overLinkToo);  // within the same link: nothing new
  EXPECT_EQ(m_frame.hints.size(), 1u);
  QTest::mouseMove(page, *overText);
  ASSERT_EQ(m_frame.hints.size(), 2u);
  EXPECT_EQ(m_frame.hints.back(), "") << "an empty hint shows the status line again";
}

TEST_F(DictionaryWindowTest,
       PreferencesConfirmedCutTheListsToTheHistorySizeAndCancelledChangeNothing) {
  // Seven history lines and eight Back records saved; the record keeps five.
  // The entry shown at start already cuts the history list; the Back path
  // keeps what was loaded until the dialog is confirmed.
  {
    std::string ini = "[Dictionary]\n";
    // Higher numbers are newer. Previous7 is 6, zebra, and is taken off the path to be shown,
    // which leaves seven records. The i % 6 gives Previous6 the position 0, dictionary, so that is
    // the record on top afterwards.
    for (int i = 0; i < 7; ++i) {
      ini +=
          "History" + std::to_string(i) + "=w" + std::to_string(i) + "," + std::to_string(i) + "\n";
      ini += "Previous" + std::to_string(i) + "=" + std::to_string(i % 6) + ",-1,0\n";
    }
    WriteFile(settingsFile(), ini + "Previous7=6,-1,0\n");
  }
  struct Case {
    bool ok;
    std::size_t history;
    std::size_t back;
  } cases[] = {{false, 5, 7}, {true, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok);
    m_window.reset();
    m_settings = app::Settings();
    m_settings.HistorySize = 5;
    m_settings.SaveListSizes = 1;
    open();
    ASSERT_EQ(m_window->currentHeadword(), "zebra");  // Previous7 is on display again
    ASSERT_EQ(m_window->HistoryList()->count(), 5);
    ASSERT_EQ(app::CountBackRecords(m_window->BackList()), 7u);
    ASSERT_EQ(m_window->CommandEnabled(app::kCmdPreferences), true);
    int runs = 0;
    m_window->setModalRunner([&](QDialog& dialog) {
      ++runs;
      auto& preferences = dynamic_cast<app::TPreferencesDialog&>(dialog);
      EXPECT_FALSE(preferences.windowPositionBox()->isChecked());
      // The boxes are changed in both cases, so what the settings hold afterwards depends on
      // accept() or reject() and not on what was clicked.
      preferences.windowPositionBox()->setChecked(true);
      preferences.historyBox()->setChecked(true);
      if (c.ok)
        preferences.accept();
      else
        preferences.reject();
      return preferences.result();
    });
    EXPECT_TRUE(m_window->HandleCommand(app::kCmdPreferences));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(m_window->HistoryList()->count(), static_cast<int>(c.history));
    EXPECT_EQ(app::CountBackRecords(m_window->BackList()), c.back);
    EXPECT_EQ(m_settings.SaveWindowPos, c.ok ? 1 : 0);
    EXPECT_EQ(m_settings.SaveHistory, c.ok ? 1 : 0);
    // Goes the other way from the two above: it was set to 1 before, and confirming the dialog
    // clears it.
    EXPECT_EQ(m_settings.SaveListSizes, c.ok ? 0 : 1);
    EXPECT_EQ(m_settings.HistorySize, 5);
  }
  // The newest lines and records stay.
  EXPECT_EQ(m_window->HistoryList()->text(0), "zebra");
  EXPECT_EQ(m_window->BackList()->position, 0);  // from Previous6
  // Kept until here because both rounds load it.
  std::filesystem::remove(settingsFile());
}

// Drops the alpha channel; the contrast is worked out from red, green and blue.
document::TColour Colour(const QColor& c) {
  return document::TColour{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                           static_cast<std::uint8_t>(c.blue())};
}

TEST(DarkPage, EveryTextRoleOfBothPalettesReadsOnItsBackground) {
  for (const bool dark : {true, false}) {
  SCOPED_TRACE(dark ? "dark" : "light");
  platform::UseReaderColours(dark);
  EXPECT_EQ(platform::DarkColoursInUse(), dark);
  const QPalette palette = platform::ReaderPalette();
  // A lightness below 110 of 255 counts as dark here, and the test holds both ways: the dark
  // palette must be below it and the light one not.
  EXPECT_EQ(palette.color(QPalette::Base).lightness() < 110, dark);
  const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
      {QPalette::WindowText, QPalette::Window},    {QPalette::Text, QPalette::Base},
      {QPalette::Text, QPalette::AlternateBase},   {QPalette::ButtonText, QPalette::Button},
      {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase},
      {QPalette::Link, QPalette::Base},            {QPalette::LinkVisited, QPalette::Base},
  };
  // Both groups are tested, since Qt takes its colours from the inactive one in windows that are
  // not active.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    for (const auto& [text, background] : pairs) {
      SCOPED_TRACE(std::to_string(group) + ": " + std::to_string(text) + " on " +
                   std::to_string(background));
      EXPECT_GE(document::ContrastRatio(Colour(palette.color(group, text)),
                                        Colour(palette.color(group, background))),
                document::kMinimumTextContrast);
    }
  }
  // And what paints itself: text on the faces, the lists, the captions, the page.
  const platform::ReaderColours& c = platform::Colours();
  const std::pair<QColor, QColor> painted[] = {{c.text, c.face},
                                               {c.baseText, c.base},
                                               {c.highlightedText, c.highlight},
                                               {c.captionText, c.caption},
                                               {c.baseText, c.page}};
  for (const auto& [text, background] : painted)
    EXPECT_GE(document::ContrastRatio(Colour(text), Colour(background)),
              document::kMinimumTextContrast);
  }
  // The choice of colours is global to the process, so the light ones are put back for the tests
  // that follow.
  platform::UseReaderColours(false);
}

TEST_F(DictionaryWindowTest, ADarkPageFromPreferencesMapsTheEntrysColoursButNotWhatIsCopied) {
  // Hides the fixture's choose(), which takes a headword; this one opens Preferences, picks a line
  // of the page colours box and confirms: 0 follows the desktop, 1 is light, 2 is dark.
  const auto choose = [this](int index) {
    m_window->setModalRunner([index](QDialog& dialog) {
      auto& preferences = dynamic_cast<app::TPreferencesDialog&>(dialog);
      preferences.pageColoursBox()->setCurrentIndex(index);
      preferences.accept();
      return preferences.result();
    });
    m_window->HandleCommand(app::kCmdPreferences);
  };
  document::TDictionaryPage* page = m_window->entryView();
  EXPECT_FALSE(page->DarkPage()) << "the test desktop is light";
  choose(2);  // Dark
  EXPECT_EQ(m_settings.PageColours, 2);
  EXPECT_TRUE(page->DarkPage());
  EXPECT_TRUE(platform::DarkColoursInUse()) << "the controls follow";
  EXPECT_EQ(QApplication::palette().color(QPalette::Base), platform::DarkColours().base);
  // The page: dark behind, and every pixel of text reads on it.
  const QImage shot = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Five pixels from the lower right corner lies plain page with no text on it, so the pixel must
  // be the page's own colour.
  const QRgb back = shot.pixel(shot.width() - 5, shot.height() - 5);
  EXPECT_EQ(back, platform::DarkColours().page.rgb());
  // Counts light pixels, which on a dark page come from what is drawn on it. More than 20 are
  // enough to show that the text has light colours.
  int lightInk = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      lightInk += qGray(shot.pixel(x, y)) > 180 ? 1 : 0;
  EXPECT_GT(lightInk, 20);
  // What is copied keeps the document's own colours.
  const QByteArray rtfDark = [&] {
    // Copied while the page is dark and compared byte for byte with a copy made after the switch
    // to light.
    m_window->entryExport().CopyEntry();
    return QApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf"));
  }();
  choose(1);  // Light
  EXPECT_FALSE(page->DarkPage());
  EXPECT_FALSE(platform::DarkColoursInUse());
  m_window->entryExport().CopyEntry();
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/rtf")), rtfDark);
  choose(0);  // Follow the desktop, which is light here
  EXPECT_FALSE(page->DarkPage());
  EXPECT_FALSE(platform::DarkColoursInUse());
}

TEST_F(DictionaryWindowTest, ASavedRecordThatNamesNoHeadwordShowsTheEntryForDictionary) {
  WriteFile(settingsFile(), "[Dictionary]\nPrevious0=5,-1,0\nPrevious1=4000000,-1,0\n");
  m_window.reset();
  // Previous1 is the newer record, but position 4000000 lies far past the list, so the window
  // falls back to the entry for dictionary. The older record is good and stays on the path: 5 is
  // whale.
  open();
  std::filesystem::remove(settingsFile());
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
  EXPECT_TRUE(m_window->backButton()->isEnabled());
  m_window->GoBack();
  EXPECT_EQ(m_window->currentHeadword(), "whale");
  EXPECT_FALSE(m_window->backButton()->isEnabled());
  EXPECT_TRUE(m_messages.messages.empty());
}

// The dictionary window in the main frame as the reader runs it: the frame's
// accelerators and the mouse buttons' filter are live.
struct FramedWindow {
  // Members are initialised in the order they are declared below: the application needs `help`,
  // and the window needs the application's settings. A given audio output is put in before
  // SetUp(), and the frame exists by then too, so the first entry already finds both in place.
  FramedWindow(const std::string& ini, platform::RecordingMessages& messages,
               const std::string& data, std::unique_ptr<platform::AudioOutput> output = nullptr)
      : application(ini, messages, help),
        window(new TDictionaryWindow(application.settings(), messages, data)) {
    if (output) window->sounds().setOutput(std::move(output));
    frame = application.CreateMainWindow(window, window);
    window->SetUp(ini);
    frame->show();
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
  }
  platform::RecordingHelp help;
  app::DictionaryApp application;
  TDictionaryWindow* window;
  app::SDIDecFrame* frame = nullptr;
};

TEST_F(DictionaryWindowTest, AltBackspaceAndTheRightButtonGoBackThroughTheFrame) {
  FramedWindow framed((s_root / "unused.ini").string(), m_messages, dataDirectory());
  TDictionaryWindow* window = framed.window;
  app::SDIDecFrame* frame = framed.frame;
  window->wordBox()->SetText("whale");
  window->wordBox()->SetText("zebra");
  // Two records: dictionary, left for whale, and whale, left for zebra.
  ASSERT_EQ(app::CountBackRecords(window->BackList()), 2u);
  QTest::keyClick(window->wordBox()->edit(), Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(window->currentHeadword(), "whale");
  EXPECT_EQ(window->wordBox()->Text(), "whale") << "the key did not reach the edit field";
  QTest::mouseClick(window->entryView(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_EQ(window->currentHeadword(), "dictionary");
  EXPECT_FALSE(window->backButton()->isEnabled());
  EXPECT_EQ(frame->CommandEnabled(app::kCmdBack), false);
}

TEST_F(DictionaryWindowTest, AltRightAndTheMouseButtonsGoForwardAgainAlongThePathBackTook) {
  FramedWindow framed((s_root / "unused.ini").string(), m_messages, dataDirectory());
  TDictionaryWindow* window = framed.window;
  app::SDIDecFrame* frame = framed.frame;
  window->wordBox()->SetText("whale");
  window->wordBox()->SetText("zebra");
  EXPECT_EQ(frame->CommandEnabled(app::kCmdForward), false);
  QWidget* entry = window->entryView();
  // Each step as the user makes it, with the entry it leaves on display.
  const struct {
    const char* step;
    const char* shown;
  } steps[] = {
      {"mouse back", "whale"},   {"Alt+Backspace", "dictionary"}, {"Alt+Right", "whale"},
      {"mouse forward", "zebra"}, {"Alt+Right", "zebra"},          {"mouse back", "whale"},
  };
  // Zebra is shown at the start. Two steps back lead over whale to dictionary, two forward lead to
  // zebra again, and the fifth step, Alt+Right, has nowhere to go and leaves zebra. The last step
  // back puts zebra ahead once more, which is why Forward is enabled after the loop.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    const std::string name = step.step;
    if (name == "mouse back") {
      QTest::mouseClick(entry, Qt::BackButton, Qt::NoModifier, QPoint(20, 20));
    } else if (name == "mouse forward") {
      QTest::mouseClick(entry, Qt::ForwardButton, Qt::NoModifier, QPoint(20, 20));
    } else if (name == "Alt+Backspace") {
      QTest::keyClick(window->wordBox()->edit(), Qt::Key_Backspace, Qt::AltModifier);
    } else {
      QTest::keyClick(entry, Qt::Key_Right, Qt::AltModifier);
    }
    EXPECT_EQ(window->currentHeadword(), step.shown);
  }
  EXPECT_EQ(frame->CommandEnabled(app::kCmdForward), true);
  // A new entry ends the way forward.
  window->wordBox()->SetText("run");
  // Run replaces the way ahead instead of being put in front of zebra, so Alt+Right has nothing to
  // open.
  EXPECT_EQ(frame->CommandEnabled(app::kCmdForward), false);
  QTest::keyClick(entry, Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(window->currentHeadword(), "run");
}

// The point where the byte `offset` bytes into the first `text` of the entry shown is drawn.
QPoint PointInText(document::TDictionaryPage* page, const std::string& text, std::size_t offset) {
  // Returns a value, so it has to use EXPECT: ASSERT works only in functions that return void. A
  // position that is not drawn fails the test and gives the point (0, 0).
  const std::string entry = reinterpret_cast<const char*>(page->EntryText());
  const std::size_t at = entry.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  const auto point =
      page->pointOfPosition(page->EntryPosition() + static_cast<std::uint32_t>(at + offset));
  EXPECT_TRUE(point.has_value()) << text;
  return point.value_or(QPoint());
}

// A point at which the caret stands before that byte: in the left quarter of its box.
QPoint CaretPoint(document::TDictionaryPage* page, const std::string& text, std::size_t offset) {
  // The distance to the next byte's point stands for the width of the box: with 8 pixels between
  // them the result lies 2 to the left. max() keeps it at least one pixel to the left where
  // characters are narrow or the next byte is on another line.
  const QPoint middle = PointInText(page, text, offset);
  const QPoint next = PointInText(page, text, offset + 1);
  return QPoint(middle.x() - std::max(1, (next.x() - middle.x()) / 4), middle.y());
}

// A drag with the left button from one point to another, as the window system delivers it.
void Drag(QWidget* widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
  // The move is made by hand because it has to carry the pressed left button, which
  // QTest::mouseMove() has no argument for.
  QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), widget->mapToGlobal(QPointF(to)), Qt::NoButton,
                   Qt::LeftButton, modifiers);
  QApplication::sendEvent(widget, &move);
  QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
}

std::string SelectedText(document::TDictionaryPage* page) {
  // The selection is given in positions of the document, with the end not included, so the start
  // of the entry is taken off before cutting the text.
  const document::TTextRange range = page->Selection();
  const std::string entry = reinterpret_cast<const char*>(page->EntryText());
  return entry.substr(range.start - page->EntryPosition(), range.end - range.start);
}

TEST_F(DictionaryWindowTest, DraggingSelectsTextThatCtrlCCopiesInTheThreeFormsOfTheEntryCopy) {
  FramedWindow framed((s_root / "unused.ini").string(), m_messages, dataDirectory());
  TDictionaryWindow* window = framed.window;
  app::SDIDecFrame* frame = framed.frame;
  window->wordBox()->SetText("whale");
  document::TDictionaryPage* page = window->entryView();
  ASSERT_NE(std::string(reinterpret_cast<const char*>(page->EntryText())).find("very large"),
            std::string::npos);
  page->setFocus();
  EXPECT_EQ(frame->CommandEnabled(app::kCmdCopySelection), false);

  // Inside one word the drag goes byte by byte; past its edge, word by word.
  const struct {
    const char* from;
    std::size_t fromOffset;
    const char* to;
    std::size_t toOffset;
    const char* selected;
  } drags[] = {
      {"very", 1, "very", 3, "er"},
      {"very", 1, "large", 2, "very large"},
      {"mammal", 3, "sea", 1, "sea mammal"},
  };
  for (const auto& d : drags) {
    SCOPED_TRACE(d.selected);
    // The third drag runs backwards and still selects whole words from sea to mammal. The anchor
    // stays in mammal, and the Shift click after the loop depends on that.
    Drag(page, CaretPoint(page, d.from, d.fromOffset), CaretPoint(page, d.to, d.toOffset));
    EXPECT_EQ(SelectedText(page), d.selected);
    EXPECT_EQ(window->currentHeadword(), "whale");
  }
  // Shift+click extends from where the last press was (in "mammal").
  QTest::mouseClick(page, Qt::LeftButton, Qt::ShiftModifier, PointInText(page, "often", 2));
  EXPECT_EQ(SelectedText(page), "mammal, often");

  // Ctrl+C: the selected runs through the entry copy's converters, without
  // the notice and without a message.
  QApplication::clipboard()->clear();
  m_messages.events.clear();
  page->setFocus();
  QTest::keyClick(page, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->text(), QStringLiteral("mammal, often"));
  EXPECT_TRUE(copied->hasHtml());
  EXPECT_TRUE(copied->html().contains(QStringLiteral("mammal, often")));
  const QByteArray rtf = copied->data(QStringLiteral("text/rtf"));
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("mammal, often"));
  // The headword whale stands in the entry but outside the selection, so finding it would mean
  // that the whole entry was copied.
  EXPECT_FALSE(rtf.contains("whale"));
  EXPECT_TRUE(m_messages.events.empty());
  // Some platforms have a second clipboard for selected text; where there is one it holds the same
  // words.
  if (QApplication::clipboard()->supportsSelection()) {
    EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection),
              QStringLiteral("mammal, often"));
  }
  // In the word box Ctrl+C still copies the box's own text.
  window->wordBox()->edit()->setFocus();
  // The same keys in another widget: the accelerator must leave Ctrl+C to an edit field that has
  // the focus.
  window->wordBox()->edit()->selectAll();
  QTest::keyClick(window->wordBox()->edit(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("whale"));

  // A click without a drag ends the selection; a double click still looks
  // the word up; a new entry has nothing selected.
  QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, PointInText(page, "large", 1));
  EXPECT_TRUE(page->Selection().empty());
  // A selection is made again so that there is something for the new entry to lose.
  Drag(page, PointInText(page, "very", 1), PointInText(page, "large", 2));
  const QPoint running = PointInText(page, "running", 2);
  QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, running);
  QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, running);
  EXPECT_EQ(window->currentHeadword(), "run");
  EXPECT_TRUE(page->Selection().empty());
}

TEST_F(DictionaryWindowTest, TheZoomKeysScaleTheEntryAndTheZoomIsKeptInTheSettings) {
  const std::string ini = (s_root / "zoom.ini").string();
  std::filesystem::remove(ini);
  {
    FramedWindow framed(ini, m_messages, dataDirectory());
    TDictionaryWindow* window = framed.window;
    app::SDIDecFrame* frame = framed.frame;
    app::DictionaryApp& application = framed.application;
    document::TDictionaryPage* page = window->entryView();
    const struct {
      Qt::Key key;
      int percent;
    } keys[] = {{Qt::Key_Plus, 110}, {Qt::Key_Plus, 125}, {Qt::Key_Minus, 110},
                {Qt::Key_0, 100},    {Qt::Key_Minus, 90}, {Qt::Key_Plus, 100},
                {Qt::Key_Plus, 110}};
    // The steps used are 90, 100, 110 and 125 per cent, so plus from 110 goes to 125, minus goes
    // back to 110, and 0 returns to 100. The value is in the settings right after each key, before
    // the window closes.
    for (const auto& k : keys) {
      SCOPED_TRACE(k.percent);
      QTest::keyClick(page, k.key, Qt::ControlModifier);
      EXPECT_EQ(page->ZoomPercent(), k.percent);
      EXPECT_EQ(application.settings().Zoom, k.percent);
    }
    // From the word box as well.
    QTest::keyClick(window->wordBox()->edit(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(page->ZoomPercent(), 125);
    // The frame is closed and, with the closing brace, the first application destroyed before the
    // second one reads the same file.
    frame->close();
  }
  // The next start, with any dictionary, opens at that zoom.
  platform::RecordingHelp help;
  app::DictionaryApp again(ini, m_messages, help);
  EXPECT_EQ(again.settings().Zoom, 125);
  TDictionaryWindow window(again.settings(), m_messages, dataDirectory());
  // No SetUp() here: the view has its zoom as soon as the window is made with the settings.
  EXPECT_EQ(window.entryView()->ZoomPercent(), 125);
}

TEST_F(DictionaryWindowTest, TheFindBarMarksEveryPlaceCountsThemAndF3GoesRoundPastTheEnd) {
  FramedWindow framed((s_root / "unused.ini").string(), m_messages, dataDirectory());
  TDictionaryWindow* window = framed.window;
  window->wordBox()->SetText("whale");  // "whale\nA very large sea mammal, often running deep."
  document::TDictionaryPage* page = window->entryView();
  const int height = page->height();
  TFindBar* bar = window->findBar();
  ASSERT_FALSE(bar->isVisible());
  QTest::keyClick(page, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->edit()->hasFocus());
  EXPECT_LT(page->height(), height) << "the bar takes the bottom of the entry's frame";
  // Typed as the user types: case and accents fold as in the word box.
  QTest::keyClicks(bar->edit(), QString::fromUtf8("MÀ"));
  const std::string entry = reinterpret_cast<const char*>(page->EntryText());
  // Folded to "ma", the text stands twice in "mammal", at its first and its fourth letter. The
  // list of marks holds one item more than there are places, because an extra pair ends it.
  EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("1 of 2"));  // "mammal"
  EXPECT_EQ(SelectedText(page), "ma");
  EXPECT_EQ(page->Highlights().size(), 3u);  // two and the ending pair
  // F3 past the last place goes round to the first; Shift+F3 back.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* count;
  } steps[] = {
      {Qt::Key_F3, Qt::NoModifier, "2 of 2"},
      {Qt::Key_F3, Qt::NoModifier, "1 of 2"},
      {Qt::Key_F3, Qt::ShiftModifier, "2 of 2"},
      {Qt::Key_Return, Qt::NoModifier, "1 of 2"},
      {Qt::Key_Return, Qt::ShiftModifier, "2 of 2"},
  };
  // Return does what F3 does, also with Shift. From 1 of 2 the steps lead to 2, round to 1, back
  // round to 2, round to 1 and back to 2.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.count);
    QTest::keyClick(bar->edit(), step.key, step.modifiers);
    EXPECT_EQ(bar->countLabel()->text(), QString::fromLatin1(step.count));
  }
  // The second place begins at "mal", the last three letters of "mammal", and the selection must
  // be there after the last step.
  EXPECT_EQ(page->Selection().start - page->EntryPosition(), entry.find("mal"));
  bar->edit()->setText(QStringLiteral("zzz"));
  EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("0 of 0"));
  EXPECT_TRUE(page->Highlights().empty());
  // Another entry: F3 finds there.
  bar->edit()->setText(QStringLiteral("o"));
  window->wordBox()->SetText("run");  // "run\nTo move fast on foot."
  QTest::keyClick(page, Qt::Key_F3);
  // The bar keeps its text when the entry changes. The letter o stands in To, move, on and twice
  // in foot, five times in all.
  EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("1 of 5"));
  // Esc closes the bar; the marks go and the entry has its frame back.
  QTest::keyClick(bar->edit(), Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(page->Highlights().empty());
  EXPECT_TRUE(page->Selection().empty());
  EXPECT_EQ(page->height(), height);
  // Esc in the entry closes it as well.
  QTest::keyClick(page, Qt::Key_F3);
  // F3 with the bar closed opens it again, which gives the Esc below something to close.
  ASSERT_TRUE(bar->isVisible());
  QTest::keyClick(page, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(DictionaryWindowTest, CtrlRightMovesToALinkAndEnterFollowsItWhileTabStillMovesTheFocus) {
  choose("kind");  // "Friendly and gentle; compare lead (2)."
  document::TDictionaryPage* page = m_window->entryView();
  page->setFocus();
  QTest::keyClick(page, Qt::Key_Right, Qt::ControlModifier);
  // Links are counted from 0 in the order of the text, and -1 means that none has the focus.
  EXPECT_EQ(page->FocusedLink(), 0);
  QTest::keyClick(page, Qt::Key_Return);
  EXPECT_EQ(m_window->currentHeadword(), "lead ");
  // From the word box the arrows are the box's: no link takes the focus.
  m_window->wordBox()->edit()->setFocus();
  QTest::keyClick(m_window->wordBox()->edit(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(page->FocusedLink(), -1);
  // Tab moves between the window's controls, past the entry.
  page->setFocus();
  QTest::keyClick(page, Qt::Key_Tab);
  EXPECT_FALSE(page->hasFocus());
}

TEST_F(DictionaryWindowTest, SpeakSaysTheHeadwordOrTheSelectionAndStopsWhenPressedAgain) {
  auto output = std::make_unique<platform::RecordingAudioOutput>();
  // The output is moved into the window, and this plain pointer keeps reaching its records. It
  // holds as long as `framed` does.
  platform::RecordingAudioOutput* played = output.get();
  FramedWindow framed((s_root / "unused.ini").string(), m_messages, dataDirectory(),
                      std::move(output));
  TDictionaryWindow* window = framed.window;
  window->wordBox()->SetText("whale");
  document::TDictionaryPage* page = window->entryView();
  // The expected lengths come from the same synthesis with the same voice, so no number has to be
  // written down that depends on the installed speech program.
  const std::optional<SpokenSound> headword = Speak("whale", kDictionaryVoice);
  const std::optional<SpokenSound> passage = Speak("very large", kDictionaryVoice);
  ASSERT_TRUE(headword && passage) << "espeak-ng or its English voice is missing";
  const struct {
    bool select;
    std::size_t bytes;
  } cases[] = {{false, headword->frames.size()}, {true, passage->frames.size()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.select);
    // Without a selection the headword is spoken. The second round drags from very to large, and
    // the selected words take its place.
    if (c.select) Drag(page, CaretPoint(page, "very", 1), CaretPoint(page, "large", 2));
    played->played.clear();
    QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(played->played.size(), 1u);
    EXPECT_EQ(played->played[0].format, headword->format);
    // The synthesis varies a little from run to run; the two differ by far more.
    EXPECT_NEAR(static_cast<double>(played->played[0].bytes), static_cast<double>(c.bytes),
                c.bytes * 0.1);
    EXPECT_TRUE(played->playing);
    // Counted against the number before the key press, so earlier stops do not matter.
    const int stops = played->stops;
    QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(played->playing);
    EXPECT_EQ(played->stops, stops + 1);
    EXPECT_EQ(played->played.size(), 1u) << "pressed again it stops, it does not start again";
  }
}

TEST_F(DictionaryWindowTest, TheEntryIsADocumentOfItsTextWithItsLinksAsLinksForScreenReaders) {
  choose("dictionary");  // "dictionary A book of the words of a language. See also kind"
  document::TDictionaryPage* page = m_window->entryView();
  QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(page);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->role(), QAccessible::Document);
  EXPECT_TRUE(entry->state().readOnly);
  QAccessibleTextInterface* text = entry->textInterface();
  ASSERT_NE(text, nullptr);
  // The accessible text joins headword and entry with a space where the page breaks the line.
  const QString all = text->text(0, text->characterCount());
  EXPECT_TRUE(all.startsWith(QStringLiteral("dictionary A book of the words of a language.")))
      << all.toStdString();
  ASSERT_EQ(entry->childCount(), 1);
  QAccessibleInterface* link = entry->child(0);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->role(), QAccessible::Link);
  EXPECT_EQ(link->text(QAccessible::Name), QStringLiteral("See also kind"));
  EXPECT_EQ(entry->indexOfChild(link), 0);
  EXPECT_EQ(link->parent(), entry);
  // The selection and the focused link as the reader shows them.
  page->SetSelection({page->EntryPosition() + 13, page->EntryPosition() + 17});
  int start = 0, end = 0;
  ASSERT_EQ(text->selectionCount(), 1);
  text->selection(0, &start, &end);
  // "dictionary " takes 11 characters and "A " two more, so the range from 13 to 17 above is
  // "book".
  EXPECT_EQ(text->text(start, end), QStringLiteral("book"));
  page->setFocus();
  page->MoveLinkFocus(true);
  // The caret a screen reader sees moves to the start of the focused link.
  EXPECT_EQ(text->cursorPosition(), all.indexOf(QStringLiteral("See also")));
  // Pressing the link follows it; the entry's text and links are read anew.
  ASSERT_NE(link->actionInterface(), nullptr);
  // The interface of the page outlives the change of entry, so `entry` and `text` are used again
  // below. The links belong to the entry that was shown: the child is asked for anew instead of
  // using `link`.
  link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(m_window->currentHeadword(), "kind");
  EXPECT_TRUE(text->text(0, -1).startsWith(QStringLiteral("kind Friendly")));
  ASSERT_EQ(entry->childCount(), 1);
  EXPECT_EQ(entry->child(0)->text(QAccessible::Name), QStringLiteral("lead2"));
}

TEST_F(DictionaryWindowTest, TheListsAreListsOfTheirVisibleLinesWithTheCaretLineFocused) {
  choose("kind");
  search::TFastHugeListBox* words = m_window->wordBox()->wordList();
  search::TIndexedListBox* entries = m_window->foundInDialog()->list();
  ASSERT_GT(entries->count(), 0u);
  const struct {
    QWidget* list;
    std::function<std::string(std::uint32_t)> text;
    std::uint32_t caret;
  } lists[] = {
      {words, [words](std::uint32_t line) { return *words->GetText(line); }, words->caret()},
      {entries, [entries](std::uint32_t line) { return entries->LineText(line); },
       entries->caret()},
  };
  // Two kinds of list are put through the same checks. The children are the lines in view, so
  // child(0) is the line at the top, and the list's value is the text of its caret line, which may
  // be another one.
  for (const auto& l : lists) {
    SCOPED_TRACE(l.list->metaObject()->className());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(l.list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_GT(list->childCount(), 0);
    QAccessibleInterface* first = list->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->parent(), list);
    EXPECT_EQ(list->indexOfChild(first), 0);
    EXPECT_EQ(list->text(QAccessible::Value).toStdString(), l.text(l.caret));
  }
  // The entries' list: each visible line by its headword, the caret line focused.
  QApplication::setActiveWindow(entries->window());
  entries->setFocus();
  ASSERT_TRUE(entries->hasFocus());
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(entries);
  for (int i = 0; i < list->childCount(); ++i) {
    // Child i stands for line top() + i of the whole list, and the focused state belongs to the
    // line with the caret.
    const std::uint32_t line = entries->top() + static_cast<std::uint32_t>(i);
    EXPECT_EQ(list->child(i)->text(QAccessible::Name).toStdString(), entries->LineText(line));
    EXPECT_EQ(list->child(i)->state().focused, line == entries->caret()) << i;
  }
  ASSERT_NE(list->focusChild(), nullptr);
  EXPECT_EQ(list->focusChild()->text(QAccessible::Name).toStdString(),
            entries->LineText(entries->caret()));
}

// %also gives whales a line of its own in the word box, but the word stands in no text, so its
// count is 0. The test appends further entries that use lead.
constexpr const char* kCountsSource = R"(%entry lead
To show the way.

%entry whale
%also whales
A large animal of the sea.
)";

TEST(DictionaryWindowStatus, NamesTheOccurrenceCountOfTheHeadwordShown) {
  // "lead" in its own entry and in eleven others; "whales" in none.
  std::string source = kCountsSource;
  // Adds the entries ma to mk, eleven of them, each with lead once in its text; with its own entry
  // lead comes to 12.
  for (char c = 'a'; c < 'a' + 11; ++c) {
    source += std::string("\n%entry m") + c + "\nThe one to lead.\n";
  }
  const veltrix::testing::TempDir scratch("veltrix-status");
  const std::filesystem::path& root = scratch.path();
  BuildData(source.c_str(), root / "data");
  {
    app::Settings settings;
    platform::RecordingMessages messages;
    RecordingFrame frame;
    TDictionaryWindow window(settings, messages, (root / "data").string() + "/");
    window.AttachFrame(frame);
    window.SetUp((root / "none.ini").string());
    window.wordBox()->SetText("lead");
    EXPECT_EQ(window.statusText(), "'lead'  is found in 12 entries.");
    EXPECT_EQ(frame.status.back(), "'lead'  is found in 12 entries.");
    window.wordBox()->SetText("whales");
    EXPECT_EQ(window.statusText(), "'whales' is not found in any entry.");
    EXPECT_EQ(frame.status.back(), window.statusText());
    EXPECT_TRUE(messages.messages.empty());
  }
}

TEST(DictionaryWindowData, OpensAsFarAsDamagedOrMissingFilesAllow) {
  const veltrix::testing::TempDir scratch("veltrix-damaged");
  const std::filesystem::path& root = scratch.path();
  BuildData(kSource, root / "good");
  const std::vector<std::uint8_t> background = build::MakeBackground(false);
  WriteFile(root / "good" / "quorvane.wmf",
            std::string_view(reinterpret_cast<const char*>(background.data()), background.size()));
  // The four flags say what still works after the damage, and `messages` what the user is told,
  // with {} in place of the data directory.
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    bool words;    // the word box lists the headwords
    bool entry;    // the entry for "dictionary" is shown
    bool index;    // the occurrence index is in use
    bool picture;  // the background picture is drawn
    std::vector<std::string> messages;
  };
  // These helpers return a function that is called later with the directory of the case. They
  // capture a plain pointer to the file name, which holds because they are given string literals.
  const auto cut = [](const char* file, std::uintmax_t size) {
    return [file, size](const std::filesystem::path& d) {
      std::filesystem::resize_file(d / file, size);
    };
  };
  const auto remove = [](const char* file) {
    return [file](const std::filesystem::path& d) { std::filesystem::remove(d / file); };
  };
  const auto garbage = [](const char* file) {
    return
        [file](const std::filesystem::path& d) { WriteFile(d / file, std::string(300, '\xA5')); };
  };
  // The picture replaced by something that is not a small regular file.
  const auto special = [](std::function<void(const std::filesystem::path&)> make) {
    return [make](const std::filesystem::path& d) {
      // The good picture is removed first, as a FIFO, directory or link cannot be made at a name
      // that is taken.
      std::filesystem::remove(d / "quorvane.wmf");
      make(d / "quorvane.wmf");
    };
  };
  const auto sparse = [](std::uintmax_t size) {
    return [size](const std::filesystem::path& p) {
      WriteFile(p, "");
      // Growing the file by its size alone writes no data, so 4 GiB take no room on a file system
      // that supports holes. The second size is one byte over 4 MiB, and it is refused as well.
      std::filesystem::resize_file(p, size);
    };
  };
  std::vector<Case> cases = {
      {"intact", [](const std::filesystem::path&) {}, true, true, true, true, {}},
      {"archive cut short",
       cut("vurel.qvn", 40),
       true,
       false,
       true,
       true,
       {"Could not open file '{}vurel.qvn', so none of its entries can be shown."}},
      {"archive missing",
       remove("vurel.qvn"),
       true,
       false,
       true,
       true,
       {"Could not open file '{}vurel.qvn', so none of its entries can be shown."}},
      {"word list cut short", cut("vurelwds.lst", 30), false, false, true, true, {}},
      {"word list of garbage", garbage("vurelwds.lst"), false, false, true, true, {}},
      {"index missing", remove("vurelwds.ndx"), true, true, false, true, {}},
      {"picture of garbage", garbage("quorvane.wmf"), true, true, true, false, {}},
      {"picture missing", remove("quorvane.wmf"), true, true, true, false, {}},
      {"picture a FIFO",
       special([](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }),
       true,
       true,
       true,
       false,
       {}},
      {"picture a directory",
       special([](const std::filesystem::path& p) { std::filesystem::create_directory(p); }),
       true,
       true,
       true,
       false,
       {}},
      {"picture the zero device",
       special(
           [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }),
       true,
       true,
       true,
       false,
       {}},
      {"picture a sparse 4 GiB file", special(sparse(4ull << 30)), true, true, true, false, {}},
      {"picture just past 4 MiB", special(sparse((4u << 20) + 1)), true, true, true, false, {}},
      {"everything missing",
       [](const std::filesystem::path& d) { std::filesystem::remove_all(d); },
       false,
       false,
       false,
       false,
       {}},
  };
  // A damaged index is left out as a missing one is, and said to be damaged.
  for (const testing::IndexDamageCase& damage : testing::IndexDamages())
    cases.push_back({damage.name,
                     [kind = damage.damage](const std::filesystem::path& d) {
                       testing::DamageIndex(d, "vurel", kind);
                     },
                     true,
                     true,
                     false,
                     true,
                     {"The occurrence index '{}vurelwds.ndx' is damaged; Auto Search and Search "
                      "are not available."}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path data = root / "case";
    // Each case starts from a fresh copy of the good directory, so no damage carries over to the
    // next.
    std::filesystem::remove_all(data);
    std::filesystem::copy(root / "good", data);
    c.damage(data);
    const std::string directory = data.string() + "/";
    app::Settings settings;
    platform::RecordingMessages messages;
    TDictionaryWindow window(settings, messages, directory);
    window.resize(588, 397);
    // The window is not shown in this test, and Qt holds the resize event of a hidden widget back
    // until it is shown, so the picture is asked for directly.
    window.BuildBackground();
    window.SetUp((root / "none.ini").string());
    EXPECT_EQ(window.wordBox()->wordList()->GetCount() > 0, c.words);
    if (!c.words) {
      EXPECT_EQ(window.wordBox()->Text(), "");
    }
    EXPECT_EQ(!window.entryView()->Lines().empty(), c.entry);
    // The headword depends on the word list alone: with the archive gone the window still stands
    // on dictionary, though no text is shown.
    EXPECT_EQ(window.currentHeadword() == "dictionary", c.words);
    EXPECT_EQ(window.indexAvailable(), c.index);
    // Without the index the Auto Search palette stays hidden and the search is off.
    EXPECT_EQ(window.CommandEnabled(app::kCmdAutoSearchPalette), c.index);
    EXPECT_EQ(window.CommandEnabled(app::kCmdSearch), c.index);
    // The palette is hidden at this point, so the command shows it if there is an index; without
    // one it must do nothing.
    window.HandleCommand(app::kCmdAutoSearchPalette);
    EXPECT_EQ(window.autoSearchPalette()->isVisible(), c.index);
    EXPECT_EQ(window.CommandChecked(app::kCmdAutoSearchPalette), c.index);
    window.autoSearchPalette()->hide();
    std::vector<std::string> expected;
    for (std::string text : c.messages)
      expected.push_back(text.replace(text.find("{}"), 2, directory));
    std::vector<std::string> texts;
    for (const auto& m : messages.messages) texts.push_back(m.text);
    EXPECT_EQ(texts, expected);
    const QImage& picture = window.backgroundBitmap();
    // The point (300, 200) lies inside the entry's frame. Grey 192 there means that only the plain
    // background was filled in; that and an empty image both count as no picture.
    const bool drawn = !picture.isNull() && picture.pixelColor(300, 200) != QColor(192, 192, 192);
    EXPECT_EQ(drawn, c.picture);
    // Navigation on what there is does not fail.
    window.LookUpWord("whale", true);
    // These calls have no expected result; returning at all is what is tested, with no word list,
    // archive or index in some of the cases.
    window.GoBack();
    window.HandleCommand(app::kCmdBack);
  }
}

TEST(DictionaryWindowLayout, PlacesTheSoundButtonBeforeTheWordBoxWithTheChildrensDictionary) {
  const veltrix::testing::TempDir scratch("veltrix-children-layout");
  const std::filesystem::path& root = scratch.path();
  BuildData("%entry apple\nA fruit.\n", root / "data", true);
  {
    app::Settings settings;
    platform::RecordingMessages messages;
    TDictionaryWindow window(settings, messages, (root / "data").string() + "/");
    window.SetUp((root / "none.ini").string());
    ASSERT_TRUE(window.children());
    ASSERT_NE(window.soundButton(), nullptr);
    window.show();
    window.resize(860, 607);
    // The same view and Back button as in the main dictionary at 860 by 607. The sound button
    // takes the place the word box has there, (40, 39), and the box moves 28 pixels to the right
    // to 68.
    EXPECT_EQ(window.entryView()->geometry(), QRect(38, 70, 780, 482));
    EXPECT_EQ(window.soundButton()->pos(), QPoint(40, 39));
    EXPECT_EQ(window.wordBox()->pos(), QPoint(68, 39));
    EXPECT_EQ(window.backButton()->pos(), QPoint(788, 35));
  }
}

// The picture has the same file name for both dictionaries; `children` decides what is drawn in
// it.
void WriteBackground(const std::filesystem::path& directory, bool children) {
  const std::vector<std::uint8_t> background = build::MakeBackground(children);
  WriteFile(directory / "quorvane.wmf",
            std::string_view(reinterpret_cast<const char*>(background.data()), background.size()));
}

QRect ToQRect(const media::FrameRect& r) {
  return QRect(r.left, r.top, r.width, r.height);
}

// The picture's sunken bevel lies on the pixels just outside a frame: shadow
// along its left and top, light along its right and bottom.
void ExpectFrameDrawnAround(const QImage& picture, const media::FrameRect& f) {
  const QColor shadow(64, 64, 64);
  const QColor light(255, 255, 255);
  // The middle of each side is sampled, away from the corners where light and shadow meet. right()
  // and bottom() of a FrameRect are the first pixels past the frame, unlike those of QRect, so
  // they need no + 1.
  const int midX = f.left + f.width / 2;
  const int midY = f.top + f.height / 2;
  EXPECT_EQ(picture.pixelColor(f.left - 1, midY), shadow) << "left of " << f.left << "," << f.top;
  EXPECT_EQ(picture.pixelColor(midX, f.top - 1), shadow) << "above " << f.left << "," << f.top;
  EXPECT_EQ(picture.pixelColor(f.right(), midY), light) << "right of " << f.left << "," << f.top;
  EXPECT_EQ(picture.pixelColor(midX, f.bottom()), light) << "below " << f.left << "," << f.top;
}

TEST(DictionaryWindowLayout, EveryChildSitsInTheFrameThePictureDrawsForItAtEverySize) {
  const veltrix::testing::TempDir scratch("veltrix-frames");
  const std::filesystem::path& root = scratch.path();
  for (const bool children : {false, true}) {
    SCOPED_TRACE(children ? "children's dictionary" : "main dictionary");
    const std::filesystem::path data = root / (children ? "children" : "main");
    BuildData(children ? "%entry apple\nA fruit.\n" : kSource, data, children);
    WriteBackground(data, children);
    app::Settings settings;
    platform::RecordingMessages messages;
    TDictionaryWindow window(settings, messages, data.string() + "/");
    window.SetUp((root / "none.ini").string());
    window.show();
    // The frame's minimum less its menu and status bars, its first-start size,
    // the design's size, and maximised on 1920x1080, 2560x1440 and 4K screens.
    for (const QSize size : {QSize(415, 240), QSize(486, 400), QSize(588, 397), QSize(1920, 1030),
                             QSize(2560, 1390), QSize(3840, 2110)}) {
      SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
      window.resize(size);
      const media::FrameTable frames = media::LayoutFrames(children, size.width(), size.height());
      const QImage& picture = window.backgroundBitmap();
      ASSERT_EQ(picture.size(), size);
      // The expected frames come from LayoutFrames(), while the window places the children and the
      // picture draws the bevels; the test ties the three together.
      std::vector<std::pair<QWidget*, media::FrameRect>> placed = {
          {window.wordBox(), frames.wordBox},
          {window.backButton(), frames.backButton},
          {window.entryView(), frames.entryView}};
      if (children) placed.emplace_back(window.soundButton(), frames.soundButton);
      for (const auto& [child, frame] : placed) {
        // Inside the frame and not equal to it, as a control may be smaller than the frame drawn
        // for it.
        EXPECT_TRUE(ToQRect(frame).contains(child->geometry()))
            << child->geometry().x() << "," << child->geometry().y();
        ExpectFrameDrawnAround(picture, frame);
      }
      EXPECT_LT(window.wordBox()->geometry().right(), window.backButton()->geometry().left());
      EXPECT_LT(window.backButton()->geometry().bottom(), window.entryView()->geometry().top());
    }
  }
}

TEST(DictionaryWindowBackground, IsReadOnceAndOnlyRenderedAgainAtANewSize) {
  const veltrix::testing::TempDir scratch("veltrix-cached-picture");
  const std::filesystem::path& root = scratch.path();
  BuildData(kSource, root / "data");
  WriteBackground(root / "data", false);
  {
    app::Settings settings;
    platform::RecordingMessages messages;
    TDictionaryWindow window(settings, messages, (root / "data").string() + "/");
    window.show();
    window.resize(588, 397);
    // A copy: QImage shares its pixels until one side changes them, so `first` stays as it is when
    // the window draws again.
    const QImage first = window.backgroundBitmap();
    ASSERT_FALSE(first.isNull());
    // What the file holds afterwards does not matter: the records read when
    // the window was made are drawn again.
    WriteFile(root / "data" / "quorvane.wmf", std::string(300, '\xA5'));
    window.resize(860, 607);
    ASSERT_EQ(window.backgroundBitmap().size(), QSize(860, 607));
    ExpectFrameDrawnAround(window.backgroundBitmap(),
                           media::LayoutFrames(false, 860, 607).entryView);
    window.resize(588, 397);
    // Back at the first size the picture must match pixel for pixel, which it could not if the
    // file had been read again.
    EXPECT_EQ(window.backgroundBitmap(), first);
  }
}

// The frame's picture is the data directory's: a window that started without
// data draws it once a dictionary with one is shown, and not for one without.
TEST(DictionaryWindowBackground, IsTheDictionarysShown) {
  const veltrix::testing::TempDir scratch("veltrix-switched-picture");
  const std::filesystem::path& root = scratch.path();
  BuildData(kSource, root / "pictured");
  WriteBackground(root / "pictured", false);
  BuildData(kSource, root / "plain");
  // Opens a data directory without a window; ShowDictionary() takes the result.
  const auto open = [&root](const char* name) {
    return OpenedDictionary::Open((root / name).string() + "/", OccurrenceIndexUse::kOpen,
                                  {name, name})
        .dictionary;
  };
  app::Settings settings;
  platform::RecordingMessages messages;
  // The directory none does not exist, so the window starts without words and without a picture.
  TDictionaryWindow window(settings, messages, (root / "none").string() + "/");
  window.SetUp((root / "veltrix.ini").string());
  window.show();
  window.resize(588, 397);
  EXPECT_TRUE(window.backgroundBitmap().isNull());
  ASSERT_TRUE(window.ShowDictionary(open("pictured")));
  ASSERT_EQ(window.backgroundBitmap().size(), QSize(588, 397));
  ExpectFrameDrawnAround(window.backgroundBitmap(), media::LayoutFrames(false, 588, 397).entryView);
  ASSERT_TRUE(window.ShowDictionary(open("plain")));
  // The directory plain has no picture, so the one from pictured must go and not stay behind the
  // new dictionary.
  EXPECT_TRUE(window.backgroundBitmap().isNull());
}

// Two dictionaries whose entries shown have the same document and entry
// number: the entry view shows the new one's, not the text it had.
TEST(DictionaryWindowData, AnotherDictionaryShowsItsOwnEntryAtTheSameAddress) {
  const veltrix::testing::TempDir scratch("veltrix-same-address");
  const std::filesystem::path& root = scratch.path();
  BuildData(kSource, root / "first");
  // A single entry, so aardvark is the first entry of the first document, just as dictionary is in
  // the other directory. A view that compared the two numbers alone would take it for the entry
  // already shown.
  BuildData("%title Other\n%entry aardvark\nAn animal that digs.\n", root / "second");
  const auto open = [&root](const char* name) {
    return OpenedDictionary::Open((root / name).string() + "/", OccurrenceIndexUse::kOpen,
                                  {name, name})
        .dictionary;
  };
  app::Settings settings;
  platform::RecordingMessages messages;
  TDictionaryWindow window(settings, messages, (root / "first").string() + "/");
  window.SetUp((root / "veltrix.ini").string());
  window.show();
  const auto shownText = [&window] {
    // Unlike entryText() of the fixture, this allows for a view with no entry and gives an empty
    // string.
    const std::uint8_t* text = window.entryView()->EntryText();
    return std::string(text ? reinterpret_cast<const char*>(text) : "");
  };
  ASSERT_NE(shownText().find("A book of the words"), std::string::npos) << shownText();
  ASSERT_TRUE(window.ShowDictionary(open("second")));
  EXPECT_NE(shownText().find("An animal that digs"), std::string::npos) << shownText();
}

TEST(DictionaryWindow, AMissingDocumentIsReportedAndNavigationGoesOn) {
  const veltrix::testing::TempDir scratch("veltrix-missing-document");
  const std::filesystem::path& root = scratch.path();
  build::SourceDocument source;
  std::string error;
  ASSERT_TRUE(build::ParseSource(kSource, "test.src", source, error)) << error;
  build::BuildOptions options;
  options.outputDirectory = (root / "data").string();
  options.withMedia = false;
  options.entriesPerDocument = 2;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(source, options, summary, error)) << error;
  const std::string data = options.outputDirectory + "/";
  {
    // The archive is changed before a window exists, and the item is let go before Close(). Items
    // are numbered by document from 0, so vurel3.tmz is the fourth document of the seven entries,
    // taken two at a time.
    storage::TDataBase archive;
    ASSERT_EQ(archive.Open(data + "vurel.qvn", storage::OpenMode::kUpdate).code(), storage::kOk);
    std::unique_ptr<storage::TDataBaseItem> item;
    ASSERT_EQ(archive.FindItem("vurel3.tmz", item).code(), storage::kOk);
    ASSERT_EQ(archive.DeleteItem(*item).code(), storage::kOk);
    item.reset();
    ASSERT_EQ(archive.Close().code(), storage::kOk);
  }
  {
    app::Settings settings;
    platform::RecordingMessages messages;
    TDictionaryWindow window(settings, messages, data);
    window.resize(588, 397);
    window.SetUp((root / "none.ini").string());
    ASSERT_TRUE(messages.messages.empty());
    // The last entry, zebra, is alone in the last document, the one removed.
    window.wordBox()->SetText("zebra");
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text,
              "Could not open file '" + data + "vurel.qvn', it holds no item 'vurel3.tmz'.");
    EXPECT_EQ(messages.messages[0].caption, "File Open Error");
    EXPECT_TRUE(window.entryView()->Lines().empty());
    EXPECT_EQ(window.currentHeadword(), "zebra");
    window.wordBox()->SetText("whale");
    // No second message, so the text of whale came from its own document without trouble.
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(window.entryView()->EntryText()))
                  .find("sea mammal"),
              std::string::npos);
  }
}

TEST(DictionaryWindow, ADamagedArchiveItemIsReportedOncePerDocumentInTheArchivesName) {
  const veltrix::testing::TempDir scratch("veltrix-damaged-item");
  const std::filesystem::path& root = scratch.path();
  BuildData(kSource, root / "data");
  const std::string data = (root / "data").string() + "/";
  // The documents of "run" and "zebra" are replaced by bytes that are no document.
  std::vector<std::string> damaged;
  {
    search::WordList list;
    ASSERT_TRUE(list.Open(data + "vurelwds.lst").ok());
    for (const char* word : {"run", "zebra"}) {
      // The word list gives the document number, and the item name follows from it.
      const auto record = list.GetRecord(list.FindPrefix(word));
      ASSERT_TRUE(record);
      damaged.push_back("vurel" + std::to_string(record->document) + ".tmz");
    }
    // The two must not share a document, or one message fewer would be right.
    ASSERT_NE(damaged[0], damaged[1]);
    storage::TDataBase archive;
    ASSERT_EQ(archive.Open(data + "vurel.qvn", storage::OpenMode::kUpdate).code(), storage::kOk);
    for (const std::string& name : damaged) {
      std::unique_ptr<storage::TDataBaseItem> item;
      ASSERT_EQ(archive.FindItem(name, item).code(), storage::kOk);
      ASSERT_EQ(archive.DeleteItem(*item).code(), storage::kOk);
      // The item keeps its name but holds 120 equal bytes, so it can be found in the archive and
      // the damage lies in its contents.
      ASSERT_EQ(storage::AddItem(archive, name, std::vector<std::uint8_t>(120, 0x5A)).code(),
                storage::kOk);
    }
    ASSERT_EQ(archive.Close().code(), storage::kOk);
  }
  {
    app::Settings settings;
    platform::RecordingMessages messages;
    TDictionaryWindow window(settings, messages, data);
    window.resize(588, 397);
    window.SetUp((root / "none.ini").string());
    ASSERT_TRUE(messages.messages.empty());
    // Run and whale share a document, so run brings the first message and whale none. Zebra brings
    // the second. The later visits, and the steps back below, go to the same two items and to the
    // good document of kind, and stay silent. The headword follows in each case.
    for (const char* word : {"run", "whale", "zebra", "run", "kind", "zebra", "run"}) {
      window.wordBox()->SetText(word);
      EXPECT_EQ(window.currentHeadword(), word);
    }
    window.LookUpWord("running", true);
    for (int i = 0; i < 4; ++i) window.GoBack();
    std::vector<std::string> texts;
    for (const auto& m : messages.messages) {
      texts.push_back(m.text);
      EXPECT_EQ(m.caption, "File Open Error");
    }
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Could not open file '" + data + "vurel.qvn', its item '" + damaged[0] +
                             "' is damaged.",
                         "Could not open file '" + data + "vurel.qvn', its item '" + damaged[1] +
                             "' is damaged.",
                     }));
    // The good entries still show.
    window.wordBox()->SetText("kind");
    EXPECT_NE(std::string(reinterpret_cast<const char*>(window.entryView()->EntryText()))
                  .find("Friendly and gentle"),
              std::string::npos);
  }
}

// The dictionary of five scripts: UTF-8 headwords in the word box, the entry
// view, the palettes and the status line.
class ScriptsWindowTest : public DictionaryWindowTest {
 protected:
  // Hides the function of the base class, so the data of the other suite is not built here; the
  // same holds for TearDownTestSuite(). SetUp() does not call the base version either, since that
  // would open a window on the wrong directory.
  static void SetUpTestSuite() {
    s_scriptsTemp = std::make_unique<veltrix::testing::TempDir>("veltrix-scripts-window");
    BuildData(veltrix::testing::kScriptsSource, s_scriptsTemp->path() / "data");
  }
  static void TearDownTestSuite() { s_scriptsTemp.reset(); }

  void SetUp() override {
    // The same order as in open(), without the step that shows the palettes.
    m_window = std::make_unique<TDictionaryWindow>(
        m_settings, m_messages, (s_scriptsTemp->path() / "data").string() + "/");
    m_window->AttachFrame(m_frame);
    m_window->resize(588, 397);
    m_window->show();
    m_window->SetUp((s_scriptsTemp->path() / "veltrix.ini").string());
    QApplication::processEvents();
  }

  // What an input method commits into the word box.
  void commit(const char* utf8) {
    // Selecting the old text first makes the commit replace it. The event carries whole
    // characters, as an input method sends them, and no key is pressed.
    QLineEdit* edit = m_window->wordBox()->edit();
    edit->setFocus();
    edit->selectAll();
    QInputMethodEvent event;
    event.setCommitString(QString::fromUtf8(utf8));
    QCoreApplication::sendEvent(edit, &event);
  }

  static inline std::unique_ptr<veltrix::testing::TempDir> s_scriptsTemp;
};

TEST_F(ScriptsWindowTest, AMessageThatQuotesAWordOfTheListGivesItsLetters) {
  // "γάταx", no headword: the message quotes it in UTF-8, as the list holds it.
  m_window->wordBox()->edit()->setText(QString::fromUtf8("\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1x"));
  m_window->ShowSelection();
  ASSERT_EQ(m_messages.messages.size(), 1u);
  // The flag tells the receiver how to read the bytes of the text; the words of this list are
  // UTF-8.
  EXPECT_TRUE(m_messages.messages[0].utf8);
  EXPECT_EQ(m_messages.messages[0].text,
            "Could not find an entry for '\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1x'.");
}

TEST_F(ScriptsWindowTest, ADoubleClickOnAWordOfEachScriptShowsItsEntry) {
  using veltrix::testing::kScriptDefinitions;
  using veltrix::testing::kScriptWords;
  EXPECT_TRUE(m_frame.statusUtf8);
  for (std::size_t i = 0; i < kScriptWords.size(); ++i) {
    SCOPED_TRACE(kScriptWords[i]);
    // Back to cat each time, because its entry contains the words of the scripts that are
    // double-clicked.
    choose("cat");
    ASSERT_EQ(m_window->currentHeadword(), "cat");
    clickText(kScriptWords[i], true);
    EXPECT_EQ(m_window->currentHeadword(), kScriptWords[i]);
    EXPECT_NE(entryText().find(kScriptDefinitions[i]), std::string::npos) << entryText();
    EXPECT_NE(m_frame.status.back().find(kScriptWords[i]), std::string::npos);
  }
  EXPECT_TRUE(m_messages.messages.empty());
  // The History List shows them in their own letters.
  EXPECT_EQ(m_window->historyDialog()->list()->item(0)->text(),
            QString::fromUtf8(kScriptWords.back()));
}

TEST_F(ScriptsWindowTest, TheWordBoxTakesCyrillicAndArabicFromAnInputMethodAndCompletesThem) {
  const struct {
    const char* typed;
    const char* completed;
  } cases[] = {
      {"\xD0\x9A\xD0\x9E\xD0\xA8", "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0"},  // КОШ
      {"\xD9\x82\xD8\xB7", "\xD9\x82\xD8\xB7\xD8\xA9"},                             // قط
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    commit(c.typed);
    QLineEdit* edit = m_window->wordBox()->edit();
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.completed));
    // The box now shows the headword as the list spells it, and the part that was not typed is
    // selected, so further typing replaces it. Lengths count UTF-16 units here, not bytes: for
    // КОШ, six bytes long, the selection starts at 3.
    EXPECT_EQ(edit->selectionStart(), QString::fromUtf8(c.typed).size());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(m_window->currentHeadword(), c.completed);
  }
}

TEST_F(ScriptsWindowTest, TheFindBarFindsAWordOfAnotherScriptFoldingItsCase) {
  // "Кошка." in the entry of "кот", found as "КОШКА" is typed.
  const std::string tomcat = "\xD0\xBA\xD0\xBE\xD1\x82";
  choose(tomcat.c_str());
  ASSERT_EQ(m_window->currentHeadword(), tomcat);
  document::TDictionaryPage* page = m_window->entryView();
  ASSERT_TRUE(m_window->HandleCommand(app::kCmdFindInEntry));
  TFindBar* bar = m_window->findBar();
  ASSERT_TRUE(bar->isVisible());
  // As an input method commits it.
  QInputMethodEvent event;
  event.setCommitString(QString::fromUtf8("\xD0\x9A\xD0\x9E\xD0\xA8\xD0\x9A\xD0\x90"));
  QCoreApplication::sendEvent(bar->edit(), &event);
  EXPECT_EQ(bar->countLabel()->text(), QStringLiteral("1 of 1"));
  const std::vector<document::THighlight>& marks = page->Highlights();
  ASSERT_EQ(marks.size(), 2u);  // one and the ending pair
  // Searches for Ко with a capital, which is found in "Кошка." and not in the headword in small
  // letters.
  const std::uint32_t at =
      page->EntryPosition() + static_cast<std::uint32_t>(entryText().find("\xD0\x9A\xD0\xBE"));
  EXPECT_EQ(marks[0].start, at);
  // Five Cyrillic letters of two bytes each; the full stop is not part of what was typed.
  EXPECT_EQ(marks[0].end, at + 10);
}

TEST_F(ScriptsWindowTest, ABooleanSearchMarksItsWordInTheEntryShown) {
  // "кошка" stands as "Кошка." in the entry of "кот": the mark covers its
  // bytes and, as in code-page text, the full stop the word ends with.
  const std::string query = veltrix::testing::kScriptWords[0];
  m_window->setModalRunner([&](QDialog& dialog) {
    auto& search = dynamic_cast<TSearchDialog&>(dialog);
    search.edit()->setText(QString::fromUtf8(query.c_str()));
    search.findButton()->click();
    return search.result();
  });
  ASSERT_TRUE(m_window->HandleCommand(app::kCmdSearch));
  TFoundInDialog* list = m_window->resultsDialog();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->list()->count(), 3u);
  EXPECT_EQ(list->captionLine()->text(),
            QString::fromUtf8(("3 entries found that contain '" + query + "'").c_str()));
  const std::string tomcat = "\xD0\xBA\xD0\xBE\xD1\x82";
  std::int32_t line = -1;
  // Finds the line by its headword, so the test does not depend on the order of the results. It
  // stays -1 if there is none.
  for (std::uint32_t i = 0; i < list->list()->count(); ++i)
    if (list->list()->LineText(i) == tomcat) line = static_cast<std::int32_t>(i);
  ASSERT_GE(line, 0);
  list->list()->setFocus();
  list->list()->SetCaret(line);
  QTest::keyClick(list->list(), Qt::Key_Space);
  ASSERT_EQ(m_window->currentHeadword(), tomcat);
  const std::vector<document::THighlight>& marks = m_window->entryView()->Highlights();
  ASSERT_EQ(marks.size(), 2u);  // one and the ending pair
  const std::uint32_t at = m_window->entryView()->EntryPosition() +
                           static_cast<std::uint32_t>(entryText().find("\xD0\x9A\xD0\xBE"));
  EXPECT_EQ(marks[0].start, at);
  // Ten bytes for the five letters and one for the full stop, where the find bar's mark ends at
  // 10.
  EXPECT_EQ(marks[0].end, at + 11);
}

}  // namespace
}  // namespace veltrix::page
