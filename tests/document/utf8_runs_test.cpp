// Runs whose text is UTF-8: their characters as every reader decodes them,
// their layout through the text device, and the word a double click finds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/cp1252.h"
#include "document/hot_spots.h"
#include "document/layout.h"
#include "document/tmz_writer.h"
#include "tests/document/fake_text_device.h"

namespace veltrix::document {
namespace {

using testing::DrawnText;
using testing::FakeTextDevice;

TEST(DecodeRunCharacter, ReadsCharactersAndShowsDamageOneByteAtATime) {
  struct Case {
    const char* name;
    std::string bytes;
    char32_t character;
    std::size_t length;
  } cases[] = {
      {"Cyrillic", "\xD0\xBA", U'\u043A', 2},
      {"Devanagari", "\xE0\xA4\xAC", U'\u092C', 3},
      {"beyond the BMP", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"overlong slash", "\xC0\xAF", kReplacementCharacter, 1},
      {"overlong NUL", "\xE0\x80\x80", kReplacementCharacter, 1},
      {"surrogate", "\xED\xA0\x80", kReplacementCharacter, 1},
      {"past U+10FFFF", "\xF4\x90\x80\x80", kReplacementCharacter, 1},
      {"noncharacter U+FFFE", "\xEF\xBF\xBE", kReplacementCharacter, 1},
      {"noncharacter U+FDD0", "\xEF\xB7\x90", kReplacementCharacter, 1},
      {"noncharacter U+10FFFF", "\xF4\x8F\xBF\xBF", kReplacementCharacter, 1},
      {"lone continuation", "\x80", kReplacementCharacter, 1},
      {"truncated at the run's end", "\xD0", kReplacementCharacter, 1},
      {"a mark at a run's start", "\xCC\x81", U'\u0301', 2},
  };
  for (const Case& c : cases) {
    char32_t out = 0;
    EXPECT_EQ(decodeRunCharacter(c.bytes, out), c.length) << c.name;
    EXPECT_EQ(out, c.character) << c.name;
  }
  char32_t out = 0;
  EXPECT_EQ(decodeRunCharacter({}, out), 0u);
}

TEST(DropControls, KeepsBidiControlsOffATerminal) {
  EXPECT_EQ(DropControls("a\xE2\x80\xAE"
                         "b\xE2\x81\xA6"
                         "c\xD8\x9C"
                         "d\xD0\xBA",
                         true),
            "abcd\xD0\xBA");
}

// One entry: a plain word, then a UTF-8 run (Russian, Greek, Arabic, Hindi).
TTMZWriter Utf8Entry(std::string_view utf8) {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 0, 20);
  writer.Append("cat ");
  writer.SetRun(kUtf8Text, 0, 0, 20);
  writer.Append(utf8);
  writer.EndEntry();
  return writer;
}

struct Laid {
  explicit Laid(const TTMZWriter& writer, std::int32_t width = 100000) {
    EXPECT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
    const EntryLocation where = LocateEntry(document, 0);
    text =
        std::make_unique<TTerminatedText>(document, where.position, where.position + where.length);
    start = TTextStart{text->text(), where.position, where.run, where.paragraph};
    table = buildLineTable(TTypesetContext{device, document.Fonts(), cache},
                           TBox{0, 0, width, 1000000}, start, DocumentOptions(document));
    page.document = &document;
    page.text = text->text();
    page.textStart = where.position;
    page.entryEnd = where.position + where.length;
    page.lines = table.lines;
    page.width = width;
  }
  FakeTextDevice device;
  TSavedFontList cache;
  TTMZFile document;
  std::unique_ptr<TTerminatedText> text;
  TTextStart start;
  TLineTable table;
  TPageText page;
};

TEST(Utf8Runs, MeasureByCharacterDrawAsUtf8AndBreakAtSpaces) {
  // "кот море" at 10 points: "cat " 350, then six letters of 100 and a space of 50.
  Laid laid(Utf8Entry("\xD0\xBA\xD0\xBE\xD1\x82 \xD0\xBC\xD0\xBE\xD1\x80\xD0\xB5"), 1100);
  ASSERT_EQ(laid.table.lines.size(), 2u);  // 350 + 300 + 50 + 400 > 1100
  EXPECT_EQ(laid.table.lines[1].start, 4u + 7u);
  Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 1100, 100000},
       laid.start, DocumentOptions(laid.document));
  ASSERT_EQ(laid.device.drawn.size(), 3u);
  EXPECT_FALSE(laid.device.drawn[0].utf8);
  EXPECT_TRUE(laid.device.drawn[1].utf8);
  EXPECT_EQ(laid.device.drawn[1].x, 350);
  EXPECT_EQ(laid.device.drawn[2].text, "\xD0\xBC\xD0\xBE\xD1\x80\xD0\xB5");
}

