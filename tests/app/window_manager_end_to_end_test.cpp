// The real reader on a real X server with a real window manager (Xvfb and
// openbox, both started here on a display of their own): minimising and
// restoring the main window with its palettes shown, and moving and sizing a
// palette with the mouse, as a user does; what the reader saved is read back.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/profile.h"
#include "tests/program_run.h"
#include "tests/temp_dir.h"

namespace veltrix::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kTools[] = {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"};

using Output = veltrix::testing::ProgramResult;

struct WindowInfo {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
  std::string state;  // WM_STATE: "Normal", "Iconic" or empty (withdrawn)
};

// Polls `done` every 50 ms for at most `limit`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

class WindowManagerEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : kTools) {
      if (QStandardPaths::findExecutable(tool).isEmpty()) {
        s_missing = std::string(tool) + " is not installed (scripts/install-deps installs it)";
        return;
      }
    }
    s_temp = std::make_unique<veltrix::testing::TempDir>("veltrix-wm");
    s_root = s_temp->path();
    for (const char* dir : {"home", "config", "run"}) fs::create_directories(s_root / dir);
    fs::permissions(s_root / "run", fs::perms::owner_all, fs::perm_options::replace);

    QStringList sources;
    for (const auto& file : fs::directory_iterator(VELTRIX_SAMPLES_DIR "/main")) {
      if (file.path().extension() == ".vsrc") sources << QString::fromStdString(file.path());
    }
    sources.sort();
    sources << "-o" << QString::fromStdString((s_root / "data").string());
    QProcess build;
    build.start(VELTRIX_BUILD_PROGRAM, sources);
    ASSERT_TRUE(build.waitForFinished(60000));
    ASSERT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();

    // The server writes the display it chose to its standard output.
    s_server = std::make_unique<QProcess>();
    s_server->setProcessChannelMode(QProcess::SeparateChannels);
    s_server->start(
        "Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
    std::string display;
    ASSERT_TRUE(WaitFor([&] {
      s_server->waitForReadyRead(100);
      display += s_server->readAllStandardOutput().toStdString();
      return display.find('\n') != std::string::npos || s_server->state() == QProcess::NotRunning;
    }));
    display = display.substr(0, display.find('\n'));
    ASSERT_FALSE(display.empty()) << s_server->readAllStandardError().toStdString();
    s_display = ":" + display;

    s_windowManager = std::make_unique<QProcess>();
    s_windowManager->setProcessEnvironment(environment());
    s_windowManager->start("openbox", {});
    ASSERT_TRUE(WaitFor([] {
      return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") !=
             std::string::npos;
    })) << "openbox did not start";
  }

  static void TearDownTestSuite() {
    for (std::unique_ptr<QProcess>* process : {&s_windowManager, &s_server}) {
      if (*process) {
        (*process)->terminate();
        if (!(*process)->waitForFinished(5000)) {
          (*process)->kill();
          (*process)->waitForFinished();
        }
        process->reset();
      }
    }
    s_temp.reset();
  }

  void SetUp() override {
    if (!s_missing.empty()) GTEST_SKIP() << s_missing;
    fs::remove(ini());
  }

  void TearDown() override {
    if (m_reader && m_reader->state() != QProcess::NotRunning) {
      m_reader->kill();
      m_reader->waitForFinished();
    }
  }

  static fs::path ini() { return s_root / "config" / "veltrix.ini"; }

  static QProcessEnvironment environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(s_display));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", QString::fromStdString((s_root / "home").string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((s_root / "config").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((s_root / "run").string()));
    env.remove("WAYLAND_DISPLAY");
    return env;
  }

  static Output run(const QString& program, const QStringList& arguments) {
    return veltrix::testing::RunProgram(program, arguments, environment(), 20000);
  }

  static Output xdotool(const QStringList& arguments) { return run("xdotool", arguments); }
  static Output dde(const QStringList& arguments) { return run(VELTRIX_DDE_PROGRAM, arguments); }

  // The first window whose name matches the regular expression, or empty.
  static QString findWindow(const QString& name) {
    const std::string out = xdotool({"search", "--name", name}).out;
    return QString::fromStdString(out.substr(0, out.find('\n')));
  }

  static WindowInfo info(const QString& window) {
    WindowInfo w;
    std::istringstream lines(run("xwininfo", {"-id", window}).out);
    for (std::string line; std::getline(lines, line);) {
      const auto number = [&line] { return std::stoi(line.substr(line.find(':') + 1)); };
      if (line.find("Absolute upper-left X:") != std::string::npos) w.x = number();
      if (line.find("Absolute upper-left Y:") != std::string::npos) w.y = number();
      if (line.find("  Width:") != std::string::npos) w.width = number();
      if (line.find("  Height:") != std::string::npos) w.height = number();
      if (line.find("Map State: IsViewable") != std::string::npos) w.viewable = true;
    }
    const std::string state = run("xprop", {"-id", window, "WM_STATE"}).out;
    const std::size_t at = state.find("window state: ");
    if (at != std::string::npos) {
      w.state = state.substr(at + 14);
      w.state = w.state.substr(0, w.state.find_first_of("\n\r\t "));
    }
    return w;
  }

  // Starts the reader on the sample data; waits for the main window and,
  // when `palettes`, for both palettes on the screen.
  void start(const std::string& settings, bool palettes) {
    std::ofstream(ini(), std::ios::binary) << settings;
    m_reader = std::make_unique<QProcess>();
    m_reader->setProcessEnvironment(environment());
    m_reader->start(VELTRIX_READER_PROGRAM, {QString::fromStdString((s_root / "data").string())});
    ASSERT_TRUE(WaitFor([this, palettes] {
      m_main = findWindow("on Veltrix$");
      m_found = findWindow("^Auto Search$");
      m_history = findWindow("^History List$");
      return !m_main.isEmpty() && info(m_main).state == "Normal" &&
             (!palettes || (!m_found.isEmpty() && !m_history.isEmpty() && info(m_found).viewable &&
                            info(m_history).viewable));
    })) << "the reader's windows did not appear";
    // The DDE service is up once the window is.
    ASSERT_TRUE(WaitFor([] { return dde({"topics"}).code == 0; }));
  }

  // Ends the reader through DDE, as another program would; it saves its settings.
  void exitReader() {
    EXPECT_EQ(dde({"execute", "[FILE.EXIT]"}).code, 0);
    EXPECT_TRUE(m_reader->waitForFinished(30000)) << "the reader did not close";
    EXPECT_EQ(m_reader->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_reader->exitCode(), 0) << m_reader->readAllStandardError().toStdString();
  }

  // Ctrl+F in the main window; `search` is the Search dialog's window.
  void openSearch(QString& search) {
    xdotool({"windowactivate", "--sync", m_main});
    xdotool({"key", "ctrl+f"});
    ASSERT_TRUE(WaitFor([&search] {
      search = findWindow("^Search$");
      return !search.isEmpty() && info(search).viewable;
    })) << "the Search dialog did not open";
  }

  void minimise() {
    ASSERT_EQ(xdotool({"windowminimize", m_main}).code, 0);
    EXPECT_TRUE(WaitFor([this] {
      return info(m_main).state == "Iconic" && !info(m_found).viewable && !info(m_history).viewable;
    })) << "minimising left a window on the screen";
    // Long enough for the application to count as inactive: a restore then
    // also brings it back to active.
    std::this_thread::sleep_for(1000ms);
  }

  // Presses the left button at (x, y) and releases it at (x + dx, y + dy)
  // after moving there in steps, with `modifier` held when one is given.
  static void drag(int x, int y, int dx, int dy, const QString& modifier = {}) {
    xdotool({"mousemove", QString::number(x), QString::number(y)});
    std::this_thread::sleep_for(100ms);
    if (!modifier.isEmpty()) xdotool({"keydown", modifier});
    xdotool({"mousedown", "1"});
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
      xdotool({"mousemove", QString::number(x + dx * step / kSteps),
               QString::number(y + dy * step / kSteps)});
      std::this_thread::sleep_for(40ms);
    }
    // Longer than the time after which an application without the focus counts as inactive.
    std::this_thread::sleep_for(1000ms);
    xdotool({"mouseup", "1"});
    if (!modifier.isEmpty()) xdotool({"keyup", modifier});
    std::this_thread::sleep_for(200ms);
  }

  static inline std::string s_missing;
  static inline fs::path s_root;
  static inline std::string s_display;
  static inline std::unique_ptr<veltrix::testing::TempDir> s_temp;
  static inline std::unique_ptr<QProcess> s_server;
  static inline std::unique_ptr<QProcess> s_windowManager;

  std::unique_ptr<QProcess> m_reader;
  QString m_main;
  QString m_found;
  QString m_history;
};

