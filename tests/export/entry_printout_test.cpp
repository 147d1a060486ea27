/*
 * Prints small documents built in memory through a printout onto a recording device, then checks
 * where the rules, header, footer, body lines and page numbers landed. Writer helpers make the
 * body and the one-entry header and footer texts, MakePrintout joins them, and PrintAll asks for
 * pages in ascending order until the printout has no more. The device keeps rules and page numbers
 * in its own lists and passes other drawing to a fake text device, so each test tells the parts of
 * a page apart by list or by vertical position. The last two tests check the job title and the
 * frame arithmetic without printing.
 */
#include "export/entry_printout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/tmz_writer.h"
#include "tests/document/fake_text_device.h"
#include "tests/document/loaded_document.h"

namespace veltrix::exports {
namespace {

using document::TBox;
using document::TTMZFile;
using document::TTMZWriter;

constexpr int kDpi = 300;
// 8.5 by 11 inches: 8.5 * 300 = 2550 and 11 * 300 = 3300.
constexpr int kWidth = 2550;  // Letter at 300 dpi
constexpr int kHeight = 3300;

// A printer page that records rules, text and the page numbers.
class RecordingPrintDevice final : public PrintDevice {
 public:
  struct Rule {
    std::int32_t x1, x2, y;
  };
  struct Number {
    std::string text;
    TBox box;
    std::int32_t lfHeight;
    std::string face;
  };

  std::unique_ptr<document::FontHandle> createFont(const document::TFontRequest& request,
                                                   document::TFontMetrics& metrics) override {
    return text.createFont(request, metrics);
  }
  void drawText(const document::TSavedFont& font, document::TColour colour, std::int32_t x,
                std::int32_t y, const TBox& clip, std::span<const std::uint8_t> bytes,
                bool utf8) override {
    text.drawText(font, colour, x, y, clip, bytes, utf8);
  }
  void invertBox(const TBox& box) override { text.invertBox(box); }
  void pushClip(const TBox& box) override { text.pushClip(box); }
  void popClip() override { text.popClip(); }
  void drawRule(std::int32_t x1, std::int32_t x2, std::int32_t y) override {
    rules.push_back({x1, x2, y});
  }
  void drawRightAligned(const document::TSavedFont& font, std::string_view line,
                        const TBox& box) override {
    // Page numbers go only into this list, not to the fake text device, so textBetween over the
    // footer band returns the notice alone. The line is copied into a string because the view need
    // not outlive the call.
    numbers.push_back({std::string(line), box, font.logFont.lfHeight,
                       std::string(font.logFont.lfFaceName.data())});
  }

  // The drawn texts whose tops lie in [top, bottom).
  std::vector<document::testing::DrawnText> textBetween(std::int32_t top,
                                                        std::int32_t bottom) const {
    std::vector<document::testing::DrawnText> out;
    for (const auto& d : text.drawn)
      if (d.y >= top && d.y < bottom) out.push_back(d);
    return out;
  }

