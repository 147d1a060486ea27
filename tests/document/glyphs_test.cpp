#include "document/glyphs.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>

namespace veltrix::document {
namespace {

// What the plain-text export makes of a glyph follows from what the glyph is:
// a letter (with or without marks) exports an ASCII letter of its own case, a
// letter with a mark exports its base letter, an ASCII letter on its own byte
// exports itself.
TEST(GlyphTables, EveryPhoneticGlyphExportsAsTheLetterItStandsFor) {
  for (const GlyphFace face : {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2}) {
    for (const GlyphEntry& e : GlyphTable(face)) {
      const std::string name(e.name);
      SCOPED_TRACE(std::string(FaceName(face)) + " byte " + std::to_string(e.byte) + " " + name);
      const bool capital = name.find("capital letter") != std::string::npos &&
                           name.find("small capital") == std::string::npos;
      if (e.plain != 0) {
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(e.plain)));
        EXPECT_EQ(std::isupper(static_cast<unsigned char>(e.plain)) != 0, capital);
      } else {
        EXPECT_EQ(name.find("letter"), std::string::npos) << "a letter that exports nothing";
      }
      if (e.text.size() == 1 && e.text[0] < 0x80) {
        EXPECT_EQ(e.text[0], e.byte);
        EXPECT_EQ(e.plain, e.byte);
      }
      // "latin small letter e with macron" exports 'e'; the one exception, the
      // c with curl, sounds as s and is among the known rows below.
      const std::string small = "latin small letter ", big = "latin capital letter ";
      for (const std::string& prefix : {small, big}) {
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 1 &&
            name[prefix.size() + 1] == ' ' &&
            !(face == GlyphFace::kPronunciation2 && e.byte == 0xAC)) {
          const char base = name[prefix.size()];
          EXPECT_EQ(e.plain, prefix == big ? std::toupper(base) : base);
        }
      }
    }
  }
  // A few rows as the export shows them: marks drop, sounds read as letters.
  const struct {
    GlyphFace face;
    std::uint8_t byte;
    char plain;
  } known[] = {
      {GlyphFace::kPronunciation1, 0x22, 0},    // secondary accent
      {GlyphFace::kPronunciation1, 0x27, 0},    // primary accent
      {GlyphFace::kPronunciation1, 0x95, 0},    // syllable dot
      {GlyphFace::kPronunciation1, 0x96, 0},    // primary stress
      {GlyphFace::kPronunciation1, 0x80, 'e'},  // ē
      {GlyphFace::kPronunciation1, 0x82, 'e'},  // ə
      {GlyphFace::kPronunciation1, 0x9C, 't'},  // θ
      {GlyphFace::kPronunciation1, 0xAA, 's'},  // ʃ
      {GlyphFace::kPronunciation1, 0xB9, 'o'},  // long oo
      {GlyphFace::kPronunciation1, 0xBE, 'n'},  // ŋ
      {GlyphFace::kPronunciation1, 0xE6, 'e'},  // æ
      {GlyphFace::kPronunciation2, 0xAC, 's'},  // ɕ
      {GlyphFace::kPronunciation2, 0xB1, 'Z'},  // Ʒ
      {GlyphFace::kPronunciation2, 0xC0, 'a'},  // ɑ
  };
  for (const auto& k : known) {
    const GlyphEntry* e = EntryForByte(k.face, k.byte);
    ASSERT_NE(e, nullptr) << int(k.byte);
    EXPECT_EQ(e->plain, k.plain) << int(k.byte);
  }
  // Letters a face has no byte for export nothing from it.
  for (const char letter : {'b', 'f', 'p', 'q', 'v', 'w'})
    EXPECT_FALSE(ByteForText(GlyphFace::kPronunciation1, std::u32string(1, letter)).has_value());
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
