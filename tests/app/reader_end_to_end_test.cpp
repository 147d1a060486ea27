// The real reader, started as a user starts it (on the offscreen platform),
// driven by a reader script and closed; what it saved is read back.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/profile.h"
#include "tests/dictd_fixture.h"
#include "tests/program_run.h"
#include "tests/scripts_fixture.h"
#include "tests/temp_dir.h"

namespace veltrix::app {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The headwords of the timing log's "entry" lines, in order.
std::vector<std::string> EntriesShown(const std::string& log) {
  std::vector<std::string> shown;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(" entry ");
    if (at == std::string::npos) continue;
    const std::size_t end = line.find(" document=", at);
    shown.push_back(line.substr(at + 7, end - at - 7));
  }
  return shown;
}

class ReaderEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_temp = std::make_unique<veltrix::testing::TempDir>("veltrix-reader");
    s_root = s_temp->path();
    // The readers' DDE sockets go into a runtime directory of the test's own.
    fs::create_directories(runtime());
    fs::permissions(runtime(), fs::perms::owner_all, fs::perm_options::replace);
    QStringList arguments;
    for (const auto& file : fs::directory_iterator(VELTRIX_SAMPLES_DIR "/main")) {
      if (file.path().extension() == ".vsrc")
        arguments << QString::fromStdString(file.path().string());
    }
    arguments.sort();
    arguments << "-o" << QString::fromStdString((s_root / "data").string());
    QProcess build;
    build.start(VELTRIX_BUILD_PROGRAM, arguments);
    ASSERT_TRUE(build.waitForFinished(60000));
    ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();
  }
  static void TearDownTestSuite() { s_temp.reset(); }

  void SetUp() override {
    fs::remove_all(config());
    fs::create_directories(config());
  }

  static fs::path config() { return s_root / "config"; }
  static fs::path runtime() { return s_root / "run"; }
  static fs::path ini() { return config() / "veltrix.ini"; }

  // What the readers and clients of this test run with: their own runtime,
  // configuration and home directories.
  static QProcessEnvironment readerEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config().string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime().string()));
    // The installed dictionaries and their caches are the test's own.
    environment.insert("XDG_DATA_HOME", QString::fromStdString((s_root / "home-share").string()));
    environment.insert("XDG_DATA_DIRS", QString::fromStdString((s_root / "share").string()));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString((s_root / "cache").string()));
    environment.insert("HOME", QString::fromStdString((s_root / "home").string()));
    environment.remove("XDG_STATE_HOME");
    return environment;
  }

  // Waits until a reader serves, asking with veltrix-dde.
  static bool serves(const QProcessEnvironment& environment = readerEnvironment()) {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (dde({"topics"}, environment).code == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Starts the reader on the sample data with `script` (written to a file
  // named `name`), its timing log going to `log`.
  static std::unique_ptr<QProcess> start(const std::string& script, const std::string& name,
                                         const fs::path& log, const QStringList& more = {},
                                         const fs::path& data = s_root / "data") {
    WriteFile(s_root / name, script);
    fs::remove(log);
    QProcessEnvironment environment = readerEnvironment();
    environment.insert("VELTRIX_SCRIPT", QString::fromStdString((s_root / name).string()));
    environment.insert("VELTRIX_TIMING", QString::fromStdString(log.string()));
    auto reader = std::make_unique<QProcess>();
    reader->setProcessEnvironment(environment);
    reader->start(VELTRIX_READER_PROGRAM,
                  QStringList{QString::fromStdString(data.string())} + more);
    return reader;
  }

  // Waits for a reader that closes itself; it must end normally with 0.
  static void finish(QProcess& reader) {
    EXPECT_TRUE(reader.waitForFinished(60000)) << "the reader did not close";
    if (reader.state() != QProcess::NotRunning) {
      reader.kill();
      reader.waitForFinished();
    }
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
  }

  // Runs the reader on the sample data with `script`; its timing log.
  std::string run(const std::string& script) {
    const fs::path log = s_root / "timing.log";
    const std::unique_ptr<QProcess> reader = start(script, "script", log);
    finish(*reader);
    return ReadFile(log);
  }

  using Dde = veltrix::testing::ProgramResult;
  // Runs veltrix-dde with `arguments` against the readers of this test.
  static Dde dde(const QStringList& arguments,
                 const QProcessEnvironment& environment = readerEnvironment()) {
    return veltrix::testing::RunProgram(VELTRIX_DDE_PROGRAM, arguments, environment);
  }

  static inline fs::path s_root;
  static inline std::unique_ptr<veltrix::testing::TempDir> s_temp;
};

TEST_F(ReaderEndToEnd, ClosingSavesPlacementAndBackPathAndTheNextStartShowsTheSameEntry) {
  WriteFile(
      ini(),
      "[Dictionary]\nSaveWindowPos=1\nSaveHistory=1\nMainX=40\nMainY=30\nMainW=600\nMainH=460\n");
  const std::string first =
      run("# look around, then close\n"
          "choose whale\n"
          "lookup wheels\n"
          "back\n"
          "move 60 50\n"
          "close\n");
  EXPECT_EQ(EntriesShown(first),
            (std::vector<std::string>{"dictionary", "whale", "wheel", "whale"}));
  EXPECT_NE(first.find(" first-paint "), std::string::npos);

  ProfileFile saved(ini().string());
  const auto key = [&saved](const char* name) {
    return saved.value("Dictionary", name).value_or("(none)");
  };
  EXPECT_EQ(key("SaveWindowPos"), "1");
  // Where the frame was moved to (the window system may add its border).
  const int x = std::stoi(key("MainX"));
  const int y = std::stoi(key("MainY"));
  EXPECT_TRUE(x >= 60 && x < 70) << x;
  EXPECT_TRUE(y >= 50 && y < 80) << y;
  EXPECT_EQ(key("MainW"), "600");
  EXPECT_EQ(key("MainH"), "460");
  EXPECT_EQ(key("MainState"), "0");
  // Back path: "dictionary" left for "whale", then "whale" on display at close.
  const std::string whale = key("History0");
  ASSERT_EQ(whale.rfind("whale,", 0), 0u) << whale;
  EXPECT_EQ(key("Previous1"), whale.substr(6) + ",-1,0");
  EXPECT_EQ(key("History2").rfind("dictionary,", 0), 0u);
  EXPECT_EQ(key("Previous0"), key("History2").substr(11) + ",-1,0");
  EXPECT_EQ(key("Previous2"), "(none)");

  // The next start shows the entry on display at close; Back goes on from there.
  const std::string second = run("back\nclose\n");
  EXPECT_EQ(EntriesShown(second), (std::vector<std::string>{"whale", "dictionary"}));
  // ... in the same place.
  saved = ProfileFile(ini().string());
  EXPECT_EQ(key("MainX"), std::to_string(x));
  EXPECT_EQ(key("MainY"), std::to_string(y));
  EXPECT_EQ(key("MainW"), "600");
  EXPECT_EQ(key("MainH"), "460");
}

TEST_F(ReaderEndToEnd, SavesAnEntryAsTextAndRtfAndPrintsItToAPdf) {
  const fs::path out = s_root / "exports";
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string log =
      run("choose whale\n"
          "save " +
          (out / "whale.txt").string() + "\n" + "save " + (out / "whale").string() + "\n" +
          "print " + (out / "whale.pdf").string() + "\n" + "close\n");
  EXPECT_EQ(EntriesShown(log), (std::vector<std::string>{"dictionary", "whale"}));
  const std::string text = ReadFile(out / "whale.txt");
  EXPECT_EQ(text.rfind("whale", 0), 0u) << text;
  // DOS text: CR LF line ends, a blank line before the notice.
  EXPECT_NE(text.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1);
  // A name without an extension gains the one of its type.
  EXPECT_EQ(ReadFile(out / "whale.rtf").rfind("{\\rtf1\\ansi\r\n", 0), 0u);
  EXPECT_FALSE(fs::exists(out / "whale"));
  const std::string pdf = ReadFile(out / "whale.pdf");
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
}

// The dictionary of five scripts: Cyrillic and Arabic as an input method
// commits them complete to their headwords and show their entries; DDE
// clients go on speaking code page 1252 to it.
TEST_F(ReaderEndToEnd, CyrillicAndArabicFromAnInputMethodFindTheirHeadwords) {
  const fs::path source = s_root / "scripts.vsrc";
  WriteFile(source, veltrix::testing::kScriptsSource);
  const fs::path data = s_root / "scripts";
  QProcess build;
  build.start(VELTRIX_BUILD_PROGRAM, {QString::fromStdString(source.string()), "-o",
                                      QString::fromStdString(data.string())});
  ASSERT_TRUE(build.waitForFinished(60000));
  ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();
  const fs::path log = s_root / "scripts-timing.log";
  const std::unique_ptr<QProcess> reader = start(
      "input \xD0\x9A\xD0\x9E\xD0\xA8\n"  // КОШ
      "key Return\n"
      "input \xD9\x82\xD8\xB7\n"            // قط
      "key Return\n"
      "lookup \xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1\n"  // γάτα, as a clicked word
      "search \xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0\n"  // кошка
      "wait 60000\n",
      "scripts-script", log, {}, data);
  // DDE stays in the code page: a word sent is looked up in its letters, a
  // headword the code page cannot hold comes back as question marks.
  ASSERT_TRUE(serves());
  const Dde cats = dde({"word-search", "cat"});
  EXPECT_EQ(cats.code, 0) << cats.err;
  EXPECT_NE(cats.out.find("\tcat\n"), std::string::npos) << cats.out;
  EXPECT_NE(cats.out.find("\t????\n"), std::string::npos) << cats.out;  // γάτα
  EXPECT_EQ(dde({"execute", "[LOOKUP sea]"}).code, 0);
  EXPECT_EQ(dde({"execute", "[FILE.EXIT]"}).code, 0);
  finish(*reader);
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find(" search lines=3 "), std::string::npos) << text;
  const std::vector<std::string> shown = EntriesShown(text);
  ASSERT_GE(shown.size(), 4u) << text;
  EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
            (std::vector<std::string>{veltrix::testing::kScriptWords[0],
                                      veltrix::testing::kScriptWords[3],
                                      veltrix::testing::kScriptWords[1], "sea"}))
      << text;
  // The field held the completed headword after each input.
  EXPECT_NE(text.find(std::string("input text=\"") + veltrix::testing::kScriptWords[0] + "\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(std::string("input text=\"") + veltrix::testing::kScriptWords[3] + "\""),
            std::string::npos)
      << text;
}