const char* const kSettings =
    "[Dictionary]\nSaveWindowPos=1\nMainX=60\nMainY=60\nMainW=520\nMainH=460\n";

TEST_F(WindowManagerEndToEnd, AWindowMinimisedWithItsPalettesShownIsRestoredByEveryPath) {
  ASSERT_NO_FATAL_FAILURE(start(kSettings, true));
  struct Restore {
    const char* path;
    bool rollUpHistory;  // roll the History List up before minimising
    std::function<void(const QString& main)> restore;
  };
  const Restore paths[] = {
      {"_NET_ACTIVE_WINDOW (a taskbar, Alt+Tab)", false,
       [](const QString& main) {
         xdotool({"windowactivate", main});
       }},
      {"[BRING_TO_TOP]", false,
       [](const QString&) {
         EXPECT_EQ(dde({"execute", "[BRING_TO_TOP]"}).code, 0);
       }},
      {"mapping the window", false,
       [](const QString& main) {
         xdotool({"windowmap", main});
       }},
      {"_NET_ACTIVE_WINDOW, History List rolled up", true,
       [](const QString& main) {
         xdotool({"windowactivate", main});
       }},
  };
  for (const Restore& path : paths) {
    SCOPED_TRACE(path.path);
    if (path.rollUpHistory) {
      const WindowInfo history = info(m_history);
      xdotool({"mousemove", QString::number(history.x + history.width / 2),
               QString::number(history.y + 4)});
      xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
      ASSERT_TRUE(WaitFor([this] { return info(m_history).height < 40; }))
          << "the caption's double click did not roll the palette up";
    }
    const WindowInfo found = info(m_found);
    const WindowInfo history = info(m_history);
    ASSERT_NO_FATAL_FAILURE(minimise());
    path.restore(m_main);
    const auto restored = [this] {
      return info(m_main).state == "Normal" && info(m_found).viewable && info(m_history).viewable;
    };
    ASSERT_TRUE(WaitFor(restored)) << "state " << info(m_main).state;
    // The window stays restored: nothing minimises it again a moment later.
    std::this_thread::sleep_for(1000ms);
    ASSERT_TRUE(restored()) << "state " << info(m_main).state;
    // The palettes are back where they were, rolled up or not as they were.
    for (const auto& [before, now] :
         {std::pair{found, info(m_found)}, std::pair{history, info(m_history)}}) {
      EXPECT_EQ(now.x, before.x);
      EXPECT_EQ(now.y, before.y);
      EXPECT_EQ(now.height, before.height);
    }
  }
  exitReader();
  const ProfileFile saved(ini().string());
  EXPECT_EQ(saved.value("Dictionary", "MainState").value_or(""), "0");
  EXPECT_EQ(saved.value("Dictionary", "FoundState").value_or(""), "2");
  EXPECT_EQ(saved.value("Dictionary", "HistoryState").value_or(""), "1");
}

