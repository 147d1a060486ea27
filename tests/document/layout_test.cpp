// The typesetting engine on a device with fixed metrics (fake_text_device.h):
// in twips a 10-point letter is 100 wide, a capital 150, a space 50, and a
// line of 10-point text is 200 high (ascent 160, descent 40).

#include "document/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/tmz_writer.h"
#include "tests/document/fake_text_device.h"

namespace veltrix::document {
namespace {

using testing::FakeTextDevice;

// Text with its tables, built in code. Positions are those of `text`.
struct Doc {
  explicit Doc(std::string t) : text(std::move(t)) {}

  Doc& run(std::uint32_t start, std::uint8_t style, std::uint8_t size, std::uint8_t colour = 0) {
    if (start == 0) runs.clear();
    runs.push_back(TTextRun{start, style, colour, 0, size});
    return *this;
  }
  Doc& paragraph(std::uint32_t start, std::int16_t first, std::int16_t left, std::int16_t right) {
    if (start == 0) paragraphs.clear();
    paragraphs.push_back(TParagraphFormat{start, first, left, right});
    return *this;
  }
  void seal() {
    if (sealed) return;
    runs.push_back(TTextRun{kSentinel, 0, 0, 0, 0});
    paragraphs.push_back(TParagraphFormat{kSentinel, 0, 0, 0});
    sealed = true;
  }
  const std::uint8_t* at(std::uint32_t position) const {
    return reinterpret_cast<const std::uint8_t*>(text.c_str()) + position;
  }
  const TTextRun* Runs() {
    seal();
    return runs.data();
  }
  const TParagraphFormat* Paragraphs() {
    seal();
    return paragraphs.data();
  }

  TLineBreak breakLine(FakeTextDevice& dc, std::uint32_t position, std::int32_t width,
                       std::int32_t leftIndent = 0, std::int32_t x = 0) {
    const TTextRun* r = Runs();
    while (r[1].start <= position) ++r;
    return BreakLine(TTypesetContext{dc, fonts, cache}, TTextStart{at(position), position, r},
                     TLineGeometry{width, x, leftIndent, 720});
  }
  std::uint32_t draw(FakeTextDevice& dc, const TBox& area, std::uint32_t position = 0,
                     unsigned flags = 0, const THighlight* highlights = nullptr,
                     const TBox* picture = nullptr, std::int32_t unitsPerInch = 1440) {
    TTypesetOptions options;
    options.tabWidth = 720;
    options.pictureBox = picture;
    options.colours = colours;
    options.highlights = highlights;
    options.flags = flags;
    return Draw(TDrawContext(dc, fonts, cache, unitsPerInch), area,
                TTextStart{at(position), position, Runs(), Paragraphs()}, options);
  }
  TLineTable lineTable(FakeTextDevice& dc, const TBox& area, const TBox* picture = nullptr,
                       std::int32_t unitsPerInch = 1440) {
    TTypesetOptions options;
    options.tabWidth = 720;
    options.pictureBox = picture;
    return buildLineTable(TTypesetContext{dc, fonts, cache, unitsPerInch}, area,
                          TTextStart{at(0), 0, Runs(), Paragraphs()}, options);
  }

