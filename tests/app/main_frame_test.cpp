/*
 * Runs the real application and main frame against a recording client, with recorded messages and
 * help calls and a settings file in a temporary directory. A test calls start, which may first
 * write settings, then drives the frame by commands, keys, mouse or signals and compares the
 * client's log, the widgets and the saved file. The order of the log entries is itself a result,
 * since it shows who was asked first and what had been saved by then. The last three tests need no
 * frame: they check the hand cursor, the help page's table of keys and the preferences dialog.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/dictionary_app.h"
#include "app/frame_placement.h"
#include "app/main_frame.h"
#include "app/preferences_dialog.h"
#include "app/profile.h"
#include "app/startup.h"
#include "app/status_bar.h"
#include "platform/dialog_units.h"
#include "platform/help.h"
#include "platform/messages.h"
#include "resources/images.h"
#include "tests/qt_application.h"

namespace veltrix::app {
namespace {

// The client's command side, recording what the frame asks of it.
class FakeClient final : public FrameClient, public HistoryListModel {
 public:
  std::vector<std::string> log;
  // Ids the client claims. An id in here is also reported as enabled unless enabled says
  // otherwise, so most tests only fill this set.
  std::set<int> handled;
  std::map<int, bool> enabled;
  std::map<int, bool> checked;
  FrameServices* frame = nullptr;
  std::unique_ptr<TPrevious> back;
  std::vector<std::pair<std::string, std::uint32_t>> lines{{"whale", 7}};
  std::string settingsFile;  // the push logs whether it holds saved placements yet

  void AttachFrame(FrameServices& services) override {
    frame = &services;
    log.push_back("attach");
  }
  // The offer is logged before the answer is given, so the log also shows commands the client
  // turned down and the frame or the application then took.
  bool HandleCommand(int id) override {
    log.push_back("command " + std::to_string(id));
    return handled.count(id) != 0;
  }
  // An entry in enabled wins, then a handled id counts as enabled. No value means the client has
  // no opinion, which leaves the question to the frame and the application; false would block the
  // command for them too.
  std::optional<bool> CommandEnabled(int id) const override {
    const auto it = enabled.find(id);
    if (it != enabled.end()) return it->second;
    if (handled.count(id) != 0) return true;
    return std::nullopt;
  }
  std::optional<bool> CommandChecked(int id) const override {
    const auto it = checked.find(id);
    return it == checked.end() ? std::nullopt : std::optional<bool>(it->second);
  }
  void CollectPalettePlacement(Settings& settings) override {
    // main.left is logged because it proves the order: it holds the frame's current left edge only
    // if the frame stored its own placement before asking for the palettes.
    log.push_back("palettes after main at " + std::to_string(settings.main.left));
    // The third number is the right edge, not a width: the closing test finds FoundW saved as 808
    // - 700 = 108.
    settings.found = Placement{700, 40, 808, 390, 2};
  }
  void PushCurrentEntry() override {
    // Reads the file on disk at the moment of the push. FoundX gets there only through a save that
    // includes the placement above, so its presence would mean the settings were written too
    // early.
    const bool saved = ProfileFile(settingsFile).value(kSettingsSection, "FoundX").has_value();
    log.push_back(std::string("push, settings ") + (saved ? "saved" : "not saved yet"));
    PushBackRecord(back, std::make_unique<TPrevious>(0, 1234, -1));
  }
  const HistoryListModel* HistoryList() const override { return this; }
  const TPrevious* BackList() const override { return back.get(); }
  // Another dictionary shown during the session, when the test gives one.
  HistoryLines otherLines;
  std::string otherName;
  std::vector<DictionarySession> OtherDictionarySessions() const override {
    if (otherName.empty()) return {};
    // Hands out a pointer to otherLines, not a copy, so a test can change the lines after asking
    // for a save and see whether the save had taken its own copy.
    return {DictionarySession{otherName, &otherLines, nullptr, nullptr}};
  }

  std::optional<int> count() const override { return static_cast<int>(lines.size()); }
  std::string text(int index) const override { return lines.at(index).first; }
  std::uint32_t itemData(int index) const override { return lines.at(index).second; }
  // A new line has the data 0 until setItemData gives it a value. The index functions use at(), so
  // an index outside the list throws instead of reading past the end.
  int append(const std::string& text) override {
    lines.emplace_back(text, 0);
    return static_cast<int>(lines.size()) - 1;
  }
  bool setItemData(int index, std::uint32_t data) override {
    lines.at(index).second = data;
    return true;
  }
};

// A client widget that counts the mouse presses that reach it.
class ClientWidget final : public QWidget {
 public:
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resources::InitResourceImages();
    ASSERT_TRUE(configHome.isValid());
    const std::string home = configHome.path().toStdString();
    // The path is worked out by the application's own function, but with a lookup that knows one
    // variable, XDG_CONFIG_HOME. The settings therefore land in the temporary directory and the
    // user's own file stays out of the test.
    settingsFile = SettingsFilePath([home](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "XDG_CONFIG_HOME") return home;
      return std::nullopt;
    });
    client.settingsFile = settingsFile;
    // A global that outlives the test, so it is reset both here and in TearDown; otherwise one
    // test's choice would change how Exit behaves in the next.
    MinimizeOnExit = false;
  }
  void TearDown() override { MinimizeOnExit = false; }

  // Writes a settings file, then builds the application and its frame on it.
  void start(const std::string& iniText = "") {
    // An empty text leaves the file as it is, so a second start() reads what the first run saved.
    // With a text, the keys listed below are set on top of what the file already holds; a key
    // missing from that list is dropped without notice and must be added there before a test can
    // use it.
    if (!iniText.empty()) {
      ProfileFile file(settingsFile);
      const ProfileFile parsed = ProfileFile::fromText(iniText);
      for (const char* key :
           {"SaveWindowPos", "SaveHistory", "MainX", "MainY", "MainW", "MainH", "MainState"}) {
        if (const auto value = parsed.value(kSettingsSection, key)) {
          file.setValue(kSettingsSection, key, *value);
        }
      }
      ASSERT_TRUE(file.save());
    }
    // The settings must be on disk before this point. A test that starts twice calls app.reset()
    // first, and from then on must not use the old frame and clientWidget pointers.
    app = std::make_unique<DictionaryApp>(settingsFile, messages, help);
    clientWidget = new ClientWidget;
    frame = app->CreateMainWindow(clientWidget, &client);
  }

  static QSize screenSize() { return QGuiApplication::primaryScreen()->geometry().size(); }
  // Where a first start opens: the default size scaled with the screen, centred.
  static QRect firstStartRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen->availableGeometry().size();
    // The expected rectangle comes from the application's own placement functions and the actual
    // screen, so the tests hold for different screen sizes and resolutions. The arithmetic itself
    // is checked in the first start test.
    const FrameRect r =
        InitialFramePlacement(FirstStartPlacement(Settings().main, available.width(),
                                                  available.height(), screen->logicalDotsPerInch()),
                              screenSize().width(), screenSize().height());
    return QRect(r.left, r.top, r.width, r.height);
  }

  QTemporaryDir configHome;
  std::string settingsFile;
  platform::RecordingMessages messages;
  platform::RecordingHelp help;
  FakeClient client;
  // Declared after messages, help and client, which it is given to use, so that it is destroyed
  // before them.
  std::unique_ptr<DictionaryApp> app;
  ClientWidget* clientWidget = nullptr;
  SDIDecFrame* frame = nullptr;
};

TEST_F(MainFrameTest, BuildsTheMenuBarAndAcceleratorsFromTheCommandTable) {
  start();
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("Orvandel's Tervane Dictionary on Veltrix"));
  const QList<QAction*> popups = frame->menuBar()->actions();
  ASSERT_EQ(popups.size(), 4);
  // The menu bar is flattened into one list: each popup's title, then its items as "text |
  // shortcut | status tip", with "-" for a separator. One comparison thus covers order, mnemonics,
  // keys and hints. The key after the tab is the menu's own wording and may differ from Qt's name
  // for it, as Ctrl+Insert and Ctrl+Ins do.
  QStringList shown;
  for (QAction* popup : popups) {
    shown << popup->text();
    for (QAction* item : popup->menu()->actions()) {
      shown << (item->isSeparator()
                    ? QStringLiteral("-")
                    : item->text() + QStringLiteral(" | ") + item->shortcut().toString() +
                          QStringLiteral(" | ") + item->statusTip());
    }
  }
  const QStringList expected = {
      "&File",
      "Save Entry &As...\tCtrl+A | Ctrl+A | Save current Entry to file",
      "&Print Entry...\tCtrl+P | Ctrl+P | Print the current entry (Ctrl+\"P\")",
      "Print Pre&view... |  | Preview the pages of the current entry before printing",
      "-",
      "Pre&ferences... |  | Change preferences...",
      "-",
      QString::fromUtf8("E&xit\tAlt+X | Alt+X | Exit Orvandel's Tervane Dictionary\u00AE on "
                        "Veltrix\u00AE (Alt+\"X\")"),
      "&Edit",
      "&Copy Entry\tCtrl+Insert | Ctrl+Ins | Copy current entry to the clipboard",
      "Cop&y Selection\tCtrl+C | Ctrl+C | Copy the text selected in the entry (Ctrl+\"C\"); in "
      "the word box, its selected text",
      "-",
      "&Find in Entry...\tCtrl+Shift+F | Ctrl+Shift+F | Find text in the entry shown "
      "(Ctrl+Shift+\"F\")",
      "Find &Next\tF3 | F3 | Find the next place of the text in the entry (F3)",
      "Find Pre&vious\tShift+F3 | Shift+F3 | Find the previous place of the text in the entry "
      "(Shift+F3)",
      "-",
      "Zoom &In\tCtrl++ | Ctrl++ | Make the entry's text and picture larger (Ctrl+\"+\" or "
      "Ctrl+wheel)",
      "Zoom &Out\tCtrl+- | Ctrl+- | Make the entry's text and picture smaller (Ctrl+\"-\" or "
      "Ctrl+wheel)",
      "No&rmal Size\tCtrl+0 | Ctrl+0 | Show the entry's text and picture at their normal size "
      "(Ctrl+\"0\")",
      "&Tools",
      "Pronunciation &Key\tAlt+K | Alt+K | Display the pronunciation key (Alt+\"K\")",
      "&Abbreviation Key |  | Display the abbreviation key for the dictionary.",
      "-",
      "&History List |  | Display history palette",
      "&Auto Search |  | Display Auto Search palette",
      "&Search\tCtrl+F | Ctrl+F | Perform a Boolean Search",
      "S&peak\tCtrl+Shift+S | Ctrl+Shift+S | Speak the headword, or the text selected in the "
      "entry; again to stop (Ctrl+Shift+\"S\")",
      "-",
      "&Next Dictionary\tCtrl+D | Ctrl+D | Show the next installed dictionary (Ctrl+\"D\")",
      "&Dictionaries |  | ",
      "&Help",
      "&Contents\tF1 | F1 | Display help contents",
      "-",
      "&Copyright... |  | Display copyright information",
      "&About... |  | Display version information",
  };
  EXPECT_EQ(shown, expected);
  // Back is in none of the menus, so its action has to be added to the frame itself for the
  // shortcut to work.
  QAction* back = frame->action(kCmdBack);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->shortcut(), QKeySequence(QStringLiteral("Alt+Backspace")));
  EXPECT_TRUE(frame->actions().contains(back));
  EXPECT_EQ(frame->action(kCmdCopyPicture), nullptr);
}

// The installed dictionaries in Tools > Dictionaries: the one shown checked,
// those not compiled marked; Next Dictionary cycles through them and the
// window title names the one shown.
TEST_F(MainFrameTest, ListsTheInstalledDictionariesAndCyclesThroughThem) {
  // A chooser that records the choices and moves the current mark along with them. Next Dictionary
  // needs that, since it goes on from the item marked as current.
  struct Choices final : DictionaryChoices {
    std::vector<DictionaryMenuItem> items;
    std::vector<std::size_t> chosen;
    std::vector<DictionaryMenuItem> Items() const override { return items; }
    void Choose(std::size_t index) override {
      chosen.push_back(index);
      for (std::size_t i = 0; i < items.size(); ++i) items[i].current = i == index;
    }
  } choices;
  choices.items = {{"GCIDE", true, true}, {"WordNet & more", false, true}, {"Jargon", false, false}};
  start();
  // Without a chooser the command is disabled.
  EXPECT_FALSE(frame->RouteCommand(kCmdNextDictionary));
  frame->setDictionaryChoices(&choices);
  QMenu* menu = frame->dictionariesMenu();
  ASSERT_NE(menu, nullptr);
  // The signal stands for opening the menu, which is when its items are made from the chooser's
  // list.
  emit menu->aboutToShow();
  QStringList shown;
  for (QAction* item : menu->actions())
    shown << item->text() + (item->isChecked() ? QStringLiteral(" *") : QString());
  // Qt reads a single & as the mark of a mnemonic, so the one in the name has to be doubled to be
  // shown.
  EXPECT_EQ(shown, (QStringList{"GCIDE *", "WordNet && more", "Jargon (not yet compiled)"}));
  menu->actions()[2]->trigger();
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(frame->RouteCommand(kCmdNextDictionary));
  // The menu picks item 2. Next Dictionary then wraps round from the last of the three to 0 and
  // goes on to 1.
  EXPECT_EQ(choices.chosen, (std::vector<std::size_t>{2, 0, 1}));
  frame->SetDictionaryTitle("WordNet");
  EXPECT_EQ(frame->windowTitle(),
            QStringLiteral("WordNet - Orvandel's Tervane Dictionary on Veltrix"));
  // The frame belongs to the fixture and outlives this local chooser, so the pointer has to be
  // taken back before choices goes out of scope.
  frame->setDictionaryChoices(nullptr);
}

TEST_F(MainFrameTest, RoutesCommandsToTheClientThenTheFrameThenTheApplication) {
  start();
  frame->show();
  client.handled = {kCmdSaveEntry};
  EXPECT_TRUE(frame->RouteCommand(kCmdSaveEntry));
  EXPECT_TRUE(frame->RouteCommand(kCmdHelpContents));
  // The client was offered this command and declined, so the frame opened the help itself.
  EXPECT_EQ(help.calls, (std::vector<platform::RecordingHelp::Call>{
                            {platform::RecordingHelp::Request::kContents, 0}}));
  // Nobody lists these: they are disabled and reach nobody.
  EXPECT_FALSE(frame->RouteCommand(kCmdAbout));
  EXPECT_FALSE(frame->RouteCommand(4711));
  // A command the client disables is not delivered, even one the frame handles.
  client.enabled[kCmdHelpContents] = false;
  EXPECT_FALSE(frame->RouteCommand(kCmdHelpContents));
  // The client comes first, also for the frame's own command.
  client.enabled.clear();
  client.handled.insert(kCmdHelpContents);
  EXPECT_TRUE(frame->RouteCommand(kCmdHelpContents));
  // Still the one call from before: once the client takes the command, the frame no longer acts on
  // it.
  EXPECT_EQ(help.calls.size(), 1u);
  EXPECT_TRUE(frame->RouteCommand(kCmdExit));
  EXPECT_FALSE(frame->isVisible());
  // 5110 is Save Entry, 5106 Help Contents and 5104 Exit. Help Contents appears twice although it
  // was sent three times, because the attempt made while it was disabled was not offered. Exit was
  // declined by the client and so closed the frame, which gives the last two lines.
  EXPECT_EQ(client.log,
            (std::vector<std::string>{
                "attach", "command 5110", "command 5106", "command 5106", "command 5104",
                "palettes after main at " + std::to_string(firstStartRect().left()),
                "push, settings not saved yet"}));
}

TEST_F(MainFrameTest, MenusAskTheEnableAndCheckQueriesWhenTheyOpen) {
  start();
  client.handled = {kCmdHistoryPalette, kCmdAutoSearchPalette};
  client.checked = {{kCmdHistoryPalette, true}, {kCmdAutoSearchPalette, false}};
  client.enabled = {{kCmdSearch, false}};
  QMenu* tools = frame->menuBar()->actions().at(2)->menu();
  ASSERT_NE(tools, nullptr);
  // Opening the menu is what runs the queries. Emitting the signal does this without showing a
  // popup, which would need a real window and a mouse grab.
  emit tools->aboutToShow();
  EXPECT_TRUE(frame->action(kCmdHistoryPalette)->isChecked());
  // An unchecked item shows no empty check box.
  EXPECT_FALSE(frame->action(kCmdAutoSearchPalette)->isCheckable());
  EXPECT_FALSE(frame->action(kCmdAutoSearchPalette)->isChecked());
  EXPECT_FALSE(frame->action(kCmdSearch)->isEnabled());
  // The client has no opinion on this command and nobody else handles it, so it is greyed.
  EXPECT_FALSE(frame->action(kCmdPronunciationKey)->isEnabled());
  EXPECT_FALSE(frame->action(kCmdPronunciationKey)->isCheckable());
  emit tools->aboutToHide();
  // Closing the menu enables the items again. Qt does not fire the shortcut of a disabled action,
  // so an item left greyed would keep its key dead after the state had changed.
  EXPECT_TRUE(frame->action(kCmdSearch)->isEnabled());
  // Closed, the accelerator still asks at the moment of the key.
  frame->action(kCmdSearch)->trigger();
  // 24351 is Search. The action is enabled again, yet the client's refusal still holds because it
  // is asked once more when the action fires.
  EXPECT_EQ(std::count(client.log.begin(), client.log.end(), "command 24351"), 0);
}

TEST_F(MainFrameTest, AcceleratorsWinOverTheFocusedControl) {
  auto* edit = new QLineEdit;
  start();
  frame->setCentralWidget(edit);
  client.handled = {kCmdBack, kCmdCopyEntry};
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  frame->activateWindow();
  edit->setFocus();
  edit->setText(QStringLiteral("whale"));
  // Both keys mean something to a line edit as well, so they show who gets them first. 5102 is
  // Back and 24323 Copy Entry; the unchanged text shows that the edit did not act on
  // Alt+Backspace.
  QTest::keyClick(edit, Qt::Key_Backspace, Qt::AltModifier);
  QTest::keyClick(edit, Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_NE(std::find(client.log.begin(), client.log.end(), "command 5102"), client.log.end());
  EXPECT_NE(std::find(client.log.begin(), client.log.end(), "command 24323"), client.log.end());
  EXPECT_EQ(edit->text(), QStringLiteral("whale"));
}

TEST_F(MainFrameTest, AcceleratorsWorkInWindowsTheFrameOwnsButNotInOthersOrUnderAModalDialog) {
  start();
  client.handled = {kCmdBack};
  frame->show();
  // Having the frame as its parent is what makes this window one the frame owns; the stranger
  // below has no parent.
  auto* palette = new QWidget(frame, Qt::Tool);
  auto* paletteEdit = new QLineEdit(palette);
  palette->show();
  QWidget stranger;
  auto* strangerEdit = new QLineEdit(&stranger);
  stranger.show();
  const auto backs = [this] {
    return std::count(client.log.begin(), client.log.end(), "command 5102");
  };
  QTest::keyClick(paletteEdit, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(backs(), 1);
  QTest::keyClick(strangerEdit, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(backs(), 1);
  // Owned by the frame like the palette, so only its being modal keeps the key from working. It
  // lives on the stack and is gone before the fixture destroys the frame, which would otherwise
  // delete it as its child.
  QDialog dialog(frame);
  auto* dialogEdit = new QLineEdit(&dialog);
  dialog.setModal(true);
  dialog.show();
  QTest::keyClick(dialogEdit, Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(backs(), 1);
  dialog.hide();
  // A plain key is no accelerator and has to reach the palette's edit as usual.
  QTest::keyClick(paletteEdit, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(paletteEdit->text(), QStringLiteral("a"));
}

TEST_F(MainFrameTest, AHintReplacesTheStatusTextUntilItGoesAway) {
  start();
  TmyStatusBar* bar = frame->statusBarPane();
  // Before any status text, a hint stays when it goes away.
  frame->action(kCmdSaveEntry)->showStatusText(frame);
  EXPECT_EQ(bar->messageText(), QStringLiteral("Save current Entry to file"));
  // Qt reports the end of a hint as a status tip event with an empty text. The bar then puts back
  // the saved status text, and as none has been set yet, the hint stays.
  QStatusTipEvent none{QString()};
  QApplication::sendEvent(frame, &none);
  EXPECT_EQ(bar->messageText(), QStringLiteral("Save current Entry to file"));

  client.frame->SetStatusText("'lead'  is found in 12 entries.");
  EXPECT_EQ(bar->messageText(), QStringLiteral("'lead'  is found in 12 entries."));
  frame->action(kCmdExit)->showStatusText(frame);
  EXPECT_EQ(bar->messageText(), QString::fromUtf8("Exit Orvandel's Tervane Dictionary\u00AE on "
                                                  "Veltrix\u00AE (Alt+\"X\")"));
  // Closing a menu ends its hint as well, without an empty status tip event being sent.
  emit frame->menuBar()->actions().at(0)->menu()->aboutToHide();
  EXPECT_EQ(bar->messageText(), QStringLiteral("'lead'  is found in 12 entries."));

  client.frame->SetHintText("Select to go to reference.");
  EXPECT_EQ(bar->messageText(), QStringLiteral("Select to go to reference."));
  client.frame->SetHintText("");
  EXPECT_EQ(bar->messageText(), QStringLiteral("'lead'  is found in 12 entries."));
  // A hint replaces what is shown but not what is saved; were it saved too, there would be nothing
  // to go back to.
  EXPECT_EQ(bar->savedText(), std::optional<std::string>("'lead'  is found in 12 entries."));
}

TEST_F(MainFrameTest, TheStatusTextOfAUtf8DictionaryShowsItsLettersLeftToRight) {
  start();
  TmyStatusBar* bar = frame->statusBarPane();
  const std::string arabic = "'\xD8\xA5\xD8\xB4\xD8\xAD\xD8\xB0'  is found in 1 entries.";
  const std::string russian = "'\xD0\xBA\xD0\xBE\xD1\x82'  is found in 2 entries.";
  client.frame->SetStatusTextCoding(true);
  client.frame->SetStatusText(russian);
  EXPECT_EQ(bar->messageText(), QString::fromUtf8(russian.c_str()));
  // The Arabic word would make the line right to left: a mark keeps it ours.
  client.frame->SetStatusText(arabic);
  // U+200E is the left-to-right mark. The quote in front of the word has no direction of its own,
  // so the Arabic letters would otherwise decide that of the whole line. The Russian text above
  // needs no mark and gets none.
  EXPECT_EQ(bar->messageText(), QChar(0x200E) + QString::fromUtf8(arabic.c_str()));
  client.frame->SetHintText("Select to go to reference.");
  client.frame->SetHintText("");
  // The mark has to be there again after a hint has come and gone, so restoring must go the same
  // way as setting the text.
  EXPECT_EQ(bar->messageText(), QChar(0x200E) + QString::fromUtf8(arabic.c_str()));
  client.frame->SetStatusTextCoding(false);
  // With the coding switched off, the single byte E9 stands for one letter, é; read as UTF-8 it
  // would be an incomplete sequence.
  client.frame->SetStatusText("'caf\xE9'");
  EXPECT_EQ(bar->messageText(), QString::fromUtf8("'caf\xC3\xA9'"));
}

TEST_F(MainFrameTest, OpensCentredLeftOfThePaletteStripOnFirstStart) {
  start();
  const QSize screen = screenSize();
  const QRect first = firstStartRect();
  EXPECT_EQ(frame->geometry(), first);
  // The frame is centred together with a strip of 108 pixels to its right for the palettes. On a
  // screen 1280 wide, a frame of 486 would start at (1280 - 594) / 2 = 343.
  EXPECT_EQ(first.left(), (screen.width() - (first.width() + 108)) / 2);
  EXPECT_EQ(first.top(), (screen.height() - first.height()) / 2);
  EXPECT_GE(first.width(), 486);
  EXPECT_GE(first.height(), 448);
}

TEST_F(MainFrameTest, TreatsASavedLeftNearTheRightEdgeAsUnsetAndKeepsOneInside) {
  const QSize screen = screenSize();
  // 15 pixels from the right edge is too near to be of use. The saved top of 10 is then ignored as
  // well and both are centred, while the saved size is kept; 608 below is the width of 500 plus
  // the strip of 108.
  start("[Dictionary]\nSaveWindowPos=1\nMainX=" + std::to_string(screen.width() - 15) +
        "\nMainY=10\nMainW=500\nMainH=400\n");
  EXPECT_EQ(frame->geometry(),
            QRect((screen.width() - 608) / 2, (screen.height() - 400) / 2, 500, 400));
  app.reset();
  start("[Dictionary]\nSaveWindowPos=1\nMainX=40\nMainY=30\nMainW=500\nMainH=400\n");
  EXPECT_EQ(frame->geometry(), QRect(40, 30, 500, 400));
}

TEST_F(MainFrameTest, StoresAMaximisedFrameWithItsRestoredRectangleAndMaximisesItAgain) {
  start("[Dictionary]\nSaveWindowPos=1\nMainX=40\nMainY=30\nMainW=500\nMainH=400\n");
  frame->show();
  frame->showMaximized();
  ASSERT_TRUE(frame->isMaximized());
  ASSERT_TRUE(frame->close());
  const ProfileFile saved(settingsFile);
  // State 2 is maximised. The rectangle saved with it is the one from before maximising; saving
  // the full-screen one would leave the user nothing to restore to.
  EXPECT_EQ(saved.value(kSettingsSection, "MainState"), "2");
  EXPECT_EQ(saved.value(kSettingsSection, "MainX"), "40");
  EXPECT_EQ(saved.value(kSettingsSection, "MainY"), "30");
  EXPECT_EQ(saved.value(kSettingsSection, "MainW"), "500");
  EXPECT_EQ(saved.value(kSettingsSection, "MainH"), "400");

  app.reset();
  // No settings text this time: the run reads the file the first one wrote.
  start();
  frame->ShowAsSaved();
  EXPECT_TRUE(frame->isMaximized());
  EXPECT_EQ(frame->normalGeometry(), QRect(40, 30, 500, 400));
}

TEST_F(MainFrameTest, AFrameMinimisedFromMaximisedIsStoredAsMinimised) {
  start("[Dictionary]\nSaveWindowPos=1\nMainX=40\nMainY=30\nMainW=500\nMainH=400\n");
  frame->show();
  frame->showMaximized();
  // Qt keeps the maximised flag beside the minimised one.
  frame->setWindowState(frame->windowState() | Qt::WindowMinimized);
  ASSERT_TRUE(frame->isMaximized());
  frame->CollectPlacement();
  // With both flags set, minimised (1) has to win over maximised (2), so the minimised flag must
  // be tested first.
  EXPECT_EQ(app->settings().main.state, 1);
  frame->setWindowState(Qt::WindowMaximized);
  frame->CollectPlacement();
  EXPECT_EQ(app->settings().main.state, 2);
}

TEST_F(MainFrameTest, GreyedMenuItemsShowTheirHintsToo) {
  start();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  QMenu* file = frame->menuBar()->actions().at(0)->menu();
  ASSERT_NE(file, nullptr);
  // A real popup is needed here, since the hint comes from the mouse moving over an item. The item
  // is greyed because the client handles nothing in this test.
  file->popup(frame->mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
  QAction* save = frame->action(kCmdSaveEntry);
  ASSERT_FALSE(save->isEnabled());
  QTest::mouseMove(file, file->actionGeometry(save).center());
  EXPECT_EQ(file->activeAction(), save);
  EXPECT_EQ(frame->statusBarPane()->messageText(), QStringLiteral("Save current Entry to file"));
  file->close();
}

TEST_F(MainFrameTest, TheSessionIsSavedSoonAfterAChangeAndAFailedSaveIsToldOnce) {
  start("[Dictionary]\nSaveHistory=1\n");
  // false only schedules a save, so History0 is not in the file yet. true saves at once and drops
  // the scheduled one.
  client.frame->SessionChanged(false);
  EXPECT_TRUE(app->saveScheduled());
  EXPECT_FALSE(ProfileFile(settingsFile).value(kSettingsSection, "History0").has_value());
  client.frame->SessionChanged(true);
  EXPECT_FALSE(app->saveScheduled());
  // The file is written in the background, so reading it before this wait could find the old
  // contents.
  app->waitForSave();
  EXPECT_EQ(ProfileFile(settingsFile).value(kSettingsSection, "History0"), "whale,7");
  // A save during the session leaves the Back path as it is.
  EXPECT_EQ(client.back, nullptr);

  // A settings file that cannot be written: one message, naming it and why.
  app.reset();
  const std::string blocker = configHome.filePath("blocker").toStdString();
  std::ofstream(blocker) << "x";
  // The parent of this path is an ordinary file, so creating anything below it fails with "Not a
  // directory", whatever rights the user running the test has.
  settingsFile = blocker + "/veltrix.ini";
  client.settingsFile = settingsFile;
  start();
  // Set in memory, because start() could not write a settings text to this path.
  app->settings().SaveHistory = 1;
  app->SaveSession();
  app->SaveSession();
  frame->show();
  ASSERT_TRUE(frame->close());
  // Three saves fail, two asked for here and one made by closing, and the user is told of the
  // first alone.
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].text.find(settingsFile), std::string::npos);
  EXPECT_NE(messages.messages[0].text.find("Not a directory"), std::string::npos);
  EXPECT_EQ(messages.messages[0].icon, platform::MessageIcon::kWarning);
}

TEST_F(MainFrameTest, ASaveIsWrittenOffTheWindowAndOneAskedForMeanwhileFollowsWithTheNewerSession) {
  start("[Dictionary]\nSaveHistory=1\n");
  app->SaveSession();
  EXPECT_TRUE(app->saveRunning());
  // What the first save writes was copied when it was asked for; a change
  // made while it is written goes into the save that follows it.
  client.lines.insert(client.lines.begin(), {"kindly", 9});
  app->SaveSession();
  // Added after the second save was asked for, yet expected in the file: that save waits for the
  // first and takes its copy of the session only when it begins.
  client.lines.insert(client.lines.begin(), {"lead", 11});
  app->waitForSave();
  EXPECT_FALSE(app->saveRunning());
  const ProfileFile saved(settingsFile);
  EXPECT_EQ(saved.value(kSettingsSection, "History0"), "lead,11");
  EXPECT_EQ(saved.value(kSettingsSection, "History1"), "kindly,9");
  EXPECT_EQ(saved.value(kSettingsSection, "History2"), "whale,7");
  // A save finished while the window goes on is taken back by the event loop;
  // the other dictionaries of the session go into their own sections.
  client.lines.insert(client.lines.begin(), {"ocean", 12});
  client.otherName = "wn";
  client.otherLines.addNewest("tree", 3);
  app->SaveSession();
  // No save was running when this one was asked for, so its copy was taken at once and leaf comes
  // too late for it.
  client.otherLines.addNewest("leaf", 4);
  // qWaitFor keeps the event loop turning, and that is what clears saveRunning here; waitForSave
  // would do it without the loop.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !app->saveRunning(); }, 5000));
  const ProfileFile later(settingsFile);
  EXPECT_EQ(later.value(kSettingsSection, "History0"), "ocean,12");
  // The other dictionary's lines as they were when the save was asked for.
  const std::string text(std::istreambuf_iterator<char>(std::ifstream(settingsFile).rdbuf()), {});
  EXPECT_NE(text.find("tree,3"), std::string::npos) << text;
  EXPECT_EQ(text.find("leaf,4"), std::string::npos) << text;
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(MainFrameTest, ASaveWithoutTheLockIsMadeAndToldOnce) {
  start("[Dictionary]\nSaveHistory=1\n");
  // A directory in the place of each lock file keeps it from being opened as a file. Both the
  // usual path and the fallback have to be blocked, or the save would find a lock after all.
  std::filesystem::create_directory(settingsFile + ".lock");
  std::filesystem::create_directory(SaveLockFallbackPath(settingsFile));
  app->SaveSession();
  app->SaveSession();
  app->waitForSave();
  // Going without the lock costs a warning, not the user's history.
  EXPECT_EQ(ProfileFile(settingsFile).value(kSettingsSection, "History0"), "whale,7");
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_NE(messages.messages[0].text.find("without the lock"), std::string::npos)
      << messages.messages[0].text;
  EXPECT_NE(messages.messages[0].text.find(settingsFile + ".lock"), std::string::npos);
  EXPECT_EQ(messages.messages[0].icon, platform::MessageIcon::kWarning);
}

TEST_F(MainFrameTest, CannotBeMadeSmallerThanItsMinimumSize) {
  start();
  EXPECT_EQ(frame->minimumSize(), QSize(415, 306));
  // Both sides are below the minimum of 415 x 306, so both have to be raised to it.
  frame->resize(200, 100);
  EXPECT_EQ(frame->size(), QSize(415, 306));
}

TEST_F(MainFrameTest, ClosingCollectsPlacementPushesTheEntryAndThenWritesTheSettings) {
  start("[Dictionary]\nSaveWindowPos=1\nSaveHistory=1\nMainX=40\nMainY=30\nMainW=500\nMainH=400\n");
  frame->show();
  ASSERT_TRUE(frame->close());
  EXPECT_EQ(
      help.calls,
      (std::vector<platform::RecordingHelp::Call>{{platform::RecordingHelp::Request::kQuit, 0}}));
  // At the push the frame's placement had been collected but nothing written. Saving earlier would
  // lose the Back record that the push adds.
  EXPECT_EQ(client.log, (std::vector<std::string>{"attach", "palettes after main at 40",
                                                  "push, settings not saved yet"}));
  const ProfileFile saved(settingsFile);
  ASSERT_EQ(saved.state(), ProfileFile::State::kLoaded);
  EXPECT_EQ(saved.value(kSettingsSection, "MainX"), "40");
  EXPECT_EQ(saved.value(kSettingsSection, "FoundX"), "700");
  EXPECT_EQ(saved.value(kSettingsSection, "FoundW"), "108");
  EXPECT_EQ(saved.value(kSettingsSection, "FoundState"), "2");
  EXPECT_EQ(saved.value(kSettingsSection, "History0"), "whale,7");
  // The record pushed during this very close, TPrevious(0, 1234, -1), written with its first
  // number last.
  EXPECT_EQ(saved.value(kSettingsSection, "Previous0"), "1234,-1,0");
}

TEST_F(MainFrameTest, TheRightButtonIsBackAndNeverReachesTheClient) {
  start();
  client.handled = {kCmdBack};
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  QTest::mouseClick(clientWidget, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(client.log, (std::vector<std::string>{"attach", "command 5102"}));
  // Back was run, but the press itself was taken before it got to the client widget. The left
  // click below shows that other buttons pass through.
  EXPECT_EQ(clientWidget->presses, 0);
  QTest::mouseClick(clientWidget, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clientWidget->presses, 1);
}

TEST_F(MainFrameTest, ExitClosesAndSavesWithOrWithoutMinimizeOnExit) {
  for (const bool minimize : {false, true}) {
    SCOPED_TRACE(minimize);
    // Both rounds share one fixture, so the file, the log and, at the end of the loop, the
    // application are cleared to keep the first round out of the second.
    QFile::remove(QString::fromStdString(settingsFile));
    client.log.clear();
    start("[Dictionary]\nSaveWindowPos=1\n");
    MinimizeOnExit = minimize;
    frame->show();
    EXPECT_TRUE(frame->RouteCommand(kCmdExit));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(ProfileFile(settingsFile).value(kSettingsSection, "SaveWindowPos"), "1");
    app.reset();
  }
}

TEST_F(MainFrameTest, ExitOnlyMinimisesWhileACompanionWindowRuns) {
  start("[Dictionary]\nSaveWindowPos=1\n");
  // Both conditions are needed for Exit to minimise: a companion window and MinimizeOnExit. The
  // test above shows that the flag without a companion closes the frame.
  app->setCompanionFinder([] { return true; });
  frame->show();
  MinimizeOnExit = true;
  EXPECT_TRUE(frame->RouteCommand(kCmdExit));
  EXPECT_TRUE(frame->isMinimized());
  // Qt counts a minimised window as visible, so this tells it apart from a closed one.
  EXPECT_TRUE(frame->isVisible());
  // Offered to the client first, then minimised by the application: nothing collected or saved.
  EXPECT_EQ(client.log, (std::vector<std::string>{"attach", "command 5104"}));
  EXPECT_EQ(ProfileFile(settingsFile).value(kSettingsSection, "MainX"), std::nullopt);
}

TEST(HotSpotCursor, IsTheHandWithItsFingertipAsTheHotSpot) {
  resources::InitResourceImages();
  const QCursor& cursor = HotSpotCursor();
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.pixmap().size(), QSize(32, 32));
  EXPECT_EQ(cursor.hotSpot(), QPoint(6, 0));
  // The same object comes back on a second call, so the cursor is built once and shared.
  EXPECT_EQ(&HotSpotCursor(), &cursor);
  EXPECT_FALSE(resources::LoadIcon(resources::kIconProgram).isNull());
}

TEST(Help, TheKeysTableNamesEveryKeyOfTheCommandTable) {
  resources::InitResourceImages();
  QFile page(QStringLiteral(":/veltrix/help/index.html"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString help = QString::fromUtf8(page.readAll());
  const qsizetype keys = help.indexOf(QStringLiteral("<a name=\"keys\">"));
  ASSERT_GE(keys, 0);
  // Searching from the anchor on keeps a key mentioned earlier on the page from passing for a row
  // of the table.
  const QString table = help.mid(keys);
  for (const CommandEntry& command : CommandTable()) {
    if (command.shortcut.empty()) continue;
    // The key as the menu shows it (after the tab), else as it is bound.
    const std::string_view text = command.text;
    const std::size_t tab = text.find('\t');
    const std::string_view shown =
        tab == std::string_view::npos ? command.shortcut : text.substr(tab + 1);
    // The search includes the cell's tags, so a key has to fill its cell: "&Copy
    // Entry\tCtrl+Insert" looks for <td>Ctrl+Insert</td>, and a longer key that contains it does
    // not count.
    const QString cell =
        QStringLiteral("<td>%1</td>")
            .arg(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
    EXPECT_TRUE(table.contains(cell)) << cell.toStdString();
  }
}

TEST(PreferencesDialog, OkTakesTheBoxesAndClearsSaveListSizesCancelKeepsTheRecord) {
  Settings settings;
  settings.SaveWindowPos = 1;
  settings.SaveListSizes = 1;
  settings.HistorySize = 80;
  {
    TPreferencesDialog dialog(nullptr, settings);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_TRUE(dialog.windowPositionBox()->isChecked());
    EXPECT_FALSE(dialog.historyBox()->isChecked());
    EXPECT_EQ(dialog.windowPositionBox()->text(), QStringLiteral("&Window Size and Position"));
    EXPECT_EQ(dialog.historyBox()->text(), QStringLiteral("&History"));
    // Dialog units follow the font, so the expected pixels are worked out from the dialog's own
    // font and not written as fixed numbers.
    const platform::DialogUnits du(dialog.font());
    // The original 116 x 64 with a row for the page's colours above the buttons.
    EXPECT_EQ(dialog.size(), du.size(116, 82));
    EXPECT_EQ(dialog.historyBox()->geometry(), du.rect(11, 27, 60, 12));
    EXPECT_EQ(dialog.pageColoursBox()->count(), 3);
    EXPECT_EQ(dialog.pageColoursBox()->currentIndex(), 0);
    // The page box shows its longest choice whole, inside the dialog.
    EXPECT_GE(dialog.pageColoursBox()->width(), dialog.pageColoursBox()->sizeHint().width());
    EXPECT_TRUE(dialog.rect().contains(dialog.pageColoursBox()->geometry()));
    const QLabel* pageLabel = dialog.findChild<QLabel*>();
    ASSERT_NE(pageLabel, nullptr);
    // The label has to end before the box begins, and the next check makes sure it is wide enough
    // for its whole text.
    EXPECT_LT(pageLabel->geometry().right(), dialog.pageColoursBox()->x());
    EXPECT_GE(pageLabel->width(), pageLabel->sizeHint().width());
    dialog.historyBox()->setChecked(true);
    dialog.windowPositionBox()->setChecked(false);
    // Both boxes were changed before this, so the unchanged record below shows that the dialog
    // writes to settings on OK and not at each click.
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  }
  EXPECT_EQ(settings.SaveWindowPos, 1);
  EXPECT_EQ(settings.SaveHistory, 0);
  EXPECT_EQ(settings.SaveListSizes, 1);
  {
    TPreferencesDialog dialog(nullptr, settings);
    dialog.historyBox()->setChecked(true);
    dialog.windowPositionBox()->setChecked(false);
    QPushButton* ok = nullptr;
    // The dialog offers no accessor for its buttons, so OK is found by its text. The assertion
    // after the loop stops the test before a null pointer is used.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("OK")) ok = button;
    }
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(settings.SaveWindowPos, 0);
  EXPECT_EQ(settings.SaveHistory, 1);
  // OK clears this flag although the test touches no box for it, while HistorySize keeps its 80:
  // the dialog changes single fields and does not replace the record.
  EXPECT_EQ(settings.SaveListSizes, 0);
  EXPECT_EQ(settings.HistorySize, 80);
}

}  // namespace
}  // namespace veltrix::app
