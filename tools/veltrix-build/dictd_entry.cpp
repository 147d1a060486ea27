#include "tools/veltrix-build/dictd_entry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "document/cp1252.h"
#include "search/word_list.h"
#include "storage/ascii.h"
#include "tools/veltrix-build/house_style.h"

namespace veltrix::build {

namespace {

constexpr std::int16_t kIndentStep = 360;  // a quarter inch
constexpr std::size_t kMaxLinkWords = 6;   // a nested group longer than this is text, not a link

// The marks of the headword notation, and what a headword shows for them.
constexpr std::string_view kStressMark = "´";
constexpr std::string_view kSecondaryStressMark = "ˋ";  // drawn lighter by the house style
constexpr std::string_view kSyllableDot = "·";

// Valid UTF-8 in, valid UTF-8 out; a byte that does not start a valid sequence
// is read as code page 1252 (some databases carry such stray bytes).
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

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::size_t IndentOf(std::string_view line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

std::size_t WordCount(std::string_view s) {
  std::size_t n = 0;
  bool inWord = false;
  for (char c : s) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank && !inWord) ++n;
    inWord = !blank;
  }
  return n;
}

enum class Kind { kHead, kBody, kSense, kSubSense, kNote, kSynonyms, kPhrase, kQuotation };

struct RawParagraph {
  Kind kind = Kind::kBody;
  std::string text;  // joined lines
  std::string author;
};

bool IsAsciiLetter(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

bool IsLetter(unsigned char c) {
  return IsAsciiLetter(c) || c >= 0xC0;
}

// "(a) ": a sub-sense letter.
bool IsSubSenseStart(std::string_view s) {
  return s.size() > 3 && s[0] == '(' && std::islower(static_cast<unsigned char>(s[1])) &&
         s[2] == ')' && s[3] == ' ';
}

// "1. ", "12. ", and WordNet's "n 1: ", "2: ".
bool IsSenseStart(std::string_view s) {
  std::size_t i = 0;
  // WordNet part-of-speech prefix.
  for (std::string_view pos : {"n ", "v ", "adj ", "adv ", "a ", "r ", "s "}) {
    if (StartsWith(s, pos) && s.size() > pos.size() &&
        std::isdigit(static_cast<unsigned char>(s[pos.size()]))) {
      i = pos.size();
      break;
    }
  }
  const std::size_t digits = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == digits || i - digits > 3 || i >= s.size()) return false;
  return (s[i] == '.' || s[i] == ':') && (i + 1 == s.size() || s[i + 1] == ' ');
}

// A source attribution such as "[1913 Webster]", "[PJC]", "[+PJC]" or
// "[Webster 1913 Suppl. +PJC WordNet 1.5]": names of sources, their editions
// and years, joined by plus signs or blanks. Usage labels ("[Obs.]",
// "[Colloq.]") are not attributions.
bool IsSourceTag(std::string_view s) {
  if (s.size() < 3 || s.front() != '[' || s.back() != ']') return false;
  s = s.substr(1, s.size() - 2);
  if (s.find_first_of("[]{},;:") != std::string_view::npos) return false;
  bool named = false;
  bool afterWork = false;  // the name of a work may carry words of its title ("Century Dict.")
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '+') {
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

// Removes the source attributions from joined text, wherever they stand
// ("... whale. [1913 Webster]", "1944[MW10]", an attribution split over two lines).
std::string WithoutSourceTags(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '[') {
      const std::size_t close = s.find_first_of("[]", i + 1);
      if (close != std::string_view::npos && s[close] == ']' &&
          IsSourceTag(s.substr(i, close - i + 1))) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        i = close + 1;
        continue;
      }
    }
    out += s[i++];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Removes a source attribution that ends a line ("... whale. [1913 Webster]").
std::string_view WithoutTrailingSourceTag(std::string_view s) {
  if (s.empty() || s.back() != ']') return s;
  const std::size_t open = s.rfind('[');
  if (open == std::string_view::npos || !IsSourceTag(s.substr(open))) return s;
  return Trim(s.substr(0, open));
}

// The last line of a definition sometimes carries the next headword after
// its attribution ("Syn: archegoniate. [1913 Webster] archegoniate").
std::string_view WithoutStrayWordsAfterLastTag(std::string_view s) {
  const std::size_t open = s.rfind('[');
  if (open == std::string_view::npos) return s;
  const std::size_t close = s.find(']', open);
  if (close == std::string_view::npos || !IsSourceTag(s.substr(open, close - open + 1))) return s;
  const std::string_view rest = Trim(s.substr(close + 1));
  if (rest.empty() || StartsWith(rest, "--") ||
      rest.find_first_of(".,;:()\"") != std::string_view::npos)
    return s;
  std::size_t words = 1;
  for (char c : rest) words += c == ' ' ? 1 : 0;
  return words <= 3 ? Trim(s.substr(0, open)) : s;
}

void AppendJoined(std::string& text, std::string_view piece) {
  if (piece.empty()) return;
  if (!text.empty()) {
    // A word hyphenated across a line break stays hyphenated: the source
    // wraps only at spaces, so a line-final hyphen is part of the word. A
    // line-final dash ("adv. --") is not.
    if (text.back() != '-' || (text.size() >= 2 && text[text.size() - 2] == '-')) text += ' ';
  }
  text.append(piece);
}

// Splits "quoted text     --Author." at the attribution.
// Joins a line of a quotation: one that starts with a capital letter begins a
// new line of the quotation (verse keeps its lines), others continue it.
void AppendQuoteLine(std::string& quote, std::string_view piece) {
  if (!quote.empty() && !piece.empty() && std::isupper(static_cast<unsigned char>(piece[0]))) {
    quote += '\n';
    quote.append(piece);
    return;
  }
  AppendJoined(quote, piece);
}

void SplitAuthor(std::string_view content, std::string& quote, std::string& author) {
  std::size_t at = content.find("--");
  while (at != std::string_view::npos) {
    const bool afterGap = at == 0 || content[at - 1] == ' ';
    const bool beforeWord =
        at + 2 < content.size() && content[at + 2] != ' ' && content[at + 2] != '-';
    if (afterGap && beforeWord) break;
    at = content.find("--", at + 2);
  }
  if (at == std::string_view::npos) {
    AppendQuoteLine(quote, content);
    return;
  }
  AppendQuoteLine(quote, Trim(content.substr(0, at)));
  AppendJoined(author, Trim(content.substr(at + 2)));
}

std::vector<RawParagraph> SplitParagraphs(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  std::vector<RawParagraph> out;
  RawParagraph current;
  bool open = false;
  std::size_t quoteIndent = 0;
  std::size_t paragraphIndent =
      0;                       // first-line indent of the last paragraph that is not a quotation
  std::size_t textColumn = 0;  // where its text starts after a sense number ("adj 1: ")
  const auto flush = [&] {
    if (current.text.find('[') != std::string::npos) current.text = WithoutSourceTags(current.text);
    if (current.author.find('[') != std::string::npos)
      current.author = WithoutSourceTags(current.author);
    if (open && (!current.text.empty() || !current.author.empty()))
      out.push_back(std::move(current));
    current = RawParagraph{};
    open = false;
  };
  std::size_t lastLine = lines.size();
  while (lastLine > 0 && Trim(lines[lastLine - 1]).empty()) --lastLine;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    const std::size_t indent = IndentOf(line);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty()) {
      flush();
      continue;
    }
    // Attributions such as "[1913 Webster]" stand on lines of their own or end one.
    std::string_view content = WithoutTrailingSourceTag(
        n + 1 == lastLine ? WithoutStrayWordsAfterLastTag(trimmed) : trimmed);
    // "[1913 Webster] aeolotropic": a tag with a stray word after it.
    if (content.front() == '[') {
      const std::size_t close = content.find(']');
      if (close != std::string_view::npos && IsSourceTag(content.substr(0, close + 1))) {
        const std::string_view rest = Trim(content.substr(close + 1));
        content = WordCount(rest) <= 1 ? std::string_view() : rest;
      }
    }
    if (content.empty()) continue;
    if (out.empty() && !open) {
      current.kind = Kind::kHead;
      open = true;
      current.text = std::string(content);
      continue;
    }
    if (current.kind == Kind::kQuotation && open && indent >= quoteIndent) {
      // Attribution continued far to the right ("(Matt. xv." / "14.)").
      if (!current.author.empty() && indent >= 30) {
        AppendJoined(current.author, content);
      } else {
        SplitAuthor(content, current.text, current.author);
      }
      continue;
    }
    Kind kind = Kind::kBody;
    bool starts = true;
    // A line that starts with a cross reference continues the sentence of the
    // line above; only after a blank line does it start a phrase of its own.
    if (IsSenseStart(content))
      kind = Kind::kSense;
    else if (IsSubSenseStart(content))
      kind = Kind::kSubSense;
    else if (StartsWith(content, "Note:"))
      kind = Kind::kNote;
    else if (StartsWith(content, "Syn.") || StartsWith(content, "Syn:"))
      kind = Kind::kSynonyms;
    else if (content.front() == '{' && indent <= 4 && !open)
      kind = Kind::kPhrase;
    else if (!(out.empty() && current.kind == Kind::kHead) && indent >= 9 &&
             indent >= paragraphIndent + 7 && !(open && indent == textColumn))
      kind = Kind::kQuotation;
    else
      starts = !open;
    if (starts) {
      flush();
      current.kind = kind;
      open = true;
      if (kind != Kind::kQuotation) {
        paragraphIndent = indent;
        textColumn = indent;
        if (kind == Kind::kSense) {
          // A continuation line lines up with the text after the number.
          std::size_t at = content.find_first_of(".:");
          if (at != std::string_view::npos) {
            ++at;
            while (at < content.size() && content[at] == ' ') ++at;
            textColumn = indent + at;
          }
        }
      }
      if (kind == Kind::kQuotation) {
        quoteIndent = indent;
        SplitAuthor(content, current.text, current.author);
      } else {
        current.text = std::string(content);
      }
    } else {
      AppendJoined(current.text, content);
    }
  }
  flush();
  return out;
}

