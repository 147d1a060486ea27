#pragma once
// Boolean search over the occurrence lists of headwords.
//
// A query such as "whale and mammal not fish" is split at single blanks into
// tokens. "and", "or" and "not" (in any case) set the operator; every other
// token is looked up as a headword and its occurrence list is combined with the
// running result, strictly left to right, without precedence:
//   a b          = a AND b
//   a or b c     = (a OR b) AND c
//   a not b or c = (a AND NOT b) OR c
//   or a         = a
// A token that names no headword, or whose headword occurs nowhere, is ignored,
// unless the caller's fallback finds a headword it stands for (an inflected
// form: "whales" for "whale").

#include "search/word_source.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrix::search {

// The search dialog keeps at most this many bytes of query text; longer text is cut.
inline constexpr std::size_t kMaxQueryLength = 99;

// The position of the headword that `word` names exactly, or kNoPosition. The
// first headword beginning with the word is accepted only when it is the word
// itself, the word followed by a blank and "(" (a qualified headword such as
// "bass (fish)"), or the word followed by a single full stop (an abbreviation
// such as "etc.").
std::uint32_t ResolveQueryWord(WordSource& words, std::string_view word);

// A query word that named no headword and the headword form searched for it.
struct SearchedForm {
  std::string word;
  std::string form;
};

// For a query word that names no headword exactly: the position of a
// headword it stands for, with `form` set to the form searched; kNoPosition
// when there is none.
using QueryWordFallback = std::function<std::uint32_t(std::string_view word, std::string& form)>;

struct SearchOutcome {
  // The query as the search ran it (cut to kMaxQueryLength bytes).
  std::string query;
  // The query with every word the fallback resolved replaced by its form:
  // what the entries found contain, and so what is marked in them.
  std::string searched;
  // The words the fallback resolved, in query order.
  std::vector<SearchedForm> forms;
  // The entries found: ascending, without duplicates; empty when none.
  std::vector<std::uint32_t> entries;
  // Caption line of the results list: "%ld entries found that contain '%s'".
  std::string caption;
  // "No entries found containing '%s'." when nothing was found, else empty.
  std::string message;
};

// Runs `query` over the word list and occurrence index of `words`; a word
// that names no headword goes to `fallback` when one is given.
SearchOutcome EvaluateQuery(WordSource& words, std::string_view query,
                            const QueryWordFallback& fallback = {});

std::string FormatSearchCaption(std::size_t count, std::string_view query);
std::string FormatNoEntriesMessage(std::string_view query);

}  // namespace veltrix::search
