/*
 * Finds where a query's words or its literal text occur in entry text and returns the places as
 * ranges of text positions. Byte text and UTF-8 text take parallel paths. To mark words, the query
 * becomes a list of folded targets, the text is cut into words folded the same way, and the two
 * are compared whole word by whole word. To find literal text, folded characters are compared with
 * no regard to word boundaries. Byte positions are offsets from a start value, while UTF-8
 * positions are looked up per byte in a table the caller supplies. No state is kept between calls.
 */
#include "search/query_marking.h"

#include <algorithm>
#include <string>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "search/unicode_fold.h"
#include "search/word_list.h"
#include "storage/ascii.h"

namespace veltrix::search {
namespace {

// Both ends of each range are included. Zero stays false, and the syllable and stress marks (0x95
// and 0xBF) fall inside listed ranges, so a mark does not split the word around it.
constexpr std::array<bool, 256> MakeWordCharacters() {
  std::array<bool, 256> t{};
  auto set = [&t](int from, int to) {
    for (int i = from; i <= to; ++i) t[static_cast<std::size_t>(i)] = true;
  };
  set('-', '.');
  set('0', '9');
  set('A', 'Z');
  set('a', 'z');
  set(0x80, 0x95);
  set(0x98, 0xA3);
  set(0xA5, 0xAE);
  set(0xB0, 0xB3);
  set(0xB5, 0xB6);
  set(0xB8, 0xB8);
  set(0xBE, 0xBF);
  set(0xC0, 0xC5);
  set(0xC7, 0xD6);
  set(0xD8, 0xDD);
  set(0xE0, 0xE5);
  set(0xE7, 0xF6);
  set(0xF8, 0xFD);
  set(0xFF, 0xFF);
  return t;
}

constexpr std::array<bool, 256> kWordCharacter = MakeWordCharacters();

// Syllable and stress marks inside headwords: part of a word, but not of its text.
constexpr std::uint8_t kSyllableMark = 0x95;
constexpr std::uint8_t kStressMark = 0xBF;

// The most words a marked phrase can have.
constexpr std::size_t kMaxPhraseWords = 6;

// Folds the query up to its first "("; the bytes from there on stay as they are.
std::string FoldQuery(std::string_view query) {
  std::string folded(query);
  for (char& c : folded) {
    if (c == '(') break;
    c = static_cast<char>(FoldTableSearch[static_cast<std::uint8_t>(c)]);
  }
  return folded;
}

// With keepEmpty, "a  b" gives "a", "" and "b", and an empty text gives one empty part; without
// it, those empty parts are dropped.
std::vector<std::string> SplitAtBlanks(std::string_view text, bool keepEmpty) {
  std::vector<std::string> parts;
  while (true) {
    const std::size_t blank = text.find(' ');
    const std::string_view part = text.substr(0, blank);
    if (keepEmpty || !part.empty()) parts.emplace_back(part);
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 1);
  }
  return parts;
}

// Mode 0: the headword without its qualifier and trailing blanks and full
// stops, as the words of the phrase to find.
std::vector<std::string> PrepareHeadword(std::string_view query) {
  // Without a "(", find gives npos and substr keeps the whole query.
  std::string folded = FoldQuery(query.substr(0, query.find('(')));
  while (!folded.empty() && (folded.back() == ' ' || folded.back() == '.')) folded.pop_back();
  if (folded.empty()) return {};
  return SplitAtBlanks(folded, true);
}

// Mode 1: the words of a Boolean query that are neither operators nor negated.
std::vector<std::string> PrepareBooleanQuery(std::string_view query) {
  // Bytes from the first "(" on keep their case, so the operators below are compared without
  // regard to case even after folding.
  const std::vector<std::string> tokens = SplitAtBlanks(FoldQuery(query), false);
  std::vector<std::string> marks;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& token = tokens[i];
    if (storage::AsciiEqualNoCase(token, "AND") || storage::AsciiEqualNoCase(token, "OR")) continue;
    if (storage::AsciiEqualNoCase(token, "NOT")) {
      // Steps onto the negated word, and the loop's own step then passes it: "a NOT b OR c" leaves
      // A and C. A NOT at the very end just finishes the loop.
      ++i;
      continue;
    }
    // A word named twice is marked once: a doubled range would cancel its own inversion.
    if (std::find(marks.begin(), marks.end(), token) == marks.end()) marks.push_back(token);
  }
  return marks;
}

}  // namespace

