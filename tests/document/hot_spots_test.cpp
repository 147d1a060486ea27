#include "document/hot_spots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/layout.h"
#include "document/tmz_writer.h"
#include "tests/document/fake_text_device.h"

namespace veltrix::document {
namespace {

// Fake metrics (see fake_text_device.h) at 10 points: lower case and digits
// 100 twips wide, capitals 150, the space 50, lines 200 high; a superscript
// (6 points) digit is 60 wide.
constexpr std::uint8_t kPlain = 0, kLink = 2, kSound = 1;  // colour indices
constexpr std::uint8_t kArial = 0, kSymbol = 1;            // font ids

// A laid-out entry with everything hit testing reads.
class LaidOutEntry {
 public:
  LaidOutEntry(const TTMZWriter& writer, std::uint32_t entry,
               const TBox& area = TBox{0, 0, 100000, 100000}) {
    EXPECT_EQ(m_document.OpenImage(writer.Image()).code(), storage::kOk);
    const EntryLocation where = LocateEntry(m_document, entry);
    m_text = std::make_unique<TTerminatedText>(m_document, where.position,
                                               where.position + where.length);
    m_run = where.run;
    m_paragraph = where.paragraph;
    m_table = buildLineTable(TTypesetContext{m_device, m_document.Fonts(), m_cache}, area,
                             TTextStart{m_text->text(), where.position, where.run, where.paragraph},
                             DocumentOptions(m_document));
    m_page.document = &m_document;
    m_page.text = m_text->text();
    m_page.textStart = where.position;
    m_page.entryEnd = where.position + where.length;
    m_page.lines = m_table.lines;
  }

  TLinkState linkAt(std::int64_t x, std::int64_t y) {
    return LinkAt(m_device, m_cache, m_page, x, y, m_document.NearestColour(0, 128, 0),
                  m_document.NearestColour(0, 0, 255));
  }
  std::optional<std::string> wordAt(std::int64_t x, std::int64_t y, std::size_t capacity = 1000) {
    return WordAt(m_device, m_cache, m_page, x, y, capacity);
  }
  std::string linkText(std::int64_t x, std::int64_t y, std::size_t capacity = 1000) {
    const TLinkState link = linkAt(x, y);
    EXPECT_EQ(link.linkKind, kCrossReferenceLink);
    return CrossReferenceText(m_page, link.linkRun, link.linkStart,
                              m_document.NearestColour(0, 0, 255), capacity);
  }
  // Draws the entry from its first line as the view paints it.
  void draw(TextDevice& dc, const TBox& area) {
    Draw(TDrawContext(dc, m_document.Fonts(), m_cache), area,
         TTextStart{m_text->text(), m_page.textStart, m_run, m_paragraph},
         DocumentOptions(m_document));
  }
  TPageText& page() { return m_page; }
  const TLineTable& table() const { return m_table; }
  testing::FakeTextDevice& device() { return m_device; }
  TSavedFontList& cache() { return m_cache; }