// Turns " -- " into an em dash and "--" before a name into an attribution
// dash; "M`Culloch" is written with a turned comma.
std::string Dashes(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      out += "—";
      ++i;
    } else if (s[i] == '`' && i > 0 && s[i - 1] == 'M' && i + 1 < s.size() &&
               std::isupper(static_cast<unsigned char>(s[i + 1]))) {
      out += "‘";
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsNotationMark(char c) {
  return c == '"' || c == '`' || c == '*';
}

// True when a letter is followed by a mark of the headword notation ("Beau\"ti*ful").
bool HasNotationMarks(std::string_view s) {
  for (std::size_t i = 1; i < s.size(); ++i)
    if (IsNotationMark(s[i]) && (IsLetter(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == ']'))
      return true;
  return false;
}

// Renders a syllabified form: '"' primary stress, '`' secondary stress, '*'
// syllable break. Accent codes are turned into letters first: "[\"i]" holds a '"'.
std::string Syllables(std::string_view notation, bool pronunciation) {
  const std::string s = ReplaceGcideCodes(notation);
  std::string out;
  for (char c : s) {
    if (c == '"')
      out += pronunciation ? "′" : kStressMark;
    else if (c == '`')
      out += pronunciation ? "″" : kSecondaryStressMark;
    else if (c == '*')
      out += pronunciation ? "-" : kSyllableDot;
    else
      out += c;
  }
  return out;
}

// A form in real letters without the notation's marks: "Ca`f['e]\"" -> "Café".
std::string PlainForm(std::string_view notation) {
  const std::string s = ReplaceGcideCodes(notation);
  std::string out;
  for (char c : s) {
    if (IsNotationMark(c)) continue;
    if ((c == ' ' || c == '\t') && (out.empty() || out.back() == ' ')) continue;
    out += c == '\t' ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The '}' that closes the '{' at `open`, counting nested pairs; npos when unbalanced.
std::size_t MatchingBrace(std::string_view s, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < s.size(); ++i) {
    if (s[i] == '{') ++depth;
    if (s[i] == '}' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

std::string WithoutBraces(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != '{' && c != '}') out += c;
  return out;
}

// Greek written in Latin letters with accent marks after the vowels
// ("kh^tos", "'a`nqrwpos"): written in Greek letters ("κῆτος", "ἄνθρωπος"),
// which the documents hold in UTF-8 runs.
bool IsGreekMark(char c) {
  return c == '`' || c == '^' || c == '~' || c == '\'' || c == '"' || c == '|';
}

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
      U'\u03B7', U'\u03B9', 0,          U'\u03BA', U'\u03BB', U'\u03BC', U'\u03BD',
      U'\u03BF', U'\u03C0', U'\u03B8', U'\u03C1', U'\u03C3', U'\u03C4', U'\u03C5',
      0,          U'\u03C9', U'\u03BE', U'\u03C5', U'\u03B6'};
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
      case U'\u03B1': block = g.iota ? 0x1F80 : 0x1F00; break;
      case U'\u03B5': block = 0x1F10; break;
      case U'\u03B7': block = g.iota ? 0x1F90 : 0x1F20; break;
      case U'\u03B9': block = 0x1F30; break;
      case U'\u03BF': block = 0x1F40; break;
      case U'\u03C5': block = 0x1F50; break;
      default: block = g.iota ? 0x1FA0 : 0x1F60; break;
    }
    if (upper && lower == U'\u03C5' && g.breathing == 1) return 0;
    static constexpr char32_t kAccentStep[4] = {0, 4, 2, 6};
    return block + (upper ? 8 : 0) + (g.breathing == 2 ? 1 : 0) + kAccentStep[g.accent];
  }
  if (upper) {
    if (g.accent != 1 || g.iota) return g.accent == 0 && !g.iota ? g.letter : 0;
    switch (lower) {
      case U'\u03B1': return U'\u0386';
      case U'\u03B5': return U'\u0388';
      case U'\u03B7': return U'\u0389';
      case U'\u03B9': return U'\u038A';
      case U'\u03BF': return U'\u038C';
      case U'\u03C5': return U'\u038E';
      default: return U'\u038F';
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
// A circumflex or tilde after a letter, not an exponent ("a^2").
bool GreekMarkAt(std::string_view s, std::size_t i) {
  return i > 0 && i < s.size() && (s[i] == '^' || s[i] == '~') &&
         IsAsciiLetter(static_cast<unsigned char>(s[i - 1])) &&
         !(i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])));
}

bool HasGreekCircumflex(std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i)
    if (GreekMarkAt(word, i)) return true;
  return false;
}

