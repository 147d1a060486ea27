/*
 * Recognises the marks and bracketed codes of the source notation and turns the codes into
 * letters. LookUpCode is the centre: it asks a fixed table, then reads fractions, then sense tags,
 * and GcideCode and ReplaceGcideCodes are built on it. The functions ending in At judge one
 * position of a text, looking at its neighbours or further back, and change nothing. The code
 * table is the only shared state and is constant once built.
 */
#include "tools/veltrix-build/dictd_notation.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "document/cp1252.h"
#include "storage/ascii.h"
#include "tools/veltrix-build/dictd_entry.h"

namespace veltrix::build::notation {

// Valid sequences are copied as they stand. A byte that starts none is read alone as code page
// 1252 and the scan resumes at the next byte, so a lone 0xE9 before a blank becomes the two bytes
// of "é". The result can therefore be longer than the input.
std::string ToValidUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    char32_t c = 0;
    const std::size_t n = document::decodeUtf8(in.substr(i), c);
    if (n != 0) {
      out.append(in.substr(i, n));
      i += n;
    } else {
      document::appendUtf8(document::cp1252ToUnicode(static_cast<std::uint8_t>(in[i])), out);
      ++i;
    }
  }
  return out;
}

namespace {

// Keys are the codes without their brackets, and case counts ("Delta" and "delta" differ). Views
// can serve as keys and values because they point at string literals, which live as long as the
// program. The table is built on the first call. An empty value ("break") marks a code that is
// known but shows nothing.
const std::unordered_map<std::string_view, std::string_view>& CodeTable() {
  static const std::unordered_map<std::string_view, std::string_view> table = {
      // Breves, macrons, dots: the pronunciation letters.
      {"a^", "ă"},
      {"e^", "ĕ"},
      {"i^", "ĭ"},
      {"o^", "ŏ"},
      {"u^", "ŭ"},
      {"y^", "y̆"},
      {"=a", "ā"},
      {"=e", "ē"},
      {"imac", "ī"},
      {"=i", "ī"},
      {"=o", "ō"},
      {"=u", "ū"},
      {"=y", "ȳ"},
      {"=ae", "ǣ"},
      {"=oo", "o͞o"},
      {"oo^", "o͝o"},
      {"oo", "o͞o"},
      {".a", "ȧ"},
      {".e", "ė"},
      {".i", "i"},
      {".o", "ȯ"},
      {".u", "ü"},
      {".n", "n"},
      {".r", "ṛ"},
      {".t", "ṭ"},
      {".s", "ṡ"},
      {".d", "ḍ"},
      {".h", "ḥ"},
      {".m", "ṁ"},
      {"-a", "a̤"},
      {"-e", "ė"},
      {"-i", "ĭ"},
      {"-o", "ȯ"},
      {"-u", "ü"},
      {"~e", "ẽ"},
      {"~n", "ñ"},
      {"~a", "ã"},
      {"~o", "õ"},
      {"~u", "ũ"},
      {"~i", "ĩ"},
      {"aum", "ä"},
      {"add", "ä"},
      {"udd", "ü"},
      {"asl", "ȧ"},
      {"ng", "ŋ"},
      {"th", "θ"},
      {"dsdot", "d"},
      {"nsm", "n"},
      // Accented letters of the European languages in etymologies.
      {"'a", "á"},
      {"'e", "é"},
      {"'i", "í"},
      {"'o", "ó"},
      {"'u", "ú"},
      {"'y", "ý"},
      {"'A", "Á"},
      {"'E", "É"},
      {"'I", "Í"},
      {"'O", "Ó"},
      {"'U", "Ú"},
      {"`a", "à"},
      {"`e", "è"},
      {"`i", "ì"},
      {"`o", "ò"},
      {"`u", "ù"},
      {"`A", "À"},
      {"`E", "È"},
      {"\"a", "ä"},
      {"\"e", "ë"},
      {"\"i", "ï"},
      {"\"o", "ö"},
      {"\"u", "ü"},
      {"\"y", "ÿ"},
      {"\"A", "Ä"},
      {"\"E", "Ë"},
      {"\"I", "Ï"},
      {"\"O", "Ö"},
      {"\"U", "Ü"},
      {"^a", "â"},
      {"^e", "ê"},
      {"^i", "î"},
      {"^o", "ô"},
      {"^u", "û"},
      {"^A", "Â"},
      {"^E", "Ê"},
      {",c", "ç"},
      {",C", "Ç"},
      {"*a", "å"},
      {"*A", "Å"},
      {"*u", "u"},  // u with ring above: no face has it
      {".c", "ś"},
      {".z", "z"},
      {"~l", "l"},
      {"=O", "Ō"},
      {"/o", "ø"},
      {"/O", "Ø"},
      {"ae", "æ"},
      {"AE", "Æ"},
      {"oe", "œ"},
      {"OE", "Œ"},
      {"ss", "ß"},
      {"eth", "ð"},
      {"ETH", "Ð"},
      {"thorn", "þ"},
      {"THORN", "Þ"},
      {"yogh", "gh"},
      {"YOGH", "Gh"},
      // Symbols.
      {"deg", "°"},
      {"root", "root "},
      {"sect", "§"},
      {"sec", "″"},
      {"min", "′"},
      {"prime", "′"},
      {"bprime", "″"},
      {"pounds", "£"},
      {"pound", "£"},
      {"cent", "¢"},
      {"frac12", "½"},
      {"frac14", "¼"},
      {"frac34", "¾"},
      {"frac13", "⅓"},
      {"frac23", "⅔"},
      {"frac18", "⅛"},
      {"times", "×"},
      {"divide", "÷"},
      {"plusmn", "±"},
      {"para", "¶"},
      {"dagger", "†"},
      {"ddagger", "‡"},
      {"flat", "(flat)"},
      {"sharp", "#"},
      {"natural", "(natural)"},
      {"crescent", "(crescent)"},
      {"male", "(male)"},
      {"female", "(female)"},
      {"mdash", "—"},
      {"ndash", "–"},
      {"middot", "·"},
      {"break", ""},
      {"hand", "☞"},
      {"infin", "∞"},
      {"bar", "|"},
      // Signs the code page has, or a readable stand-in where it has none.
      {"dag", "†"},
      {"div", "÷"},
      {"divby", "÷"},
      {"ldqo", "“"},
      {"rdqo", "”"},
      {"lsquo", "‘"},
      {"rsquo", "’"},
      {"nbsp", " "},
      {"rarr", "->"},
      {"cuberoot", "cube root "},
      {"filig", "fi"},
      {"fllig", "fl"},
      {"fflig", "ff"},
      {"ffllig", "ffl"},
      {"ffilig", "ffi"},
      {"asper", "‘"},
      {"spasp", "‘"},
      {"digamma", "w"},
      {"sigmat", "s"},
      {"zdot", "ż"},
      {"mdot", "ṁ"},
      {"lsdot", "ṣ"},
      {"ccaron", "č"},
      {"cacute", "ć"},
      {"schwa", "ə"},
      {"umlaut", "¨"},
      {"wn1", ""},
      // Greek letters, transliterated: neither the code page nor the phonetic faces carry them.
      {"alpha", "a"},
      {"beta", "b"},
      {"gamma", "g"},
      {"delta", "d"},
      {"epsilon", "e"},
      {"zeta", "z"},
      {"eta", "ē"},
      {"theta", "th"},
      {"iota", "i"},
      {"kappa", "k"},
      {"lambda", "l"},
      {"mu", "m"},
      {"nu", "n"},
      {"xi", "x"},
      {"omicron", "o"},
      {"pi", "p"},
      {"rho", "r"},
      {"sigma", "s"},
      {"tau", "t"},
      {"upsilon", "y"},
      {"phi", "ph"},
      {"chi", "ch"},
      {"psi", "ps"},
      {"omega", "ō"},
      {"Gamma", "G"},
      {"Delta", "D"},
      {"Theta", "Th"},
      {"Lambda", "L"},
      {"Xi", "X"},
      {"Pi", "P"},
      {"Sigma", "S"},
      {"Upsilon", "Y"},
      {"Phi", "Ph"},
      {"Psi", "Ps"},
      {"Omega", "Ō"},
  };
  return table;
}

}  // namespace

