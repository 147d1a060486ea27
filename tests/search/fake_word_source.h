#pragma once
// An in-memory word list for tests and benchmarks of the search and lookup logic.

#include "search/word_source.h"

#include <utility>

namespace veltrix::search::testing {

class FakeWordSource final : public WordSource {
 public:
  // Appends a headword; words are listed in the order they are added.
  std::uint32_t add(std::string text, std::vector<std::uint32_t> occurrences = {}) {
    WordInfo info;
    info.document = static_cast<std::uint8_t>(m_words.size() % 7);
    info.entry = static_cast<std::int16_t>(m_words.size());
    info.occurrenceCount = static_cast<std::uint32_t>(occurrences.size());
    info.text = std::move(text);
    m_words.push_back({std::move(info), std::move(occurrences)});
    return static_cast<std::uint32_t>(m_words.size() - 1);
  }

  std::uint32_t wordCount() override { return static_cast<std::uint32_t>(m_words.size()); }

  std::optional<WordInfo> record(std::uint32_t position) override {
    if (position >= m_words.size()) return std::nullopt;
    return m_words[position].info;
  }

  // Folds ASCII letters only; enough for lists built in tests.
  std::uint32_t findPrefix(std::string_view query) override {
    m_tried.emplace_back(query);
    if (query.empty()) return kNoPosition;
    for (std::size_t p = 0; p < m_words.size(); ++p) {
      const std::string& text = m_words[p].info.text;
      if (text.size() < query.size()) continue;
      bool equal = true;
      for (std::size_t i = 0; i < query.size() && equal; ++i)
        equal = upper(text[i]) == upper(query[i]);
      if (equal) return static_cast<std::uint32_t>(p);
    }
    return kNoPosition;
  }

  std::vector<std::uint32_t> occurrences(std::uint32_t position) override {
    if (position >= m_words.size()) return {};
    return m_words[position].occurrences;
  }

  // Whether the English inflection rules apply (they do unless told otherwise).
  bool english() override { return m_english; }
  void setEnglish(bool english) { m_english = english; }

  // Every query the prefix search was asked for, in order.
  const std::vector<std::string>& tried() const { return m_tried; }

 private:
  static char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

  struct Word {
    WordInfo info;
    std::vector<std::uint32_t> occurrences;
  };
  std::vector<Word> m_words;
  bool m_english = true;
  std::vector<std::string> m_tried;
};

}  // namespace veltrix::search::testing