// A Greek word written with its smooth breathing as an apostrophe, inside the
// etymology after "Gr." ("[Gr. 'a priv. + ...]"): an apostrophe that starts a
// word, a letter after it, and "Gr." before it in the same brackets.
bool GreekBreathingAt(std::string_view s, std::size_t i) {
  if (i >= s.size() || s[i] != '\'' || i + 1 >= s.size() ||
      !IsAsciiLetter(static_cast<unsigned char>(s[i + 1])))
    return false;
  if (i > 0 && (IsLetter(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '\'')) return false;
  const std::size_t gr = s.rfind("Gr.", i);
  if (gr == std::string_view::npos) return false;
  // The brackets of the etymology must still be open; an accent code's do not count.
  for (std::size_t at = s.find(']', gr); at < i; at = s.find(']', at + 1)) {
    const std::size_t open = s.rfind('[', at);
    if (open == std::string_view::npos || open < gr ||
        GcideCode(s.substr(open + 1, at - open - 1)).empty())
      return false;
  }
  return true;
}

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

// A word written in the headword notation: a '"' or '*' between letters, or
// a '`' after one ("A*larm\"ing*ly", "aard\"vark`").
// Both the importer and the linter read the notation through NotationMarkAt
// and GreekMarkAt.
// In source text (`codes`) an accent code's bracket stands for a letter.
// Whether the byte at `at` is part of a Latin letter: an ASCII one, or the
// UTF-8 of one from U+00C0 to U+027F (lead bytes C3-C9, and the continuation
// byte after such a lead). The headword notation marks Latin words only: a
// quotation mark beside Devanagari or Cyrillic is a quotation mark.
bool LatinLetterAt(std::string_view w, std::size_t at) {
  const auto b = static_cast<unsigned char>(w[at]);
  if (b < 0x80) return IsAsciiLetter(b);
  if (b >= 0xC0) return b >= 0xC3 && b <= 0xC9;
  return at > 0 && static_cast<unsigned char>(w[at - 1]) >= 0xC3 &&
         static_cast<unsigned char>(w[at - 1]) <= 0xC9;
}

bool NotationMarkAt(std::string_view w, std::size_t i, bool codes) {
  const auto letter = [&](std::size_t at) {
    return at < w.size() && (LatinLetterAt(w, at) || w[at] == '\x01' ||
                             (codes && (w[at] == '[' || w[at] == ']')));
  };
  if (i == 0 || i >= w.size()) return false;
  if ((w[i] == '"' || w[i] == '*') && letter(i - 1) && letter(i + 1)) return true;
  const bool turnedComma = w[i - 1] == 'M' && i + 1 < w.size() &&
                           std::isupper(static_cast<unsigned char>(w[i + 1]));  // "M`Culloch"
  return w[i] == '`' && letter(i - 1) && !turnedComma;
}

bool IsNotationWord(std::string_view w) {
  for (std::size_t i = 1; i < w.size(); ++i)
    if (NotationMarkAt(w, i, true)) return true;
  return false;
}

// The end of the word that starts at `i`: letters, the notation's marks,
// apostrophes, inner hyphens and accent codes.
std::size_t NotationWordEnd(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    const char c = s[i];
    // A UTF-8 continuation byte belongs to the character before it: a word
    // never ends inside one.
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    if (IsLetter(static_cast<unsigned char>(c)) || IsNotationMark(c) || c == '\'' || continuation) {
      ++i;
    } else if (c == '-' && i + 1 < s.size() && IsLetter(static_cast<unsigned char>(s[i + 1]))) {
      ++i;
    } else if (c == '[') {
      const std::size_t close = s.find(']', i + 1);
      if (close == std::string_view::npos || GcideCode(s.substr(i + 1, close - i - 1)).empty())
        break;
      i = close + 1;
    } else {
      break;
    }
  }
  return i;
}

