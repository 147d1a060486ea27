#include "document/glyphs.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>
#include <string>

namespace veltrix::document {
namespace {

// The plain-text export's translation of each byte of a face, written as
// "first[-last] letter" items ('=' keeps the byte); unlisted bytes are dropped.
std::array<char, 256> Translation(const std::string& items) {
  std::array<char, 256> table{};
  std::istringstream in(items);
  std::string range, letter;
  while (in >> range >> letter) {
    const auto dash = range.find('-');
    const int first = std::stoi(range.substr(0, dash), nullptr, 16);
    const int last =
        dash == std::string::npos ? first : std::stoi(range.substr(dash + 1), nullptr, 16);
    for (int b = first; b <= last; ++b) table[b] = letter == "=" ? static_cast<char>(b) : letter[0];
  }
  return table;
}

const std::array<char, 256> kExport1 = Translation(
    "41 = 43-45 = 47-49 = 4B-4E = 52-53 = 56 = 58 = 5A = 61 = 63-65 = 67-69 = 6B-6E = 72-75 = "
    "78-7A = 80-83 e 84 c 85 c 86 C 87 c 88 C 89 c 8A g 8B g 8C G 8D h 8E H 90 h 91-93 k 94 K "
    "98 L 99 l 9A l 9C t 9D t 9E y A0 M A1 m A2 m A3 N A5 n A6 r A7 R A8 r A9 r AA-AE s B1 z "
    "B2 z B3 V B5 u B6 X B8 x B9 o BA o BB t BC s BD o BE n C0-C3 a C4 A C5 A C8-CA e CB E "
    "CC-CE i D0 D D2-D6 o D8 o D9-DC u DD y E0 a E2 a E3 a E6 e E8-EB e EC-EE i F0 d F2-F4 o F5 O");
const std::array<char, 256> kExport2 = Translation(
    "43 = 4C = 53 = 5A = 61 = 63-65 = 67 = 6A = 6C-6E = 72-75 = 79-7A = 84 c 8A g 98-9A l 9B j "
    "9C t 9E y A0 m A1 m A5 n A6-A9 r AA S AB-AE s B0 z B1 Z B2 z B9 z BA o BB k BC o BD o BE c "
    "C0 a C1 a C7 C C8 e C9 e D0 d D1 n D9 u E7 c E8-EA e F1 n");

TEST(GlyphTables, EveryPhoneticGlyphExportsAsTheLetterItStandsFor) {
  for (auto [face, exported] : {std::pair{GlyphFace::kPronunciation1, &kExport1},
                                std::pair{GlyphFace::kPronunciation2, &kExport2}}) {
    for (const GlyphEntry& e : GlyphTable(face)) {
      SCOPED_TRACE(std::string(FaceName(face)) + " byte " + std::to_string(e.byte));
      EXPECT_EQ((*exported)[e.byte], e.plain);
      if (e.text.size() == 1 && e.text[0] < 0x80) {
        EXPECT_EQ(e.text[0], e.byte);
      }
    }
  }
}

TEST(GlyphTables, BytesAndSpellingsAreUniqueAndSorted) {
  for (auto face : {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2, GlyphFace::kSymbol}) {
    std::set<std::u32string_view> spellings;
    int previous = -1;
    for (const GlyphEntry& e : GlyphTable(face)) {
      EXPECT_GT(e.byte, previous) << FaceName(face);
      previous = e.byte;
      EXPECT_GE(e.byte, 0x21) << "control bytes and the space hold no glyph";
      EXPECT_TRUE(spellings.insert(e.text).second) << FaceName(face) << " byte " << int(e.byte);
      EXPECT_EQ(EntryForByte(face, e.byte), &e);
      EXPECT_EQ(ByteForText(face, e.text), e.byte);
    }
    for (const GlyphAlias& a : GlyphAliases(face)) {
      EXPECT_TRUE(spellings.insert(a.text).second) << "alias of byte " << int(a.byte);
      ASSERT_NE(EntryForByte(face, a.byte), nullptr);
    }
  }
}

TEST(GlyphTables, FindsTheLettersADictionaryPronunciationNeeds) {
  const struct {
    GlyphFace face;
    std::u32string text;
    std::uint8_t byte;
  } cases[] = {
      {GlyphFace::kPronunciation1, U"\u0101", 0xC0},    // ā
      {GlyphFace::kPronunciation1, U"a\u0304", 0xC0},   // ā decomposed
      {GlyphFace::kPronunciation1, U"\u0115", 0x81},    // ĕ
      {GlyphFace::kPronunciation1, U"\u0227", 0xE0},    // ȧ
      {GlyphFace::kPronunciation1, U"\u014D", 0xD2},    // ō
      {GlyphFace::kPronunciation1, U"o\u035Eo", 0xB9},  // long oo
      {GlyphFace::kPronunciation1, U"o\u035Do", 0xBA},  // short oo
      {GlyphFace::kPronunciation1, U"\u00FC", 0xDC},    // ü
      {GlyphFace::kPronunciation1, U"\u00E6", 0xE6},    // æ
      {GlyphFace::kPronunciation1, U"\u0259", 0x82},    // ə
      {GlyphFace::kPronunciation1, U"\u014B", 0xBE},    // ŋ
      {GlyphFace::kPronunciation1, U"\u03B8", 0x9C},    // θ
      {GlyphFace::kPronunciation1, U"\u00F0", 0xF0},    // ð
      {GlyphFace::kPronunciation1, U"\u0283", 0xAA},    // ʃ
      {GlyphFace::kPronunciation1, U"\u0292", 0xB1},    // ʒ
      {GlyphFace::kPronunciation1, U"\u02C8", 0x96},    // primary stress
      {GlyphFace::kPronunciation1, U"\u00B7", 0x95},    // syllable dot
      {GlyphFace::kPronunciation2, U"j", 0x6A},
      {GlyphFace::kPronunciation2, U"\u0251", 0xC0},  // ɑ
      {GlyphFace::kSymbol, U"\u261E", 0xA4},          // abbreviation mark
  };
  for (const auto& c : cases) {
    std::uint8_t byte = 0;
    EXPECT_EQ(MatchGlyph(c.face, c.text, byte), c.text.size()) << int(c.byte);
    EXPECT_EQ(byte, c.byte);
  }
}

TEST(GlyphTables, MatchPrefersTheLongestSpellingAndLeavesUnknownLetters) {
  std::uint8_t byte = 0;
  EXPECT_EQ(MatchGlyph(GlyphFace::kPronunciation1, U"o\u035Eon", byte), 3u);
  EXPECT_EQ(byte, 0xB9);
  byte = 7;
  EXPECT_EQ(MatchGlyph(GlyphFace::kPronunciation1, U"bat", byte), 0u) << "b has no byte";
  EXPECT_EQ(byte, 7);
  EXPECT_EQ(MatchGlyph(GlyphFace::kPronunciation1, U"", byte), 0u);
}

TEST(GlyphTables, MatchesUtf8AndRefusesMalformedSequences) {
  const struct {
    std::string utf8;
    std::size_t covered;
    std::uint8_t byte;
  } cases[] = {
      {"\xC4\x81"
       "b",
       2, 0xC0},                   // ā then b
      {"a\xCC\x84", 3, 0xC0},      // a + combining macron
      {"o\xCD\x9Eo", 4, 0xB9},     // long oo
      {"a\xCC", 1, 'a'},           // truncated mark after a: the a alone
      {"\xC0\x81", 0, 0},          // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\x80", 0, 0},              // stray continuation byte
  };
  for (const auto& c : cases) {
    std::uint8_t byte = 0;
    EXPECT_EQ(MatchGlyphUtf8(GlyphFace::kPronunciation1, c.utf8, byte), c.covered) << c.utf8;
    if (c.covered != 0) {
      EXPECT_EQ(byte, c.byte);
    }
  }
}

TEST(GlyphTables, NamesFacesAndFilesAndFindsFacesIgnoringCase) {
  EXPECT_EQ(FaceName(GlyphFace::kPronunciation2), "QVN Pronunciation2");
  EXPECT_EQ(FontFileName(GlyphFace::kSymbol), "QVNSYM.TTF");
  EXPECT_EQ(FaceByName("qvn pronunciation1"), GlyphFace::kPronunciation1);
  EXPECT_EQ(FaceByName("QVN Symbol"), GlyphFace::kSymbol);
  EXPECT_FALSE(FaceByName("QVN Symbol ").has_value());
  EXPECT_FALSE(FaceByName("Arial").has_value());
}

}  // namespace
}  // namespace veltrix::document