  document::testing::FakeTextDevice text;
  std::vector<Rule> rules;
  std::vector<Number> numbers;
};

using document::testing::Load;

// Entry 0 a cover, entry 1 the text of a header or footer.
std::unique_ptr<TTMZFile> SliceDocument(std::string_view text) {
  TTMZWriter writer;
  writer.AddFont("Arial", 32, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 0, 16);
  writer.AppendEntry("cover");
  writer.AppendEntry(text);
  auto document = std::make_unique<TTMZFile>();
  // A failed open is reported here but does not stop the test; the document is returned all the
  // same.
  EXPECT_EQ(document->OpenImage(writer.Image()).code(), storage::kOk);
  return document;
}

// Entry 1 holds `lines` paragraphs "line 1" ... in 10-point Times New Roman:
// 40 pixels a line at 300 dpi, 67 lines to a page of 2700 pixels of body.
TTMZWriter BodyWriter(int lines) {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 0, 0, 20);
  // The entries before and after let a test notice if printing runs outside the range of entry 1.
  writer.AppendEntry("before");
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + (i < lines ? "\n" : "");
  writer.AppendEntry(text);
  writer.AppendEntry("after");
  return writer;
}

// The printout gets the body by address and reads it when pages are printed, so the body must
// outlive the printout. The header and footer documents are handed over with their ownership, and
// a null one stands for a document that has none.
TEntryPrintout MakePrintout(const TTMZFile& body, bool header, bool footer) {
  const document::EntryLocation entry = document::LocateEntry(body, 1);
  return TEntryPrintout("whale", &body, entry.position, entry.position + entry.length,
                        header ? SliceDocument("Header Title") : nullptr,
                        footer ? SliceDocument("Copyright Notice") : nullptr);
}

// Prints every page; the number of pages printed.
int PrintAll(TEntryPrintout& printout, RecordingPrintDevice& device) {
  int page = 1;
  // The limit of 100 ends the loop even if HasPage never turns false. With no first page the
  // result is 0.
  for (; printout.HasPage(page) && page < 100; ++page)
    printout.PrintPage(device, page, kWidth, kHeight, kDpi);
  return page - 1;
}

TEST(EntryPrintout, FramesAPageAt300DpiWithRulesHeaderFooterAndPageNumber) {
  const TTMZFile body = Load(BodyWriter(3));
  TEntryPrintout printout = MakePrintout(body, true, true);
  RecordingPrintDevice device;
  ASSERT_EQ(PrintAll(printout, device), 1);

  std::vector<std::int32_t> ys;
  for (const auto& rule : device.rules) {
    EXPECT_EQ(rule.x1, 150);
    EXPECT_EQ(rule.x2, kWidth - 150);
    ys.push_back(rule.y);
  }
  std::sort(ys.begin(), ys.end());
  // Only the distinct heights matter here, so the order of drawing and a height drawn twice make
  // no difference.
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // The outer rules lie half an inch from the paper's edges. The inner ones lie 7/8 inch from
  // them, which is 262.5 pixels at 300 dpi and rounds up to 263.
  EXPECT_EQ(ys, (std::vector<std::int32_t>{150, 263, kHeight - 263, kHeight - 150}));

  const auto header = device.textBetween(0, 300);
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].text, "Header Title");
  EXPECT_EQ(header[0].x, 300);
  EXPECT_GE(header[0].clip.top, 187);
  EXPECT_LE(header[0].clip.bottom, 262);

  const auto footer = device.textBetween(kHeight - 300, kHeight);
  ASSERT_EQ(footer.size(), 1u);
  EXPECT_EQ(footer[0].text, "Copyright Notice");
  EXPECT_GE(footer[0].clip.top, kHeight - 225);
  EXPECT_LE(footer[0].clip.bottom, kHeight - 150);

  ASSERT_EQ(device.numbers.size(), 1u);
  EXPECT_EQ(device.numbers[0].text, "Page 1");
  // Ten points at 300 dpi are 41.67 pixels, rounded to 42. The minus sign is the Windows
  // convention for a character height rather than a cell height.
  EXPECT_EQ(device.numbers[0].lfHeight, -42);
  EXPECT_EQ(device.numbers[0].face, "Times New Roman");
  // The number is right-aligned, so it ends at the box's right edge, one inch from the paper's
  // edge, in line with the body.
  EXPECT_EQ(device.numbers[0].box, (TBox{150, kHeight - 263, kWidth - 300, kHeight - 150}));

  // The body: one inch of margin, clipped to it, the entry's own lines only.
  const auto lines = device.textBetween(300, kHeight - 300);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "line 1");
  EXPECT_EQ(lines[0].y, 300);
  EXPECT_EQ(lines[2].text, "line 3");
  EXPECT_EQ(device.text.clips, (std::vector<TBox>{{300, 300, kWidth - 300, kHeight - 300}}));
}

