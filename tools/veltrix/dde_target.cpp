#include "tools/veltrix/dde_target.h"

#include "app/main_frame.h"
#include "page/dictionary_window.h"
#include "page/reader.h"

namespace veltrix::reader {

void ReaderDdeTarget::LookUpWord(std::string_view word) {
  m_window.reader().LookUpWord(word, false);
}

void ReaderDdeTarget::ShowByPosition(std::string_view text) {
  m_window.reader().ShowByPosition(text);
}

void ReaderDdeTarget::ShowSearchHit(std::string_view text) {
  m_window.reader().ShowSearchHit(text);
}

void ReaderDdeTarget::ViewSection(std::string_view name) {
  m_window.ViewSection(name);
}

void ReaderDdeTarget::SendCommand(int id) {
  // As the menu sends it: a command the window answers disabled does nothing.
  m_frame.RouteCommand(id);
}

void ReaderDdeTarget::BringToTop() {
  // Restored: a minimised window comes back as it was before (maximised if
  // it was), a maximised one gets its normal size.
  const Qt::WindowStates states = m_frame.windowState();
  if (states & Qt::WindowMinimized) {
    m_frame.setWindowState(states & ~Qt::WindowMinimized);
  } else if (states & Qt::WindowMaximized) {
    m_frame.setWindowState(states & ~Qt::WindowMaximized);
  }
  m_frame.show();
  m_frame.raise();
  m_frame.activateWindow();
}

std::uint32_t ReaderDdeTarget::FindWord(std::string_view text) {
  return m_window.reader().FindWord(text);
}

std::optional<std::vector<std::uint32_t>> ReaderDdeTarget::GetOccurrences(std::uint32_t position) {
  page::Reader& model = m_window.reader();
  if (!model.indexAvailable() || model.indexDamaged() || !model.GetWordRecord(position))
    return std::nullopt;
  std::vector<std::uint32_t> entries = model.GetOccurrences(position);
  // A list that turned out damaged while it was read is no answer.
  if (model.indexDamaged()) return std::nullopt;
  return entries;
}

std::optional<std::string> ReaderDdeTarget::GetWordRecord(std::uint32_t position) {
  const std::optional<search::WordInfo> record = m_window.reader().GetWordRecord(position);
  if (!record) return std::nullopt;
  return record->text;
}

}  // namespace veltrix::reader
