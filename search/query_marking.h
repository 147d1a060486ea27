#pragma once
// Marking the words of a query in the text of an entry.
//
// The entry view draws the returned ranges inverted: the words of a Boolean
// query in an entry reached from the search results, or the headword being
// followed in an entry reached from the Auto Search palette.

#include <array>
#include <cstddef>
#include <string>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "search/unicode_fold.h"

namespace veltrix::search {

namespace detail {

constexpr std::array<std::uint8_t, 256> MakeFoldTableSearch() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  auto set = [&t](int from, int to, char folded) {
    for (int i = from; i <= to; ++i)
      t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(folded);
  };
  for (int i = 'a'; i <= 'z'; ++i)
    t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i - 'a' + 'A');
  // The dictionary's phonetic letters.
  set(0x80, 0x83, 'E');
  set(0x84, 0x89, 'C');
  set(0x8A, 0x8C, 'G');
  set(0x8D, 0x90, 'H');
  set(0x91, 0x94, 'K');
  set(0x98, 0x9A, 'L');
  set(0x9B, 0x9B, 'J');
  set(0x9C, 0x9D, 'T');
  set(0x9E, 0x9F, 'Y');
  set(0xA0, 0xA2, 'M');
  set(0xA3, 0xA3, 'N');
  set(0xA5, 0xA5, 'N');
  set(0xA6, 0xA9, 'R');
  set(0xAA, 0xAE, 'S');
  set(0xB0, 0xB2, 'Z');
  set(0xB3, 0xB3, 'V');
  set(0xB5, 0xB5, 'U');
  set(0xB6, 0xB6, 'X');
  set(0xB8, 0xB8, 'X');
  // Accented Latin letters of both cases.
  set(0xC0, 0xC5, 'A');
  set(0xE0, 0xE5, 'A');
  set(0xC7, 0xC7, 'C');
  set(0xE7, 0xE7, 'C');
  set(0xC8, 0xCB, 'E');
  set(0xE8, 0xEB, 'E');
  set(0xCC, 0xCF, 'I');
  set(0xEC, 0xEF, 'I');
  set(0xD0, 0xD0, 'D');
  set(0xF0, 0xF0, 'D');
  set(0xD1, 0xD1, 'N');
  set(0xF1, 0xF1, 'N');
  set(0xD2, 0xD6, 'O');
  set(0xD8, 0xD8, 'O');
  set(0xF2, 0xF6, 'O');
  set(0xF8, 0xF8, 'O');
  set(0xD9, 0xDC, 'U');
  set(0xF9, 0xFC, 'U');
  set(0xDD, 0xDD, 'Y');
  set(0xFD, 0xFD, 'Y');
  set(0xFF, 0xFF, 'Y');
  return t;
}

}  // namespace detail

// Maps every byte of entry text and query before they are compared: upper
// case, accents and phonetic letters reduced to the plain capital they stand for.
inline constexpr std::array<std::uint8_t, 256> FoldTableSearch = detail::MakeFoldTableSearch();

// A half-open range [start, end) of text positions.
struct HighlightRange {
  std::uint32_t start;
  std::uint32_t end;
  friend bool operator==(const HighlightRange&, const HighlightRange&) = default;
};

// Start (and end) of the pair that ends every highlight list.
inline constexpr std::uint32_t kHighlightEnd = 0xFFFFFFFFu;

// What a query to mark is.
enum class MarkMode : std::uint8_t {
  // One headword, a phrase of up to six words; a qualifier in parentheses and
  // trailing blanks and full stops are not part of it.
  kHeadword = 0,
  // A Boolean query; every word not preceded by "not" is marked, the operators
  // themselves are not.
  kBooleanQuery = 1,
};

// True for the bytes that may begin a word of entry text.
bool IsMarkWordCharacter(std::uint8_t byte);

// Finds the query in `text`, the bytes of one entry whose first byte is at
// text position `textStart` (the scan also stops at a zero byte). Returns the
// matches in the order found, ended by {kHighlightEnd, kHighlightEnd}, or an
// empty list when nothing matched.
std::vector<HighlightRange> MarkQuery(std::span<const std::uint8_t> text, std::uint32_t textStart,
                                      std::string_view query, MarkMode mode);

// Every place `query` stands in `text` (as for MarkQuery), compared as the
// word box compares headwords: case and accents folded by FoldTableUpper.
// Matches do not overlap; in text order, without the ending pair; empty
// for an empty query.
std::vector<HighlightRange> FindInText(std::span<const std::uint8_t> text, std::uint32_t textStart,
                                       std::string_view query);

// --- Text in any script ----------------------------------------------------
// The same marking over UTF-8 text, for dictionaries whose word list is
// UTF-8: words are read by the Unicode classes of their characters and
// compared folded by FoldUnicode, as the list compares headwords.

// A word of UTF-8 text: folded, with the byte range it covers.
struct UnicodeWord {
  std::string folded;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The words of `utf8`: a word begins with a letter, digit or combining mark of
// any script, a hyphen or a full stop, and goes on over those, apostrophes,
// slashes and the zero-width joiners; a hyphen at its start is stepped over
// and hyphens and full stops at its end are no part of its folded text (its
// range keeps them). Damaged UTF-8 reads as U+FFFD, which is no word character.
std::vector<UnicodeWord> UnicodeWords(std::string_view utf8);

// The key a UTF-8 headword is found under in text: its words up to a
// qualifier in parentheses, folded, joined by blanks.
std::string UnicodeOccurrenceKey(std::string_view headword);

// MarkQuery over `utf8`, each of whose bytes stands at the text position
// `positions` gives it (as many positions as bytes), the query UTF-8.
std::vector<HighlightRange> MarkQueryUnicode(std::string_view utf8,
                                             std::span<const std::uint32_t> positions,
                                             std::string_view query, MarkMode mode);

// The find bar's FindInText over `utf8`, each of whose bytes stands at the
// text position `positions` gives it (as many positions as bytes), the query
// UTF-8: every place it stands, compared character by character folded by
// FoldUnicode (case and accents, as the word box compares headwords). Matches
// do not overlap; in text order, without the ending pair; empty for a query
// that folds to nothing.
std::vector<HighlightRange> FindInUnicodeText(std::string_view utf8,
                                              std::span<const std::uint32_t> positions,
                                              std::string_view query);

}  // namespace veltrix::search