TEST_F(WindowManagerEndToEnd, AModalDialogMinimisedTakesTheWindowAlongAndComesBackWithIt) {
  ASSERT_NO_FATAL_FAILURE(start(kSettings, true));
  QString search;
  ASSERT_NO_FATAL_FAILURE(openSearch(search));
  // Its own minimise (the window manager draws the button for every dialog)
  // minimises the window it belongs to, palettes and all.
  ASSERT_EQ(xdotool({"windowminimize", search}).code, 0);
  ASSERT_TRUE(WaitFor([this] {
    return info(m_main).state == "Iconic" && !info(m_found).viewable && !info(m_history).viewable;
  }));
  std::this_thread::sleep_for(1000ms);
  xdotool({"windowactivate", m_main});
  const auto restored = [this, &search] {
    return info(m_main).state == "Normal" && info(search).state == "Normal" &&
           info(search).viewable && info(m_found).viewable && info(m_history).viewable;
  };
  ASSERT_TRUE(WaitFor(restored));
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(restored());
  // The dialog still answers: Esc closes it.
  xdotool({"windowactivate", "--sync", search});
  xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitFor([&search] { return !info(search).viewable; }));
  exitReader();
}

TEST_F(WindowManagerEndToEnd, HelpFromTheSearchDialogOpensInFrontInsideTheScreenAndAnswers) {
  ASSERT_NO_FATAL_FAILURE(start(kSettings, true));
  QString search;
  ASSERT_NO_FATAL_FAILURE(openSearch(search));
  xdotool({"key", "alt+h"});
  QString help;
  ASSERT_TRUE(WaitFor([&help] {
    help = findWindow("^Veltrix Help$");
    return !help.isEmpty() && info(help).viewable;
  })) << "no help window";
  // In front: it has the focus, and the window manager keeps it over the dialog.
  EXPECT_TRUE(WaitFor([&help] {
    return run("xprop", {"-root", "_NET_ACTIVE_WINDOW"})
               .out.find("0x" + QString::number(help.toULongLong(), 16).toStdString()) !=
           std::string::npos;
  }));
  EXPECT_NE(run("xprop", {"-id", help, "WM_TRANSIENT_FOR"}).out.find("window id"),
            std::string::npos);
  const WindowInfo placed = info(help);
  EXPECT_GE(placed.x, 0);
  EXPECT_GE(placed.y, 0);
  EXPECT_LE(placed.x + placed.width, 1024);
  EXPECT_LE(placed.y + placed.height, 768);
  // It takes keys while the dialog is up: Esc closes the help, not the dialog.
  xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitFor([&help] { return !info(help).viewable; }));
  EXPECT_TRUE(info(search).viewable);
  xdotool({"windowactivate", "--sync", search});
  xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitFor([&search] { return !info(search).viewable; }));
  exitReader();
}

