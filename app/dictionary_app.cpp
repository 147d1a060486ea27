#include "app/dictionary_app.h"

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
  LoadSettings(m_settings, kSettingsSection, m_settingsFile);
}

DictionaryApp::~DictionaryApp() {
  // The frame refers to the filter's target and to the settings; it goes first.
  m_rightButton.reset();
  m_frame.reset();
}

QString DictionaryApp::title() {
  return platform::FromAnsi(LoadResourceString(kStringTitle));
}

SDIDecFrame* DictionaryApp::CreateMainWindow(QWidget* clientWidget, FrameClient* client) {
  HotSpotCursor();
  m_frame = std::make_unique<SDIDecFrame>(title(), clientWidget, client, m_settings, this, m_help);
  m_frame->SetupWindow();
  m_rightButton = std::make_unique<platform::RightButtonFilter>([this] {
    if (m_frame) m_frame->RouteCommand(kCmdBack);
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
  FrameClient* client = m_frame ? m_frame->client() : nullptr;
  if (m_frame) m_frame->CollectPlacement();
  if (client != nullptr) {
    client->CollectPalettePlacement(m_settings);
    client->PushCurrentEntry();
  }
  SaveSettings(m_settings, kSettingsSection, m_settingsFile,
               client != nullptr ? client->HistoryList() : nullptr,
               client != nullptr ? client->BackList() : nullptr);
  return true;
}

const QCursor& HotSpotCursor() {
  static const QCursor cursor = LoadCursor(kCursorHotSpot);
  return cursor;
}

}  // namespace veltrix::app
