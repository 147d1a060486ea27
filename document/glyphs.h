#pragma once
// Glyph numbering of the three special faces that the data directory ships:
// "QVN Pronunciation1", "QVN Pronunciation2" (phonetic letters) and
// "QVN Symbol" (the abbreviation mark and a few signs).
//
// Text in a run of one of these faces is a sequence of glyph numbers, one byte
// each. The tables below say which letter every byte draws: the compiler
// writes a pronunciation such as "ăb′ȧ kŭs" as bytes of a face with them, the
// reader draws those letters when a face's font is not loaded, and
// tools/veltrix-build/make_fonts.py builds the TrueType files from them (it
// reads the table rows of glyphs.cpp, so keep their one-row-per-glyph form).
//
// Bytes were chosen so that the plain-text export of an entry turns each of
// them into the ASCII letter it stands for (the `plain` field): ē, ĕ and ə
// sit on bytes that export as "e", ŋ on one that exports as "n", and so on.
// Stress marks, the syllable dot and the length mark sit on bytes that the
// export drops. Letters a face has no byte for (b, f, o, p, v, w in
// "QVN Pronunciation1", for example) are written in the entry's ordinary face.
//
// The fonts map glyph n at U+F000 + n (the symbol-font convention) and also,
// for every n from 0x20 up but 0x7F, at the code point that code page 1252
// gives byte n (U+00nn; U+20AC for 0x80 ...), so a renderer may use either and
// text that carries the bytes as code-page characters shows the right letter.
// The reader loads them with a map of its own (font_file.h): U+F000 + n and
// the row's letter, so that a PDF made from its text names the letters.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace veltrix::document {

enum class GlyphFace : std::uint8_t { kPronunciation1, kPronunciation2, kSymbol };

struct GlyphEntry {
  std::uint8_t byte;         // glyph number in the face
  std::u32string_view text;  // the letter it draws: one code point, or a short sequence (o͞o)
  char plain;                // ASCII letter of the plain-text export, 0 when the byte is dropped
  std::string_view name;     // description for people
};

// A further spelling of a glyph (the canonically decomposed form of ā is a + U+0304).
struct GlyphAlias {
  std::uint8_t byte;
  std::u32string_view text;
};

// "QVN Pronunciation1", "QVN Pronunciation2", "QVN Symbol".
std::string_view FaceName(GlyphFace face);
// "QVNPRO1.TTF", "QVNPRO2.TTF", "QVNSYM.TTF".
std::string_view FontFileName(GlyphFace face);
// The face whose name equals `faceName` (ASCII case ignored), or none.
std::optional<GlyphFace> FaceByName(std::string_view faceName);

// All glyphs of a face in ascending byte order.
std::span<const GlyphEntry> GlyphTable(GlyphFace face);
std::span<const GlyphAlias> GlyphAliases(GlyphFace face);

// The byte whose glyph is exactly `text` (either spelling), or none.
std::optional<std::uint8_t> ByteForText(GlyphFace face, std::u32string_view text);
// The glyph of a byte, or null when the face has none there.
const GlyphEntry* EntryForByte(GlyphFace face, std::uint8_t byte);

// Longest glyph spelling at the start of `text`: returns how many code points
// it covers and stores its byte, or returns 0 (byte untouched) when no glyph
// of the face starts there. Longest match makes "o͞o" win over "o".
std::size_t MatchGlyph(GlyphFace face, std::u32string_view text, std::uint8_t& byte);

// The same over UTF-8 text: returns the number of bytes of `utf8` covered, 0
// when no glyph starts there or the UTF-8 is malformed.
std::size_t MatchGlyphUtf8(GlyphFace face, std::string_view utf8, std::uint8_t& byte);

}  // namespace veltrix::document