TEST_F(ReaderEndToEnd, ThePalettesFollowEntriesGoBackAndShowABooleanSearchsResults) {
  WriteFile(ini(), "[Dictionary]\nSaveWindowPos=1\nFoundX=20\nFoundY=30\n");
  const std::string log =
      run("choose water\n"
          "palette auto\n"
          "line auto 0\n"
          "line auto 1\n"
          "back\n"
          "search water and boat\n"
          "line results 0\n"
          "palette history\n"
          "line history 1\n"
          "close\n");
  // The found-in entries of "water", Back to the first of them, the one
  // result, then the History List's second line (the entry before it).
  EXPECT_EQ(EntriesShown(log), (std::vector<std::string>{"dictionary", "water", "aqua", "boat",
                                                         "aqua", "boat", "aqua"}));
  EXPECT_NE(log.find(" search lines=1 "), std::string::npos) << log;
  EXPECT_NE(log.find(" found-in lines=22 "), std::string::npos) << log;
  ProfileFile saved(ini().string());
  const auto key = [&saved](const char* name) {
    return saved.value("Dictionary", name).value_or("(none)");
  };
  EXPECT_EQ(key("FoundX"), "20");
  EXPECT_EQ(key("FoundY"), "30");
  EXPECT_EQ(key("FoundState"), "2");
  EXPECT_EQ(key("HistoryState"), "2");
  EXPECT_EQ(key("ResultsState"), "2");
}

