// The reader: resolves the data directory and the switches, loads the
// settings, adds the data directory's fonts for the run and shows the main
// frame around the dictionary window.

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/dictionary_app.h"
#include "app/frame_client.h"
#include "app/settings.h"
#include "app/startup.h"
#include "platform/data_fonts.h"
#include "platform/help_window.h"
#include "platform/qt_messages.h"
#include "resources/images.h"

namespace {

using namespace veltrix;

// The client area until the dictionary window is part of the build: an empty
// widget that handles no command and has no palettes, history or Back path.
class EmptyClient final : public app::FrameClient {
 public:
  void AttachFrame(app::FrameServices&) override {}
  bool HandleCommand(int) override { return false; }
  std::optional<bool> CommandEnabled(int) const override { return std::nullopt; }
  std::optional<bool> CommandChecked(int) const override { return std::nullopt; }
  void CollectPalettePlacement(app::Settings&) override {}
  void PushCurrentEntry() override {}
  const app::HistoryListModel* HistoryList() const override { return nullptr; }
  const app::TPrevious* BackList() const override { return nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
  // Qt takes its own options (-platform, -style ...) out of argv; what is left
  // is the reader's command line.
  QApplication qtApplication(argc, argv);
  app::InitResourceImages();
  const app::Environment environment = app::ProcessEnvironment();

  platform::HelpWindow help;
  platform::QtMessages messages;
  EmptyClient client;  // outlives the frame, which the application object owns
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
    app::SDIDecFrame* frame = application.CreateMainWindow(new QWidget, &client);
    frame->ShowAsSaved();
    result = QApplication::exec();
  }
  return result;
}
