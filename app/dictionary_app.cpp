/*
 * Ties the settings file to the life of the main frame: loaded at construction, saved in the
 * background while the session runs, and written once more on the window's thread at close. A
 * background save copies the session into a job, and the worker thread writes from that job alone.
 * The result returns through a mutex-guarded pointer and a queued call, which joins the thread and
 * reports. One worker runs at a time, and requests made meanwhile fold into a single following
 * save. The close waits for this chain to end, so an older copy cannot overwrite its newer state.
 */
#include "app/dictionary_app.h"

#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "platform/ansi_text.h"
#include "platform/help.h"
#include "platform/messages.h"
#include "platform/right_button_filter.h"
#include "resources/images.h"
#include "resources/string_table.h"

namespace veltrix::app {

DictionaryApp::DictionaryApp(std::string settingsFile, platform::MessageService& messages,
                             platform::HelpService& help)
    : m_settingsFile(std::move(settingsFile)), m_messages(messages), m_help(help) {
  // Temporaries of a save that was killed half-way; a save running now in
  // another reader has a newer one, which stays.
  if (!m_settingsFile.empty())
    RemoveStaleTemporaries(m_settingsFile, static_cast<std::int64_t>(std::time(nullptr)) - 10);
  LoadSettings(m_settings, kSettingsSection, m_settingsFile);
  m_saveTimer.setSingleShot(true);
  m_saveTimer.setInterval(kSessionSaveDelayMs);
  connect(&m_saveTimer, &QTimer::timeout, this, &DictionaryApp::SaveSession);
}

// What a save writes, copied from the session when it was asked for, so the
// thread that writes it shares nothing with the window.
struct DictionaryApp::SaveJob {
  // The History lines as they were.
  class Lines final : public HistoryListModel {
   public:
    // A null model or one without a count leaves m_count unset and copies no lines; count() then
    // still tells an unknown count from an empty history.
    explicit Lines(const HistoryListModel* model) {
      if (model == nullptr) return;
      m_count = model->count();
      for (int i = 0; i < m_count.value_or(0); ++i)
        m_lines.emplace_back(model->text(i), model->itemData(i));
      m_session = model->sessionLines();
    }
    std::optional<int> count() const override { return m_count; }
    // The index is not checked: it must lie between 0 and the copied count minus one.
    std::string text(int index) const override { return m_lines[static_cast<std::size_t>(index)].first; }
    std::uint32_t itemData(int index) const override {
      return m_lines[static_cast<std::size_t>(index)].second;
    }
    // The copy is read-only, so both changing calls refuse.
    int append(const std::string&) override { return -1; }
    bool setItemData(int, std::uint32_t) override { return false; }
    std::size_t sessionLines() const override { return m_session; }

   private:
    std::optional<int> m_count;
    std::vector<std::pair<std::string, std::uint32_t>> m_lines;
    std::size_t m_session = 0;
  };

  // One dictionary's History lines, Back path and word list as they were.
  struct Session {
    std::string name;
    std::optional<Lines> history;
    std::unique_ptr<TPrevious> backList;
    std::optional<HistoryOwner> owner;

    // Lines and owner are copied, but the Back path is taken over, so the caller must pass a list
    // of its own.
    void Take(const HistoryListModel* lines, std::unique_ptr<TPrevious> back,
              const HistoryOwner* of) {
      if (lines != nullptr) history.emplace(lines);
      backList = std::move(back);
      if (of != nullptr) owner = *of;
    }
    const HistoryListModel* historyList() const { return history ? &*history : nullptr; }
    const HistoryOwner* ownerOf() const { return owner ? &*owner : nullptr; }
  };

  Settings settings;
  std::string file;
  Session shown;                // the dictionary on display
  std::vector<Session> others;  // the other dictionaries shown during the session
  storage::Status error;
  std::string lockProblem;

