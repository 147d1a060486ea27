// docs/GLYPHS.md's tables of the phonetic and symbol faces are what
// glyph-tables writes from document/glyphs.cpp: this test runs it over the page
// and compares, and on a difference names the command that rewrites the tables.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "document/glyphs.h"
#include "tests/command_output.h"

namespace veltrix::document {
namespace {

// Runs the table generator in two ways: over the documentation page, where the output must equal
// the page byte for byte, and on its own, where each face's section is searched for its rows.
// Files are read in binary so that line endings count, and a file that cannot be opened reads as
// empty, which the first test rejects before comparing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(GlyphPageTables, AreTheGlyphTablesOfTheCode) {
  const std::string page = ReadFile(VELTRIX_GLYPH_PAGE);
  ASSERT_FALSE(page.empty()) << VELTRIX_GLYPH_PAGE;
  const std::string regenerated = veltrix::testing::CommandOutput(
      std::string("'") + VELTRIX_GLYPH_TABLES + "' --doc '" + VELTRIX_GLYPH_PAGE + "'");
  ASSERT_FALSE(regenerated.empty()) << "glyph-tables printed nothing";
  // A plain truth check keeps a failure from printing both pages in full.
  EXPECT_TRUE(regenerated == page)
      << "docs/GLYPHS.md's tables differ from document/glyphs.cpp; rewrite them with\n"
      << "  cmake --build build/release --target glyphs-doc";
}

TEST(GlyphPageTables, HaveARowForEveryGlyphThatIsNotAPlainLetter) {
  const std::string tables = veltrix::testing::CommandOutput(VELTRIX_GLYPH_TABLES);
  for (const GlyphFace face :
       {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2, GlyphFace::kSymbol}) {
    const std::size_t start = tables.find("## " + std::string(FaceName(face)) + "\n");
    ASSERT_NE(start, std::string::npos) << FaceName(face);
    const std::size_t end = tables.find("\n#", start + 1);
    // For the last section `end` is npos, and the oversized length is cut at the end of the
    // string.
    const std::string section = tables.substr(start, end - start);
    for (const GlyphEntry& entry : GlyphTable(face)) {
      const bool plainLetter = entry.text.size() == 1 && entry.text[0] == entry.byte &&
                               entry.byte < 0x80 && std::isalpha(entry.byte);
      char row[16];
      std::snprintf(row, sizeof row, "\n| %02X | ", entry.byte);
      // Works both ways: a missing row fails, and so does a row for a plain letter such as 'k'
      // (6B). The leading newline ties the match to a row's start.
      EXPECT_EQ(section.find(row) != std::string::npos, !plainLetter)
          << FaceName(face) << " byte " << row + 1;
    }
  }
}

}  // namespace
}  // namespace veltrix::document
