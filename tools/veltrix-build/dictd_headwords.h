#pragma once
// The headwords of dictd entries: the spellings index keys and forms are
// compared under, and the choice of the keys that lead to each entry.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/veltrix-build/dictd_entry.h"

namespace veltrix::build {

// A spelling reduced for matching index keys to forms: capitals, accents and
// ligatures to plain letters, without apostrophes and the stress and syllable
// marks, blanks collapsed. "Caf'e", "Café" and "CAFE" give the same key.
std::string DictdMatchKey(std::string_view utf8);

// The keys of `keys` that the definition's text names as words (compared as
// DictdMatchKey folds them, punctuation read as a blank).
std::vector<std::string> DictdMentionedKeys(std::string_view definition,
                                            const std::vector<std::string>& keys);

// What became of the index keys (see ChooseDictdHeadwords).
struct DictdHeadwordCounts {
  std::uint64_t keys = 0;            // index keys of definitions, repeats included
  std::uint64_t information = 0;     // about the database: title and copyright only
  std::uint64_t ownForms = 0;        // the entry's headword proper
  std::uint64_t alternates = 0;      // another spelling on its headword line
  std::uint64_t inflections = 0;     // a form its headword line names
  std::uint64_t phrases = 0;         // a phrase or run-in entry the entry defines
  std::uint64_t mentions = 0;        // a word its text names, and nobody's headword
  std::uint64_t unmatched = 0;       // found nowhere in the entry: dropped
  std::uint64_t sole = 0;            // not a form, kept as the entry's only way in
  std::uint64_t dropped = 0;         // not its headword proper, and another entry's headword
  std::uint64_t plainSpellings = 0;  // index spellings kept beside a headword in real letters
  std::uint64_t fragments = 0;       // definitions without a headword, joined to the one before
  std::uint64_t skippedKeys = 0;     // index lines left out: a key without a word
};

// Replaces the index keys held in `entries[first...].headwords` by the
// entries' headwords: the headword proper (the first form of the headword
// line) in real letters, then the line's other forms; then every key that is
// an inflection or a phrase of its entry or a word its text names. An
// alternate, an inflection, a phrase or a mention that another entry has on
// its headword line is dropped, so the word opens that entry (and stays
// findable here through the occurrence index); a key its entry does not name
// at all is dropped. An entry is never left without a way in.
// `forms[i]` belongs to `entries[first + i]`. The entries are chosen for on
// `threads` threads (0: one per core); the choice does not depend on them.
void ChooseDictdHeadwords(std::vector<Entry>& entries, std::size_t first,
                          const std::vector<DictdForms>& forms, DictdHeadwordCounts& counts,
                          unsigned threads = 0);

}  // namespace veltrix::build
