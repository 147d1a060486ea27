#pragma once
// The folding of text in any script, by Unicode's rules through ICU: what
// UTF-8 word lists sort by and every lookup over them compares (the writer,
// the prefix search, the word box, type-ahead, Boolean search and query
// marking all fold through this one function).
//
// Folding: the text is decomposed (NFD), case-folded (full case folding),
// the accents are dropped (the combining diacritical marks of the Latin,
// Greek and Cyrillic letters, and the Arabic and Hebrew vowel points; the
// vowel signs and viramas of the Indic scripts are letters of their words and
// stay), the letters written with a stroke, which Unicode does not decompose
// (ł ø đ ħ ŧ), lose it, the hyphens U+2010 and U+2011 and the apostrophe
// U+2019 become their ASCII forms, and the result is composed again (NFC). "Ёлка",
// "ёлка" and "елка" fold alike, as do "Ἀθῆναι" and "αθηναι".
//
// Invalid UTF-8 folds as U+FFFD. Only the first kMaxFoldedInput bytes are
// read, so that a text of any length (a headword of 10 000 combining marks)
// costs bounded time and memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrix::search {

// How the headwords of a word list are written and compared.
enum class HeadwordCoding : std::uint8_t {
  kCp1252,  // code page 1252, folded by FoldTableUpper
  kUtf8,    // UTF-8, folded by FoldUnicode
};

inline constexpr std::size_t kMaxFoldedInput = 1024;

enum class FoldCase : bool { kFold, kKeep };

// The folded form of `utf8`, UTF-8. With FoldCase::kKeep only the accents go.
std::string FoldUnicode(std::string_view utf8, FoldCase foldCase = FoldCase::kFold);

// Whether `bytes` is well-formed UTF-8 (no overlong form, surrogate or code
// point past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

}  // namespace veltrix::search