bool StartsWith(std::string_view s, std::string_view prefix) {
  // substr shortens the count to what is there, so a text shorter than the prefix just compares
  // unequal.
  return s.substr(0, prefix.size()) == prefix;
}

// A carriage return is removed at the end only, and newlines stay. The result is a view into the
// caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool IsAsciiLetter(unsigned char c) {
  // Setting bit 0x20 turns a capital into its small letter and leaves small letters alone. Bytes
  // from 0x80 up keep their high bit and fail the upper bound.
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Counts every byte from 0xC0 up as a letter: the accented letters of code page 1252, or a lead
// byte when the text is UTF-8. Continuation bytes (0x80 to 0xBF) do not count.
bool IsLetter(unsigned char c) {
  return IsAsciiLetter(c) || c >= 0xC0;
}

// Reads the bracket token by token, blanks and '+' between them, and fails at the first token it
// can't place. "[1913 Webster]" passes: "1913" is an edition and "Webster" a work.
bool IsSourceTag(std::string_view s) {
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
  s = s.substr(1, s.size() - 2);
  if (s.find_first_of("[]{},;:") != std::string_view::npos) return false;
  bool named = false;
  bool afterWork = false;  // the name of a work may carry words of its title ("Century Dict.")
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '+') {
      // A '+' starts another source, so title words are no longer allowed: "[Webster + foo]" is
      // refused where "[Webster foo]" is taken.
      if (s[i] == '+') afterWork = false;
      ++i;
      continue;
    }
    std::size_t end = s.find_first_of(" +", i);
    if (end == std::string_view::npos) end = s.size();
    std::string_view token = s.substr(i, end - i);
    i = end;
    bool edition = true;  // "1913", "1.5", "10th"
    for (char c : token)
      edition = edition && (std::isdigit(static_cast<unsigned char>(c)) || c == '.');
    // These tokens are allowed but name no source, so "[1913]" alone leaves `named` false and is
    // no tag.
    if (edition || token == "Suppl." || token == "Suppl" || token == "Dict." || token == "Dict")
      continue;
    bool initials = false, work = false;
    for (std::string_view name : {"PJC", "RDH", "RHUD", "MW", "MW10", "RJC", "AS", "GG", "RP",
                                  "MI11", "NIH", "CIDE", "JS", "DC", "CJC", "MWCD"})
      initials = initials || token == name;
    for (std::string_view name :
         {"Webster", "WordNet", "Century", "Chambers", "Stedman", "Wikipedia", "Bouvier"})
      work = work || token == name;
    if (!initials && !work && !afterWork) return false;
    afterWork = work || afterWork;
    named = true;
  }
  return named;
}

