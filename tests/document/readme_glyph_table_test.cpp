// The README's tables of the phonetic and symbol faces are the glyph tables of
// document/glyphs.cpp written out: this test writes them out again and
// compares, and on a difference prints the sections to paste.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "document/cp1252.h"
#include "document/glyphs.h"

namespace veltrix::document {
namespace {

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) appendUtf8(c, out);
  return out;
}

bool IsOwnLetter(const GlyphEntry& entry) {
  return entry.text.size() == 1 && entry.text[0] == entry.byte &&
         ((entry.byte >= 'A' && entry.byte <= 'Z') || (entry.byte >= 'a' && entry.byte <= 'z'));
}

// The README section of a face, from its heading to the line before the next heading.
std::string ExpectedSection(GlyphFace face) {
  std::string out = "#### " + std::string(FaceName(face)) + "\n\n";
  std::string own;
  for (const GlyphEntry& entry : GlyphTable(face))
    if (IsOwnLetter(entry)) own += (own.empty() ? "" : " ") + std::string(1, char(entry.byte));
  if (!own.empty()) out += "Plain letters on their own ASCII byte: `" + own + "`.\n\n";
  out += "| byte | glyph | code points | plain text | description |\n|---|---|---|---|---|\n";
  for (const GlyphEntry& entry : GlyphTable(face)) {
    if (IsOwnLetter(entry)) continue;
    char byte[8];
    std::snprintf(byte, sizeof byte, "%02X", entry.byte);
    std::string points;
    for (const char32_t c : entry.text) {
      char point[16];
      std::snprintf(point, sizeof point, "%sU+%04X", points.empty() ? "" : " ", unsigned(c));
      points += point;
    }
    // A sequence with a combining mark starts with a blank, so that the mark
    // has a letter to sit on in every viewer.
    const std::string glyph = (entry.text.size() > 1 ? " " : "") + Utf8(entry.text);
    const std::string plain = entry.plain ? std::string(1, entry.plain) : "(dropped)";
    out += "| " + std::string(byte) + " | " + glyph + " | " + points + " | " + plain + " | " +
           std::string(entry.name) + " |\n";
  }
  return out;
}

std::string ReadmeSection(const std::string& readme, GlyphFace face) {
  const std::string heading = "#### " + std::string(FaceName(face)) + "\n";
  const std::size_t start = readme.find(heading);
  if (start == std::string::npos) return {};
  std::size_t end = readme.find("\n#", start + heading.size());
  if (end == std::string::npos) end = readme.size();
  std::string section = readme.substr(start, end - start + 1);
  // Without the blank line before the next heading.
  while (section.size() > 1 && section[section.size() - 1] == '\n' &&
         section[section.size() - 2] == '\n')
    section.pop_back();
  return section;
}

TEST(ReadmeGlyphTables, AreTheGlyphTablesOfTheCode) {
  std::ifstream in(VELTRIX_README);
  ASSERT_TRUE(in) << VELTRIX_README;
  std::stringstream text;
  text << in.rdbuf();
  for (const GlyphFace face :
       {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2, GlyphFace::kSymbol}) {
    const std::string expected = ExpectedSection(face);
    EXPECT_EQ(ReadmeSection(text.str(), face), expected)
        << "README.md's section for " << FaceName(face) << " should read:\n"
        << expected;
  }
}

}  // namespace
}  // namespace veltrix::document