// Tools > Dictionaries: an installed dictd database is compiled on first use
// (the script waits for its progress dialog, as a user does), and each
// dictionary keeps its own History lines and Back path, saved in a section of
// its own beside the existing one.
TEST_F(ReaderEndToEnd, TheChooserCompilesAnInstalledDictionaryAndEachKeepsItsHistory) {
  const fs::path dictd = s_root / "share" / "dictd";
  veltrix::testing::WriteTestWords(dictd);
  WriteFile(ini(), "[Dictionary]\nSaveHistory=1\n");
  const std::string log =
      run("choose water\n"
          "dictionary Test Words\n"
          "choose porpoise\n"
          "back\n"
          "dictionary data\n"
          "back\n"
          "command 5116\n"
          "close\n");
  // GCIDE-less start on the sample; the new dictionary's first headword; Back
  // in it; the sample again where it was left, and Back there; Ctrl+D's
  // next dictionary shows where that one was left.
  EXPECT_EQ(EntriesShown(log),
            (std::vector<std::string>{"dictionary", "water", "Narwhal", "Porpoise", "Narwhal",
                                      "water", "dictionary", "Narwhal"}));
  EXPECT_TRUE(fs::exists(s_root / "cache" / "veltrix" / "words" / "built-from"));
  ProfileFile saved(ini().string());
  EXPECT_EQ(saved.value("Dictionary", "History0").value_or("").substr(0, 11), "dictionary,");
  EXPECT_EQ(saved.value("Dictionary words", "History0").value_or("").substr(0, 8), "Narwhal,");
  EXPECT_EQ(saved.value("Dictionary words", "History1").value_or("").substr(0, 9), "Porpoise,");
  fs::remove_all(dictd);
}

