// Entries and headwords in Cyrillic, Greek, Polish, Arabic and Devanagari
// letters, compiled from our source format by the real compiler and read
// back by veltrix-lookup as text, HTML, RTF and a printed page, looked up,
// completed and searched; and FreeDict's dictionaries in those scripts when
// they are installed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/hot_spots.h"
#include "document/layout.h"
#include "document/qt_font_source.h"
#include "document/tmz_writer.h"
#include "tests/command_output.h"
#include "tests/scripts_fixture.h"
#include "tests/tools/lookup_fixture.h"
#include "tools/veltrix-build/compiler.h"
#include "tools/veltrix-lookup/png_render.h"

namespace veltrix::tools {
namespace {

namespace fs = std::filesystem;
using fixture::LookupTest;
using fixture::Result;
using veltrix::testing::CommandOutput;

using veltrix::testing::kScriptDefinitions;
using veltrix::testing::kScriptsSource;
using veltrix::testing::kScriptWords;

class WritingSystemsTest : public LookupTest {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    const fs::path source = m_root / "scripts.vsrc";
    std::ofstream(source) << kScriptsSource;
    build::SourceDocument document;
    std::string error;
    ASSERT_TRUE(build::LoadSources({source.string()}, document, error)) << error;
    build::BuildOptions options;
    options.outputDirectory = data();
    options.withMedia = false;
    build::BuildSummary summary;
    ASSERT_TRUE(build::BuildDataDirectory(document, options, summary, error)) << error;
  }
};

TEST_F(WritingSystemsTest, PrintsCopiesAndWritesRtfOfEveryScript) {
  const Result text = Lookup({"cat"});
  ASSERT_EQ(text.code, kLookupFound) << text.err;
  const Result html = Lookup({"--html", "cat"});
  for (const char* letters : kScriptWords) {
    EXPECT_NE(text.out.find(letters), std::string::npos) << letters << "\n" << text.out;
    // "ę" stays in the word's UTF-8 run: the HTML has the word in one span.
    EXPECT_NE(html.out.find(letters), std::string::npos) << letters;
  }
  const Result rtf = Lookup({"--rtf", "cat"});
  EXPECT_NE(rtf.out.find("\\u1082k\\u1086o\\u1096s\\u1082k\\u1072a"), std::string::npos) << rtf.out;
  EXPECT_NE(rtf.out.find("\\u2348?"), std::string::npos);
}

TEST_F(WritingSystemsTest, LooksUpAndCompletesTheHeadwordsOfEveryScript) {
  for (std::size_t i = 0; i < kScriptWords.size(); ++i) {
    SCOPED_TRACE(kScriptWords[i]);
    const Result entry = Lookup({kScriptWords[i]});
    ASSERT_EQ(entry.code, kLookupFound) << entry.err;
    EXPECT_NE(entry.out.find(kScriptDefinitions[i]), std::string::npos) << entry.out;
  }
  // A prefix in another case or without the accents completes to the headword.
  const std::pair<const char*, const char*> prefixes[] = {
      {"\xD0\x9A\xD0\x9E\xD0\xA8", kScriptWords[0]},         // КОШ
      {"\xCE\x93\xCE\x91\xCE\xA4", kScriptWords[1]},         // ΓΑΤ, no tonos
      {"\xC5\xB9REBIE", kScriptWords[2]},                     // ŹREBIE
      {"\xD9\x82\xD9\x8E\xD8\xB7", kScriptWords[3]},         // قَط, with a fatha
      {"\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2", kScriptWords[4]},  // बिल
  };
  for (const auto& [prefix, word] : prefixes) {
    SCOPED_TRACE(prefix);
    const Result completed = Lookup({"--complete", prefix});
    ASSERT_EQ(completed.code, kLookupFound) << completed.err;
    EXPECT_EQ(completed.out, std::string(word) + "\n");
  }
  // "кот" completes to itself and no further ("кошка" does not begin with it).
  EXPECT_EQ(Lookup({"--complete", "\xD0\xBA\xD0\xBE\xD1\x82"}).out,
            "\xD0\xBA\xD0\xBE\xD1\x82\n");
}

TEST_F(WritingSystemsTest, SearchesAndListsTheOccurrencesOfEveryScriptsHeadwords) {
  // "кошка" stands in "cat", in its own entry and, capitalised, in "кот".
  const Result occurrences = Lookup({"--occurrences", kScriptWords[0]});
  ASSERT_EQ(occurrences.code, kLookupFound) << occurrences.err;
  for (const char* entry : {"cat", kScriptWords[0], "\xD0\xBA\xD0\xBE\xD1\x82"})
    EXPECT_NE(occurrences.out.find(std::string(entry) + "\n"), std::string::npos)
        << entry << "\n" << occurrences.out;
  for (const char* word : kScriptWords) {
    SCOPED_TRACE(word);
    // "кот" stands only beside "кошка".
    const Result found = Lookup({"--search", std::string(word) + " and \xD0\xBA\xD0\xBE\xD1\x82"});
    EXPECT_EQ(found.code, word == kScriptWords[0] ? kLookupFound : kLookupNotFound);
    const Result both =
        Lookup({"--search", std::string(word) + " and " + kScriptWords[word == kScriptWords[0]]});
    ASSERT_EQ(both.code, kLookupFound) << both.err;
    EXPECT_NE(both.out.find("\ncat\n"), std::string::npos) << both.out;
  }
}

TEST_F(WritingSystemsTest, AppliesTheEnglishInflectionsOnlyToAnEnglishDictionary) {
  // The fixture declares no language and has UTF-8 headwords: not English.
  EXPECT_EQ(Lookup({"cats"}).code, kLookupNotFound);
  const fs::path source = m_root / "english.vsrc";
  std::ofstream(source) << "%language eng\n" << kScriptsSource;
  build::SourceDocument document;
  std::string error;
  ASSERT_TRUE(build::LoadSources({source.string()}, document, error)) << error;
  build::BuildOptions options;
  options.outputDirectory = (m_root / "english").string();
  options.withMedia = false;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(document, options, summary, error)) << error;
  const Result cats = Lookup({"--data", options.outputDirectory, "cats"}, false);
  ASSERT_EQ(cats.code, kLookupFound) << cats.err;
  EXPECT_NE(cats.out.find("(Russian)"), std::string::npos);
}

