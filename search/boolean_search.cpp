#include "search/boolean_search.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>

#include "storage/ascii.h"

namespace veltrix::search {
namespace {

enum class Operator { And, Or, AndNot };

// Occurrence lists come from a file: bring a damaged one into the shape every
// combination below relies on (ascending, no duplicates, only positions of the
// word list). A sound list passes through untouched after one linear check.
void Normalise(std::vector<std::uint32_t>& list, std::uint32_t wordCount) {
  // greater_equal finds equal neighbours as well as descending ones. With a word count of 6 the
  // list 3, 7, 7, 5 is sorted and reduced to 3, 5, 7, and the cut below then leaves 3, 5.
  if (std::adjacent_find(list.begin(), list.end(), std::greater_equal<>()) != list.end()) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  list.erase(std::lower_bound(list.begin(), list.end(), wordCount), list.end());
}

bool Contains(const std::vector<std::uint32_t>& sorted, std::uint32_t value) {
  return std::binary_search(sorted.begin(), sorted.end(), value);
}

// R := R u L. Both are ascending and free of duplicates, so one merge gives
// the union already in order: R stays a sorted set for the bisections of the
// operations that follow, and the result never needs sorting afterwards.
void Unite(std::vector<std::uint32_t>& result, const std::vector<std::uint32_t>& list) {
  std::vector<std::uint32_t> united;
  united.reserve(result.size() + list.size());
  std::set_union(result.begin(), result.end(), list.begin(), list.end(),
                 std::back_inserter(united));
  result = std::move(united);
}

// Keeps the order of the result, as erase_if only removes values; the list must be sorted, since
// Contains bisects it.
void Intersect(std::vector<std::uint32_t>& result, const std::vector<std::uint32_t>& list) {
  std::erase_if(result, [&](std::uint32_t value) { return !Contains(list, value); });
}

void Subtract(std::vector<std::uint32_t>& result, const std::vector<std::uint32_t>& list) {
  std::erase_if(result, [&](std::uint32_t value) { return Contains(list, value); });
}

}  // namespace

std::uint32_t ResolveQueryWord(WordSource& words, std::string_view word) {
  if (word.empty()) return kNoPosition;
  const std::uint32_t position = words.findPrefix(word);
  if (position == kNoPosition) return kNoPosition;
  const std::optional<WordInfo> info = words.record(position);
  if (!info) return kNoPosition;
  // A UTF-8 list compares the folded texts, whose lengths folding may change.
  const bool utf8 = words.coding() == HeadwordCoding::kUtf8;
  const std::string foldedWord = utf8 ? FoldUnicode(word) : std::string();
  const std::string foldedHeadword = utf8 ? FoldUnicode(info->text) : std::string();
  if (utf8) word = foldedWord;
  const std::string_view headword = utf8 ? std::string_view(foldedHeadword) : info->text;
  const std::size_t i = std::min(word.size(), headword.size());
  if (headword.size() == i && word.size() == i) return position;
  if (headword.size() > i + 1 && headword[i] == ' ' && headword[i + 1] == '(') return position;
  if (headword.size() == i + 1 && headword[i] == '.') return position;
  return kNoPosition;
}

SearchOutcome EvaluateQuery(WordSource& words, std::string_view query,
                            const QueryWordFallback& fallback) {
  SearchOutcome outcome;
  outcome.query = std::string(query.substr(0, kMaxQueryLength));
  // The query with resolved words replaced, built token by token; the blanks
  // stay where they were.
  std::string searched(outcome.query.substr(0, outcome.query.find_first_not_of(' ')));

  std::string_view rest = outcome.query;
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));

  const std::uint32_t wordCount = words.wordCount();
  std::optional<std::vector<std::uint32_t>> result;
  Operator op = Operator::And;
  bool first = true;

  while (true) {
    const std::size_t blank = rest.find(' ');
    const std::string_view token = rest.substr(0, blank);
    std::uint32_t position = kNoPosition;
    std::string form;
    if (storage::AsciiEqualNoCase(token, "and")) {
      op = Operator::And;
    } else if (storage::AsciiEqualNoCase(token, "or")) {
      op = Operator::Or;
    } else if (storage::AsciiEqualNoCase(token, "not")) {
      op = Operator::AndNot;
    } else {
      position = ResolveQueryWord(words, token);
      if (position == kNoPosition && fallback && !token.empty()) {
        position = fallback(token, form);
        if (position != kNoPosition) outcome.forms.push_back(SearchedForm{std::string(token), form});
      }
    }
    searched += form.empty() ? std::string(token) : form;
    if (blank != std::string_view::npos) searched += ' ';
    if (position != kNoPosition) {
      std::vector<std::uint32_t> list = words.occurrences(position);
      Normalise(list, wordCount);
      if (!list.empty()) {
        switch (op) {
          case Operator::Or:
            if (result)
              Unite(*result, list);
            else
              result = std::move(list);
            op = Operator::And;
            break;
          case Operator::And:
            if (result)
              Intersect(*result, list);
            else if (first)
              result = std::move(list);
            break;
          case Operator::AndNot:
            if (result) {
              Subtract(*result, list);
              op = Operator::And;
            }
            break;
        }
      }
    }
    first = false;

    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }

  if (result) outcome.entries = std::move(*result);
  outcome.searched = std::move(searched);
  outcome.caption = FormatSearchCaption(outcome.entries.size(), outcome.query);
  if (outcome.entries.empty()) outcome.message = FormatNoEntriesMessage(outcome.query);
  return outcome;
}

std::string FormatSearchCaption(std::size_t count, std::string_view query) {
  std::string text = std::to_string(count);
  text += " entries found that contain '";
  text += query;
  text += "'";
  return text;
}

std::string FormatNoEntriesMessage(std::string_view query) {
  std::string text = "No entries found containing '";
  text += query;
  text += "'.";
  return text;
}

}  // namespace veltrix::search