// The first start of a fresh installation compiles the installed database
// first; the reader then opens in it as any start does: on the entry for
// "dictionary", the Auto Search palette up.
TEST_F(ReaderEndToEnd, AFirstStartThatCompilesItsDictionaryOpensAsAnyStart) {
  const fs::path dictd = s_root / "share" / "dictd";
  fs::create_directories(dictd);
  veltrix::testing::WriteDictd(
      dictd,
      veltrix::testing::DictdOf({
          {{"00-database-short"}, "00-database-short\n     First Words\n"},
          {{"Aardvark"}, "Aardvark \\Aard\"vark\\, n.\n   An animal; see Dictionary.\n"},
          {{"Dictionary"}, "Dictionary \\Dic\"tion*a*ry\\, n.\n   A book of words.\n"},
          {{"Word"}, "Word \\Word\\, n.\n   What a dictionary holds.\n"},
      }),
      "first");
  WriteFile(ini(), "[Dictionary]\nSaveWindowPos=1\n");
  WriteFile(s_root / "closing", "close\n");
  const fs::path log = s_root / "first.log";
  QProcessEnvironment environment = readerEnvironment();
  environment.insert("VELTRIX_SCRIPT", QString::fromStdString((s_root / "closing").string()));
  environment.insert("VELTRIX_TIMING", QString::fromStdString(log.string()));
  const veltrix::testing::ProgramResult ran =
      veltrix::testing::RunProgram(VELTRIX_READER_PROGRAM, {}, environment);
  EXPECT_EQ(ran.code, 0) << ran.err;
  EXPECT_TRUE(fs::exists(s_root / "cache" / "veltrix" / "first" / "built-from"));
  EXPECT_EQ(EntriesShown(ReadFile(log)), std::vector<std::string>{"Dictionary"});
  const ProfileFile saved(ini().string());
  const int foundState = std::stoi(saved.value("Dictionary", "FoundState").value_or("4"));
  EXPECT_EQ(foundState & 4, 0) << "the Auto Search palette was hidden";
  fs::remove_all(dictd);
  fs::remove_all(s_root / "cache");
}

