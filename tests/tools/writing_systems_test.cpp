// Entries and headwords in Cyrillic, Greek, Polish, Arabic and Devanagari
// letters, compiled from our source format by the real compiler and read
// back by veltrix-lookup as text, HTML, RTF and a printed page, looked up,
// completed and searched; and FreeDict's dictionaries in those scripts when
// they are installed.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/qt_font_source.h"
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
    const Result found = Lookup({"--search", std::string(word) + " and sea"});
    EXPECT_EQ(found.code, kLookupNotFound);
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

TEST(WritingSystemsShaping, ArabicRunsRightToLeft) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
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