  std::string text;
  std::vector<TTextRun> runs{TTextRun{0, 0, 0, 0, 20}};
  std::vector<TParagraphFormat> paragraphs{TParagraphFormat{0, 0, 0, 0}};
  std::vector<TFontEntry> fonts{TFontEntry{"Arial", 0, 32}};
  std::vector<TColour> colours{TColour{0, 0, 0}, TColour{0, 0, 255}};
  TSavedFontList cache;
  bool sealed = false;
};

const TBox kWide{0, 0, 100000, 100000};

std::vector<std::string> Texts(const FakeTextDevice& dc) {
  std::vector<std::string> texts;
  for (const auto& d : dc.drawn) texts.push_back(d.text);
  return texts;
}

TEST(WordEnds, AreNulTabParagraphEndEntryEndAndSpaceOnly) {
  for (int b = 0; b < 256; ++b) {
    const bool expected = b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x20;
    EXPECT_EQ(IsWordEnd(static_cast<std::uint8_t>(b)), expected) << b;
  }
}

TEST(TabAdvance, JumpsToTheLeftIndentOrTheNextMultipleOfTheTabWidth) {
  struct Case {
    std::int64_t left, tab, x, advance;
  } cases[] = {
      {0, 720, 1000, 440},                         // 1000 -> 1440
      {0, 720, 1440, 720},                         // a stop is never its own next stop
      {0, 720, 0, 720},     {720, 720, 360, 360},  // left of the left indent: to the left indent
      {300, 720, 300, 420}, {0, 150, 20, 130},     // 720 twips at 300 dots per inch
      {0, 0, 100, 0},                              // no tab width: no stops
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TabAdvance(c.left, c.tab, c.x), c.advance) << c.left << " " << c.tab << " " << c.x;
  }
}

TEST(MeasureWord, MeasuresTheFirstByteEvenWhenItIsASpaceAndStopsBeforeTheNextWordEnd) {
  FakeTextDevice dc;
  Doc doc(" ab cd");
  TMeasureState s;
  s.text = doc.at(0);
  s.nextRun = doc.Runs() + 1;
  s.font = &GetFont(dc, doc.runs[0], doc.fonts, doc.cache, 10.0);
  EXPECT_EQ(MeasureWord(TTypesetContext{dc, doc.fonts, doc.cache}, s), 250);
  EXPECT_EQ(s.position, 3u);
  EXPECT_EQ(s.text, doc.at(3));

  Doc paragraphEnd("\nab");
  TMeasureState p;
  p.text = paragraphEnd.at(0);
  p.nextRun = paragraphEnd.Runs() + 1;
  p.font = &GetFont(dc, paragraphEnd.runs[0], paragraphEnd.fonts, paragraphEnd.cache, 10.0);
  EXPECT_EQ(MeasureWord(TTypesetContext{dc, paragraphEnd.fonts, paragraphEnd.cache}, p), 0);
  EXPECT_EQ(p.position, 0u);
}

TEST(BreakLine, AWordThatEndsExactlyAtTheMarginGoesToTheNextLine) {
  struct Case {
    const char* text;
    std::int32_t width;
    std::uint32_t next;
  } cases[] = {
      {"ab cd", 450, 3},     // 200 + 50 + 200 = 450: "cd" does not fit
      {"ab cd", 451, 5},     // one twip more and it does
      {"ab cd ef", 500, 3},  // "cd" and its space reach the margin
      {"ab cd ef", 501, 6},
  };
  for (const Case& c : cases) {
    FakeTextDevice dc;
    Doc doc(c.text);
    const TLineBreak line = doc.breakLine(dc, 0, c.width);
    EXPECT_EQ(line.next, c.next) << c.text << " in " << c.width;
    EXPECT_FALSE(line.endsParagraph);
    EXPECT_EQ(line.ascent, 160);
    EXPECT_EQ(line.descent, 40);
  }
}

TEST(BreakLine, EndsAtAParagraphEndAndStartsTheNextLineAfterIt) {
  FakeTextDevice dc;
  Doc doc("ab cd\nef");
  const TLineBreak line = doc.breakLine(dc, 0, 10000);
  EXPECT_EQ(line.next, 6u);
  EXPECT_TRUE(line.endsParagraph);
  const TLineBreak last = doc.breakLine(dc, 6, 10000);
  EXPECT_EQ(last.next, 8u);
  EXPECT_FALSE(last.endsParagraph);
  // At the end of the text nothing is measured and nothing moves.
  const TLineBreak end = doc.breakLine(dc, 8, 10000);
  EXPECT_EQ(end.next, 8u);
}

TEST(BreakLine, KeepsAWordWiderThanTheLineAloneAndDrawingClipsItAtTheRightIndent) {
  FakeTextDevice dc;
  Doc doc("abcdefgh ij");
  doc.paragraph(0, 0, 0, 100);
  EXPECT_EQ(doc.breakLine(dc, 0, 300).next, 9u);

  doc.draw(dc, TBox{0, 0, 400, 10000});
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"abcdefgh ", "ij"}));
  EXPECT_EQ(dc.drawn[0].clip, (TBox{0, 0, 300, 200}));
  EXPECT_EQ(dc.drawn[1].y, 200);
}