TEST(Utf8Runs, ADoubleClickFindsTheWordOfEachScript) {
  struct Case {
    const char* script;
    std::string text;
    std::string word;
  } cases[] = {
      {"Russian", "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0, x",
       "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0"},
      {"Greek", "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1.", "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1"},
      {"Polish",
       "\xC5\xBA"
       "rebi\xC4\x99 x",
       "\xC5\xBA"
       "rebi\xC4\x99"},
      {"Arabic", "\xD9\x82\xD8\xB7\xD8\xA9\xD8\x8C", "\xD9\x82\xD8\xB7\xD8\xA9"},
      {"Hindi",
       "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80\xE0\xA5\xA4",
       "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80"},
      {"Latin letters in the code page", "\xC3\xA6on", "\xE6on"},
  };
  for (const Case& c : cases) {
    Laid laid(Utf8Entry(c.text));
    const std::optional<std::string> word =
        WordAt(laid.device, laid.cache, laid.page, 350 + 10, 10);
    ASSERT_TRUE(word.has_value()) << c.script;
    EXPECT_EQ(*word, c.word) << c.script;
  }
}

TEST(Utf8Runs, HostileTextIsLaidOutInBoundedTimeWithoutLeavingTheRun) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"1 MB without a break", std::string(1 << 20, 'x')},
      {"10 000 combining marks",
       [] {
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "\xCC\x81";
         return s;
       }()},
      {"a sequence cut by the entry's end", "\xE0\xA4"},
      {"a right-to-left override",
       "\xE2\x80\xAE"
       "abc"},
  };
  for (const Case& c : cases) {
    Laid laid(Utf8Entry(c.text), 2000);
    ASSERT_FALSE(laid.table.lines.empty()) << c.name;
    EXPECT_LE(laid.table.lines.size(), 2u) << c.name;
    Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 2000, 100000},
         laid.start, DocumentOptions(laid.document));
    (void)WordAt(laid.device, laid.cache, laid.page, 400, 10);
  }
}

TEST(Utf8Runs, RightToLeftRunsOnALineRunFromTheRightAndAreHitWhereTheyAreDrawn) {
  // "cat " then "قطة" in bold and " بحر": the first Arabic run is drawn
  // rightmost; fake widths: an Arabic letter 100, the space 50.
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 0, 20);
  writer.Append("cat ");
  writer.SetRun(kUtf8Text | kBold, 0, 0, 20);
  writer.Append("\xD9\x82\xD8\xB7\xD8\xA9");
  writer.SetRun(kUtf8Text, 0, 0, 20);
  writer.Append(" \xD8\xA8\xD8\xAD\xD8\xB1");
  writer.EndEntry();
  Laid laid(writer);
  Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 100000, 100000},
       laid.start, DocumentOptions(laid.document));
  ASSERT_EQ(laid.device.drawn.size(), 3u);
  EXPECT_EQ(laid.device.drawn[0].x, 0);
  EXPECT_EQ(laid.device.drawn[1].x, 700);  // قطة: 350 + 1000 - (350 + 300)
  EXPECT_EQ(laid.device.drawn[2].x, 350);  // " بحر"
  EXPECT_EQ(WordAt(laid.device, laid.cache, laid.page, 710, 10),
            std::optional<std::string>("\xD9\x82\xD8\xB7\xD8\xA9"));
  EXPECT_EQ(WordAt(laid.device, laid.cache, laid.page, 410, 10),
            std::optional<std::string>("\xD8\xA8\xD8\xAD\xD8\xB1"));
}