  // Runs on the worker thread. The request points into this job, which must stay in place and
  // unchanged until SaveSettingsFile returns.
  void Write() {
    SaveRequest request{shown.historyList(), shown.backList.get(), shown.ownerOf(), &lockProblem};
    request.name = shown.name;
    for (const Session& other : others)
      request.others.push_back(
          DictionarySession{other.name, other.historyList(), other.backList.get(), other.ownerOf()});
    error = SaveSettingsFile(settings, kSettingsSection, file, request);
  }
};

// The join is also required by the language: destroying a std::thread that is still joinable
// terminates the program.
DictionaryApp::~DictionaryApp() {
  // A save being written finishes first: it reads nothing of ours but the job.
  if (m_saver.joinable()) m_saver.join();
  // The frame refers to the filter's target and to the settings; it goes first.
  m_rightButton.reset();
  m_frame.reset();
}

QString DictionaryApp::title() {
  return platform::FromAnsi(resources::LoadResourceString(resources::kStringTitle));
}

SDIDecFrame* DictionaryApp::CreateMainWindow(QWidget* clientWidget, FrameClient* client) {
  // Called only to load the cursor now; the result is not needed here.
  HotSpotCursor();
  m_frame = std::make_unique<SDIDecFrame>(title(), clientWidget, client, m_settings, this, m_help);
  m_frame->SetupWindow();
  m_rightButton = std::make_unique<platform::RightButtonFilter>(
      [this] {
        if (m_frame) m_frame->RouteCommand(kCmdBack);
      },
      [this] {
        if (m_frame) m_frame->RouteCommand(kCmdForward);
      });
  return m_frame.get();
}

void DictionaryApp::CmExit() {
  if (!m_frame) return;
  // The finder is tested before it is called because calling an empty std::function throws.
  if (MinimizeOnExit && m_companionFinder && m_companionFinder()) {
    m_frame->showMinimized();
    return;
  }
  m_frame->close();
}

bool DictionaryApp::HandleCommand(int id) {
  if (id != kCmdExit) return false;
  CmExit();
  return true;
}

// An empty result differs from false: it says the command is not decided here, not that it is
// disabled.
std::optional<bool> DictionaryApp::CommandEnabled(int id) const {
  if (id == kCmdExit) return true;
  return std::nullopt;
}

// Placement and the current entry are collected before the lists are read, so that the file
// includes them. Unlike SaveSession, this really pushes the entry onto the Back path.
bool DictionaryApp::CanClose() {
  m_saveTimer.stop();
  // The close writes last, after any save still being written.
  waitForSave();
  FrameClient* client = m_frame ? m_frame->client() : nullptr;
  if (m_frame) m_frame->CollectPlacement();
  if (client != nullptr) {
    client->CollectPalettePlacement(m_settings);
    client->PushCurrentEntry();
  }
  writeSettings(client != nullptr ? client->HistoryList() : nullptr,
                client != nullptr ? client->BackList() : nullptr);
  return true;
}

// A running timer is not restarted: changes at 0 s and 2 s are both saved at 3 s. Restarting would
// let steady reading postpone the save indefinitely.
void DictionaryApp::SessionChanged(bool now) {
  if (now) {
    SaveSession();
  } else if (!m_saveTimer.isActive()) {
    m_saveTimer.start();
  }
}

void DictionaryApp::SaveSession() {
  m_saveTimer.stop();
  if (m_saveRunning) {
    // A flag is enough: five requests during one write lead to one more save, which copies the
    // session as it is then.
    m_saveAgain = true;
    return;
  }
  FrameClient* client = m_frame ? m_frame->client() : nullptr;
  if (m_frame) m_frame->CollectPlacement();
  auto job = std::make_shared<SaveJob>();
  job->settings = m_settings;
  job->file = m_settingsFile;
  if (client != nullptr) {
    job->shown.name = client->DictionaryName();
    job->shown.Take(client->HistoryList(), client->BackListWithCurrentEntry(),
                    client->HistoryDictionary());
    for (const DictionarySession& other : client->OtherDictionarySessions()) {
      // The reference holds only until the next emplace_back, which may move the elements, so the
      // copy is filled within this pass.
      SaveJob::Session& copy = job->others.emplace_back();
      copy.name = other.name;
      copy.Take(other.historyList, CopyBackList(other.backList), other.owner);
    }
  }
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (m_saver.joinable()) m_saver.join();
  m_saveRunning = true;
  m_saver = std::thread([this, job] {
    job->Write();
    {
      const std::lock_guard<std::mutex> lock(m_finishedMutex);
      m_finished = job;
    }
    // Queued to the window's thread, since finishSave joins the worker and a thread cannot join
    // itself. It is posted after m_finished is set, so the result is there to collect.
    QMetaObject::invokeMethod(this, [this] { finishSave(); }, Qt::QueuedConnection);
  });
}

// May run twice for one save, from waitForSave and from the queued call; whichever comes first
// takes m_finished and the other finds it null.
void DictionaryApp::finishSave() {
  std::shared_ptr<SaveJob> done;
  {
    const std::lock_guard<std::mutex> lock(m_finishedMutex);
    done = std::move(m_finished);
  }
  if (!done) return;  // already taken back by waitForSave
  if (m_saver.joinable()) m_saver.join();
  // Cleared before the following save starts; otherwise SaveSession would only set m_saveAgain
  // again.
  m_saveRunning = false;
  reportSave(done->error, done->lockProblem);
  if (m_saveAgain) {
    m_saveAgain = false;
    SaveSession();
  }
}

// Joining first ensures m_finished is set, so finishSave can clear m_saveRunning. The loop is
// needed because finishSave may start another save.
void DictionaryApp::waitForSave() {
  while (m_saveRunning) {
    if (m_saver.joinable()) m_saver.join();
    finishSave();
  }
}

// Passes the live lists without copying them, which works because the write ends before this
// returns.
void DictionaryApp::writeSettings(const HistoryListModel* history, const TPrevious* backList) {
  FrameClient* client = m_frame ? m_frame->client() : nullptr;
  std::string lockProblem;
  SaveRequest request{history, backList,
                      client != nullptr ? client->HistoryDictionary() : nullptr, &lockProblem};
  if (client != nullptr) {
    request.name = client->DictionaryName();
    request.others = client->OtherDictionarySessions();
  }
  const storage::Status error =
      SaveSettingsFile(m_settings, kSettingsSection, m_settingsFile, request);
  reportSave(error, lockProblem);
}

// The two messages have separate flags, so a lock warning does not silence a later failure. When
// the save itself failed, the lock problem is not mentioned.
void DictionaryApp::reportSave(const storage::Status& error, const std::string& lockProblem) {
  const std::string file = m_settingsFile.empty()
                               ? std::string("veltrix.ini")
                               : platform::ToAnsi(QString::fromLocal8Bit(m_settingsFile.c_str()));
  if (error.ok() && !lockProblem.empty() && !m_unlockedSaveShown) {
    // Saved all the same, but another reader saving now may lose its lines.
    m_unlockedSaveShown = true;
    m_messages.ShowMessage(
        "The settings were saved to '" + file + "' without the lock that keeps readers from "
            "overwriting each other's history: " +
            platform::ToAnsi(QString::fromLocal8Bit(lockProblem.c_str())) + ".",
        resources::LoadResourceString(resources::kStringTitle), platform::MessageIcon::kWarning);
  }
  if (error.ok() || m_saveFailureShown) return;
  // Set before the message is shown, so a save reported while it is open cannot raise a second
  // one.
  m_saveFailureShown = true;
  m_messages.ShowMessage("The settings could not be saved to '" + file + "': " + error.message() +
                             ". The history, the Back path and the window placement of this "
                             "session are not kept.",
                         resources::LoadResourceString(resources::kStringTitle),
                         platform::MessageIcon::kWarning);
}

const QCursor& HotSpotCursor() {
  // A local static is built on the first call, not at program start, because a QCursor needs the
  // application object to exist.
  static const QCursor cursor = resources::LoadCursor(resources::kCursorHotSpot);
  return cursor;
}

}  // namespace veltrix::app