TEST(BreakLine, SwitchesTheFontInsideAWordWithoutBreakingIt) {
  FakeTextDevice dc;
  Doc doc("abcd efgh");
  doc.run(2, 0, 40);  // "cd efgh" at 20 points: letters 200, space 100
  const TLineBreak line = doc.breakLine(dc, 0, 700);
  EXPECT_EQ(line.next, 5u);  // 100 + 100 + 200 + 200 and a space of 100 fill 700
  EXPECT_EQ(line.ascent, 320);
  EXPECT_EQ(line.descent, 80);

  doc.draw(dc, TBox{0, 0, 700, 10000});
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"ab", "cd ", "efgh"}));
  // Baselines align: the small letters sit 320 - 160 below the line top.
  EXPECT_EQ(dc.drawn[0].x, 0);
  EXPECT_EQ(dc.drawn[0].y, 160);
  EXPECT_EQ(dc.drawn[1].x, 200);
  EXPECT_EQ(dc.drawn[1].y, 0);
  EXPECT_EQ(dc.drawn[2].y, 400);
}

TEST(BreakLine, CountsAFontTakenUpInTheSpacesBeforeAWord) {
  // The run of the larger font starts at the space; the word after it is
  // drawn in that font, so the line must be as high as that font.
  FakeTextDevice dc;
  Doc doc("ab cd");
  doc.run(2, 0, 40);
  const TLineBreak line = doc.breakLine(dc, 0, 10000);
  EXPECT_EQ(line.next, 5u);
  EXPECT_EQ(line.ascent, 320);
  EXPECT_EQ(line.descent, 80);
}

TEST(Draw, PlacesSuperscriptsAtTheLineTopAndSubscriptsAtTheLineBottom) {
  // "x" at 10 points: a line 160 + 40 high; the digit is 0.6 of the size.
  for (const std::uint8_t style : {std::uint8_t{kSuperscript}, std::uint8_t{kSubscript}}) {
    FakeTextDevice dc;
    Doc doc("x2 y");
    doc.run(0, 0, 20).run(1, style, 20).run(2, 0, 20);
    doc.draw(dc, kWide);
    ASSERT_EQ(Texts(dc), (std::vector<std::string>{"x", "2", " y"}));
    EXPECT_EQ(dc.drawn[1].height, 120);
    EXPECT_EQ(dc.drawn[1].y, style == kSuperscript ? 0 : 200 - 120);
    EXPECT_EQ(dc.drawn[1].x, 100);
  }
}

TEST(Draw, BesideALargerRunRaisedAndLoweredTextKeepsToTheTextOfItsOwnSize) {
  // "X" at 20 points makes the line 320 + 80 high; "x" at 10 points sits on
  // the baseline with its box from 160 to 360, and its digit keeps to that box.
  for (const std::uint8_t style : {std::uint8_t{kSuperscript}, std::uint8_t{kSubscript}}) {
    FakeTextDevice dc;
    Doc doc("X x2 y");
    doc.run(0, 0, 40).run(2, 0, 20).run(3, style, 20).run(4, 0, 20);
    EXPECT_EQ(doc.breakLine(dc, 0, 10000).ascent, 320);
    doc.draw(dc, kWide);
    ASSERT_EQ(Texts(dc), (std::vector<std::string>{"X ", "x", "2", " y"}));
    EXPECT_EQ(dc.drawn[1].y, 160);
    EXPECT_EQ(dc.drawn[2].height, 120);  // 0.6 of the size
    EXPECT_EQ(dc.drawn[2].y, style == kSuperscript ? 160 : 360 - 120);
    EXPECT_EQ(dc.drawn[2].x, 300 + 100 + 100);  // "X" 300, its space 100, "x" 100
  }
}

