#include "page/dictionary_window.h"

#include <QPainter>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "document/entry_view.h"
#include "document/page_scroll.h"
#include "page/metafile_player.h"
#include "platform/messages.h"
#include "search/search_combo_box.h"
#include "storage/archive.h"
#include "tools/veltrix-build/background.h"
#include "tools/veltrix-build/compiler.h"

namespace veltrix::page {
namespace {

class QtEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "page_dictionary_window_test";
    static char* argv[] = {name, nullptr};
    m_app = new QApplication(argc, argv);
  }
  void TearDown() override { delete m_app; }

 private:
  QApplication* m_app = nullptr;
};

::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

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

class RecordingFrame final : public app::FrameServices {
 public:
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  void SetHintText(const std::string& hint) override { hints.push_back(hint); }
  std::vector<std::string> status;
  std::vector<std::string> hints;
};

class DictionaryWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = std::filesystem::temp_directory_path() /
             ("veltrix-dictionary-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(s_root);
    build::SourceDocument source;
    std::string error;
    ASSERT_TRUE(build::ParseSource(kSource, "test.src", source, error)) << error;
    build::BuildOptions options;
    options.outputDirectory = (s_root / "data").string();
    options.withMedia = false;
    options.entriesPerDocument = 2;
    build::BuildSummary summary;
    ASSERT_TRUE(build::BuildDataDirectory(source, options, summary, error)) << error;
    const std::vector<std::uint8_t> background = build::MakeBackground(false);
    std::ofstream(s_root / "data" / "quorvane.wmf", std::ios::binary)
        .write(reinterpret_cast<const char*>(background.data()),
               static_cast<std::streamsize>(background.size()));
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(s_root); }

  void SetUp() override { open(); }

  void open() {
    m_window = std::make_unique<TDictionaryWindow>(m_settings, m_messages, dataDirectory());
    m_window->AttachFrame(m_frame);
    m_window->resize(588, 397);
    m_window->show();
    m_window->SetUp(settingsFile());
  }

  static std::string dataDirectory() { return (s_root / "data").string() + "/"; }
  static std::string settingsFile() { return (s_root / "veltrix.ini").string(); }
  std::string entryText() const {
    return reinterpret_cast<const char*>(m_window->entryView()->EntryText());
  }
  void choose(const char* headword) { m_window->wordBox()->SetText(headword); }
  // Clicks (or double-clicks) the first byte of `text` in the entry shown.
  void clickText(const std::string& text, bool twice = false) {
    document::TDictionaryPage* page = m_window->entryView();
    const std::size_t at = entryText().find(text);
    ASSERT_NE(at, std::string::npos) << text << " in " << entryText();
    const auto point = page->pointOfPosition(page->EntryPosition() + static_cast<std::uint32_t>(at) + 1);
    ASSERT_TRUE(point.has_value());
    if (twice) {
      QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, *point);
    } else {
      QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, *point);
    }
  }

  static inline std::filesystem::path s_root;
  app::Settings m_settings;
  platform::RecordingMessages m_messages;
  RecordingFrame m_frame;
  std::unique_ptr<TDictionaryWindow> m_window;
};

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
  const auto record = m_window->GetWordRecord(m_window->currentPosition());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(m_window->entryView()->FileNumber(), record->document);
  EXPECT_EQ(m_window->entryView()->EntryIndex(), record->entry);
  const std::string expected =
      record->occurrenceCount == 0
          ? "'whale' is not found in any entry."
          : "'whale'  is found in " + std::to_string(record->occurrenceCount) + " entries.";
  EXPECT_EQ(m_window->statusText(), expected);
  EXPECT_EQ(m_frame.status.back(), expected);
  EXPECT_TRUE(m_window->backButton()->isEnabled());
  ASSERT_EQ(app::CountBackRecords(m_window->BackList()), 1u);
  EXPECT_EQ(m_window->BackList()->position, static_cast<std::int32_t>(m_window->FindWord("dictionary")));
  // Choosing it again records it once; after that the newest record is the entry on display.
  choose("whale");
  ASSERT_EQ(app::CountBackRecords(m_window->BackList()), 2u);
  choose("whale");
  EXPECT_EQ(app::CountBackRecords(m_window->BackList()), 2u);
}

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
  ASSERT_EQ(history->count(), 5);
  EXPECT_EQ(history->text(0), "dictionary");
  EXPECT_EQ(history->text(1), "kind");
  EXPECT_EQ(history->text(2), "lead ");
  EXPECT_EQ(history->text(4), "run");
}

