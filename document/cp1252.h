#pragma once
// Characters of entry text as Unicode.
//
// Entry text is 8-bit. Runs in an ordinary face are code page 1252; runs in
// one of the three special faces are glyph numbers of that face. Everything
// below the Qt edge works on the bytes; these tables turn them into Unicode
// where text is drawn or printed on a terminal.
//
// The special faces, when the data directory's TrueType files are loaded, are
// symbol fonts: byte n is drawn as U+F000 + n of the face. When a face is not
// loaded its bytes are drawn through a fallback table in an ordinary face, so
// that a pronunciation stays readable: the letter that document/glyphs.h
// gives the byte (the same table the fonts are built from), or the byte's
// code-page character where the face has no glyph.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrix::document {

// Code page 1252 to Unicode. Control bytes map to themselves; the five codes
// the code page leaves undefined (81 8D 8F 90 9D) map to the C1 controls of the
// same value, as the Windows conversion does.
char16_t cp1252ToUnicode(std::uint8_t byte);

enum class SpecialFace : std::uint8_t { kNone, kPronunciation1, kPronunciation2, kSymbol };

// Which special face a face name is (ASCII case ignored), or kNone.
SpecialFace specialFaceOf(std::string_view faceName);

// The character that shows `byte` of `face`: for an ordinary face its code-page
// character; for a special face U+F000 + byte when the face is loaded, else the
// fallback letter above.
char16_t faceCharacter(SpecialFace face, std::uint8_t byte, bool faceLoaded);

// Appends the UTF-8 form of a code point (up to U+10FFFF).
void appendUtf8(char32_t character, std::string& out);

// Decodes one UTF-8 sequence at the start of `in`: its length, with the code
// point in `out`, or 0 when it is malformed (truncated, overlong, a surrogate
// or past U+10FFFF).
std::size_t decodeUtf8(std::string_view in, char32_t& out);

// Decodes the character at the start of the bytes of a UTF-8 run (at most
// the rest of the run: a sequence is never read past `bytes`). Returns its
// length, at least 1 for non-empty bytes. Damage reads as U+FFFD one byte at
// a time: a malformed, overlong or truncated sequence, a surrogate, a code
// point past U+10FFFF and the noncharacters (U+FDD0..U+FDEF, U+nFFFE, U+nFFFF).
// 0 for empty bytes.
std::size_t decodeRunCharacter(std::string_view bytes, char32_t& out);
constexpr char32_t kReplacementCharacter = 0xFFFD;

// The characters that change the direction of the text after them (the
// embeddings, overrides and isolates of the bidi rules, and the marks): text
// that goes to a terminal loses them, as it loses control bytes.
constexpr bool isBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

// A combining mark of the scripts our dictionaries hold: no advance of its own.
bool isCombiningMark(char32_t c);

// The code-page byte of a character; false when code page 1252 has none.
bool unicodeToCp1252(char32_t character, std::uint8_t& byte);

// Code page 1252 text as UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);

// A clicked word or cross reference as UTF-8, for a dictionary whose word
// list is UTF-8. Such a text is in code page 1252 when the code page holds
// all its characters, else UTF-8 (hot_spots.h, WordAt): well-formed UTF-8
// with a character the code page lacks is kept, anything else is read as
// code page 1252.
std::string clickedTextToUtf8(std::string_view text);

// The filter of every text our tools print to a terminal: drops the bytes a
// terminal would act on, C0 controls other than tab and line feed (and
// carriage return when `keepCarriageReturn`) and DEL. In UTF-8 text the C1
// controls U+0080..U+009F and the bidi controls go as well.
std::string DropControls(std::string_view text, bool utf8, bool keepCarriageReturn = false);

}  // namespace veltrix::document
