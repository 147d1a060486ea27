#include "app/dictionary_app.h"

#include <cstring>
#include <ctime>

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

DictionaryApp::~DictionaryApp() {
  // The frame refers to the filter's target and to the settings; it goes first.
  m_rightButton.reset();
  m_frame.reset();
}

QString DictionaryApp::title() {
  return platform::FromAnsi(resources::LoadResourceString(resources::kStringTitle));
}

SDIDecFrame* DictionaryApp::CreateMainWindow(QWidget* clientWidget, FrameClient* client) {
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

std::optional<bool> DictionaryApp::CommandEnabled(int id) const {
  if (id == kCmdExit) return true;
  return std::nullopt;
}

bool DictionaryApp::CanClose() {
  m_saveTimer.stop();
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

void DictionaryApp::SessionChanged(bool now) {
  if (now) {
    SaveSession();
  } else if (!m_saveTimer.isActive()) {
    m_saveTimer.start();
  }
}

void DictionaryApp::SaveSession() {
  m_saveTimer.stop();
  FrameClient* client = m_frame ? m_frame->client() : nullptr;
  if (m_frame) m_frame->CollectPlacement();
  const std::unique_ptr<TPrevious> backList =
      client != nullptr ? client->BackListWithCurrentEntry() : nullptr;
  writeSettings(client != nullptr ? client->HistoryList() : nullptr, backList.get());
}

void DictionaryApp::writeSettings(const HistoryListModel* history, const TPrevious* backList) {
  FrameClient* client = m_frame ? m_frame->client() : nullptr;
  std::string lockProblem;
  SaveRequest request{history, backList,
                      client != nullptr ? client->HistoryDictionary() : nullptr, &lockProblem};
  if (client != nullptr) {
    request.name = client->DictionaryName();
    request.others = client->OtherDictionarySessions();
  }
  const int error = SaveSettingsFile(m_settings, kSettingsSection, m_settingsFile, request);
  const std::string file = m_settingsFile.empty()
                               ? std::string("veltrix.ini")
                               : platform::ToAnsi(QString::fromLocal8Bit(m_settingsFile.c_str()));
  if (error == 0 && !lockProblem.empty() && !m_unlockedSaveShown) {
    // Saved all the same, but another reader saving now may lose its lines.
    m_unlockedSaveShown = true;
    m_messages.ShowMessage(
        "The settings were saved to '" + file + "' without the lock that keeps readers from "
            "overwriting each other's history: " +
            platform::ToAnsi(QString::fromLocal8Bit(lockProblem.c_str())) + ".",
        resources::LoadResourceString(resources::kStringTitle), platform::MessageIcon::kWarning);
  }
  if (error == 0 || m_saveFailureShown) return;
  m_saveFailureShown = true;
  m_messages.ShowMessage(
      "The settings could not be saved to '" + file + "': " +
          (error == kSettingsDoNotReadBack
               ? std::string("the file would not read back with this session's history")
               : std::string(std::strerror(error))) +
          ". The history, the Back path and the window placement of this "
          "session are not kept.",
      resources::LoadResourceString(resources::kStringTitle), platform::MessageIcon::kWarning);
}

const QCursor& HotSpotCursor() {
  static const QCursor cursor = resources::LoadCursor(resources::kCursorHotSpot);
  return cursor;
}

}  // namespace veltrix::app