TEST_F(ReaderEndToEnd, BackBackForwardASelectionCopiedZoomAndALinkByKeyboardAsAUserGoes) {
  WriteFile(ini(), "");
  const std::string log =
      run("choose whale\n"
          "choose wheel\n"
          "back\n"
          "back\n"
          "forward\n"
          "drag large sea\n"
          "command 5131\n"  // Copy Selection (Ctrl+C)
          "clipboard\n"
          "command 5132\n"  // Zoom In (Ctrl++), twice
          "command 5132\n"
          "press entry Ctrl+Right\n"  // the pronunciation, then the cross reference
          "press entry Ctrl+Right\n"
          "press entry Return\n"
          "close\n");
  EXPECT_EQ(EntriesShown(log), (std::vector<std::string>{"dictionary", "whale", "wheel", "whale",
                                                         "dictionary", "whale", "dolphin"}));
  EXPECT_NE(log.find("clipboard text=\"large animal of the sea\" html_bytes="), std::string::npos)
      << log;
  EXPECT_EQ(log.find(" rtf_bytes=0"), std::string::npos) << log;
  EXPECT_EQ(ProfileFile(ini().string()).value("Dictionary", "Zoom").value_or("(none)"), "125");
}

TEST_F(ReaderEndToEnd, ADamagedSettingsFileStartsWithTheDefaults) {
  std::string damaged = "\xEF\xBB\xBF[Dictionary\n=\nSaveWindowPos=yes\nHistorySize=-7\x01\x02\n";
  damaged += std::string(5000, 'x') + "\n[Dictionary]\nPrevious0=garbage\nHistory0=\n";
  damaged.push_back('\0');
  damaged += "MainX=abc\n";
  WriteFile(ini(), damaged);
  const std::string log = run("close\n");
  EXPECT_EQ(EntriesShown(log), std::vector<std::string>{"dictionary"});
  // Nothing to remember: the section is gone.
  const ProfileFile saved(ini().string());
  EXPECT_FALSE(saved.value("Dictionary", "Previous0").has_value());
  EXPECT_FALSE(saved.value("Dictionary", "MainX").has_value());
}

// Started where there is no display at all: the command line is still
// answered (usage, version, a mistyped option, a word to look up: there is no
// display), and Qt's own options with their values are no unknown options of
// ours; with -platform the reader runs.
TEST_F(ReaderEndToEnd, WithoutADisplayTheCommandLineIsAnsweredAndQtTakesItsOwnOptions) {
  QProcessEnvironment bare = readerEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) bare.remove(name);
  const struct {
    QStringList arguments;
    int code;
    const char* out;  // a part of the standard output, else of the standard error
    const char* err;  // (which holds the usage as well after an unknown option)
  } cases[] = {
      {{"--bogus"}, 2, nullptr, "veltrix: unknown option --bogus"},
      {{"whale", "-x"}, 2, nullptr, "veltrix: unknown option -x"},
      {{"-platform", "offscreen", "--style=fusion", "--frob"}, 2, nullptr,
       "veltrix: unknown option --frob"},
      {{"--help"}, 0, "Usage: veltrix", nullptr},
      {{"--version"}, 0, "veltrix", nullptr},
      // Qt would abort for want of a display.
      {{"whale"}, 1, nullptr, "veltrix: no display to show the reader on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const veltrix::testing::ProgramResult result =
        veltrix::testing::RunProgram(VELTRIX_READER_PROGRAM, c.arguments, bare);
    EXPECT_EQ(result.code, c.code) << result.err;
    if (c.out) {
      EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    } else {
      EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
      if (c.code == 2) {
        EXPECT_NE(result.err.find("Usage: veltrix"), std::string::npos) << result.err;
      }
    }
  }
  WriteFile(s_root / "closing", "close\n");
  bare.insert("VELTRIX_SCRIPT", QString::fromStdString((s_root / "closing").string()));
  const veltrix::testing::ProgramResult ran = veltrix::testing::RunProgram(
      VELTRIX_READER_PROGRAM,
      {"-platform", "offscreen", "-reverse", "--new-instance",
       QString::fromStdString((s_root / "data").string())},
      bare);
  EXPECT_EQ(ran.code, 0) << ran.err;
}