bool IsGreekMark(char c) {
  return c == '`' || c == '^' || c == '~' || c == '\'' || c == '"' || c == '|';
}

// A circumflex or tilde counts only after an ASCII letter and not before a digit: the one in
// "kh^tos" is a mark, the one in "a^2" an exponent.
bool GreekMarkAt(std::string_view s, std::size_t i) {
  return i > 0 && i < s.size() && (s[i] == '^' || s[i] == '~') &&
         IsAsciiLetter(static_cast<unsigned char>(s[i - 1])) &&
         !(i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])));
}

bool GreekBreathingAt(std::string_view s, std::size_t i) {
  if (i >= s.size() || s[i] != '\'' || i + 1 >= s.size() ||
      !IsAsciiLetter(static_cast<unsigned char>(s[i + 1])))
    return false;
  // An apostrophe after a letter ("Adam's") or after another apostrophe is no breathing.
  if (i > 0 && (IsLetter(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '\'')) return false;
  // Takes the nearest "Gr." at or before the apostrophe; without one the word is not taken for
  // Greek.
  const std::size_t gr = s.rfind("Gr.", i);
  if (gr == std::string_view::npos) return false;
  // The brackets of the etymology must still be open; an accent code's do not count.
  for (std::size_t at = s.find(']', gr); at < i; at = s.find(']', at + 1)) {
    // Pairs each closing bracket with the last '[' before it. In "[Gr. p[=e]ros 'a" the pair holds
    // a code that gives letters, so the etymology goes on. A pair opened before "Gr.", or one
    // whose content gives no letters, ends it.
    const std::size_t open = s.rfind('[', at);
    if (open == std::string_view::npos || open < gr ||
        GcideCode(s.substr(open + 1, at - open - 1)).empty())
      return false;
  }
  return true;
}

namespace {

// Whether the byte at `at` is part of a Latin letter: an ASCII one, or the
// UTF-8 of one from U+00C0 to U+027F (lead bytes C3-C9, and the continuation
// byte after such a lead). The headword notation marks Latin words only: a
// quotation mark beside Devanagari or Cyrillic is a quotation mark.
bool LatinLetterAt(std::string_view w, std::size_t at) {
  const auto b = static_cast<unsigned char>(w[at]);
  if (b < 0x80) return IsAsciiLetter(b);
  if (b >= 0xC0) return b >= 0xC3 && b <= 0xC9;
  // A continuation byte is judged by the lead before it, so both bytes of "é" (C3 A9) count while
  // those of a Cyrillic letter (lead D0) do not.
  return at > 0 && static_cast<unsigned char>(w[at - 1]) >= 0xC3 &&
         static_cast<unsigned char>(w[at - 1]) <= 0xC9;
}

}  // namespace

// With `codes` set, a bracket beside the mark counts as a letter, so a mark next to a code such as
// "[=a]" is still inside the word. The byte 0x01 stands for a phonetic letter and counts either
// way.
bool NotationMarkAt(std::string_view w, std::size_t i, bool codes) {
  const auto letter = [&](std::size_t at) {
    return at < w.size() &&
           (LatinLetterAt(w, at) || w[at] == '\x01' || (codes && (w[at] == '[' || w[at] == ']')));
  };
  if (i == 0 || i >= w.size()) return false;
  // '"' and '*' need a letter on both sides, which leaves quotation marks around a word alone. The
  // '`' below needs one only before it, so it may end a word.
  if ((w[i] == '"' || w[i] == '*') && letter(i - 1) && letter(i + 1)) return true;
  const bool turnedComma = w[i - 1] == 'M' && i + 1 < w.size() &&
                           std::isupper(static_cast<unsigned char>(w[i + 1]));  // "M`Culloch"
  return w[i] == '`' && letter(i - 1) && !turnedComma;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

namespace {

// A fraction the table has no sign for: "frac43" is 4/3, "frac1x100" 1/100.
std::string FractionCode(std::string_view code) {
  // Six characters is the least: "frac" and one digit each for top and bottom.
  if (!StartsWith(code, "frac") || code.size() < 6) return {};
  code.remove_prefix(4);
  const std::size_t x = code.find('x');
  // Without an 'x' the first digit is the top and the rest the bottom, so "frac116" is 1/16. A top
  // of several digits needs the 'x', as in "frac11x12".
  const std::string_view top = x == std::string_view::npos ? code.substr(0, 1) : code.substr(0, x);
  const std::string_view bottom = x == std::string_view::npos ? code.substr(1) : code.substr(x + 1);
  const auto digits = [](std::string_view d) {
    return !d.empty() &&
           std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(top) || !digits(bottom)) return {};
  return std::string(top) + "/" + std::string(bottom);
}

// WordNet's sense tags carried into some entries ("[wns16=1]"): nothing to show.
bool IsSenseTagCode(std::string_view code) {
  return StartsWith(code, "wns") && code.find('=') != std::string_view::npos;
}

}  // namespace

// The return value says whether the code is known, `letters` what it shows; a known code may show
// nothing. The table is asked first, so "frac12" gives its single sign and only fractions missing
// there are spelled out with a slash. For an unknown code `letters` is left empty.
bool LookUpCode(std::string_view code, std::string& letters) {
  const auto& table = CodeTable();
  if (const auto it = table.find(code); it != table.end()) {
    letters = it->second;
    return true;
  }
  letters = FractionCode(code);
  if (!letters.empty()) return true;
  return IsSenseTagCode(code);
}

// Returns the length of the anchor markup starting at `i`, or 0 if there is none. `i` must not lie
// beyond the end of the text, or substr throws.
std::size_t AnchorMarkupAt(std::string_view s, std::size_t i) {
  const std::string_view rest = s.substr(i);
  if (StartsWith(rest, "</a>") || StartsWith(rest, "[/a]")) return 4;
  std::size_t at = 0;
  if (StartsWith(rest, "<a") || StartsWith(rest, "[a")) {
    at = 2;
    // A blank or newline must follow the "a", which keeps "<abbr" and the like out.
    if (at < rest.size() && rest[at] != ' ' && rest[at] != '\n') return 0;
    while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\n')) ++at;
  }
  // With `at` still 0 this also accepts an href that has lost its opening "<a".
  if (!StartsWith(rest.substr(at), "href=\"")) return 0;
  // The search starts behind the six characters of the href opening. An address that never closes
  // or runs over a newline is not taken as markup, so a stray quotation mark can't swallow later
  // lines.
  const std::size_t close = rest.find("\">", at + 6);
  if (close == std::string_view::npos ||
      rest.substr(at, close - at).find('\n') != std::string_view::npos)
    return 0;
  return close + 2;
}

}  // namespace veltrix::build::notation

namespace veltrix::build {

using notation::LookUpCode;

// Empty both for an unknown code and for a known one that shows nothing; callers that must tell
// them apart use LookUpCode.
std::string GcideCode(std::string_view code) {
  std::string letters;
  LookUpCode(code, letters);
  return letters;
}

std::string ReplaceGcideCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '[') {
      const std::size_t close = text.find(']', i + 1);
      // Codes are short, so a bracket with more than ten characters inside is ordinary text and is
      // not looked up.
      if (close != std::string_view::npos && close - i - 1 <= 10) {
        std::string letters;
        if (LookUpCode(text.substr(i + 1, close - i - 1), letters)) {
          out += letters;
          i = close + 1;
          continue;
        }
      }
    }
    // An unknown bracket loses nothing: just its '[' is copied here and the scan goes on inside
    // it, so in "[foo [=e]" the inner code is still replaced. Replacements go straight to `out`
    // and are not scanned again.
    out += text[i++];
  }
  return out;
}

}  // namespace veltrix::build