TEST_F(WritingSystemsTest, PrintsBidiControlsOfAHeadwordNeverToTheTerminal) {
  const fs::path source = m_root / "bidi.vsrc";
  std::ofstream(source) << "%entry \xE2\x80\xAE" "evil\xE2\x80\xAC \xD0\xB7\xD0\xBB\xD0\xBE\n"
                           "{i n.} a headword that turns the terminal round.\n";
  build::SourceDocument document;
  std::string error;
  ASSERT_TRUE(build::LoadSources({source.string()}, document, error)) << error;
  build::BuildOptions options;
  options.outputDirectory = (m_root / "bidi").string();
  options.withMedia = false;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(document, options, summary, error)) << error;
  const Result completed =
      Lookup({"--data", options.outputDirectory, "--complete", "\xE2\x80\xAE" "ev"}, false);
  ASSERT_EQ(completed.code, kLookupFound) << completed.err;
  EXPECT_EQ(completed.out, "evil \xD0\xB7\xD0\xBB\xD0\xBE\n");
}

TEST_F(WritingSystemsTest, PolishLettersOfTheTextAreFoundAsTheHeadwordsAre) {
  // "ł" and "ę" have glyphs in the phonetic faces; in the text of a
  // dictionary with UTF-8 headwords they are letters, so "łódź" in the entry
  // of "boat" is an occurrence of the headword, printed as its letters.
  const fs::path source = m_root / "polish.vsrc";
  std::ofstream(source) << "%language pol\n"
                           "%entry \xC5\x82\xC3\xB3\x64\xC5\xBA\n{i n.} boat.\n\n"
                           "%entry boat\n{i n.} a \xC5\x82\xC3\xB3\x64\xC5\xBA on a "
                           "b\xC5\x82\xC4\x99kitny sea.\n";
  build::SourceDocument document;
  std::string error;
  ASSERT_TRUE(build::LoadSources({source.string()}, document, error)) << error;
  build::BuildOptions options;
  options.outputDirectory = (m_root / "polish").string();
  options.withMedia = false;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(document, options, summary, error)) << error;
  const Result found = Lookup(
      {"--data", options.outputDirectory, "--occurrences", "\xC5\x81\xC3\x93\x44\xC5\xB9"},
      false);
  ASSERT_EQ(found.code, kLookupFound) << found.err;
  EXPECT_NE(found.out.find("\nboat\n"), std::string::npos) << found.out;
  m_pdfRenderer = RenderEntryPdf;
  const std::string path = (m_root / "boat.pdf").string();
  ASSERT_EQ(Lookup({"--data", options.outputDirectory, "--pdf", path, "boat"}, false).code,
            kLookupFound);
  const std::string text = CommandOutput("pdftotext '" + path + "' - 2>/dev/null");
  EXPECT_NE(text.find("\xC5\x82\xC3\xB3\x64\xC5\xBA"), std::string::npos) << text;
  // "b" of "błękitny" goes into the run of its word's "ł": one word printed.
  EXPECT_NE(text.find("b\xC5\x82\xC4\x99kitny"), std::string::npos) << text;
}