TEST(EntryPrintout, PrintsTwoAndAHalfPagesOfBodyOnThreeNumberedPagesEveryLineOnce) {
  // At 40 pixels a line, the last of 67 lines has its top at 300 + 66 * 40 = 2940 and ends at
  // 2980, within the body's end at 3000. A 68th line would end at 3020.
  constexpr int kLines = 168;  // 67 + 67 + 34
  const TTMZFile body = Load(BodyWriter(kLines));
  TEntryPrintout printout = MakePrintout(body, true, true);
  RecordingPrintDevice device;
  ASSERT_EQ(PrintAll(printout, device), 3);

  std::vector<std::string> numbers;
  for (const auto& n : device.numbers) numbers.push_back(n.text);
  EXPECT_EQ(numbers, (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));

  const auto lines = device.textBetween(300, kHeight - 300);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
  // Comparing each line by its index shows a line lost, repeated or out of order at a page break,
  // which the count alone could miss.
  for (int i = 0; i < kLines; ++i) EXPECT_EQ(lines[i].text, "line " + std::to_string(i + 1));
  // Page 2 starts at the top of the body with the first line page 1 left out.
  EXPECT_EQ(lines[67].y, 300);
  EXPECT_EQ(lines[134].y, 300);
  // One font cache for the job: the body font and the page number's, once each.
  EXPECT_EQ(device.text.created.size(), 3u);  // body, header/footer, page number

  // A second job (a preview, then the print) prints the same pages again.
  printout.Rewind();
  RecordingPrintDevice again;
  EXPECT_EQ(PrintAll(printout, again), 3);
}

TEST(EntryPrintout, GoesWithoutHeaderOrFooterItsDocumentLacksAndPrintsNothingWithoutAnEntry) {
  const TTMZFile body = Load(BodyWriter(2));
  {
    TEntryPrintout printout = MakePrintout(body, false, false);
    RecordingPrintDevice device;
    ASSERT_EQ(PrintAll(printout, device), 1);
    for (const auto& rule : device.rules) {
      EXPECT_TRUE(rule.y == 150 || rule.y == kHeight - 150) << rule.y;
    }
    EXPECT_TRUE(device.textBetween(0, 300).empty());
    EXPECT_TRUE(device.textBetween(kHeight - 300, kHeight).empty());
    EXPECT_EQ(device.numbers.size(), 1u);
  }
  {
    // A header document alone makes no page: with a null body and an empty range, HasPage(1) must
    // already be false.
    TEntryPrintout printout("", nullptr, 0, 0, SliceDocument("Header"), nullptr);
    RecordingPrintDevice device;
    EXPECT_EQ(PrintAll(printout, device), 0);
  }
}

TEST(EntryPrintout, EndsTheJobWhenALineIsTallerThanTheBody) {
  // 1000 half-points: a line of about 2600 pixels, more than a body of 400.
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  // 250 half-points are 125 points, about 521 pixels at 300 dpi. The page below is 1000 pixels
  // high with 300 of margin at each end, which leaves a body of 400.
  writer.SetRun(0, 0, 0, 250);
  writer.AppendEntry("huge");
  // Entry 1 is the one MakePrintout prints, so "huge" only fills the place before it; both have
  // the same size.
  writer.AppendEntry("second");
  const TTMZFile body = Load(writer);
  TEntryPrintout printout = MakePrintout(body, false, false);
  RecordingPrintDevice device;
  int page = 1;
  while (printout.HasPage(page) && page < 10) {
    printout.PrintPage(device, page, 1000, 1000, kDpi);
    ++page;
  }
  // Either no page or one page will do; what matters is that the job ends instead of offering the
  // line again on page after page.
  EXPECT_LE(page - 1, 1);
}

// n words "word" separated by blanks.
std::string Words(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += i == 0 ? "word" : " word";
  return text;
}