TEST_F(WindowManagerEndToEnd, APaletteMovesAndSizesWithTheMouseAndIsSavedWhereItLastWas) {
  ASSERT_NO_FATAL_FAILURE(start(kSettings, true));
  const WindowInfo before = info(m_found);
  // The caption, dragged.
  drag(before.x + before.width / 2, before.y + 4, 120, 60);
  const WindowInfo moved = info(m_found);
  EXPECT_TRUE(moved.viewable) << "the palette hid during its move";
  EXPECT_NEAR(moved.x, before.x + 120, 12);
  EXPECT_NEAR(moved.y, before.y + 60, 12);
  // The bottom edge, dragged down.
  drag(moved.x + moved.width / 2, moved.y + moved.height - 1, 0, 50);
  const WindowInfo sized = info(m_found);
  EXPECT_TRUE(sized.viewable);
  EXPECT_EQ(sized.x, moved.x);
  EXPECT_NEAR(sized.height, moved.height + 50, 12);
  // Alt and a drag anywhere on the History List: the window manager's move.
  const WindowInfo history = info(m_history);
  drag(history.x + history.width / 2, history.y + history.height / 2, -40, 30, "alt");
  const WindowInfo historyMoved = info(m_history);
  EXPECT_TRUE(historyMoved.viewable);
  EXPECT_NEAR(historyMoved.x, history.x - 40, 12);
  EXPECT_NEAR(historyMoved.y, history.y + 30, 12);

  // A minimise and a restore since change nothing of what is saved.
  ASSERT_NO_FATAL_FAILURE(minimise());
  xdotool({"windowactivate", m_main});
  ASSERT_TRUE(WaitFor([this] { return info(m_found).viewable && info(m_history).viewable; }));
  const WindowInfo found = info(m_found);
  const WindowInfo last = info(m_history);
  exitReader();
  const ProfileFile saved(ini().string());
  const auto key = [&saved](const char* name) {
    return std::stoi(saved.value("Dictionary", name).value_or("-99999"));
  };
  EXPECT_EQ(key("FoundX"), found.x);
  EXPECT_EQ(key("FoundY"), found.y);
  EXPECT_EQ(key("FoundH"), found.height);
  EXPECT_EQ(key("HistoryX"), last.x);
  EXPECT_EQ(key("HistoryY"), last.y);
  EXPECT_EQ(key("FoundState"), 2);
  EXPECT_EQ(key("HistoryState"), 2);
}

TEST_F(WindowManagerEndToEnd,
       AReaderClosedWhileMinimisedStartsMinimisedAndIsRestoredWithItsPalettes) {
  ASSERT_NO_FATAL_FAILURE(start(kSettings, true));
  ASSERT_NO_FATAL_FAILURE(minimise());
  exitReader();
  EXPECT_EQ(ProfileFile(ini().string()).value("Dictionary", "MainState").value_or(""), "1");

  m_reader = std::make_unique<QProcess>();
  m_reader->setProcessEnvironment(environment());
  m_reader->start(VELTRIX_READER_PROGRAM, {QString::fromStdString((s_root / "data").string())});
  ASSERT_TRUE(WaitFor([this] {
    m_main = findWindow("on Veltrix$");
    return !m_main.isEmpty() && info(m_main).state == "Iconic";
  })) << "the reader did not open minimised";
  ASSERT_TRUE(WaitFor([] { return dde({"topics"}).code == 0; }));
  xdotool({"windowactivate", m_main});
  ASSERT_TRUE(WaitFor([this] {
    m_found = findWindow("^Auto Search$");
    m_history = findWindow("^History List$");
    return info(m_main).state == "Normal" && !m_found.isEmpty() && !m_history.isEmpty() &&
           info(m_found).viewable && info(m_history).viewable;
  }));
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(info(m_main).state, "Normal");
  exitReader();
}

}  // namespace
}  // namespace veltrix::app
