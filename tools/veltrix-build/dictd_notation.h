#pragma once
// How the dictd sources mark things, read in one place by the converter
// (dictd_entry.cpp), the headword forms (dictd_headwords.cpp) and the check
// for leftovers on the page (dictd_leftovers.cpp): accent and sign codes,
// source attributions, the marks of the headword notation, Greek
// transliteration marks, web page anchors.

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrix::build::notation {

// Valid UTF-8 in, valid UTF-8 out; a byte that does not start a valid sequence
// is read as code page 1252 (some databases carry such stray bytes).
std::string ToValidUtf8(std::string_view in);

bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);
// Without blanks and tabs at either end (and a carriage return at the end).
std::string_view Trim(std::string_view s);
bool IsAsciiLetter(unsigned char c);
// An ASCII letter, or a letter of code page 1252's upper half.
bool IsLetter(unsigned char c);

// A source attribution such as "[1913 Webster]", "[PJC]", "[+PJC]" or
// "[Webster 1913 Suppl. +PJC WordNet 1.5]": names of sources, their editions
// and years, joined by plus signs or blanks. Usage labels ("[Obs.]",
// "[Colloq.]") are not attributions.
bool IsSourceTag(std::string_view s);

// The letters of an accent or sign code (without its brackets), and whether it is one.
bool LookUpCode(std::string_view code, std::string& letters);

// A mark of the headword notation at `i`: a '"' or '*' between Latin
// letters, or a '`' after one ("A*larm\"ing*ly", "aard\"vark`"). In source
// text (`codes`) an accent code's bracket stands for a letter.
bool NotationMarkAt(std::string_view w, std::size_t i, bool codes);

// A mark of Greek written in Latin letters ("kh^tos", "'a`nqrwpos").
bool IsGreekMark(char c);
// A circumflex or tilde after a letter, not an exponent ("a^2").
bool GreekMarkAt(std::string_view s, std::size_t i);
// A Greek word written with its smooth breathing as an apostrophe, inside the
// etymology after "Gr." ("[Gr. 'a priv. + ...]"): an apostrophe that starts a
// word, a letter after it, and "Gr." before it in the same brackets.
bool GreekBreathingAt(std::string_view s, std::size_t i);

// The length of the piece of a web page's markup that starts at `i`: an
// anchor's opening ("<a href=\"...\">", or "[a href=\"...\">" as the source
// mangles it, split over lines) or its closing ("</a>"); 0 when none starts
// there. The converter drops these pieces and the check counts them.
std::size_t AnchorMarkupAt(std::string_view s, std::size_t i);

}  // namespace veltrix::build::notation
