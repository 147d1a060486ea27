// glyph-tables: the glyph tables of the phonetic and symbol faces, written out
// from document/glyphs.cpp as the Markdown sections of docs/GLYPHS.md.
//
//   glyph-tables                       prints the three sections
//   glyph-tables --doc FILE            prints FILE with its three sections regenerated
//   glyph-tables --doc FILE --write    rewrites FILE so (a temporary file beside it,
//                                      renamed into place)
//
// Exit status: 0 done, 1 a section is missing or FILE cannot be read or
// written, 2 usage.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "document/cp1252.h"
#include "document/glyphs.h"

namespace {

using veltrix::document::GlyphEntry;
using veltrix::document::GlyphFace;

constexpr GlyphFace kFaces[] = {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2,
                                GlyphFace::kSymbol};
// The page is text; anything larger is not the file meant.
constexpr std::uintmax_t kMaxPageSize = 1 << 20;

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) veltrix::document::appendUtf8(c, out);
  return out;
}

// An ASCII letter on its own byte: listed in one line instead of a row each.
bool IsOwnLetter(const GlyphEntry& entry) {
  return entry.text.size() == 1 && entry.text[0] == entry.byte &&
         ((entry.byte >= 'A' && entry.byte <= 'Z') || (entry.byte >= 'a' && entry.byte <= 'z'));
}

std::string Heading(GlyphFace face) {
  return "## " + std::string(veltrix::document::FaceName(face)) + "\n";
}

// A face's section: its heading, the plain letters, then a row per glyph.
std::string Section(GlyphFace face) {
  std::string out = Heading(face) + "\n";
  std::string own;
  for (const GlyphEntry& entry : veltrix::document::GlyphTable(face))
    if (IsOwnLetter(entry)) own += (own.empty() ? "" : " ") + std::string(1, char(entry.byte));
  if (!own.empty()) out += "Plain letters on their own ASCII byte: `" + own + "`.\n\n";
  out += "| byte | glyph | code points | plain text | description |\n|---|---|---|---|---|\n";
  for (const GlyphEntry& entry : veltrix::document::GlyphTable(face)) {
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

// `text` with each face's section (from its heading up to the next heading)
// replaced by the one the tables give; nothing when a heading is missing.
std::optional<std::string> Regenerate(std::string text) {
  for (const GlyphFace face : kFaces) {
    const std::string heading = Heading(face);
    const std::size_t start = text.find(heading);
    if (start == std::string::npos || (start > 0 && text[start - 1] != '\n')) {
      std::cerr << "glyph-tables: no line \"" << heading.substr(0, heading.size() - 1) << "\"\n";
      return std::nullopt;
    }
    const std::size_t next = text.find("\n#", start + heading.size());
    if (next == std::string::npos) {
      text.replace(start, std::string::npos, Section(face));
    } else {
      // One blank line before the next heading.
      text.replace(start, next + 1 - start, Section(face) + "\n");
    }
  }
  return text;
}

std::optional<std::string> ReadText(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) {
    std::cerr << "glyph-tables: " << path.string() << ": not a regular file\n";
    return std::nullopt;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxPageSize) {
    std::cerr << "glyph-tables: " << path.string() << ": too large for the glyph page\n";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
    std::cerr << "glyph-tables: " << path.string() << ": cannot be read\n";
    return std::nullopt;
  }
  return text;
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  // A new file beside FILE ("x": never one that is there already), renamed over it.
  const std::filesystem::path temporary = path.string() + ".glyph-tables.tmp";
  std::FILE* out = std::fopen(temporary.c_str(), "wbx");
  if (out == nullptr) {
    std::cerr << "glyph-tables: " << temporary.string() << ": cannot be created\n";
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  std::error_code ec;
  if (std::fclose(out) != 0 || !written) {
    std::cerr << "glyph-tables: " << temporary.string() << ": cannot be written\n";
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::cerr << "glyph-tables: " << path.string() << ": " << ec.message() << "\n";
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

int Usage() {
  std::cerr << "usage: glyph-tables [--doc FILE [--write]]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::filesystem::path> page;
  bool write = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--doc" && i + 1 < argc && !page) {
      page = argv[++i];
    } else if (arg == "--write") {
      write = true;
    } else {
      return Usage();
    }
  }
  if (write && !page) return Usage();
  if (!page) {
    for (const GlyphFace face : kFaces)
      std::cout << (face == kFaces[0] ? "" : "\n") << Section(face);
    return 0;
  }
  const std::optional<std::string> text = ReadText(*page);
  if (!text) return 1;
  const std::optional<std::string> regenerated = Regenerate(*text);
  if (!regenerated) return 1;
  if (!write) {
    std::cout << *regenerated;
    return std::cout ? 0 : 1;
  }
  if (*regenerated == *text) return 0;
  return WriteText(*page, *regenerated) ? 0 : 1;
}
