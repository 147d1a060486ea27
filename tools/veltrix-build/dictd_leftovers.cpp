/*
 * Finds source markup left in a paragraph and gives each kind of it a printable name.
 * FindLeftovers makes two passes over the same bytes: the first tests every position against the
 * recognisers of the notation, the second splits the text at blanks to find a word followed by its
 * own marked form. Both passes add to one list, which is sorted by offset at the end.
 */
#include "tools/veltrix-build/dictd_leftovers.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "tools/veltrix-build/dictd_headwords.h"
#include "tools/veltrix-build/dictd_notation.h"
#include "tools/veltrix-build/house_style.h"

namespace veltrix::build {

using notation::AnchorMarkupAt;
using notation::EndsWith;
using notation::GreekBreathingAt;
using notation::GreekMarkAt;
using notation::IsLetter;
using notation::IsSourceTag;
using notation::LookUpCode;
using notation::NotationMarkAt;
using notation::StartsWith;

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
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "?";
}

namespace {

// The names the source gives signs and ligatures ("[frac43]", "[rarr]",
// "[ldqo]", "[filig]", "[nbsp]"), known to us or not.
bool IsEntityShaped(std::string_view name) {
  // Names hold lower-case letters and digits only, so "THORN" is not entity shaped and is caught
  // through the code table instead.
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
      // A bracket that is never closed is no leftover; the scan goes on with the next byte.
      if (close == std::string_view::npos) continue;
      const std::string_view inside = s.substr(i + 1, close - i - 1);
      if (IsSourceTag(s.substr(i, close - i + 1))) {
        found.push_back({Leftover::kSourceTag, i});
      } else if (!inside.empty() && inside.size() <= 8 &&
                 inside.find(' ') == std::string_view::npos) {
        // The shapes of accent codes: a mark and one or two letters ("=e",
        // "\"i", "a^"), or a known code the text did not replace.
        std::string letters_;
        // Only the answer matters here; the replacement put in letters_ is not used.
        const bool known = LookUpCode(inside, letters_);
        const bool markFirst =
            std::string_view("=.-~'`\"^,*/\xB4").find(inside[0]) != std::string_view::npos;
        std::size_t letters = 0;
        for (char ic : inside) letters += std::isalpha(static_cast<unsigned char>(ic)) ? 1 : 0;
        // "=e" has its mark first and one letter in two bytes, so it is shaped; "a^" passes by the
        // second line, its one letter being all but the final mark. "aum" has no mark and counts
        // as a sign code if the table knows it.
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
      // Steps over the second hyphen, so "--" is reported once.
      ++i;
    } else if (const std::size_t n = AnchorMarkupAt(s, i); n > 0) {
      found.push_back({Leftover::kWebMarkup, i});
      // The loop adds the last step itself. Skipping the whole tag keeps quotation marks and
      // hyphens in its address from being reported on their own.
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
    // In "naive na·ive´" the first word leaves its key in `previous`; the second, stripped of its
    // two marks, gives the same key and is reported at offset 6, where the marked form starts.
    if (marked && !previous.empty() && DictdMatchKey(FromCp1252(bare)) == previous)
      found.push_back({Leftover::kRepeatedHeadword, start});
    bool letters = !word.empty();
    for (char c : word) letters = letters && IsLetter(static_cast<unsigned char>(c));
    // Only a plain word made wholly of letters can be the bare spelling. A marked word, a word
    // with punctuation ("naive,") or the empty word between two blanks clears the key, so no pair
    // is made across it.
    previous = marked || !letters ? std::string() : DictdMatchKey(FromCp1252(word));
    start = end + 1;
  }
  // The repeated headwords were appended after everything from the first pass, and callers are
  // promised text order.
  std::sort(found.begin(), found.end(),
            [](const LeftoverAt& a, const LeftoverAt& b) { return a.offset < b.offset; });
  return found;
}

}  // namespace veltrix::build