 private:
  TTMZFile m_document;
  std::unique_ptr<TTerminatedText> m_text;
  const TTextRun* m_run = nullptr;
  const TParagraphFormat* m_paragraph = nullptr;
  testing::FakeTextDevice m_device;
  TSavedFontList m_cache;
  TLineTable m_table;
  TPageText m_page;
};

// One line per paragraph; y of line k's middle is 200k + 100.
TTMZWriter LinkFixture() {
  TTMZWriter w;
  w.AddFont("Arial", 32, kArial);
  w.AddFont("QVN Symbol", 80, kSymbol);
  w.AddColour(0, 0, 0);
  w.AddColour(0, 128, 0);
  w.AddColour(0, 0, 255);
  w.AppendEntry("Another entry first");
  // Line 0: "Plain " 0-600, "lead" 600-1000, superscript "2" 1000-1060.
  w.SetRun(0, kPlain, kArial, 20);
  w.Append("Plain ");
  w.SetRun(0, kLink, kArial, 20);
  w.Append("lead");
  w.SetRun(kSuperscript, kLink, kArial, 20);
  w.Append("2");
  w.SetRun(0, kPlain, kArial, 20);
  w.Append("\n");
  // Line 1: "syl\x95la\xBF" "ble" 0-1000, "word" 1050-1450, superscript "2" 1450-1510, " end".
  w.Append(
      "syl\x95la\xBF"
      "ble word");
  w.SetRun(kSuperscript, kPlain, kArial, 20);
  w.Append("2");
  w.SetRun(0, kPlain, kArial, 20);
  w.Append(" end\n");
  // Line 2: symbol-face mark 0-100, "abbr" 100-500, " ", Arial 0xA4 550-650, "x" 650-750.
  w.SetRun(0, kPlain, kSymbol, 20);
  w.Append("\xA4");
  w.SetRun(0, kPlain, kArial, 20);
  w.Append("abbr \xA4x\n");
  // Line 3: a cross reference with trailing blanks and a dash.
  w.SetRun(0, kLink, kArial, 20);
  w.Append("see also Foo \x97 ");
  w.SetRun(0, kPlain, kArial, 20);
  w.Append("\n");
  // Line 4: a pronunciation, then plain text.
  w.SetRun(0, kSound, kArial, 20);
  w.Append("pro");
  w.SetRun(0, kPlain, kArial, 20);
  w.Append(" tail\n");
  // Line 5: a cross reference in a paragraph indented by 720 twips.
  w.SetParagraph(0, 720, 0);
  w.SetRun(0, kLink, kArial, 20);
  w.Append("Indented");
  w.EndEntry();
  return w;
}

constexpr std::int64_t LineMiddle(int line) {
  return 200 * line + 100;
}

TEST(LinkText, WritesASuperscriptPartOfACrossReferenceInParentheses) {
  LaidOutEntry entry(LinkFixture(), 1);
  EXPECT_EQ(entry.linkText(700, LineMiddle(0)), "lead (2)");
  // From the superscript digit, the span still starts at "lead".
  EXPECT_EQ(entry.linkText(1030, LineMiddle(0)), "lead (2)");
}

TEST(LinkText, RemovesTrailingBlanksAndDashesAndKeepsTheSeeAlsoPrefixForTheOwner) {
  LaidOutEntry entry(LinkFixture(), 1);
  EXPECT_EQ(entry.linkText(100, LineMiddle(3)), "see also Foo");
}

TEST(LinkText, StopsAtTheBufferCapacityWithRoomForTheTerminator) {
  LaidOutEntry entry(LinkFixture(), 1);
  EXPECT_EQ(entry.linkText(700, LineMiddle(0), 4), "lea");
}

TEST(LinkAt, FindsTheKindAndTheFirstRunOfTheLinkSpan) {
  LaidOutEntry entry(LinkFixture(), 1);
  const std::uint32_t start = entry.page().textStart;
  struct Case {
    std::int64_t x, y;
    std::int16_t kind;
    std::uint32_t linkStart;  // from the entry's start
  } cases[] = {
      {700, LineMiddle(0), kCrossReferenceLink, 6},
      {1030, LineMiddle(0), kCrossReferenceLink, 6},
      // Right of the line's last byte, whose run is a cross reference.
      {50000, LineMiddle(0), kCrossReferenceLink, 6},
      {150, LineMiddle(4), kPronunciationLink, 0},
      {800, LineMiddle(5), kCrossReferenceLink, 0},
  };
  for (const Case& c : cases) {
    const TLinkState link = entry.linkAt(c.x, c.y);
    EXPECT_TRUE(link.overLink) << c.x << "," << c.y;
    EXPECT_EQ(link.linkKind, c.kind) << c.x << "," << c.y;
    const std::uint32_t lineStart = entry.table().lines[static_cast<std::size_t>(c.y / 200)].start;
    EXPECT_EQ(link.linkStart, lineStart + c.linkStart) << c.x << "," << c.y;
    EXPECT_EQ(link.linkRun->start, link.linkStart);
    EXPECT_NE(link.linkParagraph, nullptr);
  }
  EXPECT_GT(start, 0u);
}

TEST(LinkAt, FindsNoLinkOnPlainTextLeftOfAnIndentedLineOrBelowTheLastLine) {
  LaidOutEntry entry(LinkFixture(), 1);
  for (const auto& [x, y] : {std::pair<std::int64_t, std::int64_t>{100, LineMiddle(0)},
                             {100, LineMiddle(5)},
                             {500, LineMiddle(4)},
                             {100, LineMiddle(9)}}) {
    const TLinkState link = entry.linkAt(x, y);
    EXPECT_FALSE(link.overLink) << x << "," << y;
    EXPECT_EQ(link.linkRun, nullptr);
    EXPECT_EQ(link.linkStart, 0u);
  }
}

TEST(WordAt, DropsSyllableAndStressMarksAndParenthesisesASuperscript) {
  LaidOutEntry entry(LinkFixture(), 1);
  EXPECT_EQ(entry.wordAt(150, LineMiddle(1)), "syllable");
  EXPECT_EQ(entry.wordAt(950, LineMiddle(1)), "syllable");
  EXPECT_EQ(entry.wordAt(1100, LineMiddle(1)), "word (2)");
  EXPECT_EQ(entry.wordAt(1480, LineMiddle(1)), "word (2)");
  EXPECT_EQ(entry.wordAt(1700, LineMiddle(1)), "end");
  // The blank between words and the space right of the line are no word.
  EXPECT_EQ(entry.wordAt(1020, LineMiddle(1)), std::nullopt);
  EXPECT_EQ(entry.wordAt(50000, LineMiddle(1)), std::nullopt);
}

TEST(CaretAt, StandsBeforeTheByteWhoseLeftHalfIsUnderThePoint) {
  LaidOutEntry entry(LinkFixture(), 1);
  const TPageText& page = entry.page();
  const std::uint32_t s = page.textStart;
  const struct {
    std::int64_t x, y;
    std::uint32_t caret;
  } cases[] = {
      {0, LineMiddle(0), s},            // left half of "P" (0-150)
      {100, LineMiddle(0), s + 1},      // its right half
      {620, LineMiddle(0), s + 6},      // left half of the "l" of "lead" (600-700)
      {5000, LineMiddle(0), s + 11},    // right of the line: its end, before the paragraph end
      {-50, LineMiddle(1), s + 12},     // left of the line: its first byte
      {100, -10, s},                    // above the page: the top line's start
      {100, 100000, page.entryEnd},     // below the last line: the entry's end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(CaretAt(entry.device(), entry.cache(), page, c.x, c.y), c.caret);
  }
}

TEST(DragSelection, GoesByteByByteInsideAWordAndWordByWordPastItsEdge) {
  LaidOutEntry entry(LinkFixture(), 1);
  const TPageText& page = entry.page();
  const std::uint32_t s = page.textStart;  // "Plain lead2\nsyl..."
  const struct {
    std::uint32_t anchor, caret;
    TTextRange range;
    bool wordMode;
  } cases[] = {
      {7, 9, {7, 9}, false},    // inside "lead"
      {9, 7, {7, 9}, false},    // backwards the same
      {7, 7, {7, 7}, false},    // nothing yet
      {7, 3, {0, 11}, true},    // past the blank: "Plain" and "lead2" whole
      {6, 12, {6, 12}, true},   // from the start of "lead" over the paragraph end
      {5, 6, {5, 6}, true},     // the blank alone: both ends lie between words
      {14, 23, {12, 23}, true},  // a word with syllable and stress marks is one word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.anchor) + "->" + std::to_string(c.caret));
    bool wordMode = false;
    const TTextRange range = DragSelection(page, s + c.anchor, s + c.caret, wordMode);
    EXPECT_EQ(range, (TTextRange{s + c.range.start, s + c.range.end}));
    EXPECT_EQ(wordMode, c.wordMode);
  }
  // Once past a boundary the drag stays word by word, back inside one word too.
  bool wordMode = true;
  EXPECT_EQ(DragSelection(page, s + 7, s + 8, wordMode), (TTextRange{s + 6, s + 11}));
  // Carets outside the entry are held to it.
  wordMode = false;
  EXPECT_EQ(DragSelection(page, 0, page.entryEnd + 100, wordMode),
            (TTextRange{s, page.entryEnd}));
}

TEST(LinksOf, ListsEachSpanOfALinkColourOnceInTextOrder) {
  LaidOutEntry entry(LinkFixture(), 1);
  const TPageText& page = entry.page();
  const std::vector<TLinkSpan> links = LinksOf(page, 2, 3);  // 1-based: sound, link
  const std::string text = reinterpret_cast<const char*>(page.text);
  const struct {
    const char* text;
    std::int16_t kind;
  } expected[] = {
      {"lead2", kCrossReferenceLink},  // two runs of one colour are one link
      {"see also Foo \x97 ", kCrossReferenceLink},
      {"pro", kPronunciationLink},
      {"Indented", kCrossReferenceLink},
  };
  ASSERT_EQ(links.size(), std::size(expected));
  for (std::size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    const TTextRange range = links[i].range;
    EXPECT_EQ(text.substr(range.start - page.textStart, range.end - range.start),
              expected[i].text);
    EXPECT_EQ(links[i].state.linkKind, expected[i].kind);
    EXPECT_EQ(links[i].state.linkStart, range.start);
  }
  // A span's text is what a click on it follows.
  EXPECT_EQ(CrossReferenceText(page, links[0].state.linkRun, links[0].state.linkStart, 3),
            "lead (2)");
  EXPECT_TRUE(LinksOf(page, 0, 0).empty());
  EXPECT_TRUE(LinksOf(TPageText{}, 2, 3).empty());
}

TEST(WordAt, AWordBegunByTheSymbolFacesMarkIsTheMarkAlone) {
  LaidOutEntry entry(LinkFixture(), 1);
  EXPECT_EQ(entry.wordAt(50, LineMiddle(2)), "\xA4");
  EXPECT_EQ(entry.wordAt(300, LineMiddle(2)), "\xA4");
  // The same byte in an ordinary face is no word and ends the one before it.
  EXPECT_EQ(entry.wordAt(600, LineMiddle(2)), std::nullopt);
  EXPECT_EQ(entry.wordAt(700, LineMiddle(2)), "x");
}

TEST(WordAt, KeepsTheWordWithinTheBuffer) {
  LaidOutEntry entry(LinkFixture(), 1);
  EXPECT_EQ(entry.wordAt(150, LineMiddle(1), 9), "sylla");
}

TEST(WalkLineAt, CountsLinesFromTheTopLineWhenATallLineIsOnTop) {
  TTMZWriter w;
  w.AddFont("Arial", 32, kArial);
  w.AddColour(0, 0, 0);
  w.Append("small\n");
  w.SetRun(kBold, kPlain, kArial, 80);  // 40 points: 800 twips high
  w.Append("TALL\n");
  w.SetRun(0, kPlain, kArial, 20);
  w.Append("b\nc\nd");
  w.EndEntry();
  LaidOutEntry entry(w, 0);
  ASSERT_EQ(entry.table().lines.size(), 5u);
  ASSERT_EQ(entry.table().lines[1].height, 800);
  entry.page().topLine = 1;
  // Visible: TALL 0-800, b 800-1000, c 1000-1200, d 1200-1400.
  const auto walk = WalkLineAt(entry.device(), entry.cache(), entry.page(), 1100);
  ASSERT_TRUE(walk.has_value());
  EXPECT_EQ(walk->line, 3u);
  EXPECT_EQ(entry.wordAt(50, 1100), "c");
  const auto edge = WalkLineAt(entry.device(), entry.cache(), entry.page(), 800);
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(edge->line, 1u);
  EXPECT_FALSE(WalkLineAt(entry.device(), entry.cache(), entry.page(), 1401).has_value());
}

TEST(WalkLineAt, PlacesEveryByteWhereDrawingPutsItATabThatStartsALineIncluded) {
  TTMZWriter w;
  w.AddFont("Arial", 32, kArial);
  w.AddColour(0, 0, 0);
  w.SetRun(0, kPlain, kArial, 20);
  // In 800 twips: "abcdefgh" fills line 0, so line 1 starts with the tab,
  // drawn as a character 100 wide: "\tab" 0-300, then a tab stop to 720;
  // "c" starts line 2.
  w.Append("abcdefgh\tab\tc");
  w.EndEntry();
  const TBox area{0, 0, 800, 100000};
  LaidOutEntry entry(w, 0, area);
  ASSERT_EQ(entry.table().lines.size(), 3u);
  EXPECT_EQ(entry.wordAt(150, LineMiddle(1)), "ab");
  EXPECT_EQ(entry.wordAt(50, LineMiddle(2)), "c");

  testing::FakeTextDevice drawn;
  entry.draw(drawn, area);
  ASSERT_FALSE(drawn.drawn.empty());
  for (const testing::DrawnText& segment : drawn.drawn) {
    const auto walk = WalkLineAt(entry.device(), entry.cache(), entry.page(), segment.y + 1);
    ASSERT_TRUE(walk.has_value()) << segment.text;
    const TPlacedByte* first = walk->byteUnder(segment.x);
    ASSERT_NE(first, nullptr) << segment.text;
    EXPECT_EQ(first->left, segment.x) << segment.text;
    EXPECT_EQ(entry.page().byteAt(first->position), std::uint8_t(segment.text[0])) << segment.text;
  }
}

TEST(WalkLineAt, FindsNothingOnAnEmptyPage) {
  TPageText page;
  testing::FakeTextDevice dc;
  TSavedFontList cache;
  EXPECT_FALSE(WalkLineAt(dc, cache, page, 10).has_value());
  EXPECT_FALSE(LinkAt(dc, cache, page, 10, 10, 1, 2).overLink);
  EXPECT_EQ(CrossReferenceText(page, nullptr, 0, 2), "");
}

}  // namespace
}  // namespace veltrix::document
