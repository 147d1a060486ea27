#include "tools/veltrix-build/dictd_greek.h"

#include <cctype>
#include <cstdint>
#include <vector>

#include "document/cp1252.h"
#include "storage/ascii.h"
#include "tools/veltrix-build/dictd_entry.h"
#include "tools/veltrix-build/dictd_notation.h"

namespace veltrix::build::greek {

using notation::GreekBreathingAt;
using notation::GreekMarkAt;
using notation::IsGreekMark;
using notation::IsLetter;

namespace {

// Whether a word reads as transliterated Greek: letters and an accent or
// breathing mark.
bool LooksGreek(std::string_view word) {
  bool letter = false, mark = false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (std::isalpha(static_cast<unsigned char>(c)))
      letter = true;
    else if (c == '`' || c == '^' || c == '~' || (c == '\'' && i == 0) ||
             (c == '"' && i > 0 && i + 1 < word.size()))
      mark = true;
  }
  return letter && mark;
}

// The Greek letter of a transliterated one: a-z as GCIDE writes them (h eta,
// q theta, x xi, y upsilon, f phi, c chi, w omega), or 0.
char32_t GreekLetter(char c) {
  static constexpr char32_t kLetters[26] = {
      U'\u03B1', U'\u03B2', U'\u03C7', U'\u03B4', U'\u03B5', U'\u03C6', U'\u03B3',
      U'\u03B7', U'\u03B9', 0,         U'\u03BA', U'\u03BB', U'\u03BC', U'\u03BD',
      U'\u03BF', U'\u03C0', U'\u03B8', U'\u03C1', U'\u03C3', U'\u03C4', U'\u03C5',
      0,         U'\u03C9', U'\u03BE', U'\u03C5', U'\u03B6'};
  const char lower = storage::AsciiLower(c);
  if (lower < 'a' || lower > 'z') return 0;
  const char32_t letter = kLetters[lower - 'a'];
  return letter != 0 && lower != c ? letter - 0x20 : letter;
}

bool IsGreekVowel(char32_t c) {
  const char32_t lower = c >= 0x0391 && c <= 0x03A9 ? c + 0x20 : c;
  return lower == U'\u03B1' || lower == U'\u03B5' || lower == U'\u03B7' || lower == U'\u03B9' ||
         lower == U'\u03BF' || lower == U'\u03C5' || lower == U'\u03C9';
}

// One letter with its marks.
struct GreekSign {
  char32_t letter = 0;
  int breathing = 0;  // 1 smooth, 2 rough
  int accent = 0;     // 1 acute, 2 grave, 3 circumflex
  bool iota = false;  // iota subscript
  bool diaeresis = false;
};

// The precomposed form of a letter with its marks, or 0 (then the marks are
// written as combining characters after it).
char32_t PrecomposedGreek(const GreekSign& g) {
  const bool upper = g.letter >= 0x0391 && g.letter <= 0x03A9;
  const char32_t lower = upper ? g.letter + 0x20 : g.letter;
  if (lower == U'\u03C1' && g.accent == 0 && !g.iota) {
    if (g.breathing == 0) return g.letter;
    if (upper) return g.breathing == 2 ? U'\u1FEC' : 0;
    return g.breathing == 2 ? U'\u1FE5' : U'\u1FE4';
  }
  if (!IsGreekVowel(lower)) return g.breathing == 0 && g.accent == 0 && !g.iota ? g.letter : 0;
  if (g.diaeresis) {
    if (g.breathing != 0 || g.iota || upper) return 0;
    if (lower == U'\u03B9') return g.accent == 0 ? U'\u03CA' : g.accent == 1 ? U'\u0390' : 0;
    if (lower == U'\u03C5') return g.accent == 0 ? U'\u03CB' : g.accent == 1 ? U'\u03B0' : 0;
    return 0;
  }
  const bool longVowel = lower == U'\u03B1' || lower == U'\u03B7' || lower == U'\u03C9';
  if (g.iota && !longVowel) return 0;
  if (g.accent == 3 && (lower == U'\u03B5' || lower == U'\u03BF')) return 0;
  if (g.breathing != 0) {
    // The blocks of Greek Extended: 8 forms a vowel, then its 8 capitals.
    char32_t block = 0;
    switch (lower) {
      case U'\u03B1':
        block = g.iota ? 0x1F80 : 0x1F00;
        break;
      case U'\u03B5':
        block = 0x1F10;
        break;
      case U'\u03B7':
        block = g.iota ? 0x1F90 : 0x1F20;
        break;
      case U'\u03B9':
        block = 0x1F30;
        break;
      case U'\u03BF':
        block = 0x1F40;
        break;
      case U'\u03C5':
        block = 0x1F50;
        break;
      default:
        block = g.iota ? 0x1FA0 : 0x1F60;
        break;
    }
    if (upper && lower == U'\u03C5' && g.breathing == 1) return 0;
    static constexpr char32_t kAccentStep[4] = {0, 4, 2, 6};
    return block + (upper ? 8 : 0) + (g.breathing == 2 ? 1 : 0) + kAccentStep[g.accent];
  }
  if (upper) {
    if (g.accent != 1 || g.iota) return g.accent == 0 && !g.iota ? g.letter : 0;
    switch (lower) {
      case U'\u03B1':
        return U'\u0386';
      case U'\u03B5':
        return U'\u0388';
      case U'\u03B7':
        return U'\u0389';
      case U'\u03B9':
        return U'\u038A';
      case U'\u03BF':
        return U'\u038C';
      case U'\u03C5':
        return U'\u038E';
      default:
        return U'\u038F';
    }
  }
  // acute, grave, circumflex; with iota subscript: none, acute, grave, circumflex.
  struct Forms {
    char32_t vowel, acute, grave, circumflex, iota, iotaAcute, iotaGrave, iotaCircumflex;
  };
  static constexpr Forms kForms[] = {
      {U'\u03B1', U'\u03AC', U'\u1F70', U'\u1FB6', U'\u1FB3', U'\u1FB4', U'\u1FB2', U'\u1FB7'},
      {U'\u03B5', U'\u03AD', U'\u1F72', 0, 0, 0, 0, 0},
      {U'\u03B7', U'\u03AE', U'\u1F74', U'\u1FC6', U'\u1FC3', U'\u1FC4', U'\u1FC2', U'\u1FC7'},
      {U'\u03B9', U'\u03AF', U'\u1F76', U'\u1FD6', 0, 0, 0, 0},
      {U'\u03BF', U'\u03CC', U'\u1F78', 0, 0, 0, 0, 0},
      {U'\u03C5', U'\u03CD', U'\u1F7A', U'\u1FE6', 0, 0, 0, 0},
      {U'\u03C9', U'\u03CE', U'\u1F7C', U'\u1FF6', U'\u1FF3', U'\u1FF4', U'\u1FF2', U'\u1FF7'},
  };
  for (const Forms& f : kForms) {
    if (f.vowel != lower) continue;
    if (!g.iota) {
      const char32_t forms[4] = {f.vowel, f.acute, f.grave, f.circumflex};
      return forms[g.accent];
    }
    const char32_t forms[4] = {f.iota, f.iotaAcute, f.iotaGrave, f.iotaCircumflex};
    return forms[g.accent];
  }
  return 0;
}

void AppendGreekSign(const GreekSign& g, bool finalSigma, std::string& out) {
  if (g.letter == U'\u03C3' && finalSigma) {
    document::appendUtf8(U'\u03C2', out);
    return;
  }
  if (const char32_t composed = PrecomposedGreek(g)) {
    document::appendUtf8(composed, out);
    return;
  }
  document::appendUtf8(g.letter, out);
  if (g.diaeresis) document::appendUtf8(U'\u0308', out);
  if (g.breathing != 0) document::appendUtf8(g.breathing == 2 ? U'\u0314' : U'\u0313', out);
  static constexpr char32_t kAccents[4] = {0, U'\u0301', U'\u0300', U'\u0342'};
  if (g.accent != 0) document::appendUtf8(kAccents[g.accent], out);
  if (g.iota) document::appendUtf8(U'\u0345', out);
}

// A Greek word in GCIDE's transliteration ("kh^tos", "'odoy`s", "\"i`ppos")
// in Greek letters with its accents and breathings ("κῆτος", "ὀδούς",
// "ἵππος"): a leading ' is the smooth breathing and " the rough one (on the
// second vowel of a diphthong), ` after a letter the acute, ^ and ~ the
// circumflex, | the iota subscript, " inside the word the diaeresis; "ps"
// is psi, "ch" chi, and a sigma that ends the word its final form.
std::string GreekToLetters(std::string_view word) {
  std::vector<GreekSign> signs;
  int breathing = 0;
  std::size_t i = 0;
  if (!word.empty() && (word[0] == '\'' || word[0] == '"')) {
    breathing = word[0] == '"' ? 2 : 1;
    i = 1;
  }
  for (; i < word.size(); ++i) {
    const char c = word[i];
    if (const char32_t letter = GreekLetter(c)) {
      GreekSign sign{letter};
      const char next = i + 1 < word.size() ? storage::AsciiLower(word[i + 1]) : 0;
      if (storage::AsciiLower(c) == 'p' && next == 's') {
        sign.letter = GreekLetter(c) == U'\u03C0' ? U'\u03C8' : U'\u03A8';
        ++i;
      } else if (storage::AsciiLower(c) == 'c' && next == 'h') {
        ++i;
      }
      signs.push_back(sign);
      continue;
    }
    if (signs.empty()) continue;
    GreekSign& last = signs.back();
    if (c == '`') last.accent = 1;
    if (c == '^' || c == '~') last.accent = 3;
    if (c == '|') last.iota = true;
    if (c == '"') last.diaeresis = IsGreekVowel(last.letter);
  }
  if (breathing != 0 && !signs.empty()) {
    std::size_t on = 0;
    const auto lower = [](char32_t c) { return c >= 0x0391 && c <= 0x03A9 ? c + 0x20 : c; };
    if (signs.size() > 1 && IsGreekVowel(signs[0].letter) && !signs[0].diaeresis) {
      const char32_t first = lower(signs[0].letter);
      const char32_t second = lower(signs[1].letter);
      const bool diphthong = (second == U'\u03B9' && first != U'\u03B9') ||
                             (second == U'\u03C5' && first != U'\u03C5' && first != U'\u03C9');
      if (diphthong && !signs[1].diaeresis) on = 1;
    }
    signs[on].breathing = breathing;
  }
  std::string out;
  for (std::size_t k = 0; k < signs.size(); ++k)
    AppendGreekSign(signs[k], k + 1 == signs.size() && signs.size() > 1, out);
  return out;
}

// A word with a circumflex or tilde mark inside ("boy^s") is Greek wherever it
// stands; after "Gr." (or such a word) up to the end of the bracketed
// etymology, so is every word with an accent or breathing mark.
bool HasGreekCircumflex(std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i)
    if (GreekMarkAt(word, i)) return true;
  return false;
}

}  // namespace

