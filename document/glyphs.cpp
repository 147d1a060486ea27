/*
 * Maps the one-byte glyph numbers of three special faces to the letters they draw, and letters
 * back to numbers. Constant tables hold the letters, and Info ties each face to its tables, name
 * and font file, so every lookup starts from that one row. EntryForByte goes from byte to letter.
 * ByteForText goes back for one exact spelling, while MatchGlyph finds the longest spelling at the
 * start of a longer text and MatchGlyphUtf8 decodes UTF-8 in front of it. Nothing is remembered
 * between calls, and the views and pointers returned refer to static data.
 */
#include "document/glyphs.h"

#include "document/cp1252.h"
#include "storage/ascii.h"

#include <array>
#include <string>

namespace veltrix::document {
namespace {

// One row per glyph: {byte, letter, plain-text letter, description}.
// make_fonts.py parses these rows; keep each on one line.
// clang-format off
constexpr GlyphEntry kPronunciation1Glyphs[] = {
    {0x22, U"\u2033", 0, "secondary accent (double prime)"},
    {0x27, U"\u2032", 0, "primary accent (prime)"},
    {0x41, U"A", 'A', "latin capital letter a"},
    {0x43, U"C", 'C', "latin capital letter c"},
    {0x44, U"D", 'D', "latin capital letter d"},
    {0x45, U"E", 'E', "latin capital letter e"},
    {0x47, U"G", 'G', "latin capital letter g"},
    {0x48, U"H", 'H', "latin capital letter h"},
    {0x49, U"I", 'I', "latin capital letter i"},
    {0x4B, U"K", 'K', "latin capital letter k"},
    {0x4C, U"L", 'L', "latin capital letter l"},
    {0x4D, U"M", 'M', "latin capital letter m"},
    {0x4E, U"N", 'N', "latin capital letter n"},
    {0x52, U"R", 'R', "latin capital letter r"},
    {0x53, U"S", 'S', "latin capital letter s"},
    {0x56, U"V", 'V', "latin capital letter v"},
    {0x58, U"X", 'X', "latin capital letter x"},
    {0x5A, U"Z", 'Z', "latin capital letter z"},
    {0x61, U"a", 'a', "latin small letter a"},
    {0x63, U"c", 'c', "latin small letter c"},
    {0x64, U"d", 'd', "latin small letter d"},
    {0x65, U"e", 'e', "latin small letter e"},
    {0x67, U"g", 'g', "latin small letter g"},
    {0x68, U"h", 'h', "latin small letter h"},
    {0x69, U"i", 'i', "latin small letter i"},
    {0x6B, U"k", 'k', "latin small letter k"},
    {0x6C, U"l", 'l', "latin small letter l"},
    {0x6D, U"m", 'm', "latin small letter m"},
    {0x6E, U"n", 'n', "latin small letter n"},
    {0x72, U"r", 'r', "latin small letter r"},
    {0x73, U"s", 's', "latin small letter s"},
    {0x74, U"t", 't', "latin small letter t"},
    {0x75, U"u", 'u', "latin small letter u"},
    {0x78, U"x", 'x', "latin small letter x"},
    {0x79, U"y", 'y', "latin small letter y"},
    {0x7A, U"z", 'z', "latin small letter z"},
    {0x80, U"\u0113", 'e', "latin small letter e with macron"},
    {0x81, U"\u0115", 'e', "latin small letter e with breve"},
    {0x82, U"\u0259", 'e', "latin small letter schwa"},
    {0x83, U"\u00EA", 'e', "latin small letter e with circumflex"},
    {0x84, U"\u00E7", 'c', "latin small letter c with cedilla"},
    {0x85, U"\u010D", 'c', "latin small letter c with caron"},
    {0x86, U"\u00C7", 'C', "latin capital letter c with cedilla"},
    {0x87, U"\u010B", 'c', "latin small letter c with dot above"},
    {0x88, U"\u010C", 'C', "latin capital letter c with caron"},
    {0x89, U"\u0107", 'c', "latin small letter c with acute"},
    {0x8A, U"\u0121", 'g', "latin small letter g with dot above"},
    {0x8B, U"\u011F", 'g', "latin small letter g with breve"},
    {0x8C, U"\u0120", 'G', "latin capital letter g with dot above"},
    {0x8D, U"\u1E25", 'h', "latin small letter h with dot below"},
    {0x8E, U"\u1E24", 'H', "latin capital letter h with dot below"},
    {0x90, U"\u0127", 'h', "latin small letter h with stroke"},
    {0x91, U"\u1E33", 'k', "latin small letter k with dot below"},
    {0x92, U"\u1E35", 'k', "latin small letter k with line below"},
    {0x93, U"\u01E9", 'k', "latin small letter k with caron"},
    {0x94, U"\u1E32", 'K', "latin capital letter k with dot below"},
    {0x95, U"\u00B7", 0, "syllable dot"},
    {0x96, U"\u02C8", 0, "primary stress mark"},
    {0x98, U"\u0141", 'L', "latin capital letter l with stroke"},
    {0x99, U"\u0142", 'l', "latin small letter l with stroke"},
    {0x9A, U"\u1E37", 'l', "latin small letter l with dot below"},
    {0x9B, U"\u02CC", 0, "secondary stress mark"},
    {0x9C, U"\u03B8", 't', "greek small letter theta"},
    {0x9D, U"\u1E6D", 't', "latin small letter t with dot below"},
    {0x9E, U"\u0233", 'y', "latin small letter y with macron"},
    {0x9F, U"\u02D0", 0, "length mark"},
    {0xA0, U"\u1E42", 'M', "latin capital letter m with dot below"},
    {0xA1, U"\u1E41", 'm', "latin small letter m with dot above"},
    {0xA2, U"\u1E43", 'm', "latin small letter m with dot below"},
    {0xA3, U"\u00D1", 'N', "latin capital letter n with tilde"},
    {0xA5, U"\u00F1", 'n', "latin small letter n with tilde"},
    {0xA6, U"\u1E5B", 'r', "latin small letter r with dot below"},
    {0xA7, U"\u1E5A", 'R', "latin capital letter r with dot below"},
    {0xA8, U"\u0159", 'r', "latin small letter r with caron"},
    {0xA9, U"\u1E59", 'r', "latin small letter r with dot above"},
    {0xAA, U"\u0283", 's', "latin small letter esh"},
    {0xAB, U"\u0161", 's', "latin small letter s with caron"},
    {0xAC, U"\u1E63", 's', "latin small letter s with dot below"},
    {0xAD, U"\u015B", 's', "latin small letter s with acute"},
    {0xAE, U"\u015D", 's', "latin small letter s with circumflex"},
    {0xB1, U"\u0292", 'z', "latin small letter ezh"},
    {0xB2, U"\u017E", 'z', "latin small letter z with caron"},
    {0xB3, U"\u1E7C", 'V', "latin capital letter v with tilde"},
    {0xB5, U"\u028A", 'u', "latin small letter upsilon"},
    {0xB6, U"\u1E8A", 'X', "latin capital letter x with dot above"},
    {0xB8, U"\u03C7", 'x', "greek small letter chi"},
    {0xB9, U"o\u035Eo", 'o', "long oo (o, double macron, o)"},
    {0xBA, U"o\u035Do", 'o', "short oo (o, double breve, o)"},
    {0xBB, U"\u02A7", 't', "latin small letter tesh digraph"},
    {0xBC, U"\u1E61", 's', "latin small letter s with dot above"},
    {0xBD, U"\u0153", 'o', "latin small ligature oe"},
    {0xBE, U"\u014B", 'n', "latin small letter eng"},
    {0xBF, U"\u00B4", 0, "stress mark inside a headword"},
    {0xC0, U"\u0101", 'a', "latin small letter a with macron"},
    {0xC1, U"\u0103", 'a', "latin small letter a with breve"},
    {0xC2, U"\u00E2", 'a', "latin small letter a with circumflex"},
    {0xC3, U"\u00E4", 'a', "latin small letter a with diaeresis"},
    {0xC4, U"\u0100", 'A', "latin capital letter a with macron"},
    {0xC5, U"\u0102", 'A', "latin capital letter a with breve"},
    {0xC8, U"\u00EB", 'e', "latin small letter e with diaeresis"},
    {0xC9, U"\u00E9", 'e', "latin small letter e with acute"},
    {0xCA, U"\u00E8", 'e', "latin small letter e with grave"},
    {0xCB, U"\u0112", 'E', "latin capital letter e with macron"},
    {0xCC, U"\u012B", 'i', "latin small letter i with macron"},
    {0xCD, U"\u012D", 'i', "latin small letter i with breve"},
    {0xCE, U"\u00EE", 'i', "latin small letter i with circumflex"},
    {0xD0, U"\u00D0", 'D', "latin capital letter eth"},
    {0xD2, U"\u014D", 'o', "latin small letter o with macron"},
    {0xD3, U"\u014F", 'o', "latin small letter o with breve"},
    {0xD4, U"\u00F4", 'o', "latin small letter o with circumflex"},
    {0xD5, U"\u022F", 'o', "latin small letter o with dot above"},
    {0xD6, U"\u00F6", 'o', "latin small letter o with diaeresis"},
    {0xD8, U"\u0254", 'o', "latin small letter open o"},
    {0xD9, U"\u016B", 'u', "latin small letter u with macron"},
    {0xDA, U"\u016D", 'u', "latin small letter u with breve"},
    {0xDB, U"\u00FB", 'u', "latin small letter u with circumflex"},
    {0xDC, U"\u00FC", 'u', "latin small letter u with diaeresis"},
    {0xDD, U"\u00FD", 'y', "latin small letter y with acute"},
    {0xE0, U"\u0227", 'a', "latin small letter a with dot above"},
    {0xE2, U"a\u0324", 'a', "latin small letter a with diaeresis below"},
    {0xE3, U"\u00E1", 'a', "latin small letter a with acute"},
    {0xE6, U"\u00E6", 'e', "latin small letter ae"},
    {0xE8, U"\u1EBD", 'e', "latin small letter e with tilde"},
    {0xE9, U"\u025B", 'e', "latin small letter open e"},
    {0xEA, U"\u025A", 'e', "latin small letter schwa with hook"},
    {0xEB, U"\u025D", 'e', "latin small letter reversed open e with hook"},
    {0xEC, U"\u00EF", 'i', "latin small letter i with diaeresis"},
    {0xED, U"\u00ED", 'i', "latin small letter i with acute"},
    {0xEE, U"\u026A", 'i', "latin letter small capital i"},
    {0xF0, U"\u00F0", 'd', "latin small letter eth"},
    {0xF2, U"\u00F2", 'o', "latin small letter o with grave"},
    {0xF3, U"\u00F3", 'o', "latin small letter o with acute"},
    {0xF4, U"\u00F5", 'o', "latin small letter o with tilde"},
    {0xF5, U"\u014C", 'O', "latin capital letter o with macron"},
};
// A byte has a meaning only together with its face: 0x84 draws ç in the first table and ć here,
// while the first table keeps ć at 0x89. The plain letter follows the byte's place and not always
// the shape drawn, so 0x9A draws a turned y but exports as 'l'.
constexpr GlyphEntry kPronunciation2Glyphs[] = {
    {0x43, U"C", 'C', "latin capital letter c"},
    {0x4C, U"L", 'L', "latin capital letter l"},
    {0x53, U"S", 'S', "latin capital letter s"},
    {0x5A, U"Z", 'Z', "latin capital letter z"},
    {0x61, U"a", 'a', "latin small letter a"},
    {0x63, U"c", 'c', "latin small letter c"},
    {0x64, U"d", 'd', "latin small letter d"},
    {0x65, U"e", 'e', "latin small letter e"},
    {0x67, U"g", 'g', "latin small letter g"},
    {0x6A, U"j", 'j', "latin small letter j"},
    {0x6C, U"l", 'l', "latin small letter l"},
    {0x6D, U"m", 'm', "latin small letter m"},
    {0x6E, U"n", 'n', "latin small letter n"},
    {0x72, U"r", 'r', "latin small letter r"},
    {0x73, U"s", 's', "latin small letter s"},
    {0x74, U"t", 't', "latin small letter t"},
    {0x75, U"u", 'u', "latin small letter u"},
    {0x79, U"y", 'y', "latin small letter y"},
    {0x7A, U"z", 'z', "latin small letter z"},
    {0x84, U"\u0107", 'c', "latin small letter c with acute"},
    {0x8A, U"\u0261", 'g', "latin small letter script g"},
    {0x98, U"\u026B", 'l', "latin small letter l with middle tilde"},
    {0x99, U"\u026C", 'l', "latin small letter l with belt"},
    {0x9A, U"\u028E", 'l', "latin small letter turned y"},
    {0x9B, U"\u029D", 'j', "latin small letter j with crossed-tail"},
    {0x9C, U"\u0288", 't', "latin small letter t with retroflex hook"},
    {0x9E, U"\u028F", 'y', "latin letter small capital y"},
    {0xA0, U"\u0271", 'm', "latin small letter m with hook"},
    {0xA1, U"\u026F", 'm', "latin small letter turned m"},
    {0xA5, U"\u0272", 'n', "latin small letter n with left hook"},
    {0xA6, U"\u0279", 'r', "latin small letter turned r"},
    {0xA7, U"\u027E", 'r', "latin small letter r with fishhook"},
    {0xA8, U"\u0280", 'r', "latin letter small capital r"},
    {0xA9, U"\u0281", 'r', "latin letter small capital inverted r"},
    {0xAA, U"\u01A9", 'S', "latin capital letter esh"},
    {0xAB, U"\u0282", 's', "latin small letter s with hook"},
    {0xAC, U"\u0255", 's', "latin small letter c with curl"},
    {0xAD, U"\u015F", 's', "latin small letter s with cedilla"},
    {0xAE, U"\u0219", 's', "latin small letter s with comma below"},
    {0xB0, U"\u0290", 'z', "latin small letter z with retroflex hook"},
    {0xB1, U"\u01B7", 'Z', "latin capital letter ezh"},
    {0xB2, U"\u0291", 'z', "latin small letter z with curl"},
    {0xB9, U"\u017C", 'z', "latin small letter z with dot above"},
    {0xBA, U"\u0252", 'o', "latin small letter turned alpha"},
    {0xBB, U"\u0138", 'k', "latin small letter kra"},
    {0xBC, U"\u00F8", 'o', "latin small letter o with stroke"},
    {0xBD, U"\u0275", 'o', "latin small letter barred o"},
    {0xBE, U"\u023C", 'c', "latin small letter c with stroke"},
    {0xC0, U"\u0251", 'a', "latin small letter alpha"},
    {0xC1, U"\u0250", 'a', "latin small letter turned a"},
    {0xC7, U"\u00C7", 'C', "latin capital letter c with cedilla"},
    {0xC8, U"\u0258", 'e', "latin small letter reversed e"},
    {0xC9, U"\u025C", 'e', "latin small letter reversed open e"},
    {0xD0, U"\u0256", 'd', "latin small letter d with tail"},
    {0xD1, U"\u0273", 'n', "latin small letter n with retroflex hook"},
    {0xD9, U"\u0289", 'u', "latin small letter u bar"},
    {0xE6, U"\u01E3", 'e', "latin small letter ae with macron"},
    {0xE7, U"\u00E7", 'c', "latin small letter c with cedilla"},
    {0xE8, U"\u0117", 'e', "latin small letter e with dot above"},
    {0xE9, U"\u00E9", 'e', "latin small letter e with acute"},
    {0xEA, U"\u0119", 'e', "latin small letter e with ogonek"},
    {0xF1, U"\u00F1", 'n', "latin small letter n with tilde"},
};
// Every row has 0 as its plain letter, so the plain-text export drops these signs. Apart from
// 0xA4, which code page 1252 gives to the currency sign, each byte draws the same character as in
// that code page.
constexpr GlyphEntry kSymbolGlyphs[] = {
    {0x86, U"\u2020", 0, "dagger"},
    {0x87, U"\u2021", 0, "double dagger"},
    {0x95, U"\u2022", 0, "bullet"},
    {0xA4, U"\u261E", 0, "abbreviation mark (pointing hand)"},
    {0xA7, U"\u00A7", 0, "section sign"},
    {0xA9, U"\u00A9", 0, "copyright sign"},
    {0xAE, U"\u00AE", 0, "registered sign"},
    {0xB0, U"\u00B0", 0, "degree sign"},
    {0xB6, U"\u00B6", 0, "pilcrow sign"},
    {0xD7, U"\u00D7", 0, "multiplication sign"},
};
// Each row spells a letter as its base plus one combining mark and names a byte that also has a
// row in kPronunciation1Glyphs. Keep it so: the lookups return an alias byte without checking that
// EntryForByte knows it. Letters without a canonical decomposition, such as ə or ŋ, have no row,
// nor does 0xE2, whose main spelling is already a base and a mark.
constexpr GlyphAlias kPronunciation1Decomposed[] = {
    {0x80, U"e\u0304"},
    {0x81, U"e\u0306"},
    {0x83, U"e\u0302"},
    {0x84, U"c\u0327"},
    {0x85, U"c\u030C"},
    {0x86, U"C\u0327"},
    {0x87, U"c\u0307"},
    {0x88, U"C\u030C"},
    {0x89, U"c\u0301"},
    {0x8A, U"g\u0307"},
    {0x8B, U"g\u0306"},
    {0x8C, U"G\u0307"},
    {0x8D, U"h\u0323"},
    {0x8E, U"H\u0323"},
    {0x91, U"k\u0323"},
    {0x92, U"k\u0331"},
    {0x93, U"k\u030C"},
    {0x94, U"K\u0323"},
    {0x9A, U"l\u0323"},
    {0x9D, U"t\u0323"},
    {0x9E, U"y\u0304"},
    {0xA0, U"M\u0323"},
    {0xA1, U"m\u0307"},
    {0xA2, U"m\u0323"},
    {0xA3, U"N\u0303"},
    {0xA5, U"n\u0303"},
    {0xA6, U"r\u0323"},
    {0xA7, U"R\u0323"},
    {0xA8, U"r\u030C"},
    {0xA9, U"r\u0307"},
    {0xAB, U"s\u030C"},
    {0xAC, U"s\u0323"},
    {0xAD, U"s\u0301"},
    {0xAE, U"s\u0302"},
    {0xB2, U"z\u030C"},
    {0xB3, U"V\u0303"},
    {0xB6, U"X\u0307"},
    {0xBC, U"s\u0307"},
    {0xC0, U"a\u0304"},
    {0xC1, U"a\u0306"},
    {0xC2, U"a\u0302"},
    {0xC3, U"a\u0308"},
    {0xC4, U"A\u0304"},
    {0xC5, U"A\u0306"},
    {0xC8, U"e\u0308"},
    {0xC9, U"e\u0301"},
    {0xCA, U"e\u0300"},
    {0xCB, U"E\u0304"},
    {0xCC, U"i\u0304"},
    {0xCD, U"i\u0306"},
    {0xCE, U"i\u0302"},
    {0xD2, U"o\u0304"},
    {0xD3, U"o\u0306"},
    {0xD4, U"o\u0302"},
    {0xD5, U"o\u0307"},
    {0xD6, U"o\u0308"},
    {0xD9, U"u\u0304"},
    {0xDA, U"u\u0306"},
    {0xDB, U"u\u0302"},
    {0xDC, U"u\u0308"},
    {0xDD, U"y\u0301"},
    {0xE0, U"a\u0307"},
    {0xE3, U"a\u0301"},
    {0xE8, U"e\u0303"},
    {0xEC, U"i\u0308"},
    {0xED, U"i\u0301"},
    {0xF2, U"o\u0300"},
    {0xF3, U"o\u0301"},
    {0xF4, U"o\u0303"},
    {0xF5, U"O\u0304"},
};
// The combining mark alone separates 0xAD (cedilla, U+0327) from 0xAE (comma below, U+0326), so
// the two must not be swapped or merged. As in the first alias table, every byte here also has a
// row in the face's glyph table.
constexpr GlyphAlias kPronunciation2Decomposed[] = {
    {0x84, U"c\u0301"},
    {0xAD, U"s\u0327"},
    {0xAE, U"s\u0326"},
    {0xB9, U"z\u0307"},
    {0xC7, U"C\u0327"},
    {0xE7, U"c\u0327"},
    {0xE8, U"e\u0307"},
    {0xE9, U"e\u0301"},
    {0xEA, U"e\u0328"},
    {0xF1, U"n\u0303"},
};

// Holds only views, so it owns nothing and is cheap to copy. What they point at must outlive it,
// which holds here because the strings are literals and the tables are constants at namespace
// scope.
struct FaceInfo {
  // FaceByName compares against this, so it is both the displayed name and the lookup key.
  std::string_view name;
  std::string_view file;
  // Sorted by byte but with gaps, so a byte is not an index: element 0 of the first face is byte
  // 0x22.
  std::span<const GlyphEntry> glyphs;
  // May be empty, as for the symbol face; the loops over it then simply do nothing.
  std::span<const GlyphAlias> aliases;
};
// clang-format on

const FaceInfo& Info(GlyphFace face) {
  // The rows must stand in the order of the GlyphFace enumerators, because the enumerator's value
  // is the index. A new face needs a row at its own position, a larger array size and an entry in
  // the list inside FaceByName. The array is built once, on the first call, and the language makes
  // that initialisation thread-safe.
  static const std::array<FaceInfo, 3> kFaces = {{
      {"QVN Pronunciation1", "QVNPRO1.TTF", kPronunciation1Glyphs, kPronunciation1Decomposed},
      {"QVN Pronunciation2", "QVNPRO2.TTF", kPronunciation2Glyphs, kPronunciation2Decomposed},
      {"QVN Symbol", "QVNSYM.TTF", kSymbolGlyphs, {}},
  }};
  // There is no bounds check, so `face` must be one of the three enumerators; a number read from a
  // file has to be checked before it is cast to GlyphFace.
  return kFaces[static_cast<std::size_t>(face)];
}

}  // namespace

std::string_view FaceName(GlyphFace face) {
  return Info(face).name;
}
// A bare file name without a directory; the caller has to supply the path.
std::string_view FontFileName(GlyphFace face) {
  return Info(face).file;
}

// Tries the faces one by one against the names in Info's table. The whole name must match, so "qvn
// symbol" gives kSymbol but "Symbol" alone gives none.
std::optional<GlyphFace> FaceByName(std::string_view faceName) {
  // This list is separate from the table in Info. A face missing here still works by enumerator
  // but can never be found by name.
  for (auto face : {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2, GlyphFace::kSymbol}) {
    if (storage::AsciiEqualNoCase(FaceName(face), faceName)) return face;
  }
  return std::nullopt;
}

std::span<const GlyphEntry> GlyphTable(GlyphFace face) {
  return Info(face).glyphs;
}
std::span<const GlyphAlias> GlyphAliases(GlyphFace face) {
  return Info(face).aliases;
}

// Compares the whole text, unlike MatchGlyph, which accepts a prefix. In the first face "ē" as one
// code point is found among the glyph rows and gives 0x80; "e" followed by U+0304 is found only
// among the aliases and gives the same 0x80. An empty text gives none, since no row has an empty
// spelling.
std::optional<std::uint8_t> ByteForText(GlyphFace face, std::u32string_view text) {
  for (const GlyphEntry& e : GlyphTable(face))
    if (e.text == text) return e.byte;
  for (const GlyphAlias& a : GlyphAliases(face))
    if (a.text == text) return a.byte;
  // A normal outcome and not an error: the first face has no "b", for example, so that letter has
  // to be written in another face.
  return std::nullopt;
}

// The pointer leads into a constant table, so it stays valid and must not be freed.
const GlyphEntry* EntryForByte(GlyphFace face, std::uint8_t byte) {
  for (const GlyphEntry& e : GlyphTable(face))
    if (e.byte == byte) return &e;
  // Callers must test for null, since the tables have gaps: 0x42 is missing from the first face,
  // and the space, 0x20, from all three.
  return nullptr;
}

// Tries every spelling of the face and keeps the longest that fits. For "a", U+0304, "b" in the
// first face, the row 0x61 matches one code point, then the alias 0xC0 matches two and replaces
// it, so the result is 2 with byte 0xC0. Taking the first match would leave the combining mark
// behind as a stray character.
std::size_t MatchGlyph(GlyphFace face, std::u32string_view text, std::uint8_t& byte) {
  // Serves as the length to beat, the return value and, while 0, the sign that nothing matched.
  std::size_t best = 0;
  std::uint8_t bestByte = 0;
  auto consider = [&](std::uint8_t b, std::u32string_view spelling) {
    // substr shortens itself at the end of the text, so a spelling longer than what is left
    // compares unequal and nothing is read past the end. Two matching spellings of equal length
    // are necessarily identical, so the strict comparison matters only for duplicate rows, where
    // the first one stays.
    if (spelling.size() > best && text.substr(0, spelling.size()) == spelling) {
      best = spelling.size();
      bestByte = b;
    }
  };
  // Both tables are read to the end, because a longer spelling can come after a shorter one that
  // already matched.
  for (const GlyphEntry& e : GlyphTable(face)) consider(e.byte, e.text);
  for (const GlyphAlias& a : GlyphAliases(face)) consider(a.byte, a.text);
  // The caller's byte is written only on a match, so it keeps its earlier value otherwise. The
  // return value, not the byte, tells whether there was one.
  if (best != 0) byte = bestByte;
  return best;
}

// Decodes a few code points, lets MatchGlyph choose, then turns its count back into bytes. For "a"
// with U+0304 (bytes 61 CC 84) the ends are 0, 1 and 3; MatchGlyph returns 2 in the first face, so
// the result is 3. A table row with more than kMaxSpelling code points could never match here
// until that constant is raised.
std::size_t MatchGlyphUtf8(GlyphFace face, std::string_view utf8, std::uint8_t& byte) {
  // The longest spelling has three code points; decode just enough of them.
  constexpr std::size_t kMaxSpelling = 4;
  std::u32string text;
  // ends[n] is the number of bytes taken by the first n code points. The extra element leaves room
  // for ends[0], which stays 0 so that a count of 0 from MatchGlyph becomes 0 bytes.
  std::array<std::size_t, kMaxSpelling + 1> ends{};
  std::size_t used = 0;
  while (text.size() < kMaxSpelling && used < utf8.size()) {
    char32_t cp = 0;
    const std::size_t len = decodeUtf8(utf8.substr(used), cp);
    // Stops at the first sequence that does not decode but keeps the code points before it, so a
    // good letter followed by damaged bytes still matches.
    if (len == 0) break;
    used += len;
    text.push_back(cp);
    // Must follow push_back, since the index is the count including the new code point.
    ends[text.size()] = used;
  }
  // A match never covers more code points than `text` holds, so ends[points] below has been filled
  // in.
  const std::size_t points = MatchGlyph(face, text, byte);
  return ends[points];
}

}  // namespace veltrix::document
