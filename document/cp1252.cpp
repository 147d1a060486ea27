#include "document/cp1252.h"

#include <array>
#include <cstddef>

namespace veltrix::document {

namespace {

// 0x80-0x9F; every other byte is its own code point.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

struct Fallback {
  std::uint8_t byte;
  char16_t character;
};

constexpr Fallback kPronunciation1[] = {
    {0x80, u'ē'}, {0x81, u'ĕ'}, {0x82, u'ə'}, {0x83, u'ɚ'}, {0x84, u'č'}, {0x85, u'ç'},
    {0x86, u'Č'}, {0x87, u'ĉ'}, {0x88, u'Ç'}, {0x89, u'ć'}, {0x8A, u'ǧ'}, {0x8B, u'ɡ'},
    {0x8C, u'Ǧ'}, {0x8D, u'ḥ'}, {0x8E, u'Ḥ'}, {0x90, u'ḫ'}, {0x91, u'ḳ'}, {0x92, u'ǩ'},
    {0x93, u'ḵ'}, {0x94, u'Ḳ'}, {0x98, u'Ł'}, {0x99, u'ł'}, {0x9A, u'ḷ'}, {0x9C, u'ṭ'},
    {0x9D, u'ţ'}, {0x9E, u'ŷ'}, {0xA0, u'Ṃ'}, {0xA1, u'ṃ'}, {0xA2, u'ḿ'}, {0xA3, u'Ṇ'},
    {0xA5, u'ŋ'}, {0xA6, u'ṛ'}, {0xA7, u'Ṛ'}, {0xA8, u'ř'}, {0xA9, u'ŕ'}, {0xAA, u'š'},
    {0xAB, u'ṣ'}, {0xAC, u'ś'}, {0xAD, u'ş'}, {0xAE, u'ʃ'}, {0xB1, u'ž'}, {0xB2, u'ʒ'},
    {0xB3, u'Ṽ'}, {0xB5, u'ʊ'}, {0xB6, u'Χ'}, {0xB8, u'χ'}, {0xB9, u'ō'}, {0xBA, u'ŏ'},
    {0xBB, u'ṯ'}, {0xBC, u'ṡ'}, {0xBD, u'ɔ'}, {0xBE, u'ṅ'}, {0xC0, u'ā'}, {0xC1, u'ă'},
    {0xC2, u'ä'}, {0xC3, u'æ'}, {0xC4, u'Ā'}, {0xC5, u'Ă'}, {0xC8, u'ɛ'}, {0xC9, u'ė'},
    {0xCA, u'ẹ'}, {0xCB, u'Ē'}, {0xCC, u'ī'}, {0xCD, u'ĭ'}, {0xCE, u'ɪ'}, {0xD0, u'Ḍ'},
    {0xD2, u'ô'}, {0xD3, u'ö'}, {0xD4, u'ǫ'}, {0xD5, u'õ'}, {0xD6, u'ọ'}, {0xD8, u'ø'},
    {0xD9, u'ū'}, {0xDA, u'ŭ'}, {0xDB, u'ü'}, {0xDC, u'û'}, {0xDD, u'ȳ'}, {0xE6, u'ẽ'},
    {0xF5, u'Ō'},
};

constexpr Fallback kPronunciation2[] = {
    {0x84, u'č'}, {0x8A, u'ǧ'}, {0x98, u'ł'}, {0x99, u'ḷ'}, {0x9A, u'ľ'}, {0x9B, u'ǰ'},
    {0x9C, u'ṭ'}, {0x9E, u'ŷ'}, {0xA0, u'ṃ'}, {0xA1, u'ḿ'}, {0xA5, u'ŋ'}, {0xA6, u'ṛ'},
    {0xA7, u'ř'}, {0xA8, u'ŕ'}, {0xA9, u'ɹ'}, {0xAA, u'Š'}, {0xAB, u'š'}, {0xAC, u'ṣ'},
    {0xAD, u'ś'}, {0xAE, u'ʃ'}, {0xB0, u'ž'}, {0xB1, u'Ž'}, {0xB2, u'ʒ'}, {0xB9, u'ẓ'},
    {0xBA, u'ō'}, {0xBB, u'ḳ'}, {0xBC, u'ŏ'}, {0xBD, u'ɔ'}, {0xBE, u'ç'}, {0xC0, u'ā'},
    {0xC1, u'ă'}, {0xC8, u'ē'}, {0xC9, u'ĕ'}, {0xD0, u'ḍ'}, {0xD1, u'ñ'}, {0xD9, u'ū'},
};

using Table = std::array<char16_t, 256>;

constexpr Table MakeCp1252() {
  Table t{};
  for (std::size_t i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
  for (std::size_t i = 0; i < 32; ++i) t[0x80 + i] = kHighControls[i];
  return t;
}

template <std::size_t N>
constexpr Table MakeFallback(const Fallback (&entries)[N]) {
  Table t = MakeCp1252();
  for (const Fallback& f : entries) t[f.byte] = f.character;
  return t;
}

constexpr Table kCp1252 = MakeCp1252();
constexpr Table kFallback1 = MakeFallback(kPronunciation1);
constexpr Table kFallback2 = MakeFallback(kPronunciation2);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

char16_t cp1252ToUnicode(std::uint8_t byte) { return kCp1252[byte]; }

SpecialFace specialFaceOf(std::string_view faceName) {
  if (EqualsIgnoringAsciiCase(faceName, "QVN Pronunciation1")) return SpecialFace::kPronunciation1;
  if (EqualsIgnoringAsciiCase(faceName, "QVN Pronunciation2")) return SpecialFace::kPronunciation2;
  if (EqualsIgnoringAsciiCase(faceName, "QVN Symbol")) return SpecialFace::kSymbol;
  return SpecialFace::kNone;
}

char16_t faceCharacter(SpecialFace face, std::uint8_t byte, bool faceLoaded) {
  if (face == SpecialFace::kNone) return kCp1252[byte];
  if (faceLoaded) return static_cast<char16_t>(0xF000 + byte);
  switch (face) {
    case SpecialFace::kPronunciation1:
      return kFallback1[byte];
    case SpecialFace::kPronunciation2:
      return kFallback2[byte];
    default:
      return kCp1252[byte];
  }
}

void appendUtf8(char16_t character, std::string& out) {
  const unsigned c = character;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace veltrix::document