bool IsMarkWordCharacter(std::uint8_t byte) {
  return kWordCharacter[byte];
}

// Makes one pass over the text, folding each word as it is read. A Boolean query tests each word
// alone; a headword tests the latest words against the whole phrase each time a word ends.
std::vector<HighlightRange> MarkQuery(std::span<const std::uint8_t> text, std::uint32_t textStart,
                                      std::string_view query, MarkMode mode) {
  std::vector<std::string> targets;
  if (mode == MarkMode::kHeadword)
    targets = PrepareHeadword(query);
  else if (mode == MarkMode::kBooleanQuery)
    targets = PrepareBooleanQuery(query);
  if (targets.empty()) return {};
  // A headword phrase is compared word by word with the last words of the
  // text, which is the same as comparing it with the phrase they form.
  const std::size_t phraseWords = mode == MarkMode::kHeadword ? targets.size() : 1;
  // The ring of recent words below has this many slots, so a longer phrase could not be compared
  // and matches nothing.
  if (phraseWords > kMaxPhraseWords) return {};

  // Keep every position below the value that ends the list.
  const std::size_t room = textStart >= kHighlightEnd ? 0 : kHighlightEnd - 1 - textStart;
  // With textStart 0xFFFFFFF0 at most 14 bytes are read, so the largest possible end is 0xFFFFFFFE
  // and the 32-bit sums below cannot wrap.
  const std::size_t size = std::min(text.size(), room);

  // A ring of the latest words and their start positions; wordsSeen counts all words so far, and
  // its remainder picks the slot.
  std::array<std::string, kMaxPhraseWords> words;
  std::array<std::uint32_t, kMaxPhraseWords> starts{};
  std::size_t wordsSeen = 0;
  std::vector<HighlightRange> ranges;

  std::size_t i = 0;
  while (true) {
    while (i < size && text[i] != 0 && !kWordCharacter[text[i]]) ++i;
    if (i >= size || text[i] == 0) break;
    // The range starts after a leading hyphen. A hyphen standing alone leaves an empty word, which
    // still counts as a word of the text.
    if (text[i] == '-') ++i;

    const std::size_t slot = wordsSeen % kMaxPhraseWords;
    std::string& word = words[slot];
    word.clear();
    starts[slot] = textStart + static_cast<std::uint32_t>(i);
    // Apostrophes and slashes continue a word but cannot begin one, so "and/or" is one word while
    // a quoted word starts at its first letter.
    while (i < size && (kWordCharacter[text[i]] || text[i] == '\'' || text[i] == '/')) {
      // The marks are left out of the compared text only; the range still covers them.
      if (text[i] != kSyllableMark && text[i] != kStressMark)
        word.push_back(static_cast<char>(FoldTableSearch[text[i]]));
      ++i;
    }
    // Taken before the trimming below, so "cat." at position 0 is compared as CAT but gives the
    // range [0, 4).
    const std::uint32_t end = textStart + static_cast<std::uint32_t>(i);
    while (!word.empty() && (word.back() == '-' || word.back() == '.')) word.pop_back();
    ++wordsSeen;

    if (mode == MarkMode::kBooleanQuery) {
      if (std::find(targets.begin(), targets.end(), word) != targets.end())
        ranges.push_back({starts[slot], end});
    } else if (wordsSeen >= phraseWords) {
      // For a two-word phrase after seven words, first is 5, and the words compared are in slots 5
      // and 0.
      const std::size_t first = wordsSeen - phraseWords;
      bool equal = true;
      for (std::size_t k = 0; k < phraseWords && equal; ++k)
        equal = words[(first + k) % kMaxPhraseWords] == targets[k];
      if (equal) ranges.push_back({starts[first % kMaxPhraseWords], end});
    }
  }

  if (ranges.empty()) return {};
  ranges.push_back({kHighlightEnd, kHighlightEnd});
  return ranges;
}

