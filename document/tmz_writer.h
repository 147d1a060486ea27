#pragma once
// Builds entry document images (the layout is described in document/tmz_file.h).
//
// The writer lays the image out as: header, text and its NUL, run table and
// its sentinel, paragraph table and its sentinel, font table, colour table.
// Runs and paragraph records follow the text as it is appended, so they are
// always ascending and start at 0; the result always loads with TTMZFile.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/tmz_file.h"

namespace veltrix::document {

class TTMZWriter {
 public:
  // An empty document: one run (plain, colour 0, font id 0, 10 points) and one
  // paragraph record without indents, both at 0; tab width 720.
  TTMZWriter();

  // Adds a font entry and returns its id: `id` when given (0-255), else the
  // number of fonts added before. -1 when the table already holds 255 fonts.
  // Faces longer than 255 bytes are cut to 255.
  int AddFont(std::string_view faceName, std::uint8_t pitchAndFamily = 32, int id = -1);
  // Adds a colour and returns its 0-based index, -1 when 255 colours exist.
  int AddColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  void SetDefaultTabWidth(std::uint16_t twips) { m_tabWidth = twips; }

  // Attributes of the text appended from now on. Setting them again before any
  // text is appended replaces the previous setting.
  void SetRun(std::uint8_t style, std::uint8_t colour, std::uint8_t font, std::uint8_t size);
  void SetParagraph(std::int16_t firstIndent, std::int16_t leftIndent, std::int16_t rightIndent);

  // Appends text bytes (tabs, paragraph ends, form feeds included). NUL bytes
  // are skipped: in a document they end the text.
  void Append(std::string_view bytes);
  // Ends the current entry with a form feed.
  void EndEntry() { Append("\x0C"); }
  void AppendEntry(std::string_view bytes) {
    Append(bytes);
    EndEntry();
  }
  // Text position of the next byte to be appended.
  std::uint32_t Position() const { return static_cast<std::uint32_t>(m_text.size()); }
  // The text appended so far (without the NUL that the image adds).
  std::string_view Text() const { return m_text; }
  // The runs so far, ascending by start (without the sentinel the image adds).
  std::span<const TTextRun> Runs() const { return m_runs; }

  // The raw document image.
  std::vector<std::uint8_t> Image() const;
  // The image as a compressed item; storage codes (0, or the compressor's code).
  std::uint16_t CompressedImage(int level, std::vector<std::uint8_t>& item) const;
  // The image as a compressed item that restarts about every `spacing` bytes
  // of the image (at entry starts in the text, at record starts in the run and
  // paragraph tables, and at each table), and the restart table that says
  // where (document/restart_table.h). Storage codes, as CompressedImage.
  static constexpr std::uint32_t kRestartSpacing = 16384;
  std::uint16_t RestartableImage(int level, std::vector<std::uint8_t>& item,
                                 std::vector<std::uint8_t>& restartTable,
                                 std::uint32_t spacing = kRestartSpacing) const;

 private:
  std::string m_text;
  std::vector<TTextRun> m_runs;
  std::vector<TParagraphFormat> m_paragraphs;
  std::vector<TFontEntry> m_fonts;
  std::vector<TColour> m_colours;
  std::uint16_t m_tabWidth = kDefaultTabWidth;
};

}  // namespace veltrix::document