class SpanBuilder {
 public:
  explicit SpanBuilder(Paragraph& p) : m_p(p) {}
  void Text(std::string_view s, Role role = Role::kText) {
    if (s.empty()) return;
    std::string text = ReplaceGcideCodes(s);
    if (role != Role::kPronunciation) text = Dashes(text);
    if (!m_p.spans.empty() && m_p.spans.back().role == role && m_p.spans.back().style == 0) {
      m_p.spans.back().text += text;
      return;
    }
    Span span;
    span.role = role;
    span.text = std::move(text);
    m_p.spans.push_back(std::move(span));
  }
  Role LastRole() const { return m_p.spans.empty() ? Role::kText : m_p.spans.back().role; }
  bool LastIsOnlySpaceAfter(Role role) const {
    return !m_p.spans.empty() && m_p.spans.back().role == role;
  }

 private:
  Paragraph& m_p;
};

bool IsLabelWord(std::string_view w) {
  static const std::array<std::string_view, 24> kWords = {
      "n.",      "v.",      "t.",    "i.",   "a.",   "adv.",  "prep.", "pron.",
      "conj.",   "interj.", "p.",    "pr.",  "imp.", "pl.",   "vb.",   "sing.",
      "superl.", "compar.", "pres.", "obs.", "fem.", "masc.", "adj.",  "prop."};
  for (auto k : kWords)
    if (w == k) return true;
  return false;
}

// Emits running text, italicising a part-of-speech run such as ", v. t." that
// follows the headword or a pronunciation.
void EmitWithLabels(SpanBuilder& b, std::string_view s, bool labelsAllowed) {
  if (!labelsAllowed) {
    b.Text(s);
    return;
  }
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ',' || s[i] == ' ')) ++i;
  std::size_t end = i;
  std::size_t scan = i;
  while (scan < s.size()) {
    std::size_t wordEnd = s.find_first_of(" ,;", scan);
    if (wordEnd == std::string_view::npos) wordEnd = s.size();
    const std::string_view word = s.substr(scan, wordEnd - scan);
    if (IsLabelWord(word)) {
      end = wordEnd;
    } else if (word != "&") {
      break;
    }
    scan = wordEnd;
    while (scan < s.size() && s[scan] == ' ') ++scan;
  }
  if (end == i) {
    b.Text(s);
    return;
  }
  b.Text(s.substr(0, i));
  b.Text(s.substr(i, end - i), Role::kLabel);
  b.Text(s.substr(end));
}

// A brace group: a cross reference, or a derived form run into the entry
// when it carries the headword notation ("-- {Beau\"ti*ful*ly}, adv."), or a
// phrase the entry defines (`defines`: "{Abacus harmonicus} (Mus.), ...").
void EmitLink(SpanBuilder& b, std::string_view text, bool defines = false) {
  if (HasNotationMarks(text))
    b.Text(Syllables(text, false), Role::kRunIn);
  else
    b.Text(text, defines ? Role::kDefinedPhrase : Role::kCrossReference);
}

// Text with brace groups inside a longer brace group: the groups become links,
// stray braces go.
void EmitBracedText(SpanBuilder& b, std::string_view s) {
  std::string plain;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '{') {
      const std::size_t close = MatchingBrace(s, i);
      if (close != std::string_view::npos) {
        b.Text(plain);
        plain.clear();
        EmitLink(b, WithoutBraces(s.substr(i + 1, close - i - 1)));
        i = close + 1;
        continue;
      }
    }
    if (s[i] != '{' && s[i] != '}') plain += s[i];
    ++i;
  }
  b.Text(plain);
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Drops the bare spelling the source writes before a marked form
// ("..., Cafeneh \Caf`e*neh\"\"), which would otherwise show the word twice.
void DropBareSpelling(std::string& plain, const std::string& form) {
  std::size_t words = WordCount(form);
  std::size_t from = plain.size();
  while (from > 0 && plain[from - 1] == ' ') --from;
  while (words > 0 && from > 0) {
    while (from > 0 && plain[from - 1] != ' ') --from;
    if (--words > 0)
      while (from > 0 && plain[from - 1] == ' ') --from;
  }
  if (words > 0) return;
  const std::string_view bare = Trim(std::string_view(plain).substr(from));
  if (!bare.empty() && DictdMatchKey(ReplaceGcideCodes(bare)) == DictdMatchKey(form))
    plain.resize(from);
}

void AddForm(std::vector<std::string>& list, std::string form) {
  if (form.empty() || WordCount(form) > kMaxLinkWords) return;
  if (std::find(list.begin(), list.end(), form) == list.end()) list.push_back(std::move(form));
}

