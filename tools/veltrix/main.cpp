// The reader: resolves the data directory and the switches, loads the
// settings, adds the data directory's fonts for the run and shows the main
// frame around the dictionary window.

#include <QApplication>

#include <string>
#include <vector>

#include "app/dictionary_app.h"
#include "app/startup.h"
#include "page/dictionary_window.h"
#include "platform/data_fonts.h"
#include "platform/help_window.h"
#include "platform/qt_messages.h"
#include "resources/images.h"

using namespace veltrix;

int main(int argc, char** argv) {
  // Qt takes its own options (-platform, -style ...) out of argv; what is left
  // is the reader's command line.
  QApplication qtApplication(argc, argv);
  app::InitResourceImages();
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
  app::ApplyStartup(
      app::ResolveStartup(arguments, programPath, app::PathExistsOnDisk, environment));

  int result = 0;
  {
    const platform::DataFonts fonts(QString::fromLocal8Bit(app::GetDataDirectory().c_str()));
    // The client window opens the archives; the frame it goes into owns it.
    auto* window =
        new page::TDictionaryWindow(application.settings(), messages, app::GetDataDirectory());
    app::SDIDecFrame* frame = application.CreateMainWindow(window, window);
    window->SetUp(application.settingsFile());
    frame->ShowAsSaved();
    result = QApplication::exec();
  }
  return result;
}