TEST_F(WritingSystemsTest, APrintedPageGivesItsLettersBack) {
  m_pdfRenderer = RenderEntryPdf;
  const std::string path = (m_root / "sea.pdf").string();
  ASSERT_EQ(Lookup({"--pdf", path, "sea"}).code, kLookupFound);
  const std::string text = CommandOutput("pdftotext '" + path + "' - 2>/dev/null");
  EXPECT_NE(text.find("\xCE\xB8\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\xD0\xBC\xD0\xBE\xD1\x80\xD0\xB5"), std::string::npos) << text;
}

// One application object for the process: the renderer of the PNG tests
// takes it up, and Qt's fonts outlive no application.
void EnsureApplication() {
  if (QGuiApplication::instance()) return;
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* const application = new QGuiApplication(argc, argv);  // never freed
  (void)application;
}

TEST(WritingSystemsShaping, ArabicRunsRightToLeft) {
  EnsureApplication();
  QImage image(400, 100, QImage::Format_RGB32);
  document::QtFontSource source(&image, 1.0, 1.0);
  document::TSavedFontList cache;
  document::TTextRun run{0, document::kUtf8Text, 0, 0, 40};
  const document::TFontEntry face{"Times New Roman", 0, 16};
  const document::TSavedFont& font =
      document::GetFont(source, run, std::span(&face, 1), cache, 1.0);
  // "قطة": the first letter's bytes lie right of the last one's.
  const std::string arabic = "\xD9\x82\xD8\xB7\xD8\xA9";
  std::vector<document::TGlyphExtent> extents;
  const std::int64_t width = source.shapeUtf8(
      font, std::span(reinterpret_cast<const std::uint8_t*>(arabic.data()), arabic.size()),
      &extents);
  ASSERT_EQ(extents.size(), arabic.size());
  EXPECT_GT(width, 0);
  EXPECT_GT(extents[0].left, extents[4].left);
  EXPECT_NEAR(double(extents[0].right), double(width), 1.0);
}

// The rows of an image that hold ink, in bands (lines of text) with the
// leftmost and rightmost inked column of each.
struct InkBand {
  int top = 0;
  int left = 0;
  int right = 0;
};
std::vector<InkBand> InkBands(const QImage& image) {
  std::vector<InkBand> bands;
  bool inBand = false;
  for (int y = 0; y < image.height(); ++y) {
    int left = image.width();
    int right = -1;
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.lightness() > 200) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (right < 0) {
      inBand = false;
      continue;
    }
    if (!inBand) bands.push_back(InkBand{y, left, right});
    inBand = true;
    bands.back().left = std::min(bands.back().left, left);
    bands.back().right = std::max(bands.back().right, right);
  }
  return bands;
}

TEST_F(WritingSystemsTest, AnArabicParagraphIsDrawnFromTheRightEdge) {
  m_renderer = RenderEntryPng;
  const std::string path = (m_root / "bahr.png").string();
  ASSERT_EQ(Lookup({"--png", path, "--width", "400", "bahr"}).code, kLookupFound);
  const QImage image(QString::fromStdString(path), "PNG");
  ASSERT_FALSE(image.isNull());
  const std::vector<InkBand> bands = InkBands(image);
  ASSERT_GE(bands.size(), 2u);
  EXPECT_LT(bands[0].left, 20);    // "bahr n. sea" from the left
  EXPECT_GT(bands[1].left, 150);   // the Arabic line ends far from the left edge
  EXPECT_GT(bands[1].right, 370);  // and starts at the right one
}

