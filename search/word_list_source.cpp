/*
 * Adapts a word list and an optional occurrence index to the interface the searches use, passing
 * each call straight on and keeping no position or cache of its own.
 */
#include "search/word_list_source.h"

namespace veltrix::search {

// findPrefix hands back the list's own "no match" value untranslated, so callers testing for
// kNoPosition depend on both constants being equal.
static_assert(kNoPosition == kNoWordPosition);

WordListSource::WordListSource(WordList& list, OccurrenceIndex* index)
    : m_list(list), m_index(index) {}

std::uint32_t WordListSource::wordCount() {
  return m_list.Count();
}

std::optional<WordInfo> WordListSource::record(std::uint32_t position) {
  std::optional<TWordRecord> record = m_list.GetRecord(position);
  if (!record) return std::nullopt;
  WordInfo info;
  info.document = record->document;
  info.icon = record->icon;
  info.entry = record->entry;
  info.occurrenceCount = record->occurrenceCount;
  info.occurrenceOffset = record->occurrenceOffset;
  info.text = std::move(record->text);
  return info;
}

std::uint32_t WordListSource::findPrefix(std::string_view query) {
  return m_list.FindPrefix(query, 0, FoldTableUpper);
}

std::vector<std::uint32_t> WordListSource::occurrences(std::uint32_t position) {
  if (!m_index || !m_index->IsOpen()) return {};
  return OccurrencesOf(m_list, *m_index, position);
}

}  // namespace veltrix::search
