#pragma once
// Conversion of an entry, followed by the copyright notice, to Rich Text
// Format and to plain 7-bit text.
//
// RTF lines end with CR LF; plain text uses lone LF. The converters return
// plain byte buffers; nullopt means memory ran out and nothing should be written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/tmz_file.h"
#include "storage/streams.h"

namespace veltrix::exports {

// A colour as red | green << 8 | blue << 16.
using Colorref = std::uint32_t;
constexpr Colorref MakeColorref(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return red | (green << 8) | (static_cast<Colorref>(blue) << 16);
}

// Assembles an RTF document: the body goes to a BUFFile while the colour and
// font tables grow; Finish puts the tables in front of it.
class TRTFFileOut {
 public:
  static constexpr std::uint32_t kMaxLineLength = 240;
  static constexpr int kMaxColours = 255;
  static constexpr int kMaxFonts = 255;
  static constexpr int kUnchangedStyle = 255;

  enum class Indent { kFirst, kLeft, kRight };

  TRTFFileOut() = default;
  TRTFFileOut(const TRTFFileOut&) = delete;
  TRTFFileOut& operator=(const TRTFFileOut&) = delete;

  // 1-based colour numbers; -1 when not added / when 255 colours exist.
  int ColourNumber(Colorref colour) const;
  int AddColour(Colorref colour);
  // 0-based font numbers; faces compare without regard to ASCII case.
  // AddFont gives -1 when 255 fonts exist.
  int FontNumber(std::string_view faceName) const;
  int AddFont(std::string_view faceName, std::uint8_t pitchAndFamily);

  // New current attributes: style kUnchangedStyle, font, size or colour -1
  // keep the current value. A change closes an open attribute group.
  void SetAttributes(int newStyle, int newFont, int newSize, int newColour);
  // Writes bytes to the body. With opensGroup, text is written inside an
  // attribute group that carries the current attributes (opened when none is
  // open). Before a write that would make the line longer than 240 bytes
  // (counting the '}' an open group still needs) the group is closed and the
  // line broken; the next text reopens the group.
  void WriteText(const std::uint8_t* bytes, std::uint32_t length, bool opensGroup);
  void WriteControl(std::string_view control);
  // Closes an open group, then writes "\fi", "\li" or "\ri" with the value.
  void WriteIndent(Indent which, int value);

  // The complete document; false when memory ran out. Call once, at the end.
  bool Finish(std::vector<std::uint8_t>& document);

 private:
  struct FontNode {
    std::string faceName;
    std::uint8_t number = 0;
    std::uint8_t pitchAndFamily = 0;
  };

  void Emit(std::string_view bytes);
  void CloseGroup();
  void BreakLine();
  std::string GroupOpener() const;

  storage::BUFFile body;
  int style = 0;
  std::vector<Colorref> colourTable;
  int colour = -1;
  std::vector<FontNode> fontList;  // oldest first; the font table lists them newest first
  bool groupOpen = false;
  std::uint32_t lineLength = 0;
  std::uint32_t total = 0;
  int font = -1;
  int size = 28;
  int leftIndent = 0, rightIndent = 0, firstIndent = 0;
  bool failed = false;  // the body could not grow
};

// A stretch of a loaded document's text to convert: normally a whole entry,
// without its form feed. Positions past the text are cut to it.
struct ExportPart {
  const document::TTMZFile* document = nullptr;
  std::uint32_t position = 0;
  std::uint32_t length = 0;
};

// Entry n of a document (EntryLength bytes from its first byte).
ExportPart EntryPart(const document::TTMZFile& document, std::uint32_t n);
// The notice appended to exported entries: entry 1 of the copyright document.
inline ExportPart CopyrightPart(const document::TTMZFile& copyright) {
  return EntryPart(copyright, 1);
}

// The entry as an RTF document, the tail (when given) after two "\par ".
// Each part is formatted with its own document's tables.
std::optional<std::vector<std::uint8_t>> ExportRtf(const ExportPart& entry, const ExportPart* tail);
// The entry as 7-bit text, the tail (when given) after two line feeds.
// Bytes in the two pronunciation faces go through their own translation tables.
std::optional<std::string> ExportText(const ExportPart& entry, const ExportPart* tail);

}  // namespace veltrix::exports