// Parses the inline markup of one paragraph; collects the forms it names into `forms`.
void ParseInline(std::string_view s, Kind kind, Paragraph& p, DictdForms* forms) {
  SpanBuilder b(p);
  std::size_t i = 0;
  std::string plain;
  bool afterHead = false;  // the last thing emitted was a headword form or a pronunciation
  bool leadingPhrase = kind == Kind::kPhrase;  // still in the phrases a phrase paragraph defines
  const auto flushPlain = [&] {
    EmitWithLabels(b, plain, kind == Kind::kHead && afterHead);
    if (!plain.empty()) afterHead = false;
    plain.clear();
  };
  if (kind == Kind::kSense) {
    std::size_t end = s.find(' ');
    if (end == std::string_view::npos) end = s.size();
    std::string_view number = s.substr(0, end);
    // WordNet: "n 1:" keeps its part of speech as a label.
    if (number.size() <= 3 && std::isalpha(static_cast<unsigned char>(number[0])) &&
        end < s.size()) {
      b.Text(number, Role::kLabel);
      b.Text(" ");
      s.remove_prefix(end + 1);
      end = s.find(' ');
      if (end == std::string_view::npos) end = s.size();
      number = s.substr(0, end);
    }
    b.Text(number, Role::kSenseNumber);
    s.remove_prefix(number.size());
  } else if (kind == Kind::kSubSense) {
    b.Text(s.substr(0, 3), Role::kSenseNumber);
    s.remove_prefix(3);
  } else if (kind == Kind::kNote && StartsWith(s, "Note:")) {
    b.Text("Note:", Role::kSenseNumber);
    s.remove_prefix(5);
  } else if (kind == Kind::kSynonyms && (StartsWith(s, "Syn.") || StartsWith(s, "Syn:"))) {
    b.Text(s.substr(0, 4), Role::kSenseNumber);
    s.remove_prefix(4);
  }
  if (kind == Kind::kHead) {
    // "Whale \Whale\, n." : the bare headword before the syllabified form is dropped.
    const std::size_t slash = s.find('\\');
    if (slash != std::string_view::npos && s.substr(0, slash).find('{') == std::string_view::npos)
      s.remove_prefix(slash);
    else if (slash == std::string_view::npos && s.find('{') == std::string_view::npos &&
             WordCount(s) <= kMaxLinkWords) {
      // WordNet and friends: the whole first line is the headword.
      const std::string head = PlainForm(s);
      if (forms != nullptr) AddForm(forms->heads, head);
      b.Text(head, Role::kHeadword);
      return;
    }
  }
  std::string greek;
  if (s.find_first_of("^~`") != std::string_view::npos || HasGreekBreathing(s)) {
    greek = TransliterateGreek(s);
    s = greek;
  }
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{') {
      const std::size_t close = MatchingBrace(s, i);
      if (close == std::string_view::npos) {
        ++i;  // an unbalanced brace is dropped
        continue;
      }
      const std::string_view inner = s.substr(i + 1, close - i - 1);
      const std::string_view before = Trim(plain);
      const bool defines = kind != Kind::kHead && (leadingPhrase || EndsWith(before, "--"));
      if (forms != nullptr) {
        if (kind == Kind::kHead) {
          if (!EndsWith(before, "See") && !EndsWith(before, "see") && !EndsWith(before, "of") &&
              !EndsWith(before, "Cf.") && !EndsWith(before, "cf.") && !EndsWith(before, "from"))
            AddForm(forms->inflections, PlainForm(WithoutBraces(inner)));
        } else if (defines) {
          AddForm(forms->phrases, PlainForm(WithoutBraces(inner)));
        }
      }
      flushPlain();
      if (inner.find('{') == std::string_view::npos)
        EmitLink(b, inner, defines);
      else if (WordCount(WithoutBraces(inner)) <= kMaxLinkWords)
        EmitLink(b, WithoutBraces(inner), defines);
      else
        EmitBracedText(b, inner);
      afterHead = true;
      i = close + 1;
      // "{Blessed}or {Blest}": the source leaves out the blank a word needs.
      if (i < s.size() && IsLetter(static_cast<unsigned char>(s[i])) &&
          (kind == Kind::kHead || StartsWith(s.substr(i), "or ") ||
           StartsWith(s.substr(i), "and ")))
        plain += ' ';
      continue;
    }
    if (c == '}') {
      ++i;  // so is a stray closing one
      continue;
    }
    if (leadingPhrase && c != ',' && c != ' ' && !StartsWith(s.substr(i), "or ") &&
        !StartsWith(s.substr(i), "and "))
      leadingPhrase = false;
    if (c == '\\') {
      // A headword form; outside the headword line (a second entry the
      // source runs into the definition) it is a form run into the text.
      const std::size_t close = s.find('\\', i + 1);
      if (close != std::string_view::npos) {
        const std::string_view notation = s.substr(i + 1, close - i - 1);
        const std::string form = PlainForm(notation);
        DropBareSpelling(plain, form);
        if (forms != nullptr) AddForm(kind == Kind::kHead ? forms->heads : forms->phrases, form);
        flushPlain();
        b.Text(Syllables(notation, false), kind == Kind::kHead ? Role::kHeadword : Role::kRunIn);
        afterHead = true;
        i = close + 1;
        // A part of speech glued to the form ("accoutred" + "adj.") gets its blank.
        if (i < s.size() && (IsLetter(static_cast<unsigned char>(s[i])) || s[i] == '('))
          plain += ' ';
        continue;
      }
      ++i;  // a backslash without its pair is a slip of the source
      if (!plain.empty() && plain.back() == ' ' && i < s.size() && s[i] == ' ') ++i;
      continue;
    }
    if (c == '(' && (afterHead || kind == Kind::kHead)) {
      // A pronunciation follows a headword form or a cross-referenced
      // inflection; after a run-in form in running text it carries stress marks.
      bool onlySpaces = true;
      for (char pc : plain) onlySpaces = onlySpaces && pc == ' ';
      const std::size_t close = s.find(')', i + 1);
      const std::string_view inside =
          close == std::string_view::npos ? std::string_view() : s.substr(i + 1, close - i - 1);
      const bool stressed =
          inside.find('"') != std::string_view::npos || inside.find('`') != std::string_view::npos;
      // A quoted remark ("(\"The term ...\" --Latham.)") or a headword form
      // in parentheses ("(or Gum ammoniac \\Gum` ...\\") is no pronunciation.
      const bool notPronunciation = inside.find("--") != std::string_view::npos ||
                                    inside.find('\\') != std::string_view::npos;
      if (close != std::string_view::npos && !notPronunciation &&
          (stressed || inside.find('{') == std::string_view::npos) &&
          (kind == Kind::kHead ? (afterHead && onlySpaces) || stressed
                               : afterHead && onlySpaces && stressed)) {
        if (plain.empty() && b.LastRole() == Role::kHeadword) plain += ' ';
        plain += '(';
        flushPlain();
        b.Text(Syllables(WithoutBraces(inside), true), Role::kPronunciation);
        plain += ')';
        flushPlain();
        afterHead = true;
        i = close + 1;
        continue;
      }
    }
    // A word may begin with an accent code ("[.a]*d[=e]\"[-o]s").
    const bool codeFirst = c == '[' && NotationWordEnd(s, i) > i;
    if ((IsLetter(static_cast<unsigned char>(c)) || codeFirst) &&
        (i == 0 || !IsLetter(static_cast<unsigned char>(s[i - 1])))) {
      const std::size_t end = NotationWordEnd(s, i);
      const std::string_view word = s.substr(i, end - i);
      if (IsNotationWord(word)) {
        // A derived form run into the text without braces ("— A*larm\"ing*ly, adv.").
        flushPlain();
        if (forms != nullptr && EndsWith(Trim(std::string_view(plain)), "--"))
          AddForm(forms->phrases, PlainForm(word));
        b.Text(Syllables(word, false), Role::kRunIn);
        afterHead = true;
        i = end;
        continue;
      }
      plain.append(word);
      i = end;
      continue;
    }
    plain += c;
    ++i;
  }
  flushPlain();
}

}  // namespace

