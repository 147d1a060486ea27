// Query marking over any entry text and the Boolean evaluation of any query
// over a small fixed word list.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../tests/search/fake_word_source.h"
#include "document/tmz_file.h"
#include "fuzz/fuzz_support.h"
#include "search/boolean_search.h"
#include "search/query_marking.h"

using namespace veltrix;
using namespace veltrix::search;

namespace {

// A fresh list for every input: the fake records every query it is asked.
testing::FakeWordSource MakeWords() {
  // The lists are deliberately uneven: one is empty, and some hold numbers far beyond this
  // twelve-word list. "bass" and "whale" are also prefixes of longer entries.
  testing::FakeWordSource w;
  w.add("and", {0, 1, 2});
  w.add("bass (fish)", {1, 3, 5});
  w.add("bass", {2, 3});
  w.add("etc.", {4});
  w.add("fish", {1, 5, 7, 9});
  w.add("mammal", {3, 6, 7});
  w.add("not", {});
  w.add("or", {0, 0, 2});   // stored with a repeat
  w.add("sea", {9, 8, 7});  // stored out of order
  w.add("whale", {3, 6, 7, 9});
  w.add("whale shark", {7, 11, 0xFFFFFF});
  w.add("x", {0xFFFFFFFEu, 0xFFFFFFFFu});
  return w;
}

}  // namespace

// Cuts the input into a mode, a start offset, a query of at most 300 bytes and the remaining text,
// then marks the query in that text. The same query is next evaluated and resolved against the
// fixed words, whatever the marking gave.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const MarkMode mode = in.ConsumeBool() ? MarkMode::kBooleanQuery : MarkMode::kHeadword;
  const std::uint32_t textStart =
      in.ConsumeIntegralInRange<std::uint32_t>(0, document::kMaxDocumentSize);
  const std::string query = in.ConsumeRandomLengthString(300);
  const std::vector<std::uint8_t> text = in.ConsumeRemainingBytes<std::uint8_t>();

  const std::vector<HighlightRange> marks = MarkQuery(text, textStart, query, mode);
  if (!marks.empty()) {
    // A non-empty result ends with a closing range whose two ends are both kHighlightEnd; the loop
    // stops short of it.
    FUZZ_CHECK(marks.back().start == kHighlightEnd && marks.back().end == kHighlightEnd);
    for (std::size_t i = 0; i + 1 < marks.size(); ++i) {
      FUZZ_CHECK(marks[i].start < marks[i].end);
      // Marks count from textStart, not from the front of the text: with a start of 1000 and 20
      // bytes, they lie between 1000 and 1020.
      FUZZ_CHECK(marks[i].start >= textStart);
      FUZZ_CHECK(marks[i].end <= textStart + text.size());
    }
  }

  testing::FakeWordSource words = MakeWords();
  const SearchOutcome outcome = EvaluateQuery(words, query);
  FUZZ_CHECK(outcome.query.size() <= kMaxQueryLength);
  // Strictly ascending means sorted and without repeats, even for "or", stored as 0, 0, 2, and
  // "sea", stored as 9, 8, 7.
  for (std::size_t i = 1; i < outcome.entries.size(); ++i)
    FUZZ_CHECK(outcome.entries[i - 1] < outcome.entries[i]);
  // Exactly one of the two is empty: a search with hits carries no message, and one without hits
  // must give one.
  FUZZ_CHECK(outcome.entries.empty() != outcome.message.empty());
  const std::uint32_t resolved = ResolveQueryWord(words, query);
  FUZZ_CHECK(resolved == kNoPosition || resolved < words.wordCount());
  return 0;
}
