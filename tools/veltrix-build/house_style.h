#pragma once
// The house style: how the roles of an entry become runs of an entry document
// (faces, sizes, colours, style bits) and how its UTF-8 text becomes the
// document's 8-bit text (code page 1252, or glyph bytes of the phonetic faces
// where the code page has no such letter, or UTF-8 runs for what neither holds).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/tmz_writer.h"
#include "tools/veltrix-build/entry_model.h"

namespace veltrix::build {

// Counts of what did not fit code page 1252 or the phonetic faces.
struct TextStats {
  std::uint64_t replaced = 0;  // characters written as '?' (ToCp1252) or damage shown as U+FFFD
};

// The fonts and colours every document of a dictionary carries, plus the
// explicit faces and colours its entries ask for.
class HouseStyle {
 public:
  HouseStyle();

  // Registers the explicit faces and colours of an entry so that every
  // document gets the same tables; call for all entries before writing.
  void Collect(const Entry& entry);
  void Collect(const std::vector<Paragraph>& paragraphs);

  // A new document writer with the tables set up.
  document::TTMZWriter NewDocument() const;

  // In a dictionary whose headwords are UTF-8 a letter outside the code page
  // (IPA's letters and modifiers apart) goes into a UTF-8 run wherever it
  // stands outside a pronunciation, never onto a phonetic glyph ("łabędź",
  // "białym"), so that its words read,
  // look up and mark as the headwords do. Off by default: the dictionaries of
  // code-page headwords (GCIDE) keep the glyphs they always had.
  void SetLettersInUtf8(bool on) { m_lettersInUtf8 = on; }
  // Appends an entry's paragraphs (without the form feed that ends the entry).
  void WriteParagraphs(const std::vector<Paragraph>& paragraphs, document::TTMZWriter& writer,
                       TextStats& stats) const;

 private:
  struct RunAttributes {
    std::uint8_t style, colour, font, size;
  };
  RunAttributes Attributes(const Span& span) const;
  int FontId(std::string_view face) const;
  int ColourIndex(std::uint8_t r, std::uint8_t g, std::uint8_t b) const;

  std::vector<std::string> m_faces;  // font id = index
  std::vector<std::uint8_t> m_families;
  std::vector<std::uint32_t> m_colours;  // 0xRRGGBB, index = colour index
  bool m_lettersInUtf8 = false;
};

// UTF-8 to code page 1252; characters the code page lacks become '?' (counted).
std::string ToCp1252(std::string_view utf8, TextStats& stats);
// Code page 1252 to UTF-8.
std::string FromCp1252(std::string_view bytes);

}  // namespace veltrix::build