bool HasGreekBreathing(std::string_view s) {
  for (std::size_t i = s.find('\''); i != std::string_view::npos; i = s.find('\'', i + 1))
    if (GreekBreathingAt(s, i)) return true;
  return false;
}

std::string TransliterateGreek(std::string_view s) {
  if (s.find_first_of("^~`") == std::string_view::npos && !HasGreekBreathing(s))
    return std::string(s);
  std::string out;
  bool greek = false;
  std::size_t i = 0;
  while (i < s.size()) {
    // "Gr.", and "MGr.", "LGr.", "NGr." for the later Greek.
    const std::size_t later =
        (s[i] == 'M' || s[i] == 'L' || s[i] == 'N') && s.substr(i + 1, 3) == "Gr." ? 1 : 0;
    if (s.substr(i + later, 3) == "Gr." &&
        (i == 0 || !IsLetter(static_cast<unsigned char>(s[i - 1])))) {
      greek = true;
      out.append(s.substr(i, 3 + later));
      i += 3 + later;
      continue;
    }
    const char c = s[i];
    if (c == '[') {
      // An accent code ("[u^]") is a letter of its own, not Greek.
      const std::size_t close = s.find(']', i + 1);
      if (close != std::string_view::npos && close - i <= 9 &&
          !GcideCode(s.substr(i + 1, close - i - 1)).empty()) {
        out.append(s.substr(i, close + 1 - i));
        i = close + 1;
        continue;
      }
    }
    if (c == ']' || c == '{' || c == '\\') greek = false;
    const bool wordStart = std::isalpha(static_cast<unsigned char>(c)) || c == '\'' || c == '"';
    if (wordStart && (i == 0 || !IsLetter(static_cast<unsigned char>(s[i - 1])))) {
      std::size_t end = i;
      while (end < s.size() &&
             (std::isalpha(static_cast<unsigned char>(s[end])) || IsGreekMark(s[end])))
        ++end;
      // A closing quotation mark is not part of the word.
      std::size_t wordEnd = end;
      while (wordEnd > i && (s[wordEnd - 1] == '"' || s[wordEnd - 1] == '\'')) --wordEnd;
      if (wordEnd == i) wordEnd = i + 1;  // a quotation mark of its own
      const std::string_view word = s.substr(i, wordEnd - i);
      // "a^2b^3c" is an exponent, and a word with syllable breaks a run-in form.
      const bool exponent =
          wordEnd < s.size() && std::isdigit(static_cast<unsigned char>(s[wordEnd]));
      const bool syllables = word.find('*') != std::string_view::npos;
      if (!exponent && !syllables && HasGreekCircumflex(word)) greek = true;
      out += greek && !exponent && !syllables && LooksGreek(word) ? GreekToLetters(word)
                                                                  : std::string(word);
      i = wordEnd;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace veltrix::build::greek
