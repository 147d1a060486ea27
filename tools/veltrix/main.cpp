// The reader: resolves the data directory and the switches, loads the
// settings, adds the data directory's fonts for the run and shows the main
// frame around the dictionary window.
//
// Two environment variables serve measuring and testing: VELTRIX_TIMING=FILE
// writes the timing log (platform/timing_log.h), VELTRIX_SCRIPT=FILE performs
// a reader script after start (tools/veltrix/reader_script.h).

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dde_server.h"
#include "app/dictionary_app.h"
#include "app/reader_style.h"
#include "app/startup.h"
#include "document/data_fonts.h"
#include "page/dictionary_window.h"
#include "page/media.h"
#include "platform/ansi_text.h"
#include "platform/dde_socket.h"
#include "platform/help_window.h"
#include "platform/qt_messages.h"
#include "platform/reader_colours.h"
#include "platform/timing_log.h"
#include "resources/images.h"
#include "resources/string_table.h"
#include "storage/file.h"
#include "tools/veltrix-build/dictionaries.h"
#include "storage/result.h"
#include "tools/veltrix-dde/dde_tool.h"
#include "tools/veltrix/dde_target.h"
#include "tools/veltrix/dictionary_chooser.h"
#include "tools/veltrix/reader_script.h"
#include "veltrix/version.h"

using namespace veltrix;

namespace {

constexpr const char* kUsage =
    "Usage: veltrix [/8] [/M] [--new-instance] [DATADIR] [WORD]\n"
    "\n"
    "The dictionary reader. It opens the main dictionary of the data directory\n"
    "(vurel.qvn), else its children's dictionary (child.qvn). While a reader of\n"
    "this user runs, a second start brings that one to the front instead (and\n"
    "shows WORD there).\n"
    "\n"
    "  DATADIR      the data directory; else $VELTRIX_DATA; else the program's own\n"
    "               directory when it holds a dictionary; else an installed one:\n"
    "               GCIDE when installed, else the first main dictionary (else\n"
    "               children's) among the subdirectories of $XDG_DATA_HOME/veltrix,\n"
    "               veltrix/ in each $XDG_DATA_DIRS entry and share/veltrix beside\n"
    "               the program's bin directory, and the dictd databases under\n"
    "               dictd/ of the same places (/usr/share/dictd)\n"
    "  /8, -8       play recordings as 8-bit sound\n"
    "  /M, -m       Exit minimises the window instead of closing it\n"
    "  WORD         a word to look up: an argument without '/' that names no\n"
    "               existing path\n"
    "  --new-instance  a reader of its own even while one runs (it does not\n"
    "               serve DDE then)\n"
    "  --help       this text\n"
    "  --version    the version and the licence\n"
    "\n"
    "Tools > Dictionaries (and Ctrl+D, the next one) shows another installed\n"
    "dictionary; a dictd database is compiled on first use into\n"
    "$XDG_CACHE_HOME/veltrix/NAME (~/.cache/veltrix/NAME), or read from\n"
    "/var/cache/veltrix/NAME when current there.\n"
    "\n"
    "Qt's own options (-platform, -style ...) are taken as well. Settings live in\n"
    "$XDG_CONFIG_HOME/veltrix.ini (~/.config/veltrix.ini).\n";

// How long a second start waits for the reader that claimed the service to
// come up and answer.
constexpr std::chrono::seconds kStartingReaderWait{10};

// A second start of the reader: while another reader of this user holds the
// service, the start goes to that one (to the front, with the word) and this
// process ends with the exit code returned. With --new-instance, or when that
// reader cannot be reached, this one runs on its own, without the service.
std::optional<int> HandedOver(platform::DdeSocketServer& transport,
                              const app::StartupResult& startup) {
  if (startup.newInstance) return std::nullopt;
  std::string error;
  if (transport.Claim(app::DdeServer::kServiceName, error) !=
      platform::DdeNameClaim::Result::kHeldByAnother)
    return std::nullopt;
  const int code = dde::HandOverToRunningReader(startup.lookupWord, kStartingReaderWait, std::cerr);
  if (code == dde::kUsage) return code;
  if (code != dde::kDone) {
    std::fputs("veltrix: this reader runs on its own\n", stderr);
    return std::nullopt;
  }
  std::fputs("veltrix: a reader is running; it was brought to the front\n", stderr);
  if (startup.dataDirectoryGiven) {
    std::fputs("veltrix: it keeps its own data directory; --new-instance opens another one in a "
               "reader of its own\n",
               stderr);
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before anything needs a display, as is an unknown option.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::string_view(argv[i]) == "--version") {
      PrintVersion("veltrix");
      return 0;
    }
  }
  if (const auto unknown = app::FirstUnknownOption(std::vector<std::string>(argv, argv + argc))) {
    std::fprintf(stderr, "veltrix: unknown option %s\n\n%s",
                 storage::EscapeControlBytes(*unknown).c_str(), kUsage);
    return 2;
  }
  const std::vector<std::string> given(argv, argv + argc);
  if (!app::DisplayNamed(given, app::ProcessEnvironment())) {
    std::fputs("veltrix: no display to show the reader on (DISPLAY is not set); veltrix-lookup "
               "WORD prints an entry without one\n",
               stderr);
    return 1;
  }
  platform::TimingLog::instance();
  // Qt takes its own options (-platform, -style ...) out of argv; what is left
  // is the reader's command line.
  QApplication qtApplication(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("org.veltrix.Veltrix"));
  // The reader's own colours, whatever the desktop's theme.
  platform::UseReaderColours();
  // Tall scroll bars drawn without waking Qt's paint threads.
  app::UseReaderStyle();
  resources::InitResourceImages();
  const app::Environment environment = app::ProcessEnvironment();