TEST(EntryPrintout, FitsTheFooterOnOneLineLeftOfThePageNumber) {
  // The fake device: lower case h/2 wide, blanks h/4; the notice is 16
  // half-points (h = 33 at 300 dpi), the band ends d/8 left of "Page 1".
  struct Case {
    const char* what;
    std::string notice;
    bool smaller;   // drawn below its own size
    bool ellipsis;  // cut, ending in "…"
  };
  const Case cases[] = {
      {"short", "Copyright Notice", false, false},
      {"a little too long", Words(28), true, false},
      {"far too long", Words(60), true, true},
  };
  const TTMZFile body = Load(BodyWriter(1));
  for (const Case& c : cases) {
    const document::EntryLocation entry = document::LocateEntry(body, 1);
    TEntryPrintout printout("whale", &body, entry.position, entry.position + entry.length,
                            nullptr, SliceDocument(c.notice));
    RecordingPrintDevice device;
    ASSERT_EQ(PrintAll(printout, device), 1) << c.what;
    ASSERT_EQ(device.numbers.size(), 1u);
    const auto footer = device.textBetween(kHeight - 300, kHeight);
    ASSERT_FALSE(footer.empty()) << c.what;
    // "Page 1" in the fake Times at 42 pixels: P 31, a g e 21 each, blank 10, 1 21.
    const std::int32_t numberLeft = kWidth - 300 - 125;
    std::string drawn;
    for (const auto& piece : footer) {
      // The notice may arrive in several pieces, so they are joined in drawing order before the
      // text is compared.
      drawn += piece.text;
      EXPECT_EQ(piece.y, footer[0].y) << c.what << ": one line";
      EXPECT_GE(piece.y, kHeight - 263) << c.what << ": below the footer rule";
      EXPECT_LE(piece.y + piece.height, kHeight - 150) << c.what << ": above the bottom rule";
      const std::int32_t h = piece.height;
      std::int32_t width = 0;
      for (const char ch : piece.text) width += ch == ' ' ? h / 4 : h / 2;
      EXPECT_LE(piece.x + width, numberLeft - 300 / 8) << c.what << ": left of the page number";
      EXPECT_EQ(piece.height < 33, c.smaller) << c.what;
      // Shrinking stops at 70 percent of the notice's own height, 33 * 70 / 100 = 23 in whole
      // pixels; beyond that the text is cut instead.
      EXPECT_GE(piece.height, 33 * 70 / 100) << c.what;
    }
    // The byte 0x85 is the ellipsis in code page 1252.
    EXPECT_EQ(!drawn.empty() && drawn.back() == '\x85', c.ellipsis) << c.what;
    if (!c.ellipsis) {
      EXPECT_EQ(drawn, c.notice) << c.what;
    }
  }
}

// Blanks at the ends and a closing number in brackets are dropped, so "a (12)" gives "a". Brackets
// around a word stay, and "(1)" alone stays because nothing would be left of it.
TEST(EntryPrintout, TitlesTheJobWithTheHeadwordAlone) {
  const struct {
    const char* headword;
    const char* title;
  } cases[] = {
      {"For (1)", "For"}, {"For ", "For"},         {" whale ", "whale"},
      {"bass (fish)", "bass (fish)"}, {"(1)", "(1)"}, {"", ""},
      {"a (12)", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PrintTitle(c.headword), c.title) << c.headword;
    // A null body and null slices are enough here, since the title comes from the headword alone.
    EXPECT_EQ(TEntryPrintout(c.headword, nullptr, 0, 0, nullptr, nullptr).title(), c.title);
  }
}

TEST(EntryPrintout, PageFrameFollowsTheResolution) {
  // At 600 dpi every eighth of an inch is a whole 75 pixels, so the fractions show without
  // rounding: the header rule is at 7/8 inch (525) and the header box starts at 5/8 inch (375).
  const PrintoutFrame f = FrameOfPage(600, 5100, 6600);
  EXPECT_EQ(f.topRule, 300);
  EXPECT_EQ(f.headerRule, 525);
  EXPECT_EQ(f.header, (TBox{600, 375, 4500, 525}));
  // The footer box runs from 3/4 inch to 1/2 inch above the paper's end: 6600 - 450 = 6150 and
  // 6600 - 300 = 6300, where the bottom rule lies.
  EXPECT_EQ(f.footer, (TBox{600, 6150, 4500, 6300}));
  EXPECT_EQ(f.footerRule, 6075);
  EXPECT_EQ(f.bottomRule, 6300);
}

}  // namespace
}  // namespace veltrix::exports