TEST(Utf8Runs, QueryMarkingReadsNoCodePageLetterIntoAUtf8Character) {
  // "बिल्ली a" after "cat ": the Devanagari bytes are no word; "a" still is.
  const TTMZWriter writer = Utf8Entry("\xE0\xA4\xAC\xE0\xA4\xBF a");
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
  const std::vector<std::uint8_t> text = MarkableText(document, 2, 16);
  EXPECT_EQ(std::string(text.begin(), text.end()),
            std::string("t \x01\x01\x01\x01\x01\x01 a\x0C", 11));
}

TEST(Utf8Runs, UnicodeTextGivesEveryCharacterItsWholeDocumentBytes) {
  // "cat " in the code page (one byte each), then "é" there as two bytes of
  // UTF-8 from one, and "كتاب" in a UTF-8 run, byte for byte.
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 0, 20);
  writer.Append("cat \xE9");
  writer.SetRun(kUtf8Text, 0, 0, 20);
  writer.Append("\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8");
  writer.EndEntry();
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
  std::vector<std::uint32_t> positions;
  const std::string text = MarkableUnicodeText(document, 0, 13, positions);
  EXPECT_EQ(text, "cat \xC3\xA9\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8");
  EXPECT_EQ(positions, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // A word from the first byte of its first character to after the last
  // byte of its last covers the whole of the Arabic word, never half a letter.
  EXPECT_EQ(positions[text.size() - 1] + 1, 13u);
}

TEST(Utf8Runs, TextWithoutSpacesBreaksBetweenIdeographsAndAtAZeroWidthSpace) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::uint32_t> lineStarts;  // after "cat " (4 bytes), 350 wide
  } cases[] = {
      // Eight ideographs of 100 in 700: "cat " (350) and three, then the other five.
      {"ideographs",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"
       "\xE6\x97\xA5\xE6\x9C\xAC",
       {0, 4 + 9}},
      // "abcd" ZWSP "efgh": a break after the zero-width space (itself 100 wide).
      {"zero-width space",
       "abcd\xE2\x80\x8B"
       "efgh",
       {0, 4, 4 + 7}},
  };
  for (const Case& c : cases) {
    Laid laid(Utf8Entry(c.text), 700);
    std::vector<std::uint32_t> starts;
    for (const TLineRecord& line : laid.table.lines) starts.push_back(line.start);
    EXPECT_EQ(starts, c.lineStarts) << c.name;
  }
}

// The drawn piece whose text is `text`, or null.
const DrawnText* DrawnPiece(const FakeTextDevice& device, std::string_view text) {
  for (const DrawnText& drawn : device.drawn)
    if (drawn.text == text) return &drawn;
  return nullptr;
}

