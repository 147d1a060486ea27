// Typed and linked words, status texts and DDE arguments over a small fixed
// word list: everything the entry navigation takes from a person or a client.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "../tests/search/fake_word_source.h"
#include "fuzz/fuzz_support.h"
#include "page/lookup.h"

using namespace veltrix;
using namespace veltrix::page;

namespace {

// Splits one input into a refine flag, a count, a format and a text, then runs the word lookup,
// the inflection steps, the message formatters and the argument readers over them. The word list
// is the same for every input, so a broken contract can be replayed from the input bytes alone.
// Positions have to be kNoPosition or below the word count, and texts have to leave room for their
// terminator.
search::testing::FakeWordSource MakeWords() {
  search::testing::FakeWordSource w;
  for (const char* text : {"baby", "bake", "bass (fish)", "ex", "exit", "lead", "lead (2)", "Lead",
                           "run", "run (2)", "runner", "stop", "try", "un", "undo", "wish", "y"})
    w.add(text, {1, 2});
  return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool refine = in.ConsumeBool();
  const std::uint32_t count = in.ConsumeIntegral<std::uint32_t>();
  const std::string format = in.ConsumeRandomLengthString(64);
  const std::string text = in.ConsumeRemainingBytesAsString();
  search::testing::FakeWordSource words = MakeWords();

  const LookupOutcome found = LookUpWord(words, text, refine);
  FUZZ_CHECK(found.position == search::kNoPosition || found.position < words.wordCount());
  // Exactly one of the two holds: a position with an empty message, or no position with a message
  // to show.
  FUZZ_CHECK((found.position == search::kNoPosition) != found.message.empty());
  FUZZ_CHECK(found.message.size() < kMessageSize);
  const std::uint32_t typed = FindWord(words, text);
  FUZZ_CHECK(typed == search::kNoPosition || typed < words.wordCount());
  if (typed != search::kNoPosition) {
    const std::uint32_t exact = PreferExactCase(words, text, typed);
    FUZZ_CHECK(exact < words.wordCount());
  }

  InflectionMachine machine;
  std::string word = text.substr(0, 64);
  // The word starts with at most 64 bytes and may grow by one byte a step. The machine has to
  // reach kDetect within 64 steps, since the last check fails at step index 63 and so reports an
  // endless cycle of states.
  for (int steps = 0; steps < 64; ++steps) {
    const std::size_t before = word.size();
    machine.step(word);
    FUZZ_CHECK(word.size() <= before + 1);
    if (machine.state() == InflectionMachine::kDetect) break;
    FUZZ_CHECK(steps < 63);
  }

  // The size given includes the terminating NUL: 20 allows 19 characters, while 0 and 1 both allow
  // only an empty result.
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{20}, kMessageSize})
    FUZZ_CHECK(FormatText(format, text, count, cut).size() + 1 <= std::max<std::size_t>(cut, 1));
  const std::string display = TrimHeadword(text);
  FUZZ_CHECK(display.size() <= text.size());
  FUZZ_CHECK(FoundInCaption(display, count).size() < kMessageSize);
  FUZZ_CHECK(EntryStatusText(display, count % 300, count).size() < kStatusTextSize);
  (void)EditTextNamesHeadword(text, format);

  (void)ParseDecimalLong(text);
  (void)ShowByPositionArgument(text);
  if (const auto hit = ShowSearchHitArguments(words, text))
    FUZZ_CHECK(hit->searchPosition == search::kNoPosition ||
               hit->searchPosition < words.wordCount());
  return 0;
}