TEST(BreakLine, ASuperscriptDigitMakesTheLineNeitherHigherNorItsBaselineLower) {
  FakeTextDevice dc;
  Doc doc("ab2");
  doc.run(2, kSuperscript, 20);
  const TLineBreak line = doc.breakLine(dc, 0, 10000);
  EXPECT_EQ(line.ascent, 160);
  EXPECT_EQ(line.descent, 40);
}

TEST(Draw, MeasuresAndDrawsSmallCapitalsAsTheirUpperCaseForms) {
  FakeTextDevice dc;
  Doc doc("ab\xE9 c");
  doc.run(0, kSmallCaps, 20).run(4, 0, 20);  // small capitals at 0.8: height 160, capitals 120
  doc.draw(dc, kWide);
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"AB\xC9 ", "c"}));
  EXPECT_EQ(dc.drawn[0].height, 160);
  EXPECT_EQ(dc.drawn[1].x, 3 * 120 + 40);
}

TEST(Draw, ATabOnAHangingFirstLineJumpsToTheLeftIndent) {
  FakeTextDevice dc;
  Doc doc("a\tb");
  doc.paragraph(0, -360, 720, 0);
  EXPECT_TRUE(doc.breakLine(dc, 0, 10000, 720, 360).hasTab);
  doc.draw(dc, kWide);
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dc.drawn[0].x, 360);
  EXPECT_EQ(dc.drawn[1].x, 720);
}

TEST(Draw, ATabAtX1000WithTabWidth720JumpsTo1440) {
  FakeTextDevice dc;
  Doc doc("abcdefghij\tk");
  doc.draw(dc, TBox{100, 0, 10000, 10000});
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"abcdefghij", "k"}));
  EXPECT_EQ(dc.drawn[1].x, 100 + 1440);
}

TEST(Draw, ATabThatStartsALineIsMeasuredAndDrawnAsACharacterOfTheFont) {
  FakeTextDevice dc;
  Doc doc("\tab");
  const TLineBreak first = doc.breakLine(dc, 0, 10000);
  EXPECT_FALSE(first.hasTab);
  EXPECT_EQ(first.next, 3u);

  // A tab that does not fit starts the next line, and there it is a character.
  Doc wrapped("abcd\tef");
  EXPECT_EQ(wrapped.breakLine(dc, 0, 450).next, 4u);  // 400, then the tab to 720
  wrapped.draw(dc, TBox{0, 0, 450, 10000});
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"abcd", "\tef"}));
  EXPECT_EQ(dc.drawn[1].x, 0);
  EXPECT_EQ(dc.drawn[1].y, 200);
}

TEST(Draw, PrintingAt300DotsPerInchScalesIndentsTabsAndFontSizes) {
  FakeTextDevice dc;
  Doc doc("a\tb");
  doc.paragraph(0, 0, 1440, 0);  // one inch: 300 dots
  doc.draw(dc, TBox{100, 100, 2450, 3200}, 0, kPageMode, nullptr, nullptr, 300);
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"a", "b"}));
  // 10 points: 20 half-points x 300/144 = 41.67 -> 41 dots; 'a' is 20 wide.
  EXPECT_EQ(dc.drawn[0].height, 41);
  EXPECT_EQ(dc.drawn[0].x, 400);
  // The tab stops are 720 twips = 150 dots apart: from 320 to 450.
  EXPECT_EQ(dc.drawn[1].x, 100 + 450);
}

TEST(LineTable, AnEmptyParagraphIsALineOfTheHeightOfTheCurrentFont) {
  FakeTextDevice dc;
  Doc doc("a\n\nb");
  doc.run(2, 0, 40);
  const TLineTable table = doc.lineTable(dc, kWide);
  ASSERT_EQ(table.lines.size(), 3u);
  EXPECT_EQ(table.lines[0].start, 0u);
  EXPECT_EQ(table.lines[0].height, 200);
  EXPECT_EQ(table.lines[1].start, 2u);
  EXPECT_EQ(table.lines[1].height, 400);
  EXPECT_EQ(table.lines[2].start, 3u);
  EXPECT_EQ(table.scrollMax, 0u);

  doc.draw(dc, kWide);
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dc.drawn[1].y, 600);
}

