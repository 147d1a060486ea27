// Word list and occurrence index over any bytes: records, texts, prefix
// searches with texts taken from the list itself, block pins and the
// occurrence lists. A two-block cache makes eviction happen all the time.
// A UTF-8 list (the extended header's flag) is searched under the Unicode
// folding, with damaged UTF-8 in its records and queries: the folding and
// the marking of its words take any bytes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "search/query_marking.h"
#include "search/unicode_fold.h"
#include "search/word_list.h"
#include "search/word_list_writer.h"

using namespace veltrix;
using namespace veltrix::search;

namespace {

void Probe(WordList& list, OccurrenceIndex& index, std::uint32_t position) {
  const auto record = list.GetRecord(position);
  const auto text = list.GetText(position);
  const auto bytes = list.GetRecordBytes(position);
  FUZZ_CHECK(record.has_value() == text.has_value());
  if (!record) {
    FUZZ_CHECK(OccurrencesOf(list, index, position).empty() || position < list.Count());
    return;
  }
  FUZZ_CHECK(position < list.Count());
  FUZZ_CHECK(record->text == *text);
  FUZZ_CHECK(bytes && !bytes->empty() && bytes->back() == 0);
  const std::vector<std::uint32_t> occurrences = OccurrencesOf(list, index, position);
  for (std::size_t i = 0; i < occurrences.size(); ++i) {
    FUZZ_CHECK(occurrences[i] < list.Count());
    if (i > 0) FUZZ_CHECK(occurrences[i - 1] < occurrences[i]);
  }
  const std::string& word = *text;
  for (std::size_t cut : {std::size_t{1}, word.size() / 2, word.size()}) {
    if (cut == 0 || cut > word.size()) continue;
    const std::uint32_t found = list.FindPrefix(word.substr(0, cut));
    FUZZ_CHECK(found == kNoWordPosition || found < list.Count());
    // Whatever order the keys are in, an answer is a word that matches.
    if (found != kNoWordPosition) {
      const auto foundText = list.GetText(found);
      FUZZ_CHECK(foundText && MatchPrefix(*foundText, word.substr(0, cut)) == 0);
    }
    // The completion walk: each next match lies further on.
    std::uint32_t next = found;
    for (int step = 0; step < 4 && next != kNoWordPosition; ++step) {
      const std::uint32_t after = list.FindPrefix(word.substr(0, cut), next + 1);
      FUZZ_CHECK(after == kNoWordPosition || (after > next && after < list.Count()));
      next = after;
    }
  }
  const std::uint32_t from = list.FindPrefix(word, position, FoldTableKeepCase);
  FUZZ_CHECK(from == kNoWordPosition || from < list.Count());
  if (list.Coding() == HeadwordCoding::kUtf8) {
    // The folding is bounded and always gives UTF-8; a headword marks itself.
    const std::string folded = FoldUnicode(word);
    FUZZ_CHECK(IsValidUtf8(folded));
    FUZZ_CHECK(folded.size() <= 4 * kMaxFoldedInput);
    std::vector<std::uint32_t> positions(word.size());
    for (std::uint32_t i = 0; i < positions.size(); ++i) positions[i] = i;
    for (const HighlightRange& r : MarkQueryUnicode(word, positions, word, MarkMode::kHeadword))
      FUZZ_CHECK(r.start == kHighlightEnd || (r.start < r.end && r.end <= word.size()));
  }
}

}  // namespace

// Input: the .lst and .ndx images joined by JoinParts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> lst, ndx;
  fuzz::SplitParts(std::span<const std::uint8_t>(data, size), lst, ndx);

  WordList list(2);
  OccurrenceIndex index;
  FUZZ_CHECK(index.Open(storage::MakeMemoryFile(ndx)).ok());
  if (!list.Open(storage::MakeMemoryFile(std::move(lst))).ok()) {
    FUZZ_CHECK(list.Count() == 0 && !list.GetRecord(0) && list.Signature() == 0);
    FUZZ_CHECK(list.FindPrefix("a") == kNoWordPosition);
    return 0;
  }
  OccurrenceIndex checked;
  FUZZ_CHECK(checked.Open(storage::MakeMemoryFile(ndx)).ok());
  const bool sound = checked.CheckAgainst(list);
  FUZZ_CHECK(sound == checked.IsOpen() && sound != checked.Damaged());

  const std::uint32_t count = list.Count();
  for (std::uint32_t p = 0; p < count && p < 48; ++p) Probe(list, index, p);
  for (std::uint32_t p = 48; p < count && p < 4000; p += 97) Probe(list, index, p);
  for (std::uint32_t p : {count - 1, count, count + 1, count / 2, 0xFFFFFFFFu})
    Probe(list, index, p);

  for (std::uint32_t b = 0; b < list.BlockCount() && b < 64; ++b) {
    const WordBlock* block = list.LoadBlock(b);
    const WordBlock* again = list.LoadBlock(b);
    FUZZ_CHECK((block == nullptr) == (again == nullptr));
    if (block) {
      for (std::uint32_t i = 0; i < block->WordCount(); ++i) (void)block->Text(i);
      list.ReleaseBlock(b);
      list.ReleaseBlock(b);
    }
    (void)list.LocateBlock(list.FirstPosition(b));
  }
  for (const char* query : {"", "a", "-", "'", "`", "zz", "\xff", "\xD0\xBA", "\xC0\x80",
                            "\xE2\x80\xAE", "\xCC\x81\xCC\x81", "\xF4\x90\x80\x80"})
    (void)list.FindPrefix(query);
  (void)CheckWordListOrder(list);
  (void)list.Signature();
  (void)index.ReadOccurrences(0xFFFFFFF0u, 0xFFFFFFFFu, count);
  return 0;
}
