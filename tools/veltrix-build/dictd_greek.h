#pragma once
// Greek in GCIDE's etymologies, written in Latin letters with accent and
// breathing marks after the vowels ("kh^tos", "'a`nqrwpos"), turned into
// Greek letters ("κῆτος", "ἄνθρωπος"), which the documents hold in UTF-8 runs.

#include <string>
#include <string_view>

namespace veltrix::build::greek {

// Whether `s` holds a word written with its smooth breathing as an
// apostrophe inside an etymology after "Gr." (see GreekBreathingAt).
bool HasGreekBreathing(std::string_view s);

// `s` (UTF-8) with every Greek word in Greek letters: a word with a
// circumflex or tilde inside ("boy^s") wherever it stands, and after "Gr."
// (or such a word) up to the end of the bracketed etymology every word with an
// accent or breathing mark. Exponents ("a^2") and words with syllable breaks
// stay as they are.
std::string TransliterateGreek(std::string_view s);

}  // namespace veltrix::build::greek
