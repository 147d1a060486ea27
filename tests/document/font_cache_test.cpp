// Font requests from runs, the most-recently-used font cache, and the
// code-page tables the Qt edge draws through.

#include "document/font_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/cp1252.h"
#include "document/glyphs.h"
#include "document/layout.h"
#include "tests/document/fake_text_device.h"

namespace veltrix::document {
namespace {

using testing::FakeTextDevice;

// Follows a run through three stages: the request built from its style, size and font id, the
// cache lookup that creates or reuses a font for that request, and the mapping of bytes to
// characters for drawing. Each cache test builds its own fake device and list, so the device's
// count of created fonts measures that test's cache misses alone. Fonts are compared by address,
// which tells a reused entry from an equal copy. The only data shared between tests is the
// constant font table.
std::string Face(const TFontRequest& request) {
  return request.lfFaceName.data();
}

// The parameters are not in the order of the run's fields: colour comes last here but sits before
// font in the braces. All four are bytes, so swapping two of them would still compile.
TTextRun RunOf(std::uint8_t style, std::uint8_t size, std::uint8_t font = 0,
               std::uint8_t colour = 0) {
  return TTextRun{0, style, colour, font, size};
}

// The two entries differ in id (3 and 7) and in the last number (16 and 80), so a test can tell
// which entry supplied a value. Id 1 is left out on purpose for the unknown-font case.
const std::vector<TFontEntry> kFonts{{"Times New Roman", 3, 16}, {"QVN Pronunciation1", 7, 80}};

TEST(FontRequest, TurnsTheStyleBitsIntoWeightItalicUnderlineAndStrikeOut) {
  const TFontRequest plain = makeFontRequest(RunOf(0, 20, 3), kFonts, 10.0);
  // 20 * 10.0 = 200, negated because a negative lfHeight asks for character height rather than
  // cell height.
  EXPECT_EQ(plain.lfHeight, -200);
  EXPECT_EQ(plain.lfWeight, 400);
  EXPECT_EQ(plain.lfItalic, 0);
  EXPECT_EQ(plain.lfCharSet, 0);
  EXPECT_EQ(plain.lfOutPrecision, 4);
  EXPECT_EQ(plain.lfClipPrecision, 0x20);
  EXPECT_EQ(plain.lfQuality, 2);
  EXPECT_EQ(plain.lfWidth, 0);

  const TFontRequest styled =
      makeFontRequest(RunOf(kBold | kItalic | kUnderline | kStrikeOut, 20, 3), kFonts, 10.0);
  EXPECT_EQ(styled.lfWeight, 700);
  EXPECT_EQ(styled.lfItalic, 0x02);  // the masked bits themselves
  EXPECT_EQ(styled.lfUnderline, 0x04);
  EXPECT_EQ(styled.lfStrikeOut, 0x80);
}

TEST(FontRequest, ScalesSuperscriptsSubscriptsAndSmallCapitals) {
  // Superscript and subscript scale by 0.6 and small capitals by 0.8; a raised or lowered run
  // ignores the small-capitals factor, so 25 * 10 * 0.6 = 150.
  struct Case {
    std::uint8_t style;
    std::uint8_t size;
    double scale;
    std::int32_t height;
  } cases[] = {
      {0, 20, 10.0, -200},
      {kSuperscript, 20, 10.0, -120},
      {kSubscript, 20, 10.0, -120},
      {kSmallCaps, 20, 10.0, -160},
      {kSuperscript | kSmallCaps, 20, 10.0, -120},  // 0.6, not 0.8 nor 0.48
      {kSubscript | kSmallCaps, 25, 10.0, -150},
      {0, 20, 300 / 144.0, -41},  // 41.67 dots at 300 dots per inch
      {0, 20, 300 / 140.0, -42},  // the page number's scale: 42.86
      {0, 21, 1.0, -21},
      {0, 0, 10.0, 0},
  };
  // Fractions are cut, not rounded: 41.67 gives -41 and 42.86 gives -42. The int casts in the
  // message print style and size as numbers, since a byte would stream as a character.
  for (const Case& c : cases) {
    EXPECT_EQ(makeFontRequest(RunOf(c.style, c.size, 3), kFonts, c.scale).lfHeight, c.height)
        << int(c.style) << " " << int(c.size) << " " << c.scale;
  }
}

TEST(FontRequest, TakesTheFaceByFontIdAndThePitchAndFamilyOfTheFirstEntry) {
  const TFontRequest phonetic = makeFontRequest(RunOf(0, 20, 7), kFonts, 10.0);
  EXPECT_EQ(Face(phonetic), "QVN Pronunciation1");
  EXPECT_EQ(phonetic.lfPitchAndFamily, 16);  // the first entry's, not the matched one's

  // No entry has id 1, so the face falls back while height (24 * 10) and weight still come from
  // the run.
  const TFontRequest unknown = makeFontRequest(RunOf(kBold, 24, 1), kFonts, 10.0);
  EXPECT_EQ(Face(unknown), "Arial");
  EXPECT_EQ(unknown.lfHeight, -240);
  EXPECT_EQ(unknown.lfWeight, 700);

  // With an empty table there is no first entry to take the pitch and family from, hence 0.
  const TFontRequest noTable = makeFontRequest(RunOf(0, 20, 0), {}, 10.0);
  EXPECT_EQ(Face(noTable), "Arial");
  EXPECT_EQ(noTable.lfPitchAndFamily, 0);

  // A face name holds 31 characters plus the terminating zero, which Face relies on to find the
  // end of the string.
  const std::vector<TFontEntry> longFace{{std::string(300, 'x'), 0, 32}};
  EXPECT_EQ(Face(makeFontRequest(RunOf(0, 20, 0), longFace, 10.0)), std::string(31, 'x'));
}

TEST(FontCache, RunsThatDifferOnlyInColourShareOneFont) {
  FakeTextDevice dc;
  TSavedFontList cache;
  const TSavedFont& blue = GetFont(dc, RunOf(0, 20, 3, 1), kFonts, cache, 10.0);
  const TSavedFont& green = GetFont(dc, RunOf(0, 20, 3, 2), kFonts, cache, 10.0);
  EXPECT_EQ(&blue, &green);
  EXPECT_EQ(dc.created.size(), 1u);
  EXPECT_EQ(blue.ascent, 160);
  EXPECT_EQ(blue.descent, 40);
  EXPECT_EQ(blue.widths['a'], 100);
  EXPECT_EQ(blue.widths['A'], 150);

  // Italic changes the request itself, so this lookup misses and adds a second entry.
  GetFont(dc, RunOf(kItalic, 20, 3, 1), kFonts, cache, 10.0);
  EXPECT_EQ(dc.created.size(), 2u);
  EXPECT_EQ(cache.size(), 2u);
}

TEST(FontCache, EvictsExactlyTheLeastRecentlyUsedFontWhenFull) {
  FakeTextDevice dc;
  TSavedFontList cache;
  // fonts[i] is the entry for size i + 1. Keeping these pointers across later lookups requires
  // that the cache never moves a surviving entry.
  std::vector<const TSavedFont*> fonts;
  for (int size = 1; size <= 100; ++size) {
    fonts.push_back(
        &GetFont(dc, RunOf(0, static_cast<std::uint8_t>(size), 3), kFonts, cache, 10.0));
  }
  // Stops here on failure, because the eviction checks below mean nothing unless the cache is
  // exactly full.
  ASSERT_EQ(cache.size(), 100u);
  // Using size 1 again makes size 2 the least recently used.
  EXPECT_EQ(&GetFont(dc, RunOf(0, 1, 3), kFonts, cache, 10.0), fonts[0]);
  EXPECT_EQ(dc.created.size(), 100u);
  // A hit moves the entry to the front, so the order of fonts() is the order of last use.
  EXPECT_EQ(&cache.fonts().front(), fonts[0]);

  // Size 200 lies outside 1 to 100, so it must miss and push out one entry.
  GetFont(dc, RunOf(0, 200, 3), kFonts, cache, 10.0);
  EXPECT_EQ(cache.size(), 100u);
  std::vector<std::int32_t> heights;
  for (const TSavedFont& f : cache.fonts()) heights.push_back(f.logFont.lfHeight);
  EXPECT_EQ(heights.front(), -2000);
  for (int size = 1; size <= 100; ++size) {
    const bool present = std::find(heights.begin(), heights.end(), -10 * size) != heights.end();
    EXPECT_EQ(present, size != 2) << "size " << size;
  }
  // The survivors stay where they were, with their metrics.
  EXPECT_EQ(fonts[2]->logFont.lfHeight, -30);
  // Size 3 has height 30, and the fake device makes 'a' half of that.
  EXPECT_EQ(fonts[2]->widths['a'], 15);
  EXPECT_EQ(&GetFont(dc, RunOf(0, 3, 3), kFonts, cache, 10.0), fonts[2]);
  EXPECT_EQ(dc.created.size(), 101u);
  // The evicted one is created anew.
  GetFont(dc, RunOf(0, 2, 3), kFonts, cache, 10.0);
  EXPECT_EQ(dc.created.size(), 102u);
}

TEST(FontCache, AContextRemembersTheFontsOfItsRunsUntilTheCacheEvictsOne) {
  FakeTextDevice dc;
  TSavedFontList cache;
  const TTypesetContext context{dc, kFonts, cache};
  const TTextRun plain = RunOf(0, 20, 3);
  const TSavedFont& first = context.fontOf(plain);
  EXPECT_EQ(&context.fontOf(RunOf(kUtf8Text, 20, 3, 2)), &first);  // colour and UTF-8: same font
  EXPECT_NE(&context.fontOf(RunOf(kItalic, 20, 3)), &first);
  EXPECT_EQ(dc.created.size(), 2u);
  // Fill the cache until the plain font is evicted: the context asks anew
  // and gets a live font of the same request, never the evicted one.
  for (int size = 21; size <= 130; ++size)
    GetFont(dc, RunOf(0, static_cast<std::uint8_t>(size), 3), kFonts, cache, 10.0);
  // 110 new sizes on top of the two fonts already held exceed the 100 places. From here on `first`
  // may refer to a destroyed entry and must not be read.
  ASSERT_GT(cache.evictions(), 0u);
  const TSavedFont& again = context.fontOf(plain);
  // Compared by value, not with the address of `first`: a new entry could happen to reuse the old
  // one's memory.
  EXPECT_EQ(again.logFont, makeFontRequest(plain, kFonts, 10.0));
  EXPECT_TRUE(std::any_of(cache.fonts().begin(), cache.fonts().end(),
                          [&](const TSavedFont& f) { return &f == &again; }));
}

TEST(FontCache, KeepsAFontThatCouldNotBeCreatedWithZeroMetrics) {
  FakeTextDevice dc;
  // The device records a request before it refuses it, so `created` counts attempts, not
  // successes.
  dc.failFonts = true;
  TSavedFontList cache;
  const TSavedFont& font = GetFont(dc, RunOf(0, 20, 3), kFonts, cache, 10.0);
  EXPECT_EQ(font.font, nullptr);
  EXPECT_EQ(font.ascent, 0);
  EXPECT_EQ(font.widths['a'], 0);
  GetFont(dc, RunOf(0, 20, 3), kFonts, cache, 10.0);
  // The failed entry answers the second lookup, so the device is not asked again.
  EXPECT_EQ(dc.created.size(), 1u);
}

TEST(TextStyles, WidestIsTheLargerOfTwoUnsignedValues) {
  EXPECT_EQ(Widest(3, 7), 7);
  EXPECT_EQ(Widest(7, 3), 7);
  // 0xFFFF would be -1 if the comparison were signed, and 1 would win.
  EXPECT_EQ(Widest(0xFFFF, 1), 0xFFFF);
}

TEST(TextStyles, SmallCapitalsUseTheUpperCaseTableOfTheCodePage) {
  // The counter is an int because a byte would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b) {
    int expected = b;
    if ((b >= 0x61 && b <= 0x7A) || (b >= 0xE0 && b <= 0xF6) || (b >= 0xF8 && b <= 0xFE)) {
      expected = b - 0x20;
    }
    // These three have their capitals outside the 0x20 pattern: 0xFF - 0x20 would be 0xDF, a
    // different letter. 0xF7, the division sign, is skipped above and maps to itself.
    if (b == 0x9A) expected = 0x8A;
    if (b == 0x9C) expected = 0x8C;
    if (b == 0xFF) expected = 0x9F;
    EXPECT_EQ(smallCapital(static_cast<std::uint8_t>(b)), expected) << b;
  }
}

TEST(CodePage, MapsCp1252ToUnicode) {
  EXPECT_EQ(cp1252ToUnicode('A'), u'A');
  EXPECT_EQ(cp1252ToUnicode(0x80), u'€');
  EXPECT_EQ(cp1252ToUnicode(0x97), u'—');
  EXPECT_EQ(cp1252ToUnicode(0x9F), u'Ÿ');
  EXPECT_EQ(cp1252ToUnicode(0x81), char16_t{0x81});  // undefined in the code page
  EXPECT_EQ(cp1252ToUnicode(0xE9), u'é');
  EXPECT_EQ(cp1252ToUnicode(0x0A), char16_t{0x0A});
  std::string utf8;
  // One byte for each UTF-8 length: 'a' takes one, 0xE9 two and 0x80, which is U+20AC, three.
  for (std::uint8_t b : {std::uint8_t{'a'}, std::uint8_t{0xE9}, std::uint8_t{0x80}}) {
    appendUtf8(cp1252ToUnicode(b), utf8);
  }
  EXPECT_EQ(utf8, "a\xC3\xA9\xE2\x82\xAC");
}

TEST(CodePage, DrawsSpecialFacesThroughTheirSymbolCodesOrReadableFallbacks) {
  EXPECT_EQ(specialFaceOf("qvn pronunciation1"), SpecialFace::kPronunciation1);
  EXPECT_EQ(specialFaceOf("QVN Pronunciation2"), SpecialFace::kPronunciation2);
  EXPECT_EQ(specialFaceOf("QVN SYMBOL"), SpecialFace::kSymbol);
  EXPECT_EQ(specialFaceOf("Arial"), SpecialFace::kNone);

  // With the last argument true, a special face yields 0xF000 plus the byte, in the private use
  // area; an ordinary face keeps its code-page character.
  EXPECT_EQ(faceCharacter(SpecialFace::kPronunciation1, 0x80, true), char16_t{0xF080});
  EXPECT_EQ(faceCharacter(SpecialFace::kSymbol, 0xA4, true), char16_t{0xF0A4});
  EXPECT_EQ(faceCharacter(SpecialFace::kNone, 0x80, true), u'€');

  // Without the fonts, a pronunciation stays readable: spot checks of the
  // fallback letters (the full tables are checked against the glyphs below).
  struct Case {
    SpecialFace face;
    std::uint8_t byte;
    char16_t fallback;
  } cases[] = {
      {SpecialFace::kPronunciation1, 0x80, u'ē'}, {SpecialFace::kPronunciation1, 0x82, u'ə'},
      {SpecialFace::kPronunciation1, 0xBE, u'ŋ'}, {SpecialFace::kPronunciation1, 0xAA, u'ʃ'},
      {SpecialFace::kPronunciation1, 0xB1, u'ʒ'}, {SpecialFace::kPronunciation1, 0xF0, u'ð'},
      {SpecialFace::kPronunciation1, 'k', u'k'},  {SpecialFace::kSymbol, 0xA4, u'☞'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(faceCharacter(c.face, c.byte, false), c.fallback) << int(c.byte);
  }
}

TEST(CodePage, FallbackLettersAreTheLettersTheFontsAreBuiltWith) {
  // The fonts and the fallback come from one glyph table, so a missing font
  // shows the same letter the font would have drawn; bytes a face leaves
  // empty show their code-page character.
  const std::pair<SpecialFace, GlyphFace> faces[] = {
      {SpecialFace::kPronunciation1, GlyphFace::kPronunciation1},
      {SpecialFace::kPronunciation2, GlyphFace::kPronunciation2},
      {SpecialFace::kSymbol, GlyphFace::kSymbol},
  };
  for (const auto& [special, glyphFace] : faces) {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      // Null marks a byte the face leaves empty. Otherwise only the first character of the glyph's
      // text is compared, so it has to fit in 16 bits.
      const GlyphEntry* glyph = EntryForByte(glyphFace, byte);
      const char16_t expected =
          glyph != nullptr ? static_cast<char16_t>(glyph->text.front()) : cp1252ToUnicode(byte);
      EXPECT_EQ(faceCharacter(special, byte, false), expected) << b;
    }
  }
}

}  // namespace
}  // namespace veltrix::document