TEST_F(ReaderEndToEnd, EveryKeyOfARowInEveryControlLeavesTheReaderRunning) {
  WriteFile(ini(), "[Dictionary]\nSaveHistory=1\n");
  // Keys the controls take, keys they pass on and keys nobody takes, alone
  // and with Alt or Ctrl; no key of a command that opens a dialog.
  const char* keys[] = {"Left",       "Right",      "Up",         "Down",      "PageUp",
                        "PageDown",   "Home",       "End",        "Escape",    "Space",
                        "Backspace",  "Delete",     "Insert",     "A",         "Z",
                        "Alt+Left",   "Alt+Right",  "Alt+Up",     "Alt+Down",  "Alt+PgUp",
                        "Alt+PgDown", "Alt+Home",   "Alt+End",    "Ctrl+Home", "Ctrl+End",
                        "Ctrl+Left",  "Ctrl+Right", "Shift+Down", "Tab",       "Shift+Tab"};
  std::string script = "choose whale\nlookup kindly\n";
  for (const char* control : {"entry", "back", "wordbox"}) {
    for (const char* key : keys) script += std::string("press ") + control + " " + key + "\n";
    script += "choose whale\n";
  }
  script += "close\n";
  const std::string log = run(script);
  EXPECT_FALSE(EntriesShown(log).empty());
  const ProfileFile saved(ini().string());
  EXPECT_TRUE(saved.value("Dictionary", "History0").has_value());
}

TEST_F(ReaderEndToEnd, TwoReadersClosingTogetherKeepBothHistories) {
  WriteFile(ini(), "[Dictionary]\nSaveHistory=1\n");
  // Both have read the file before either closes.
  const std::unique_ptr<QProcess> first =
      start("choose whale\nwait 1500\nclose\n", "first", s_root / "first.log");
  const std::unique_ptr<QProcess> second = start("lookup kindly\nwait 1500\nclose\n", "second",
                                                 s_root / "second.log", {"--new-instance"});
  finish(*first);
  finish(*second);
  const ProfileFile saved(ini().string());
  std::vector<std::string> history;
  for (int i = 0;; ++i) {
    const auto line = saved.value("Dictionary", "History" + std::to_string(i));
    if (!line) break;
    history.push_back(line->substr(0, line->rfind(',')));
  }
  EXPECT_NE(std::find(history.begin(), history.end(), "whale"), history.end());
  EXPECT_NE(std::find(history.begin(), history.end(), "kind"), history.end());
  EXPECT_NE(std::find(history.begin(), history.end(), "dictionary"), history.end());
  std::sort(history.begin(), history.end());
  EXPECT_EQ(std::adjacent_find(history.begin(), history.end()), history.end());
}