std::vector<HighlightRange> FindInText(std::span<const std::uint8_t> text, std::uint32_t textStart,
                                       std::string_view query) {
  std::vector<HighlightRange> matches;
  if (query.empty()) return matches;
  // The search stops at the first zero byte, or at the end of the text if there is none.
  const std::size_t length = std::min<std::size_t>(
      text.size(), std::find(text.begin(), text.end(), std::uint8_t{0}) - text.begin());
  if (length < query.size()) return matches;
  const auto fold = [](std::uint8_t byte) { return FoldTableUpper[byte]; };
  for (std::size_t at = 0; at + query.size() <= length;) {
    std::size_t k = 0;
    while (k < query.size() &&
           fold(text[at + k]) == fold(static_cast<std::uint8_t>(query[k])))
      ++k;
    if (k < query.size()) {
      ++at;
      continue;
    }
    matches.push_back(HighlightRange{static_cast<std::uint32_t>(textStart + at),
                                     static_cast<std::uint32_t>(textStart + at + query.size())});
    // Going on after the match keeps matches apart: "aa" in "aaa" is found once, at the start.
    at += query.size();
  }
  return matches;
}

// ---------------------------------------------------------------------------
// Text in any script

namespace {

bool IsUnicodeWordStart(UChar32 c) {
  if (c == '-' || c == '.') return true;
  // U8_NEXT gives a negative value for damaged UTF-8, which must not reach the character class
  // lookups.
  if (c < 0 || c == 0xFFFD) return false;
  // u_isalnum covers letters and digits only; without the mark types, a word written with
  // combining vowel signs would break at each of them.
  const std::int8_t type = u_charType(c);
  return u_isalnum(c) || type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
         type == U_ENCLOSING_MARK;
}

// Adds the characters that may stand inside a word but not begin one, among them the curly
// apostrophe (U+2019) and the two zero-width joiners.
bool IsUnicodeWordCharacter(UChar32 c) {
  return IsUnicodeWordStart(c) || c == '\'' || c == '/' || c == 0x2019 || c == 0x200C ||
         c == 0x200D;
}

// The character at `i` and where the next one starts.
UChar32 NextCharacter(std::string_view utf8, std::size_t& i) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(utf8.size(), 0x7FFFFFFF));
  auto at = static_cast<std::int32_t>(i);
  UChar32 c = 0;
  // Needs `i` to be inside the text, as the first byte is read unchecked. It moves on by at least
  // one byte even over damaged input, so the callers' loops advance.
  U8_NEXT(s, at, length, c);
  i = static_cast<std::size_t>(at);
  return c;
}

}  // namespace

std::vector<UnicodeWord> UnicodeWords(std::string_view utf8) {
  std::vector<UnicodeWord> words;
  std::size_t i = 0;
  while (i < utf8.size() && utf8[i] != 0) {
    // Looks ahead without moving `i`, so that a word's start is still known once its first
    // character has been accepted.
    std::size_t next = i;
    if (!IsUnicodeWordStart(NextCharacter(utf8, next))) {
      i = next;
      continue;
    }
    if (utf8[i] == '-') i = next;
    const std::size_t start = i;
    while (i < utf8.size() && utf8[i] != 0) {
      next = i;
      if (!IsUnicodeWordCharacter(NextCharacter(utf8, next))) break;
      i = next;
    }
    std::string_view text = utf8.substr(start, i - start);
    while (!text.empty() && (text.back() == '-' || text.back() == '.')) text.remove_suffix(1);
    // For "-Cats." the folded text comes from "Cats", while the range is [1, 6): without the
    // hyphen, with the full stop.
    words.push_back({FoldUnicode(text), start, i});
  }
  return words;
}

std::string UnicodeOccurrenceKey(std::string_view headword) {
  std::string key;
  for (const UnicodeWord& word : UnicodeWords(headword.substr(0, headword.find('(')))) {
    // A lone hyphen or full stop is a word with no folded text; skipping it avoids a doubled blank
    // in the key.
    if (word.folded.empty()) continue;
    if (!key.empty()) key += ' ';
    key += word.folded;
  }
  return key;
}