TEST_F(DictionaryWindowTest, AWordFoundUnderNoInflectionIsReported) {
  m_window->LookUpWord("quixotically", true);
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].text,
            "Could not find the definition for the word 'quixotically'.");
  EXPECT_EQ(m_messages.messages[0].caption, "Word not Found!");
  EXPECT_EQ(m_window->currentHeadword(), "dictionary");
}

TEST_F(DictionaryWindowTest, EditTextThatDoesNotNameTheSelectionBeepsAndSays) {
  m_window->wordBox()->edit()->setText("dictionaryx");
  m_window->ShowSelection();
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.beeps, 1);
  EXPECT_EQ(m_messages.messages[0].text, "Could not find an entry for 'dictionaryx'.");
  EXPECT_EQ(m_messages.events, (std::vector<std::string>{"beep", "message"}));
}

TEST_F(DictionaryWindowTest, SavedHistoryAndBackPathBringBackTheEntryOnDisplay) {
  choose("zebra");
  m_settings.SaveHistory = 1;
  m_window->CollectPalettePlacement(m_settings);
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

TEST_F(DictionaryWindowTest, PlacesItsChildrenInTheFramesOfTheBackground) {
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
  m_window->entryView()->resize(300, 40);
  ASSERT_GT(m_window->entryView()->ScrollMax(), 0u);
  QTest::keyClick(m_window->wordBox()->edit(), Qt::Key_Down);
  EXPECT_EQ(m_window->entryView()->TopLine(), 1u);
  QTest::keyClick(m_window->wordBox()->edit(), Qt::Key_Home);
  EXPECT_EQ(m_window->entryView()->TopLine(), 1u);
}

TEST_F(DictionaryWindowTest, HintsFollowTheControlUnderTheMouse) {
  QTest::mouseMove(m_window->backButton(), QPoint(5, 5));
  ASSERT_FALSE(m_frame.hints.empty());
  EXPECT_EQ(m_frame.hints.back(),
            "Go back to previous entry (Alt+[BACKSPACE] or 'click Right Mouse Button')");
  QTest::mouseMove(m_window.get(), QPoint(5, 380));
  EXPECT_EQ(m_frame.hints.back(), "");
}

TEST(DictionaryWindow, AMissingDocumentIsReportedAndNavigationGoesOn) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("veltrix-missing-document-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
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
    storage::TDataBase archive;
    ASSERT_EQ(archive.Open(data + "vurel.qvn", 2), 0);
    std::unique_ptr<storage::TDataBaseItem> item;
    ASSERT_EQ(archive.FindItem("vurel3.tmz", item), 0);
    ASSERT_EQ(archive.DeleteItem(*item), 0);
    item.reset();
    ASSERT_EQ(archive.Close(), 0);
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
    EXPECT_EQ(messages.messages[0].text, "Could not open file '" + data + "vurel3.tmz',");
    EXPECT_EQ(messages.messages[0].caption, "File Open Error");
    EXPECT_TRUE(window.entryView()->Lines().empty());
    EXPECT_EQ(window.currentHeadword(), "zebra");
    window.wordBox()->SetText("whale");
    EXPECT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(window.entryView()->EntryText()))
                  .find("sea mammal"),
              std::string::npos);
  }
  std::filesystem::remove_all(root);
}

TEST(MetafilePlayer, PlaysAMetafileWithAndWithoutThePlaceableHeaderAlike) {
  auto render = [](const std::vector<std::uint8_t>& file) {
    QImage image(588, 397, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter painter(&image);
    EXPECT_TRUE(PlayMetafile(painter, file, QRect(12, 0, 564, 389)));
    return image;
  };
  const QImage placeable = render(build::MakeBackground(false, true));
  const QImage plain = render(build::MakeBackground(false, false));
  EXPECT_EQ(placeable, plain);
  // The picture's frame around the entry view is drawn where the view sits.
  EXPECT_NE(placeable.pixelColor(300, 200), QColor(192, 192, 192));

  // Damaged files draw nothing.
  std::vector<std::uint8_t> cut = build::MakeBackground(false, false);
  cut.resize(cut.size() / 2);
  QImage untouched(50, 50, QImage::Format_RGB32);
  untouched.fill(Qt::white);
  QPainter painter(&untouched);
  EXPECT_FALSE(PlayMetafile(painter, cut, QRect(0, 0, 50, 50)));
  painter.end();
  EXPECT_EQ(untouched.pixelColor(25, 25), QColor(Qt::white));
}

}  // namespace
}  // namespace veltrix::page