TEST_F(ReaderEndToEnd, AReaderThatIsKilledHasSavedTheEntriesItShowed) {
  WriteFile(ini(), "[Dictionary]\nSaveHistory=1\n");
  const std::unique_ptr<QProcess> reader =
      start("choose whale\nlookup kindly\nwait 60000\n", "killed", s_root / "killed.log");
  // The session is saved a few seconds after an entry is shown.
  std::optional<std::string> newest;
  for (int i = 0; i < 200 && !(newest && newest->rfind("kind,", 0) == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    newest = ProfileFile(ini().string()).value("Dictionary", "History0");
  }
  reader->kill();
  reader->waitForFinished();
  ASSERT_TRUE(newest.has_value());
  EXPECT_EQ(newest->rfind("kind,", 0), 0u) << *newest;
  const ProfileFile saved(ini().string());
  EXPECT_EQ(saved.value("Dictionary", "History1").value_or("").rfind("whale,", 0), 0u);
  // The entry on display is the newest Back record, as at a close.
  EXPECT_EQ(saved.value("Dictionary", "Previous2").value_or(""),
            newest->substr(newest->rfind(',') + 1) + ",-1,0");
}

// The DDE service serves the dictionary on display: after a switch, other
// programs read and show that dictionary's headwords.
TEST_F(ReaderEndToEnd, TheDdeServiceServesTheDictionaryOnDisplay) {
  const fs::path dictd = s_root / "share" / "dictd";
  veltrix::testing::WriteTestWords(dictd);
  const fs::path log = s_root / "dde-switch.log";
  const std::unique_ptr<QProcess> reader =
      start("dictionary Test Words\nwait 60000\n", "dde-switch-script", log);
  ASSERT_TRUE(serves());
  // The sample's first headword until the switch is done, then the new one's.
  Dde first;
  for (int attempt = 0; attempt < 300; ++attempt) {
    first = dde({"index-to-string", "0"});
    if (first.code == 0 && first.out == "Narwhal\n") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(first.out, "Narwhal\n");
  EXPECT_EQ(dde({"execute", "[LOOKUP porpoise]"}).code, 0);
  EXPECT_EQ(dde({"execute", "[FILE.EXIT]"}).code, 0);
  finish(*reader);
  const std::vector<std::string> shown = EntriesShown(ReadFile(log));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Porpoise");
  fs::remove_all(dictd);
}

TEST_F(ReaderEndToEnd, AnotherProgramLooksUpSearchesAndClosesTheReaderThroughVeltrixDde) {
  WriteFile(ini(), "[Dictionary]\nSaveHistory=1\n");
  const fs::path log = s_root / "dde-timing.log";
  const std::unique_ptr<QProcess> reader = start("wait 60000\n", "dde-script", log);
  // The reader serves once its window is up.
  Dde topics;
  for (int attempt = 0; attempt < 300 && topics.code != 0; ++attempt) {
    topics = dde({"topics"});
    if (topics.code != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(topics.code, 0);
  EXPECT_EQ(topics.out, "System\nViewer\n");

  EXPECT_EQ(dde({"execute", "[LOOKUP whale]"}).code, 0);
  const Dde search = dde({"word-search", "whale"});
  ASSERT_EQ(search.code, 0);
  // Lines of "line TAB position TAB headword".
  std::vector<std::string> headwords;
  std::istringstream lines(search.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t', line.find('\t') + 1);
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(line.substr(0, line.find('\t')), std::to_string(headwords.size()));
    headwords.push_back(line.substr(tab + 1));
  }
  ASSERT_FALSE(headwords.empty());
  const std::size_t k = std::min<std::size_t>(2, headwords.size() - 1);
  EXPECT_EQ(dde({"execute", QString("[INDEXED_SEARCH(%1,whale)]").arg(k)}).code, 0);
  EXPECT_EQ(dde({"execute", "[BRING_TO_TOP]"}).code, 0);
  EXPECT_EQ(dde({"execute", "[NO_SUCH_COMMAND]"}).code, 1);
  EXPECT_EQ(dde({"request", "Viewer", "WordSearch"}).code, 1);
  EXPECT_EQ(dde({"bogus"}).code, 2);
  EXPECT_EQ(dde({"execute", "[FILE.EXIT]"}).code, 0);
  finish(*reader);
  EXPECT_EQ(dde({"topics"}).code, 3);

  const std::vector<std::string> shown = EntriesShown(ReadFile(log));
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], "whale");
  EXPECT_EQ(shown.back(), headwords[k]);
  // Exit saved the session: the entry shown last on top of the history.
  ProfileFile saved(ini().string());
  const std::string top = saved.value("Dictionary", "History0").value_or("");
  EXPECT_EQ(top.rfind(headwords[k] + ",", 0), 0u) << top;
}

// A second start of the reader, as a user makes it from the menu or with a
// word: it ends at once and the running reader shows the word.
TEST_F(ReaderEndToEnd, ASecondStartHandsItsWordToTheRunningReader) {
  const fs::path log = s_root / "first-reader.log";
  const std::unique_ptr<QProcess> first =
      start("wait 60000\n", "first-reader", log, {"whale"});
  ASSERT_TRUE(serves());
  const std::unique_ptr<QProcess> second =
      start("close\n", "second-reader", s_root / "second-reader.log", {"kindly"});
  finish(*second);
  const std::string said = second->readAllStandardError().toStdString();
  EXPECT_NE(said.find("brought to the front"), std::string::npos) << said;
  EXPECT_TRUE(EntriesShown(ReadFile(s_root / "second-reader.log")).empty())
      << "the second start opened a reader";

  // --new-instance: a reader of its own, which runs its script and closes.
  const fs::path own = s_root / "own-reader.log";
  const std::unique_ptr<QProcess> third =
      start("lookup cat\nclose\n", "own-reader", own, {"--new-instance"});
  finish(*third);
  EXPECT_FALSE(EntriesShown(ReadFile(own)).empty());

  EXPECT_EQ(dde({"execute", "[FILE.EXIT]"}).code, 0);
  finish(*first);
  const std::vector<std::string> shown = EntriesShown(ReadFile(log));
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], "whale");  // its own word at start
  EXPECT_EQ(shown.back(), "kind");              // the second start's word
}

