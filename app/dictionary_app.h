#pragma once
// The application object: owns the settings record, creates the main frame
// around the client window, handles Exit and saves everything when the frame
// closes.
//
// Exit under MinimizeOnExit minimises instead of closing only while the
// companion launcher's window exists. No such program exists on this
// platform, so the default finder never finds it and Exit always closes;
// setCompanionFinder lets a launcher integration (or a test) supply one.

#include <QCursor>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/frame_client.h"
#include "app/main_frame.h"
#include "app/settings.h"

namespace veltrix::platform {
class HelpService;
class MessageService;
class RightButtonFilter;
}  // namespace veltrix::platform

namespace veltrix::app {

class DictionaryApp final : public QObject, public FrameApplication {
  Q_OBJECT

 public:
  // Loads the settings record from section "Dictionary" of `settingsFile`
  // (a missing file gives the defaults). Needs a QApplication.
  DictionaryApp(std::string settingsFile, platform::MessageService& messages,
                platform::HelpService& help);
  ~DictionaryApp() override;

  static QString title();

  Settings& settings() { return m_settings; }
  const std::string& settingsFile() const { return m_settingsFile; }
  platform::MessageService& messages() { return m_messages; }
  platform::HelpService& help() { return m_help; }

  // Builds the frame with `clientWidget` (owned by the frame) in its middle
  // and `client` as its command side, places it from the settings and puts the
  // right-button filter in place. The frame is not shown yet.
  SDIDecFrame* CreateMainWindow(QWidget* clientWidget, FrameClient* client);
  SDIDecFrame* frame() const { return m_frame.get(); }

  // The Exit command.
  void CmExit();
  void setCompanionFinder(std::function<bool()> finder) { m_companionFinder = std::move(finder); }

  // FrameApplication
  bool HandleCommand(int id) override;
  std::optional<bool> CommandEnabled(int id) const override;
  // Collects the placement of the frame and the palettes, pushes the entry on
  // display onto the Back path and writes the settings file; always true.
  bool CanClose() override;
  // A change is saved after kSessionSaveDelayMs (at most one save per delay
  // while the user reads on), or at once when `now`.
  void SessionChanged(bool now) override;

  // Writes the settings file as a close would, without changing the session:
  // the frame's placement, the history and the Back path with the entry on
  // display on top. The palettes keep the placement they were given. What is
  // saved is copied here; the file is written (locked, merged, replaced
  // atomically) on a thread of its own, so its syncs never hold up the
  // window. A save asked for while one is being written follows it, with
  // the session as it is then. A failure is told once it is known.
  void SaveSession();
  bool saveScheduled() const { return m_saveTimer.isActive(); }
  bool saveRunning() const { return m_saveRunning; }
  // Waits until no save is being written (and none follows), telling what
  // they found as SaveSession would.
  void waitForSave();

  static constexpr int kSessionSaveDelayMs = 3000;

 private:
  std::string m_settingsFile;
  Settings m_settings;
  platform::MessageService& m_messages;
  platform::HelpService& m_help;
  std::function<bool()> m_companionFinder;
  std::unique_ptr<SDIDecFrame> m_frame;
  std::unique_ptr<platform::RightButtonFilter> m_rightButton;
  QTimer m_saveTimer;
  bool m_saveFailureShown = false;
  bool m_unlockedSaveShown = false;

  // The save being written on m_saver, handed back when it is done.
  struct SaveJob;
  std::thread m_saver;
  bool m_saveRunning = false;
  bool m_saveAgain = false;
  std::mutex m_finishedMutex;
  std::shared_ptr<SaveJob> m_finished;

  // Writes the file now, on this thread; a failure is told to the user once per session.
  void writeSettings(const HistoryListModel* history, const TPrevious* backList);
  // Tells the user what a save found (once per session each).
  void reportSave(const storage::Status& error, const std::string& lockProblem);
  // Takes back a save the thread has finished, and starts the one asked for meanwhile.
  void finishSave();
};

// The hand shown over clickable parts of an entry, loaded once on first use.
const QCursor& HotSpotCursor();

}  // namespace veltrix::app
