#pragma once
// The house style's check of written dictd text: the markup of the source
// notation that must not reach the page, found wherever it was left.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace veltrix::build {

// Markup of the source notation that must not reach the page.
enum class Leftover : std::uint8_t {
  kSourceTag,         // "[1913 Webster]", "[PJC]" ...
  kNotationMark,      // '"', '`' or '*' inside a word ("Beau\"ti*ful")
  kBrace,             // '{' or '}'
  kAccentCode,        // an accent code left in brackets ("[=e]", "[\"i]")
  kGreek,             // a transliteration mark inside a word ("kh^tos"), a breathing ("'a")
  kRepeatedHeadword,  // a bare spelling before its own marked form ("naive na·ive")
  kEntityCode,        // the name of a sign in brackets ("[frac43]", "[rarr]", "[ldqo]")
  kBackslashForm,     // a headword form in its backslashes ("\\Rule\\")
  kDoubleHyphen,      // "--" that should have become a dash
  kWebMarkup,         // an HTML anchor ("<a href=...>")
};
inline constexpr int kLeftoverKinds = 10;
const char* LeftoverName(Leftover kind);

// Scans one paragraph of written entry text (code page 1252; bytes of the
// phonetic faces given as 0x01, the headword marks as 0x95 and 0xBF) and
// returns every leftover with its offset, in text order.
struct LeftoverAt {
  Leftover kind;
  std::size_t offset;
};
std::vector<LeftoverAt> FindLeftovers(std::string_view paragraph);

}  // namespace veltrix::build