TEST(WritingSystemsShaping, AnArabicLineIsInBidiOrderAndADoubleClickFindsTheWordDrawnThere) {
  EnsureApplication();
  QImage image(600, 100, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);
  image.setDotsPerMeterY(3780);
  document::QtFontSource source(&image, 1.0 / 15, 1.0 / 15);
  document::TSavedFontList cache;
  // "بحر 42 sea قطة.": bytes 0-5 the first word, 7-8 the number, 10-12
  // "sea", 14-19 the last word.
  document::TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddColour(0, 0, 0);
  writer.SetRun(document::kUtf8Text, 0, 0, 24);
  writer.Append("\xD8\xA8\xD8\xAD\xD8\xB1 42 sea \xD9\x82\xD8\xB7\xD8\xA9.");
  writer.EndEntry();
  document::TTMZFile doc;
  ASSERT_EQ(doc.OpenImage(writer.Image()), 0);
  const document::EntryLocation where = document::LocateEntry(doc, 0);
  const document::TTerminatedText text(doc, where.position, where.position + where.length);
  constexpr std::int32_t kWidth = 8640;
  const document::TLineTable table = document::buildLineTable(
      document::TTypesetContext{source, doc.Fonts(), cache}, document::TBox{0, 0, kWidth, 100000},
      document::TTextStart{text.text(), where.position, where.run, where.paragraph},
      document::DocumentOptions(doc));
  document::TPageText page;
  page.document = &doc;
  page.text = text.text();
  page.textStart = where.position;
  page.entryEnd = where.position + where.length;
  page.lines = table.lines;
  page.width = kWidth;
  const auto walk = document::WalkLineAt(source, cache, page, 10);
  ASSERT_TRUE(walk.has_value());
  auto extent = [&](std::uint32_t from, std::uint32_t to) {
    std::pair<std::int64_t, std::int64_t> e{kWidth, 0};
    for (const document::TPlacedByte& b : walk->bytes) {
      if (b.position < from || b.position >= to) continue;
      e.first = std::min(e.first, b.left);
      e.second = std::max(e.second, b.right);
    }
    return e;
  };
  const auto first = extent(0, 6), number = extent(7, 9), sea = extent(10, 13),
             last = extent(14, 20);
  // Right to left: the first word at the right edge, then the number, the
  // Latin word, the last word.
  EXPECT_NEAR(double(first.second), double(kWidth), 30.0);
  EXPECT_LT(number.second, first.first);
  EXPECT_LT(sea.second, number.first);
  EXPECT_LT(last.second, sea.first);
  // The first letter of the first word is its rightmost.
  EXPECT_GT(extent(0, 2).first, extent(4, 6).first);
  const struct {
    std::pair<std::int64_t, std::int64_t> where;
    std::string word;
  } clicks[] = {{first, "\xD8\xA8\xD8\xAD\xD8\xB1"},
                {number, "42"},
                {sea, "sea"},
                {last, "\xD9\x82\xD8\xB7\xD8\xA9"}};
  for (const auto& click : clicks) {
    EXPECT_EQ(
        document::WordAt(source, cache, page, (click.where.first + click.where.second) / 2, 10),
        std::optional<std::string>(click.word))
        << click.word;
  }
  // A caret right of the line stands at its start.
  EXPECT_EQ(document::CaretAt(source, cache, page, kWidth - 1, 10), 0u);
}

TEST_F(LookupTest, FreeDictEnglishArabicShowsItsArabicSensesFromTheRight) {
  const fs::path index = "/usr/share/dictd/freedict-eng-ara.index";
  if (!fs::exists(index)) GTEST_SKIP() << "dict-freedict-eng-ara is not installed";
  build::SourceDocument document;
  std::string error;
  ASSERT_TRUE(build::LoadDictd(index.string(), "/usr/share/dictd/freedict-eng-ara.dict.dz",
                               document, error))
      << error;
  build::BuildOptions options;
  options.outputDirectory = data();
  options.withMedia = false;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(std::move(document), options, summary, error)) << error;
  m_renderer = RenderEntryPng;
  const std::string path = (m_root / "abate.png").string();
  ASSERT_EQ(Lookup({"--png", path, "--width", "600", "abate"}).code, kLookupFound);
  const QImage image(QString::fromStdString(path), "PNG");
  ASSERT_FALSE(image.isNull());
  const std::vector<InkBand> bands = InkBands(image);
  // "Abate /ɐbˈeɪt/" from the left; the five Arabic senses ("1. خفّف" ...)
  // from the right.
  ASSERT_GE(bands.size(), 6u);
  EXPECT_LT(bands[0].left, 20);
  for (std::size_t k = 1; k <= 5; ++k) {
    EXPECT_GT(bands[k].left, 300) << k;
    EXPECT_GT(bands[k].right, 560) << k;
  }
}