// Two starts at the same moment beside the socket of a reader that died:
// one serves, the other hands over to it, and one exit leaves none.
TEST_F(ReaderEndToEnd, TwoStartsTogetherBesideAStaleSocketLeaveOneReader) {
  const std::string path = (runtime() / "veltrix-dde-QMVView").string();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    {
      const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
      fs::remove(path);
      ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ::close(dead);
    }
    const std::unique_ptr<QProcess> a = start("wait 60000\n", "race-a", s_root / "race-a.log");
    const std::unique_ptr<QProcess> b = start("wait 60000\n", "race-b", s_root / "race-b.log");
    // One of them ends, having handed over.
    QProcess* gone = nullptr;
    for (int i = 0; i < 600 && gone == nullptr; ++i) {
      for (QProcess* p : {a.get(), b.get()}) {
        if (p->waitForFinished(50)) gone = p;
      }
    }
    ASSERT_NE(gone, nullptr) << "both readers kept running";
    QProcess* left = gone == a.get() ? b.get() : a.get();
    EXPECT_EQ(gone->exitCode(), 0);
    EXPECT_EQ(left->state(), QProcess::Running);
    EXPECT_EQ(dde({"execute", "[FILE.EXIT]"}).code, 0);
    finish(*left);
    EXPECT_EQ(dde({"topics"}).code, 3) << "a reader was left that nobody can reach";
  }
}

// Another user has made every directory the service would use before us:
// the reader serves from its user's home instead, or says why it cannot.
TEST_F(ReaderEndToEnd, ADirectoryOfAnotherUserCannotTakeTheServiceAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make directories of another user";
  const passwd* other = ::getpwnam("nobody");
  if (other == nullptr) GTEST_SKIP() << "there is no user 'nobody' to own the directories";
  const std::string runUser = "/run/user/" + std::to_string(::geteuid());
  if (fs::exists(runUser)) GTEST_SKIP() << runUser << " exists: the reader would serve there";
  const fs::path theirs = s_root / "theirs";
  fs::create_directories(theirs / "run");
  fs::create_directories(theirs / "state/veltrix");
  for (const char* part : {"", "run", "state", "state/veltrix"}) {
    ASSERT_EQ(::chown((theirs / part).c_str(), other->pw_uid, other->pw_gid), 0);
    fs::permissions(theirs / part, fs::perms::owner_all, fs::perm_options::replace);
  }
  const fs::path home = s_root / "home-of-ours";
  fs::remove_all(home);
  QProcessEnvironment environment = readerEnvironment();
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((theirs / "run").string()));
  environment.insert("HOME", QString::fromStdString(home.string()));

  // Served from ~/.local/state/veltrix, which the client finds as well.
  {
    auto reader = std::make_unique<QProcess>();
    QProcessEnvironment withScript = environment;
    WriteFile(s_root / "taken-script", "wait 60000\n");
    withScript.insert("VELTRIX_SCRIPT", QString::fromStdString((s_root / "taken-script").string()));
    reader->setProcessEnvironment(withScript);
    reader->start(VELTRIX_READER_PROGRAM, {QString::fromStdString((s_root / "data").string())});
    ASSERT_TRUE(serves(environment));
    EXPECT_TRUE(fs::is_socket(home / ".local/state/veltrix/veltrix-dde-QMVView"));
    EXPECT_EQ(dde({"execute", "[FILE.EXIT]"}, environment).code, 0);
    finish(*reader);
  }
  // Every place taken: the reason reaches the user (standard error here; the
  // message box holds it on its second line).
  {
    environment.insert("XDG_STATE_HOME", QString::fromStdString((theirs / "state").string()));
    const Dde client = dde({"topics"}, environment);
    EXPECT_EQ(client.code, 3);
    EXPECT_NE(client.err.find("belongs to another user"), std::string::npos) << client.err;
  }
  fs::remove_all(theirs);
}

}  // namespace
}  // namespace veltrix::app