TEST(RightToLeftParagraphs, StartAtTheRightEdgeWithTheFirstWordRightmost) {
  // Two words of three letters (fake widths: a letter 100, a space 50) in a
  // paragraph with a left indent of 200, which is its start indent, so
  // taken at the right; then an English paragraph, drawn from the left.
  struct Case {
    const char* script;
    std::string first;
    std::string second;
  } cases[] = {
      {"Arabic", "\xD8\xA8\xD8\xAD\xD8\xB1", "\xD9\x82\xD8\xB7\xD8\xA9"},  // بحر قطة
      {"Hebrew", "\xD7\x99\xD7\x9D\xD7\x94", "\xD7\x97\xD7\xAA\xD7\x95"},  // ים ה / חתו
  };
  for (const Case& c : cases) {
    for (const std::int32_t width : {10000, 600}) {
      TTMZWriter writer;
      writer.AddFont("Times New Roman", 16, 0);
      writer.AddColour(0, 0, 0);
      writer.SetParagraph(0, 200, 0);
      writer.SetRun(kUtf8Text, 0, 0, 20);
      writer.Append(c.first + " " + c.second + "\n");
      writer.SetParagraph(0, 0, 0);
      writer.SetRun(0, 0, 0, 20);
      writer.Append("cat");
      writer.EndEntry();
      Laid laid(writer, width);
      Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, width, 100000},
           laid.start, DocumentOptions(laid.document));
      const DrawnText* first = DrawnPiece(laid.device, c.first);
      const DrawnText* second = DrawnPiece(laid.device, c.second);
      const DrawnText* english = DrawnPiece(laid.device, "cat");
      ASSERT_TRUE(first && second && english) << c.script << " " << width;
      // The first logical word ends at the start edge, on the first line.
      EXPECT_EQ(first->x + 300, width - 200) << c.script << " " << width;
      EXPECT_EQ(first->y, 0) << c.script;
      if (width == 10000) {
        EXPECT_EQ(second->x, width - 200 - 300 - 50 - 300) << c.script;
        EXPECT_EQ(second->y, 0) << c.script;
      } else {
        // 300 + 50 + 300 does not fit in 400: the second word starts the
        // second line, right-aligned too.
        EXPECT_EQ(second->x, width - 200 - 300) << c.script;
        EXPECT_GT(second->y, 0) << c.script;
      }
      EXPECT_EQ(english->x, 0) << c.script;
      // Hit testing finds each word where it is drawn.
      EXPECT_EQ(WordAt(laid.device, laid.cache, laid.page, first->x + 10, first->y + 10),
                std::optional<std::string>(c.first))
          << c.script;
      EXPECT_EQ(WordAt(laid.device, laid.cache, laid.page, second->x + 10, second->y + 10),
                std::optional<std::string>(c.second))
          << c.script;
      // Left of a right-to-left line lies beyond its end: no word there.
      EXPECT_FALSE(WordAt(laid.device, laid.cache, laid.page, 10, first->y + 10).has_value())
          << c.script;
    }
  }
}

TEST(RightToLeftParagraphs, NumbersAndLatinWordsInsideArabicFollowTheBidiRules) {
  // "قطة cat 42 بحر" then "قطة 42 cat بحر": the Latin word and the number
  // keep their own left-to-right order inside the right-to-left line, each
  // stretch at its logical place counted from the right. Fake widths: a
  // letter or digit 100, a space 50; the line 1250 wide in 10000.
  const std::string cat = "\xD9\x82\xD8\xB7\xD8\xA9";
  const std::string sea = "\xD8\xA8\xD8\xAD\xD8\xB1";
  struct Case {
    const char* name;
    std::string middle;  // between the Arabic words, with its spaces
    bool inCodePage;     // the middle in a code-page run, as the compiler writes it
    std::vector<std::pair<std::string, std::int32_t>> pieces;  // drawn text and x
  } cases[] = {
      {"word then number, one UTF-8 run", " cat 42 ", false, {{"cat 42", 9100}}},
      {"word then number, code-page run", " cat 42 ", true, {{"cat 42", 9100}}},
      // After an Arabic letter a number is Arabic-like, whatever run it is in:
      // it stands apart from the word after it.
      {"number then word, one UTF-8 run", " 42 cat ", false, {{"42", 9450}, {"cat", 9100}}},
      {"number then word, code-page run", " 42 cat ", true, {{"42", 9450}, {"cat", 9100}}},
  };
  for (const Case& c : cases) {
    TTMZWriter writer;
    writer.AddFont("Times New Roman", 16, 0);
    writer.AddColour(0, 0, 0);
    writer.SetRun(kUtf8Text, 0, 0, 20);
    writer.Append(cat);
    if (c.inCodePage) writer.SetRun(0, 0, 0, 20);
    writer.Append(c.middle);
    if (c.inCodePage) writer.SetRun(kUtf8Text, 0, 0, 20);
    writer.Append(sea);
    writer.EndEntry();
    Laid laid(writer, 10000);
    Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 10000, 100000},
         laid.start, DocumentOptions(laid.document));
    const DrawnText* first = DrawnPiece(laid.device, cat);
    const DrawnText* last = DrawnPiece(laid.device, sea);
    ASSERT_TRUE(first && last) << c.name;
    EXPECT_EQ(first->x, 9700) << c.name;
    EXPECT_EQ(last->x, 8750) << c.name;
    for (const auto& [text, x] : c.pieces) {
      const DrawnText* piece = DrawnPiece(laid.device, text);
      ASSERT_TRUE(piece) << c.name << ": " << text;
      EXPECT_EQ(piece->x, x) << c.name << ": " << text;
    }
    EXPECT_EQ(WordAt(laid.device, laid.cache, laid.page, 9110, 10),
              std::optional<std::string>("cat"))
        << c.name;
  }
}