TEST(LineTable, CountsTheLinesThatDoNotEndInsideTheAreaAsTheScrollRange) {
  FakeTextDevice dc;
  Doc doc("aa bb cc dd ee");
  const TLineTable table = doc.lineTable(dc, TBox{0, 0, 250, 500});
  ASSERT_EQ(table.lines.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(table.lines[i].start, 3 * i);
  EXPECT_EQ(table.scrollMax, 3u);
}

TEST(LineTable, TheLargestTopLineLetsATallLastLineBeScrolledCompletelyIntoView) {
  FakeTextDevice dc;
  // Three lines of 200, then "dd" at 20 points: a line of 400 in an area of 500.
  Doc doc("aa bb cc dd");
  doc.run(9, 0, 40);
  const TLineTable table = doc.lineTable(dc, TBox{0, 0, 250, 500});
  ASSERT_EQ(table.lines.size(), 4u);
  EXPECT_EQ(table.lines[3].height, 400);
  // From line 3 the tall line fits; from line 2 it would end 100 below the area.
  EXPECT_EQ(table.scrollMax, 3u);

  // A last line taller than the whole area is the largest top line itself.
  const TLineTable low = doc.lineTable(dc, TBox{0, 0, 250, 300});
  EXPECT_EQ(low.scrollMax, 3u);
  // Everything fits: no scrolling.
  EXPECT_EQ(doc.lineTable(dc, TBox{0, 0, 250, 1000}).scrollMax, 0u);
}

TEST(LineTable, AtAPrintersResolutionBreaksLinesWhereDrawingBreaksThem) {
  // Hanging indents, tab stops, a larger run and a second paragraph at 300
  // dots per inch: a page as tall as the first k lines of the table ends
  // where line k starts.
  Doc doc("1.\tone two\tthree four five six\n2.\tseven eight nine ten");
  doc.paragraph(0, -360, 360, 0).run(10, kBold, 28).run(20, 0, 20);
  FakeTextDevice dc;
  const TLineTable table = doc.lineTable(dc, TBox{0, 0, 400, 100000}, nullptr, 300);
  ASSERT_GT(table.lines.size(), 3u);
  std::int32_t bottom = 0;
  for (std::size_t k = 0; k < table.lines.size(); ++k) {
    EXPECT_EQ(doc.draw(dc, TBox{0, 0, 400, bottom}, 0, kPageMode, nullptr, nullptr, 300),
              table.lines[k].start)
        << "line " << k;
    bottom += table.lines[k].height;
  }

  // No units per inch: no lines, as drawing draws nothing.
  EXPECT_TRUE(doc.lineTable(dc, TBox{0, 0, 400, 100000}, nullptr, 0).lines.empty());
}

TEST(Draw, PageModeStopsBeforeTheFirstLineThatDoesNotFitAndResumesThere) {
  FakeTextDevice dc;
  Doc doc("aa bb cc dd ee");
  const TBox page{0, 0, 250, 500};  // two lines of 200
  const std::uint32_t second = doc.draw(dc, page, 0, kPageMode);
  EXPECT_EQ(second, 6u);
  EXPECT_EQ(Texts(dc), (std::vector<std::string>{"aa ", "bb "}));
  EXPECT_EQ(dc.clips, (std::vector<TBox>{page}));
  EXPECT_EQ(dc.clipPops, 1);

  dc.drawn.clear();
  const std::uint32_t third = doc.draw(dc, page, second, kPageMode);
  EXPECT_EQ(third, 12u);
  EXPECT_EQ(Texts(dc), (std::vector<std::string>{"cc ", "dd "}));
  EXPECT_EQ(dc.drawn[0].y, 0);
  dc.drawn.clear();
  EXPECT_EQ(doc.draw(dc, page, third, kPageMode), 14u);
  EXPECT_EQ(Texts(dc), (std::vector<std::string>{"ee"}));

  // Without page mode the line that starts inside the area is drawn too.
  FakeTextDevice window;
  EXPECT_EQ(doc.draw(window, page), 9u);
  EXPECT_EQ(window.drawn.size(), 3u);
  EXPECT_EQ(window.drawn[2].clip.bottom, 500);
  EXPECT_TRUE(window.clips.empty());
}

TEST(Draw, InvertsHighlightedRangesOverTheirWidthAndTheFullLineHeight) {
  FakeTextDevice dc;
  Doc doc("abc def ghi");
  const THighlight one[] = {{4, 7}, {kSentinel, 0}};
  doc.draw(dc, kWide, 0, 0, one);
  EXPECT_EQ(Texts(dc), (std::vector<std::string>{"abc ", "def", " ghi"}));
  EXPECT_EQ(dc.inverted, (std::vector<TBox>{{350, 0, 650, 200}}));

  // A range across a line break is inverted on both lines; ranges already
  // passed are dropped.
  FakeTextDevice wrapped;
  const THighlight across[] = {{0, 1}, {2, 6}, {kSentinel, 0}};
  doc.draw(wrapped, TBox{0, 0, 400, 10000}, 1, 0, across);
  EXPECT_EQ(Texts(wrapped), (std::vector<std::string>{"b", "c ", "de", "f ", "ghi"}));
  EXPECT_EQ(wrapped.inverted, (std::vector<TBox>{{100, 0, 250, 200}, {0, 200, 200, 400}}));

  // The line the area's bottom cuts is inverted only as far as the area goes.
  FakeTextDevice cut;
  doc.draw(cut, TBox{0, 0, 400, 300}, 1, 0, across);
  EXPECT_EQ(cut.inverted, (std::vector<TBox>{{100, 0, 250, 200}, {0, 200, 200, 300}}));
}

TEST(Draw, LinesBesideThePictureGiveWayByItsWidthUntilItsBottom) {
  Doc doc("aa bb cc dd");
  const TBox picture{300, 0, 500, 300};
  FakeTextDevice dc;
  doc.draw(dc, TBox{0, 0, 500, 10000}, 0, 0, nullptr, &picture);
  EXPECT_EQ(Texts(dc), (std::vector<std::string>{"aa ", "bb ", "cc dd"}));

  const TLineTable table = doc.lineTable(dc, TBox{0, 0, 500, 10000}, &picture);
  ASSERT_EQ(table.lines.size(), 3u);
  EXPECT_EQ(table.lines[2].start, 6u);

  // A word wider than the room beside the picture is clipped where it starts;
  // below the picture the clip is the area's right edge again.
  Doc wide("abcdef gh");
  const TBox oneLine{300, 0, 500, 200};
  FakeTextDevice clipped;
  wide.draw(clipped, TBox{0, 0, 500, 10000}, 0, 0, nullptr, &oneLine);
  ASSERT_EQ(Texts(clipped), (std::vector<std::string>{"abcdef ", "gh"}));
  EXPECT_EQ(clipped.drawn[0].clip.right, 300);
  EXPECT_EQ(clipped.drawn[1].clip.right, 500);
}

TEST(Draw, UsesTheRunColourAndBlackForAColourIndexPastTheTable) {
  FakeTextDevice dc;
  Doc doc("ab cd");
  doc.run(0, 0, 20, 1).run(3, 0, 20, 9);
  doc.draw(dc, kWide);
  ASSERT_EQ(dc.drawn.size(), 2u);
  EXPECT_EQ(dc.drawn[0].colour.blue, 255);
  EXPECT_EQ(dc.drawn[1].colour.blue, 0);
  // Colour is not part of the font: both runs share one.
  EXPECT_EQ(dc.created.size(), 1u);
}

TEST(Draw, StartsWithTheFirstIndentOnlyOnAParagraphsFirstLine) {
  FakeTextDevice dc;
  Doc doc("xx\naa bb\ncc");
  doc.paragraph(0, 200, 100, 0);
  doc.draw(dc, TBox{0, 0, 550, 10000}, 3);  // after the paragraph end: a first line
  ASSERT_EQ(Texts(dc), (std::vector<std::string>{"aa ", "bb", "cc"}));
  EXPECT_EQ(dc.drawn[0].x, 300);
  EXPECT_EQ(dc.drawn[1].x, 100);
  EXPECT_EQ(dc.drawn[2].x, 300);

  FakeTextDevice middle;
  doc.draw(middle, TBox{0, 0, 550, 10000}, 6);  // inside a paragraph
  EXPECT_EQ(middle.drawn[0].x, 100);
}

TEST(Draw, CopesWithEmptyRunsNoTabWidthAndAHighlightListOutOfOrder) {
  FakeTextDevice dc;
  Doc doc("a\tb c");
  doc.run(1, kBold, 30).run(1, 0, 30).run(1, 0, 40);  // the last run starting at 1 holds
  const THighlight disorderly[] = {{5, 2}, {0, 9}, {3, 4}, {kSentinel, 0}};
  TTypesetOptions options;
  options.colours = doc.colours;
  options.highlights = disorderly;
  const std::uint32_t end = Draw(TDrawContext(dc, doc.fonts, doc.cache), kWide,
                                 TTextStart{doc.at(0), 0, doc.Runs(), doc.Paragraphs()}, options);
  EXPECT_EQ(end, 5u);
  std::string all;
  for (const auto& d : dc.drawn) all += d.text;
  EXPECT_EQ(all, "ab c");
  EXPECT_EQ(dc.drawn[1].height, 400);
  EXPECT_EQ(dc.drawn[1].x, 100);  // no tab stops: the tab advances nothing

  FakeTextDevice none;
  EXPECT_EQ(doc.draw(none, kWide, 0, 0, nullptr, nullptr, 0), 0u);
  EXPECT_TRUE(none.drawn.empty());
}

TEST(TerminatedText, CopiesASliceWithTheByteBeforeItAndEndsItWithNul) {
  TTMZWriter writer;
  writer.AppendEntry("one");
  writer.AppendEntry("two\nlines");
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
  const TTerminatedText slice(document, 4, 13);
  EXPECT_EQ(slice.position(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slice.text())), "two\nlines");
  EXPECT_EQ(slice.text()[-1], kEntryEnd);
  const TTerminatedText past(document, 4, 1000000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(past.text())), "two\nlines\x0C");
  const TTerminatedText empty(TTMZFile{}, 5, 9);
  EXPECT_EQ(empty.text()[0], kEndOfText);
}