namespace {

// A fraction the table has no sign for: "frac43" is 4/3, "frac1x100" 1/100.
std::string FractionCode(std::string_view code) {
  if (!StartsWith(code, "frac") || code.size() < 6) return {};
  code.remove_prefix(4);
  const std::size_t x = code.find('x');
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

// The letters of a code, and whether it is one.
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

}  // namespace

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
      if (close != std::string_view::npos && close - i - 1 <= 10) {
        std::string letters;
        if (LookUpCode(text.substr(i + 1, close - i - 1), letters)) {
          out += letters;
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

namespace {

// The length of the piece of a web page's markup that starts at `i`: an
// anchor's opening ("<a href=\"...\">", or "[a href=\"...\">" as the source
// mangles it, split over lines) or its closing ("</a>"); 0 when none starts
// there. The importer drops these pieces and the linter counts them.
std::size_t AnchorMarkupAt(std::string_view s, std::size_t i) {
  const std::string_view rest = s.substr(i);
  if (StartsWith(rest, "</a>") || StartsWith(rest, "[/a]")) return 4;
  std::size_t at = 0;
  if (StartsWith(rest, "<a") || StartsWith(rest, "[a")) {
    at = 2;
    if (at < rest.size() && rest[at] != ' ' && rest[at] != '\n') return 0;
    while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\n')) ++at;
  }
  if (!StartsWith(rest.substr(at), "href=\"")) return 0;
  const std::size_t close = rest.find("\">", at + 6);
  if (close == std::string_view::npos ||
      rest.substr(at, close - at).find('\n') != std::string_view::npos)
    return 0;
  return close + 2;
}

std::string WithoutAnchors(std::string text) {
  if (text.find("href=") == std::string::npos && text.find("/a") == std::string::npos) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = AnchorMarkupAt(text, i); n > 0) {
      i += n;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

Entry ConvertDictdDefinition(std::string_view definition, DictdForms* forms) {
  const std::string text = WithoutAnchors(ToValidUtf8(definition));
  Entry entry;
  for (const RawParagraph& whole : SplitParagraphs(text)) {
    // A quotation of several verse lines becomes one paragraph per line; the
    // attribution follows the last.
    std::vector<RawParagraph> pieces;
    if (whole.kind == Kind::kQuotation) {
      std::size_t pos = 0;
      while (pos <= whole.text.size()) {
        std::size_t end = whole.text.find('\n', pos);
        if (end == std::string::npos) end = whole.text.size();
        RawParagraph line;
        line.kind = Kind::kQuotation;
        line.text = whole.text.substr(pos, end - pos);
        pieces.push_back(std::move(line));
        pos = end + 1;
      }
      pieces.back().author = whole.author;
    } else {
      pieces.push_back(whole);
    }
    for (const RawParagraph& raw : pieces) {
      Paragraph p;
      switch (raw.kind) {
        case Kind::kHead:
        case Kind::kBody:
          break;
        case Kind::kSense:
        case Kind::kPhrase:
          p.leftIndent = kIndentStep;
          p.firstIndent = -kIndentStep / 2;
          break;
        case Kind::kSubSense:
          p.leftIndent = 2 * kIndentStep;
          p.firstIndent = -kIndentStep / 2;
          break;
        case Kind::kNote:
        case Kind::kSynonyms:
          p.leftIndent = kIndentStep;
          break;
        case Kind::kQuotation:
          p.leftIndent = 3 * kIndentStep;
          p.rightIndent = kIndentStep;
          break;
      }
      ParseInline(raw.text, raw.kind, p, forms);
      if (raw.kind == Kind::kQuotation) {
        for (Span& span : p.spans)
          if (span.role == Role::kText) span.role = Role::kQuotation;
        if (!raw.author.empty()) {
          Span dash;
          dash.role = Role::kQuotation;
          dash.text = " —";
          p.spans.push_back(dash);
          // The attribution may run on into a cross reference or a run-in form.
          Paragraph author;
          ParseInline(raw.author, Kind::kBody, author, forms);
          for (Span& span : author.spans) {
            if (span.role == Role::kText) span.role = Role::kAuthor;
            p.spans.push_back(std::move(span));
          }
        }
      }
      if (!p.spans.empty()) entry.paragraphs.push_back(std::move(p));
    }
  }
  return entry;
}

std::string DictdMatchKey(std::string_view utf8) {
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    std::size_t n = document::decodeUtf8(utf8.substr(i), c);
    if (n == 0) {
      c = document::cp1252ToUnicode(static_cast<std::uint8_t>(utf8[i]));
      n = 1;
    }
    i += n;
    if (c == '\'' || c == '"' || c == '`' || c == '*' || c == 0xB4 || c == 0xB7 || c == 0x2CB ||
        (c >= 0x300 && c < 0x370))
      continue;
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    std::uint8_t byte = 0;
    if (c == 0xC6 || c == 0xE6)
      out += "AE";
    else if (c == 0x152 || c == 0x153)
      out += "OE";
    else if (c == 0xDF)
      out += "SS";
    else if (document::unicodeToCp1252(c, byte))
      out += static_cast<char>(search::FoldTableUpper[byte]);
    else
      document::appendUtf8(c, out);
  }
  return out;
}

namespace {

// The index spells an accented vowel with an apostrophe before it ("Linn'e",
// "r'egime"); an apostrophe after a word's first letter ("o'er") or before
// anything else ("Adam's") is one.
std::string IndexSpellingInLetters(std::string_view key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const bool afterLetter = i >= 2 && IsAsciiLetter(static_cast<unsigned char>(key[i - 1])) &&
                             IsAsciiLetter(static_cast<unsigned char>(key[i - 2]));
    if (key[i] == '\'' && afterLetter && i + 1 < key.size()) {
      const std::string code = GcideCode(std::string("'") + key[i + 1]);
      if (!code.empty() &&
          std::string_view("aeiouAEIOU").find(key[i + 1]) != std::string_view::npos) {
        out += code;
        ++i;
        continue;
      }
    }
    out += key[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> DictdMentionedKeys(std::string_view definition,
                                            const std::vector<std::string>& keys) {
  // Punctuation counts as a blank: "E. diadema" names the key "E diadema".
  const auto blanked = [](std::string s) {
    for (char& c : s)
      if (std::string_view("\n\r{}.,;:()[]").find(c) != std::string_view::npos) c = ' ';
    return s;
  };
  const std::string folded = DictdMatchKey(blanked(ReplaceGcideCodes(ToValidUtf8(definition))));
  const auto wordByte = [](unsigned char c) { return std::isalnum(c) || c >= 0x80; };
  std::vector<std::string> named;
  for (const std::string& key : keys) {
    // A key with a run of blanks or a blank at an end ("As   as") is a
    // mangled one, whatever its words.
    if (key.empty() || key.front() == ' ' || key.back() == ' ' ||
        key.find("  ") != std::string::npos)
      continue;
    const std::string k = DictdMatchKey(blanked(key));
    if (k.empty()) continue;
    for (std::size_t at = folded.find(k); at != std::string::npos; at = folded.find(k, at + 1)) {
      const bool before = at > 0 && wordByte(static_cast<unsigned char>(folded[at - 1]));
      const std::size_t after = at + k.size();
      if (!before &&
          !(after < folded.size() && wordByte(static_cast<unsigned char>(folded[after])))) {
        named.push_back(key);
        break;
      }
    }
  }
  return named;
}

void ChooseDictdHeadwords(std::vector<Entry>& entries, std::size_t first,
                          const std::vector<DictdForms>& forms, DictdHeadwordCounts& counts) {
  // Every spelling some entry has on its headword line, and every headword proper.
  std::unordered_set<std::string> heads, proper;
  for (const DictdForms& f : forms) {
    for (const std::string& h : f.heads) heads.insert(DictdMatchKey(h));
    if (!f.heads.empty()) proper.insert(DictdMatchKey(f.heads.front()));
  }
  std::vector<std::string> headKeys, inflectionKeys, phraseKeys;
  const auto keysOf = [](const std::vector<std::string>& list, std::vector<std::string>& keys) {
    keys.clear();
    for (const std::string& form : list) keys.push_back(DictdMatchKey(form));
  };
  const auto find = [](const std::vector<std::string>& list, const std::vector<std::string>& keys,
                       const std::string& key) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &list[i];
    return static_cast<const std::string*>(nullptr);
  };
  TextStats ignored;
  const auto folded = [&](std::string_view utf8) {
    std::string s = ToCp1252(utf8, ignored);
    for (char& c : s) c = static_cast<char>(search::FoldTableUpper[static_cast<std::uint8_t>(c)]);
    return s;
  };
  for (std::size_t k = 0; k < forms.size() && first + k < entries.size(); ++k) {
    Entry& entry = entries[first + k];
    const DictdForms& f = forms[k];
    keysOf(f.heads, headKeys);
    keysOf(f.inflections, inflectionKeys);
    keysOf(f.phrases, phraseKeys);
    const std::string ownProper = headKeys.empty() ? std::string() : headKeys.front();
    // An alternate spelling that is another entry's headword proper leads there.
    const auto shadowedAlternate = [&](const std::string& key) {
      return key != ownProper && proper.count(key) != 0;
    };
    std::vector<std::string> keys = std::move(entry.headwords);
    std::vector<std::string>& out = entry.headwords;
    out.clear();
    const auto add = [&out](const std::string& word) {
      if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(word);
    };
    for (std::size_t h = 0; h < f.heads.size(); ++h)
      if (h == 0 || !shadowedAlternate(headKeys[h])) add(f.heads[h]);
    std::vector<std::pair<std::string, std::uint64_t*>> shadowed;  // each with its count
    for (const std::string& key : keys) {
      ++counts.keys;
      const std::string match = DictdMatchKey(key);
      const auto drop = [&](std::uint64_t& kind) {
        ++kind;
        shadowed.emplace_back(key, &kind);
      };
      if (const std::string* form = find(f.heads, headKeys, match)) {
        if (shadowedAlternate(match)) {
          drop(counts.dropped);
          continue;
        }
        ++(match == ownProper ? counts.ownForms : counts.alternates);
        // A spelling the reader's folding does not equate with the form
        // ("AEsculapius" for "Æsculapius") stays as a way in; the index's
        // apostrophe before an accented letter ("Caf'e") is not part of it.
        std::string plain = key;
        if (form->find('\'') == std::string::npos)
          plain.erase(std::remove(plain.begin(), plain.end(), '\''), plain.end());
        if (folded(plain) != folded(*form) &&
            std::find(out.begin(), out.end(), plain) == out.end()) {
          ++counts.plainSpellings;
          add(plain);
        }
        continue;
      }
      // Everything else leads here only while no entry has it on its headword line.
      if (heads.count(match) != 0) {
        drop(counts.dropped);
        continue;
      }
      if (const std::string* form = find(f.inflections, inflectionKeys, match)) {
        ++counts.inflections;
        add(*form);
      } else if (const std::string* phrase = find(f.phrases, phraseKeys, match)) {
        ++counts.phrases;
        add(*phrase);
      } else if (std::find(f.mentioned.begin(), f.mentioned.end(), key) != f.mentioned.end()) {
        ++counts.mentions;
        add(IndexSpellingInLetters(key));
      } else {
        drop(counts.unmatched);
      }
    }
    // An entry is never left without a way in.
    if (out.empty()) {
      for (const auto& [key, kind] : shadowed) {
        add(IndexSpellingInLetters(key));
        --*kind;
        ++counts.sole;
      }
    }
  }
}

const char* LeftoverName(Leftover kind) {
  switch (kind) {
    case Leftover::kSourceTag:
      return "source tags";
    case Leftover::kNotationMark:
      return "headword notation marks";
    case Leftover::kBrace:
      return "braces";
    case Leftover::kAccentCode:
      return "accent codes";
    case Leftover::kGreek:
      return "Greek transliteration marks";
    case Leftover::kRepeatedHeadword:
      return "repeated headwords";
    case Leftover::kEntityCode:
      return "sign codes";
    case Leftover::kBackslashForm:
      return "backslash headword forms";
    case Leftover::kDoubleHyphen:
      return "double hyphens";
    case Leftover::kWebMarkup:
      return "web page markup";
  }
  return "?";
}

namespace {

// The names the source gives signs and ligatures ("[frac43]", "[rarr]",
// "[ldqo]", "[filig]", "[nbsp]"), known to us or not.
bool IsEntityShaped(std::string_view name) {
  if (name.size() < 3) return false;
  for (char c : name)
    if (!std::islower(static_cast<unsigned char>(c)) &&
        !std::isdigit(static_cast<unsigned char>(c)))
      return false;
  for (std::string_view end : {"lig", "dqo", "quo", "arr", "sp"})
    if (EndsWith(name, end)) return true;
  return StartsWith(name, "frac");
}

}  // namespace

std::vector<LeftoverAt> FindLeftovers(std::string_view s) {
  std::vector<LeftoverAt> found;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '{' || c == '}') {
      found.push_back({Leftover::kBrace, i});
    } else if (c == '[') {
      const std::size_t close = s.find(']', i + 1);
      if (close == std::string_view::npos) continue;
      const std::string_view inside = s.substr(i + 1, close - i - 1);
      if (IsSourceTag(s.substr(i, close - i + 1))) {
        found.push_back({Leftover::kSourceTag, i});
      } else if (!inside.empty() && inside.size() <= 8 &&
                 inside.find(' ') == std::string_view::npos) {
        // The shapes of accent codes: a mark and one or two letters ("=e",
        // "\"i", "a^"), or a known code the text did not replace.
        std::string letters_;
        const bool known = LookUpCode(inside, letters_);
        const bool markFirst =
            std::string_view("=.-~'`\"^,*/\xB4").find(inside[0]) != std::string_view::npos;
        std::size_t letters = 0;
        for (char ic : inside) letters += std::isalpha(static_cast<unsigned char>(ic)) ? 1 : 0;
        const bool shaped =
            (markFirst && letters == inside.size() - 1 && letters >= 1 && letters <= 2) ||
            (inside.back() == '^' && letters == inside.size() - 1);
        if (shaped || (known && markFirst)) {
          found.push_back({Leftover::kAccentCode, i});
        } else if (known || IsEntityShaped(inside)) {
          found.push_back({Leftover::kEntityCode, i});
        }
      }
    } else if (c == '\\') {
      found.push_back({Leftover::kBackslashForm, i});
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      found.push_back({Leftover::kDoubleHyphen, i});
      ++i;
    } else if (const std::size_t n = AnchorMarkupAt(s, i); n > 0) {
      found.push_back({Leftover::kWebMarkup, i});
      i += n - 1;
    } else if (NotationMarkAt(s, i, false)) {
      found.push_back({Leftover::kNotationMark, i});
    } else if (GreekMarkAt(s, i) || GreekBreathingAt(s, i)) {
      found.push_back({Leftover::kGreek, i});
    }
  }
  // "naive na·ive´": a word followed by itself with headword marks.
  std::size_t start = 0;
  std::string previous;
  while (start < s.size()) {
    std::size_t end = s.find(' ', start);
    if (end == std::string_view::npos) end = s.size();
    const std::string_view word = s.substr(start, end - start);
    std::string bare;
    bool marked = false;
    for (char c : word) {
      if (c == '\x95' || c == '\xBF')
        marked = true;
      else
        bare += c;
    }
    if (marked && !previous.empty() && DictdMatchKey(FromCp1252(bare)) == previous)
      found.push_back({Leftover::kRepeatedHeadword, start});
    bool letters = !word.empty();
    for (char c : word) letters = letters && IsLetter(static_cast<unsigned char>(c));
    previous = marked || !letters ? std::string() : DictdMatchKey(FromCp1252(word));
    start = end + 1;
  }
  std::sort(found.begin(), found.end(),
            [](const LeftoverAt& a, const LeftoverAt& b) { return a.offset < b.offset; });
  return found;
}

Entry ConvertPlainText(std::string_view text) {
  const std::string valid = ToValidUtf8(text);
  Entry entry;
  Paragraph p;
  std::string joined;
  const auto flush = [&] {
    if (!joined.empty()) {
      Span span;
      span.text = std::move(joined);
      p.spans.push_back(std::move(span));
      entry.paragraphs.push_back(std::move(p));
    }
    p = Paragraph{};
    joined.clear();
  };
  std::size_t pos = 0;
  while (pos <= valid.size()) {
    std::size_t end = valid.find('\n', pos);
    if (end == std::string::npos) end = valid.size();
    const std::string_view line = Trim(std::string_view(valid).substr(pos, end - pos));
    if (line.empty())
      flush();
    else
      AppendJoined(joined, line);
    pos = end + 1;
  }
  flush();
  return entry;
}

}  // namespace veltrix::build