TEST(RightToLeftParagraphs, BracketsAroundALatinWordAreMirrored) {
  // "قطة (cat) بحر" is drawn, left to right, "بحر (cat) قطة": the bracket
  // read first stands right of the Latin word, drawn as its mirror image.
  for (const bool inCodePage : {false, true}) {
    TTMZWriter writer;
    writer.AddFont("Times New Roman", 16, 0);
    writer.AddColour(0, 0, 0);
    writer.SetRun(kUtf8Text, 0, 0, 20);
    writer.Append("\xD9\x82\xD8\xB7\xD8\xA9");
    if (inCodePage) writer.SetRun(0, 0, 0, 20);
    writer.Append(" (cat) ");
    if (inCodePage) writer.SetRun(kUtf8Text, 0, 0, 20);
    writer.Append("\xD8\xA8\xD8\xAD\xD8\xB1");
    writer.EndEntry();
    Laid laid(writer, 10000);
    Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 10000, 100000},
         laid.start, DocumentOptions(laid.document));
    const DrawnText* cat = DrawnPiece(laid.device, "cat");
    const DrawnText* open = DrawnPiece(laid.device, "(");
    const DrawnText* close = DrawnPiece(laid.device, ")");
    ASSERT_TRUE(cat && open && close) << inCodePage;
    EXPECT_EQ(open->x, cat->x - 100) << inCodePage;  // "(" left of "cat" on the screen
    EXPECT_EQ(close->x, cat->x + 300) << inCodePage;
  }
}

TEST(RightToLeftParagraphs, MarksAndCaretsFollowWhatIsDrawn) {
  // "قطة بحر": the marked second word is inverted where it is drawn, at the
  // left; a caret right of the line stands at its start, left of it at its end.
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(kUtf8Text, 0, 0, 20);
  writer.Append("\xD9\x82\xD8\xB7\xD8\xA9 \xD8\xA8\xD8\xAD\xD8\xB1");
  writer.EndEntry();
  Laid laid(writer, 10000);
  const THighlight marks[] = {{7, 13}, {kSentinel, kSentinel}};
  TTypesetOptions options = DocumentOptions(laid.document);
  options.highlights = marks;
  Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 10000, 100000},
       laid.start, options);
  ASSERT_EQ(laid.device.inverted.size(), 1u);
  EXPECT_EQ(laid.device.inverted[0].left, 9350);
  EXPECT_EQ(laid.device.inverted[0].right, 9650);
  EXPECT_EQ(CaretAt(laid.device, laid.cache, laid.page, 10000, 10), 0u);
  EXPECT_EQ(CaretAt(laid.device, laid.cache, laid.page, 100, 10), 13u);
  // A start inside the paragraph is told its direction.
  EXPECT_TRUE(IsRightToLeftParagraphAt(laid.document, laid.text->text(), 0, 7));
}

TEST(RightToLeftParagraphs, TabStopsAreCountedFromTheRightEdge) {
  // "بحر<tab>قطة" with stops every 720: the first word 300 wide from the
  // right edge, the tab to 720 from it, the second word from there.
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetDefaultTabWidth(720);
  writer.SetRun(kUtf8Text, 0, 0, 20);
  writer.Append("\xD8\xA8\xD8\xAD\xD8\xB1\t\xD9\x82\xD8\xB7\xD8\xA9");
  writer.EndEntry();
  Laid laid(writer, 10000);
  Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 10000, 100000},
       laid.start, DocumentOptions(laid.document));
  const DrawnText* first = DrawnPiece(laid.device, "\xD8\xA8\xD8\xAD\xD8\xB1");
  const DrawnText* second = DrawnPiece(laid.device, "\xD9\x82\xD8\xB7\xD8\xA9");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->x, 10000 - 300);
  EXPECT_EQ(second->x, 10000 - 720 - 300);
}

