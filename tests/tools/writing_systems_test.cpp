// Entries in Cyrillic, Greek, Polish, Arabic and Devanagari letters, compiled
// from our source format by the real compiler and read back by
// veltrix-lookup as text, HTML, RTF and a printed page; and FreeDict's
// English-Russian dictionary when it is installed.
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
#include "tests/tools/lookup_fixture.h"
#include "tools/veltrix-build/compiler.h"
#include "tools/veltrix-lookup/png_render.h"

namespace veltrix::tools {
namespace {

namespace fs = std::filesystem;
using fixture::LookupTest;
using fixture::Result;
using veltrix::testing::CommandOutput;

constexpr const char* kSource =
    "%title Scripts\n"
    "%copyright (C) 2027 Veltrix tests\n"
    "\n"
    "%entry cat\n"
    "{pron k\xC4\x83t} {i n.} \xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0 (Russian); "
    "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1 (Greek); kot, \xC5\xBA"
    "rebi\xC4\x99 (Polish); "
    "\xD9\x82\xD8\xB7\xD8\xA9 (Arabic); "
    "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80 (Hindi).\n"
    "\n"
    "%entry sea\n"
    "{i n.} \xCE\xB8\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1; "
    "\xD0\xBC\xD0\xBE\xD1\x80\xD0\xB5; morze; \xD8\xA8\xD8\xAD\xD8\xB1.\n";

const char* const kLetters[] = {
    "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0",
    "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1",
    "\xC5\xBA"
    "rebi\xC4\x99",
    "\xD9\x82\xD8\xB7\xD8\xA9",
    "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80",
};

class WritingSystemsTest : public LookupTest {
 protected:
  void SetUp() override {
    LookupTest::SetUp();
    const fs::path source = m_root / "scripts.vsrc";
    std::ofstream(source) << kSource;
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
  for (const char* letters : kLetters) {
    EXPECT_NE(text.out.find(letters), std::string::npos) << letters << "\n" << text.out;
    // "ę" stays in the word's UTF-8 run: the HTML has the word in one span.
    EXPECT_NE(html.out.find(letters), std::string::npos) << letters;
  }
  const Result rtf = Lookup({"--rtf", "cat"});
  EXPECT_NE(rtf.out.find("\\u1082k\\u1086o\\u1096s\\u1082k\\u1072a"), std::string::npos) << rtf.out;
  EXPECT_NE(rtf.out.find("\\u2348?"), std::string::npos);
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

}  // namespace
}  // namespace veltrix::tools