TEST_F(LookupTest, FreeDictEnglishRussianShowsItsRussian) {
  const fs::path index = "/usr/share/dictd/freedict-eng-rus.index";
  if (!fs::exists(index)) GTEST_SKIP() << "dict-freedict-eng-rus is not installed";
  build::SourceDocument document;
  std::string error;
  ASSERT_TRUE(build::LoadDictd(index.string(), "/usr/share/dictd/freedict-eng-rus.dict.dz",
                               document, error))
      << error;
  build::BuildOptions options;
  options.outputDirectory = data();
  options.withMedia = false;
  build::BuildSummary summary;
  ASSERT_TRUE(build::BuildDataDirectory(std::move(document), options, summary, error)) << error;
  const Result result = Lookup({"catastrophe"});
  ASSERT_EQ(result.code, kLookupFound) << result.err;
  EXPECT_NE(result.out.find("/k\xC9\x99t\xC3\xA6str\xC9\x99"
                            "fi\xCB\x90/"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\xD0\xB1\xD0\xB5\xD0\xB4\xD1\x81\xD1\x82\xD0\xB2\xD0\xB8\xD0\xB5"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find('?'), std::string::npos) << result.out;
}

// FreeDict's dictionaries of other scripts: each compiles with its headwords
// in their own letters, which look up as `dict -d fd-xxx-yyy WORD` does.
TEST_F(LookupTest, FreeDictHeadwordsInTheirOwnScriptsLookUp) {
  struct Case {
    const char* name;
    const char* word;      // a headword, looked up as typed
    const char* expected;  // what its entry says
  };
  const Case cases[] = {
      {"freedict-ell-eng", "\xCE\xAC\xCE\xB4\xCE\xB5\xCE\xB9\xCE\xB1\xCF\x83\xCE\xBC\xCE\xB1",
       "emptying"},                                                             // άδειασμα
      {"freedict-pol-eng", "\xC5\x82\x61\x62\xC4\x99\x64\xC5\xBA", "swan"},  // łabędź
      {"freedict-ara-eng", "\xD8\xA5\xD8\xB4\xD8\xAD\xD8\xB0", "Sharpen"},    // إشحذ
      {"freedict-eng-hin", "china", "\xE0\xA4\x9A\xE0\xA5\x80\xE0\xA4\xA8\xE0\xA5\x80"},  // चीनी
      {"freedict-eng-rus", "catastrophe",
       "\xD0\xB1\xD0\xB5\xD0\xB4\xD1\x81\xD1\x82\xD0\xB2\xD0\xB8\xD0\xB5"},
  };
  int compiled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path index = fs::path("/usr/share/dictd") / (std::string(c.name) + ".index");
    if (!fs::exists(index)) continue;
    build::SourceDocument document;
    std::string error;
    ASSERT_TRUE(build::LoadDictd(index.string(),
                                 "/usr/share/dictd/" + std::string(c.name) + ".dict.dz", document,
                                 error))
        << error;
    build::BuildOptions options;
    options.outputDirectory = (m_root / c.name).string();
    options.withMedia = false;
    build::BuildSummary summary;
    ASSERT_TRUE(build::BuildDataDirectory(std::move(document), options, summary, error)) << error;
    EXPECT_EQ(summary.skippedHeadwords, 0u);
    const Result result = Lookup({"--data", options.outputDirectory, c.word}, false);
    ASSERT_EQ(result.code, kLookupFound) << result.err;
    EXPECT_NE(result.out.find(c.expected), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('?'), std::string::npos) << result.out;
    ++compiled;
  }
  if (compiled == 0)
    GTEST_SKIP() << "none of dict-freedict-ell-eng, -pol-eng, -ara-eng, -eng-hin, -eng-rus is "
                    "installed";
}

}  // namespace
}  // namespace veltrix::tools