  platform::HelpWindow help;
  platform::QtMessages messages;
  // The settings first, then the data directory and the switches, then the
  // data directory's fonts; the fonts go again after the loop, before the
  // application object.
  app::DictionaryApp application(app::SettingsFilePath(environment), messages, help);

  const std::vector<std::string> arguments(argv, argv + argc);
  std::string programPath = app::OwnProgramPath();
  if (programPath.empty() && argc > 0) programPath = argv[0];
  app::StartupResult startup =
      app::ResolveStartup(arguments, programPath, app::PathExistsOnDisk, environment);
  // The installed dictionaries: the one start-up chose, compiled first when
  // it is a dictd database without a current cache.
  const build::CacheRoots cacheRoots = build::CacheRootsOf(environment);
  const std::optional<build::InstalledDictionary> installed =
      build::ChooseAtStartup(startup, environment, cacheRoots);
  build::Catalogue catalogue =
      build::FindInstalledDictionaries(startup.programDirectory, environment, cacheRoots);
  std::optional<std::size_t> shown;
  std::optional<std::size_t> compileFirst;
  if (installed) {
    if (installed->state == build::DictionaryState::kNotCompiled)
      compileFirst = catalogue.Find(installed->name);
    else
      shown = catalogue.Find(installed->name);
  } else if (const app::DictionaryKind kind =
                 app::DictionaryIn(startup.dataDirectory, app::PathExistsOnDisk);
             kind != app::DictionaryKind::kNone) {
    // A data directory named on the command line is listed too, so that the
    // user can come back to it.
    shown = build::AddDataDirectory(catalogue, startup.dataDirectory,
                                    kind == app::DictionaryKind::kChildren);
  }
  app::ApplyStartup(startup);
  // Other programs talk to the reader through the DDE service; without it
  // the reader runs on alone.
  platform::DdeSocketServer ddeTransport;
  std::unique_ptr<app::DdeServer> dde;
  std::string ddeError;
  const bool ddeReady = ddeTransport.Initialize(
      [&dde](const platform::DdeTransaction& transaction) {
        return dde ? dde->DDECallBack(transaction) : platform::DdeResult{};
      },
      ddeError);
  if (ddeReady) {
    if (const std::optional<int> code = HandedOver(ddeTransport, startup)) return *code;
  }

  // Said once, before the main window; the reader then runs without data.
  if (const auto message = app::MissingDataDirectoryMessage(startup)) {
    messages.ShowMessage(*message, platform::ToAnsi(app::DictionaryApp::title()),
                         platform::MessageIcon::kWarning);
  }
  if (!ddeReady) {
    std::fprintf(stderr, "veltrix: no DDE service: %s\n", ddeError.c_str());
    // A desktop start shows no standard error: the reason goes on a line of its own.
    messages.ShowMessage(
        "Initialization failed.\n" + platform::ToAnsi(QString::fromLocal8Bit(ddeError.c_str())),
                         resources::LoadResourceString(resources::kStringTitle),
                         platform::MessageIcon::kError);
  }

  int result = 0;
  {
    const document::DataFonts fonts(QString::fromLocal8Bit(app::GetDataDirectory().c_str()));
    // The client window opens the archives; the frame it goes into owns it.
    auto* window =
        new page::TDictionaryWindow(application.settings(), messages, app::GetDataDirectory());
    window->setHelpService(&help);
    app::SDIDecFrame* frame = application.CreateMainWindow(window, window);
    window->SetUp(application.settingsFile());
    frame->ShowAsSaved();
    reader::DictionaryChooser chooser(std::move(catalogue), cacheRoots, shown, *window, *frame,
                                      messages);
    if (compileFirst) chooser.Choose(*compileFirst);
    reader::ReaderDdeTarget ddeTarget(*window, *frame);
    // The word of the command line, once the window is up.
    if (!startup.lookupWord.empty()) {
      // In the word list's coding, so that a word in any script is looked up.
      const std::string word = platform::ToListText(
          QString::fromLocal8Bit(startup.lookupWord.c_str()),
          window->reader().wordList().Coding() == search::HeadwordCoding::kUtf8);
      QTimer::singleShot(0, window, [window, word] { window->LookUpWord(word, false); });
    }
    if (ddeReady) {
      dde =
          std::make_unique<app::DdeServer>(ddeTransport, ddeTarget, messages,
                                           resources::LoadResourceString(resources::kStringTitle));
      dde->Register();
    }
    std::unique_ptr<reader::ReaderScript> script;
    if (const QString path = qEnvironmentVariable("VELTRIX_SCRIPT"); !path.isEmpty()) {
      std::string text;
      std::string error;
      // A script is a short list of actions; a FIFO or a huge file is refused.
      if (storage::ReadRegularFile(path.toStdString(), std::uint64_t{1} << 20, text, error)) {
        script = std::make_unique<reader::ReaderScript>(reader::ParseScript(text), *window, *frame);
        script->start();
      } else {
        std::fprintf(stderr, "veltrix: cannot read the script: %s\n", error.c_str());
      }
    }
    result = QApplication::exec();
    dde.reset();
  }
  return result;
}