std::vector<HighlightRange> MarkQueryUnicode(std::string_view utf8,
                                             std::span<const std::uint32_t> positions,
                                             std::string_view query, MarkMode mode) {
  std::vector<std::string> targets;
  if (mode == MarkMode::kHeadword) {
    for (UnicodeWord& w : UnicodeWords(query.substr(0, query.find('('))))
      targets.push_back(std::move(w.folded));
  } else if (mode == MarkMode::kBooleanQuery) {
    // Everything from the first "(" is dropped here, whereas the byte version keeps those words.
    const std::vector<std::string> tokens = SplitAtBlanks(query.substr(0, query.find('(')), false);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const std::string& token = tokens[i];
      if (storage::AsciiEqualNoCase(token, "AND") || storage::AsciiEqualNoCase(token, "OR"))
        continue;
      if (storage::AsciiEqualNoCase(token, "NOT")) {
        ++i;
        continue;
      }
      // One token can hold several words: "cat,dog" splits at the comma, and each word is marked
      // on its own.
      for (UnicodeWord& w : UnicodeWords(token))
        if (std::find(targets.begin(), targets.end(), w.folded) == targets.end())
          targets.push_back(std::move(w.folded));
    }
  }
  // Each byte of the text needs a position, so a shorter table gives no marks rather than a read
  // past its end.
  if (targets.empty() || positions.size() < utf8.size()) return {};
  const std::size_t phraseWords = mode == MarkMode::kHeadword ? targets.size() : 1;
  if (phraseWords > kMaxPhraseWords) return {};

  const std::vector<UnicodeWord> words = UnicodeWords(utf8);
  // Neighbouring bytes may have positions that are not adjacent: a three-byte word at positions
  // 10, 11 and 15 gives [10, 16). Using the last byte also avoids looking up a position after the
  // end of the text.
  const auto rangeOf = [&](std::size_t first, std::size_t last) {
    // The end is after the document byte that gave the word's last byte.
    return HighlightRange{positions[words[first].start], positions[words[last].end - 1] + 1};
  };
  std::vector<HighlightRange> ranges;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (mode == MarkMode::kBooleanQuery) {
      if (std::find(targets.begin(), targets.end(), words[w].folded) != targets.end())
        ranges.push_back(rangeOf(w, w));
    } else if (w + 1 >= phraseWords) {
      // The test above keeps this subtraction from wrapping. With three phrase words and w at 4,
      // words 2 to 4 are compared.
      const std::size_t first = w + 1 - phraseWords;
      bool equal = true;
      for (std::size_t k = 0; k < phraseWords && equal; ++k)
        equal = words[first + k].folded == targets[k];
      if (equal) ranges.push_back(rangeOf(first, w));
    }
  }
  if (ranges.empty()) return {};
  ranges.push_back({kHighlightEnd, kHighlightEnd});
  return ranges;
}

std::vector<HighlightRange> FindInUnicodeText(std::string_view utf8,
                                              std::span<const std::uint32_t> positions,
                                              std::string_view query) {
  std::vector<HighlightRange> matches;
  const std::string folded = FoldUnicode(query);
  if (folded.empty() || positions.size() < utf8.size()) return matches;
  // The text folded a character at a time, each folded byte with the range
  // of the character that gave it.
  std::string text;
  // Both run parallel to the folded text, one entry per folded byte, because folding can change
  // how many bytes a character takes.
  std::vector<std::size_t> from, to;
  text.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size() && utf8[i] != 0;) {
    const std::size_t start = i;
    NextCharacter(utf8, i);
    if (i <= start) i = start + 1;
    const std::string one = FoldUnicode(utf8.substr(start, i - start));
    text += one;
    // A two-byte character at byte 5 that folds to one byte adds 5 here and 7 below; one that
    // folds to nothing adds no entry.
    from.insert(from.end(), one.size(), start);
    to.insert(to.end(), one.size(), i);
  }
  for (std::size_t at = text.find(folded); at != std::string::npos;
       at = text.find(folded, at + folded.size())) {
    // The empty-query check above keeps this from wrapping. The range runs from the character
    // behind the first matched byte to the end of the one behind the last, so characters are
    // covered whole.
    const std::size_t last = at + folded.size() - 1;
    matches.push_back(HighlightRange{positions[from[at]], positions[to[last] - 1] + 1});
  }
  return matches;
}

}  // namespace veltrix::search
