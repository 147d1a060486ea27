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
// that a pronunciation stays readable. The fallback letters agree with the
// plain-text export of the same bytes (the export's letter is the fallback's
// base letter) but use the phonetic letter where Unicode has one:
//
//   "QVN Pronunciation1"
//     80 ē  81 ĕ  82 ə  83 ɚ   84 č  85 ç  86 Č  87 ĉ  88 Ç  89 ć
//     8A ǧ  8B ɡ  8C Ǧ  8D ḥ  8E Ḥ  90 ḫ   91 ḳ  92 ǩ  93 ḵ  94 Ḳ
//     98 Ł  99 ł  9A ḷ  9C ṭ  9D ţ  9E ŷ   A0 Ṃ  A1 ṃ  A2 ḿ  A3 Ṇ  A5 ŋ
//     A6 ṛ  A7 Ṛ  A8 ř  A9 ŕ   AA š  AB ṣ  AC ś  AD ş  AE ʃ
//     B1 ž  B2 ʒ  B3 Ṽ  B5 ʊ  B6 Χ  B8 χ   B9 ō  BA ŏ  BB ṯ  BC ṡ  BD ɔ  BE ṅ
//     C0 ā  C1 ă  C2 ä  C3 æ  C4 Ā  C5 Ă   C8 ɛ  C9 ė  CA ẹ  CB Ē
//     CC ī  CD ĭ  CE ɪ  D0 Ḍ   D2 ô  D3 ö  D4 ǫ  D5 õ  D6 ọ  D8 ø
//     D9 ū  DA ŭ  DB ü  DC û  DD ȳ   E6 ẽ  F5 Ō
//     E0 E2 E3 E8-EB EC-EE F0 F2-F4 keep their code-page letter (à â ã è é ê ë
//     ì í î ð ò ó ô), which already has the export's base letter.
//   "QVN Pronunciation2"
//     84 č  8A ǧ  98 ł  99 ḷ  9A ľ  9B ǰ  9C ṭ  9E ŷ  A0 ṃ  A1 ḿ  A5 ŋ
//     A6 ṛ  A7 ř  A8 ŕ  A9 ɹ   AA Š  AB š  AC ṣ  AD ś  AE ʃ
//     B0 ž  B1 Ž  B2 ʒ  B9 ẓ  BA ō  BB ḳ  BC ŏ  BD ɔ  BE ç
//     C0 ā  C1 ă  C8 ē  C9 ĕ  D0 ḍ  D1 ñ  D9 ū
//     C7 E7 E8-EA F1 keep their code-page letter (Ç ç è é ê ñ).
//   Bytes of these two faces not listed (ASCII letters, punctuation, the marks
//   the export drops) and every byte of "QVN Symbol" keep their code-page
//   character, as an ordinary face would show them.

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

// Appends the UTF-8 form of a code point below U+10000.
void appendUtf8(char16_t character, std::string& out);

}  // namespace veltrix::document