TEST(RightToLeftParagraphs, LinesBesideThePictureStartLeftOfIt) {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(kUtf8Text, 0, 0, 20);
  writer.Append("\xD9\x82\xD8\xB7\xD8\xA9");
  writer.EndEntry();
  Laid laid(writer, 10000);
  const TBox picture{8000, 0, 10000, 500};
  TTypesetOptions options = DocumentOptions(laid.document);
  options.pictureBox = &picture;
  Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 10000, 100000},
       laid.start, options);
  ASSERT_EQ(laid.device.drawn.size(), 1u);
  EXPECT_EQ(laid.device.drawn[0].x, 8000 - 300);
  EXPECT_LE(laid.device.drawn[0].clip.right, 8000);
  laid.page.pictureWidth = 2000;
  laid.page.pictureBottom = 500;
  EXPECT_EQ(WordAt(laid.device, laid.cache, laid.page, 7710, 10),
            std::optional<std::string>("\xD9\x82\xD8\xB7\xD8\xA9"));
  EXPECT_FALSE(WordAt(laid.device, laid.cache, laid.page, 9710, 10).has_value());
}

TEST(RightToLeftParagraphs, ALongLineOfLettersAndDigitsTakingTurnsIsDrawnInBoundedPieces) {
  std::string text;
  // "ب1" again and again, without a break.
  for (int i = 0; i < 200000; ++i) text += std::string("\xD8\xA8") + '1';
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(kUtf8Text, 0, 0, 20);
  writer.Append(text);
  writer.EndEntry();
  Laid laid(writer, 2000);
  ASSERT_EQ(laid.table.lines.size(), 1u);
  Draw(TDrawContext(laid.device, laid.document.Fonts(), laid.cache), TBox{0, 0, 2000, 100000},
       laid.start, DocumentOptions(laid.document));
  EXPECT_LE(laid.device.drawn.size(), 4097u);
  EXPECT_TRUE(WordAt(laid.device, laid.cache, laid.page, 1990, 10).has_value());
}

TEST(Utf8Runs, ADragSelectsWholeWordsOfAnyScriptOncePastAWordsEdge) {
  // After "cat " (bytes 0-3): "кот" 4-9, a space, "قطة" 11-16.
  Laid laid(Utf8Entry("\xD0\xBA\xD0\xBE\xD1\x82 \xD9\x82\xD8\xB7\xD8\xA9"));
  const struct {
    std::uint32_t anchor, caret;
    TTextRange range;
    bool wordMode;
  } cases[] = {
      {4, 8, {4, 8}, false},      // inside "кот", letter by letter
      {12, 15, {12, 15}, false},  // inside "قطة"
      {6, 13, {4, 17}, true},     // from "кот" into "قطة": both whole
      {1, 6, {0, 10}, true},      // "cat" and "кот" whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.anchor) + "->" + std::to_string(c.caret));
    bool wordMode = false;
    EXPECT_EQ(DragSelection(laid.page, c.anchor, c.caret, wordMode), c.range);
    EXPECT_EQ(wordMode, c.wordMode);
  }
}

TEST(RightToLeftParagraphs, TheFirstStrongLetterDecidesAParagraphsDirection) {
  struct Case {
    const char* name;
    std::string utf8;
    bool rightToLeft;
  } cases[] = {
      {"Arabic", "\xD9\x82\xD8\xB7\xD8\xA9 cat", true},
      {"digits and punctuation first", "12, (\xD9\x82\xD8\xB7\xD8\xA9) cat", true},
      {"Latin first", "cat \xD9\x82\xD8\xB7\xD8\xA9", false},
      {"Greek first", "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1 \xD9\x82", false},
      {"no strong letter", "12 -- 34", false},
      {"the next paragraph does not count", "12\n\xD9\x82", false},
  };
  for (const Case& c : cases) {
    TTMZWriter writer;
    writer.AddFont("Times New Roman", 16, 0);
    writer.AddColour(0, 0, 0);
    writer.SetRun(kUtf8Text, 0, 0, 20);
    writer.Append(c.utf8);
    writer.EndEntry();
    TTMZFile document;
    ASSERT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
    EXPECT_EQ(IsRightToLeftParagraph(document.Text(), 0, document.Runs().data()), c.rightToLeft)
        << c.name;
  }
}

}  // namespace
}  // namespace veltrix::document
