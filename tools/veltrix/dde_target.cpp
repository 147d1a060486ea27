#include "tools/veltrix/dde_target.h"

#include "app/main_frame.h"
#include "page/dictionary_window.h"
#include "page/lookup.h"
#include "page/reader.h"
#include "platform/ansi_text.h"
#include "search/word_list.h"

namespace veltrix::reader {

namespace {

// DDE text is code page 1252; the dictionary shown may have UTF-8 headwords.
std::string InListCoding(page::Reader& reader, std::string_view text) {
  return page::Recoded(text, search::HeadwordCoding::kCp1252, reader.wordList().Coding())
      .value_or(std::string(text));
}

}  // namespace

void ReaderDdeTarget::LookUpWord(std::string_view word) {
  page::Reader& reader = m_window.reader();
  reader.LookUpWord(InListCoding(reader, word), false);
}

void ReaderDdeTarget::ShowByPosition(std::string_view text) {
  m_window.reader().ShowByPosition(text);
}

void ReaderDdeTarget::ShowSearchHit(std::string_view text) {
  page::Reader& reader = m_window.reader();
  reader.ShowSearchHit(InListCoding(reader, text));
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
  page::Reader& reader = m_window.reader();
  return reader.FindWord(InListCoding(reader, text));
}

std::optional<std::vector<std::uint32_t>> ReaderDdeTarget::GetOccurrences(std::uint32_t position) {
  page::Reader& model = m_window.reader();
  // An empty list would read as a word without occurrences, so an unusable index or an unknown
  // position gives no value at all.
  if (!model.indexAvailable() || model.indexDamaged() || !model.GetWordRecord(position))
    return std::nullopt;
  std::vector<std::uint32_t> entries = model.GetOccurrences(position);
  // A list that turned out damaged while it was read is no answer.
  if (model.indexDamaged()) return std::nullopt;
  return entries;
}

std::optional<std::string> ReaderDdeTarget::GetWordRecord(std::uint32_t position) {
  page::Reader& reader = m_window.reader();
  const std::optional<search::WordInfo> record = reader.GetWordRecord(position);
  if (!record) return std::nullopt;
  // A UTF-8 headword goes out in the code page, '?' for what it lacks.
  if (reader.wordList().Coding() == search::HeadwordCoding::kUtf8)
    return platform::ToAnsi(QString::fromStdString(record->text));
  return record->text;
}

}  // namespace veltrix::reader
