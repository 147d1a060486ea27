#pragma once
// The three forms in which a copied entry goes to the clipboard, made from
// the same entry and copyright notice in one pass each:
//
//   text   Unicode plain text (UTF-8): ordinary faces through code page 1252,
//          the special faces through their glyph letters, UTF-8 runs as they are; paragraphs end
//          with a line feed, two line feeds come before the notice.
//   rtf    the RTF document exactly as ExportRtf writes it.
//   html   an HTML fragment of the same runs: bold, italic, underline,
//          strike-out, small capitals, super- and subscript, colours, faces
//          and sizes on spans; indents as margins on one block per paragraph.
//          Every '<', '>', '&' and quote of the entry text is escaped.
//
// Control bytes other than tab and line feed never reach the text or the HTML.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/rtf_writer.h"

namespace veltrix::exports {

struct ClipboardForms {
  std::string text;  // UTF-8
  std::vector<std::uint8_t> rtf;
  std::string html;  // UTF-8
};

// The three forms of the entry with the tail (when given) appended; nullopt
// when memory ran out.
std::optional<ClipboardForms> ExportClipboardForms(const ExportPart& entry, const ExportPart* tail);

// A part's text as UTF-8, control bytes included: one character per byte of
// ordinary faces (code page 1252) and special faces (their glyph letters);
// UTF-8 runs as they are, damage as U+FFFD.
std::string PartToUtf8(const ExportPart& part);

// The HTML fragment alone, as ExportClipboardForms makes it.
std::string ExportHtml(const ExportPart& entry, const ExportPart* tail);

}  // namespace veltrix::exports
