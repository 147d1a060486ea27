#include "search/unicode_fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace veltrix::search {

namespace {

// The marks folding drops: accents, not the letters of a script.
bool IsDroppedMark(UChar32 c) {
  return (c >= 0x0300 && c <= 0x036F) ||  // combining diacritical marks
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x0483 && c <= 0x0489) ||  // Cyrillic titlo and the like
         (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||  // Arabic harakat, superscript alef
         (c >= 0x0591 && c <= 0x05C7 && c != 0x05BE && c != 0x05C0 && c != 0x05C3 &&
          c != 0x05C6);  // Hebrew points and cantillation
}

// Letters with a stroke, which have no decomposition, and the typographic
// hyphens and apostrophe.
UChar32 WithoutStroke(UChar32 c) {
  switch (c) {
    case 0x0141: return 'L';  // Ł
    case 0x0142: return 'l';  // ł
    case 0x00D8: return 'O';  // Ø
    case 0x00F8: return 'o';  // ø
    case 0x0110: return 'D';  // Đ
    case 0x0111: return 'd';  // đ
    case 0x0126: return 'H';  // Ħ
    case 0x0127: return 'h';  // ħ
    case 0x0166: return 'T';  // Ŧ
    case 0x0167: return 't';  // ŧ
    // The typographic hyphens and apostrophe are the ASCII ones to a
    // lookup ("ack‐ack" with U+2010 is "ack-ack").
    case 0x2010: case 0x2011: return '-';
    case 0x2019: return '\'';
    default: return c;
  }
}

}  // namespace

std::string FoldUnicode(std::string_view utf8, FoldCase foldCase) {
  if (utf8.size() > kMaxFoldedInput) {
    // Cut at the start of a character, so that none is left incomplete.
    std::size_t end = kMaxFoldedInput;
    while (end > kMaxFoldedInput - 3 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
      --end;
    utf8 = utf8.substr(0, end);
  }
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(utf8);
    if (foldCase == FoldCase::kFold)
      for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(utf8);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  icu::UnicodeString decomposed = nfd->normalize(text, status);
  if (U_FAILURE(status)) return std::string(utf8);
  if (foldCase == FoldCase::kFold) {
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can compose nothing, but it can make new decomposable letters.
    decomposed = nfd->normalize(decomposed, status);
    if (U_FAILURE(status)) return std::string(utf8);
  }
  icu::UnicodeString kept;
  for (std::int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (IsDroppedMark(c)) continue;
    kept.append(WithoutStroke(c));
  }
  icu::UnicodeString composed = nfc->normalize(kept, status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::string out;
  composed.toUTF8String(out);
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  if (bytes.size() > 0x7FFFFFFF) return false;
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace veltrix::search