TEST(WYSIWYGMapping, MakesOneLogicalUnitOneTwipAtZoomOne) {
  struct Case {
    std::int32_t width, height, dpiX, dpiY;
    double zoom;
    std::int32_t extX, extY;
  } cases[] = {
      {960, 480, 96, 96, 1.0, 14400, 7200},
      {960, 480, 96, 96, 2.0, 7200, 3600},
      {2550, 3300, 300, 300, 1.0, 12240, 15840},
      {100, 100, 120, 72, 1.5, 800, 1333},   // 1333.33 truncated
      {0, 0, 96, 96, 1.0, 1, 1},             // an empty client keeps a usable mapping
      {960, 480, 96, 96, 0.0, 14400, 7200},  // a zoom of 0 counts as 1
  };
  for (const Case& c : cases) {
    const TWYSIWYGMapping m = wysiwygMapping(c.width, c.height, c.dpiX, c.dpiY, c.zoom);
    EXPECT_EQ(m.windowExtX, c.extX) << c.width << "x" << c.height << " zoom " << c.zoom;
    EXPECT_EQ(m.windowExtY, c.extY) << c.width << "x" << c.height << " zoom " << c.zoom;
    EXPECT_EQ(m.viewportExtX, std::max(c.width, 1));
    EXPECT_EQ(m.viewportExtY, std::max(c.height, 1));
  }
  const TWYSIWYGMapping m = wysiwygMapping(960, 480, 96, 96, 1.0);
  EXPECT_EQ(m.toLogicalX(2), 30);
  EXPECT_EQ(m.toDeviceX(1440), 96);
  EXPECT_EQ(m.toDeviceY(22), 1);  // 1.47 rounds to 1
  EXPECT_EQ(m.toDeviceY(23), 2);  // 1.53 rounds to 2
  EXPECT_EQ(m.toDeviceX(-23), -2);
}

}  // namespace
}  // namespace veltrix::document
