#pragma once
// The word list and occurrence index files of a dictionary, seen through the
// narrow WordSource interface of the search and lookup logic.

#include "search/word_list.h"
#include "search/word_source.h"

namespace veltrix::search {

class WordListSource final : public WordSource {
 public:
  // Reads through `list` and, when given, `index`; both must outlive this
  // object. Without an open index every occurrence list is empty.
  explicit WordListSource(WordList& list, OccurrenceIndex* index = nullptr);

  std::uint32_t wordCount() override;
  std::optional<WordInfo> record(std::uint32_t position) override;
  std::uint32_t findPrefix(std::string_view query) override;
  HeadwordCoding coding() override { return m_list.Coding(); }
  bool english() override { return m_list.Header().English(); }
  std::vector<std::uint32_t> occurrences(std::uint32_t position) override;

 private:
  WordList& m_list;
  OccurrenceIndex* m_index;
};

}  // namespace veltrix::search
