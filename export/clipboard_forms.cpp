/*
 * Converts a stretch of a document, and optionally a second one after it, into plain text, HTML
 * and RTF. Text and HTML come from loops of the same shape: decode the character at the walk's
 * position, write it, advance by the bytes it took, then let NextRun bring the run up to date. The
 * special face is kept between steps, so each loop looks it up again when NextRun reports a
 * change. HtmlWriter also tracks paragraphs, and ExportRtf supplies the RTF.
 */
#include "export/clipboard_forms.h"

#include <cstdio>
#include <new>
#include <string_view>

#include "document/cp1252.h"
#include "document/layout.h"
#include "export/part_walk.h"

namespace veltrix::exports {

namespace {

using detail::NextParagraph;
using detail::NextRun;
using detail::StartWalk;
using detail::Walk;

// A negative run index or a font id missing from the font table gives kNone, so the caller can
// decode the byte without a special face.
document::SpecialFace FaceOf(const Walk& walk) {
  if (walk.run < 0) return document::SpecialFace::kNone;
  const document::TTextRun& run = walk.document->Runs()[walk.run];
  const document::TFontEntry* font = walk.document->FontById(run.font);
  return font ? document::specialFaceOf(font->faceName) : document::SpecialFace::kNone;
}

// The character at the walk's position and, in `length`, the bytes it takes.
char32_t CharacterAt(const Walk& walk, document::SpecialFace face, std::size_t& length) {
  // One byte is one character except in UTF-8 runs, where Utf8CharacterAt says how many bytes to
  // step over. Callers add this length to the position.
  length = 1;
  if (detail::InUtf8Run(walk)) {
    char32_t c = 0;
    length = detail::Utf8CharacterAt(walk, c);
    return c;
  }
  return document::faceCharacter(face, walk.document->Text()[walk.position], false);
}

// Tab and line feed stay; every other C0 or C1 control and DEL goes.
bool IsDroppedControl(char32_t c) {
  // The test is on the decoded character, not the byte: a form feed (0x0C) goes and a no-break
  // space (0xA0) stays, while byte 0x85 in an ordinary face has already become U+2026 and is kept.
  return (c < 0x20 && c != 0x09 && c != 0x0A) || (c >= 0x7F && c < 0xA0);
}

void AppendText(std::string& out, const ExportPart& part) {
  Walk walk = StartWalk(part);
  if (!walk.document) return;
  document::SpecialFace face = FaceOf(walk);
  while (walk.position < walk.end) {
    std::size_t length = 1;
    const char32_t c = CharacterAt(walk, face, length);
    if (!IsDroppedControl(c)) document::appendUtf8(c, out);
    // A dropped character advances the walk too, otherwise the loop would stay on it. NextRun has
    // to come after the step because it judges the new position.
    walk.position += static_cast<std::uint32_t>(length);
    if (NextRun(walk)) face = FaceOf(walk);
  }
}

// --- HTML ------------------------------------------------------------------

void AppendEscaped(std::string& out, char32_t c) {
  // Each character is replaced on its own as it is written, so the '&' of an entity added here is
  // not escaped a second time.
  switch (c) {
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '&':
      out += "&amp;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&#39;";
      return;
    default:
      document::appendUtf8(c, out);
  }
}

// A face name inside a quoted CSS string inside a quoted attribute: only
// letters, digits, spaces, '-' and '_' are kept, so a damaged font table
// cannot end the string, the style or the tag.
std::string CssFaceName(std::string_view face) {
  std::string out;
  for (const char c : face) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
        c == '-' || c == '_')
      out.push_back(c);
  }
  return out;
}

// %g drops trailing zeros: 21 half-points give 10.5 and 720 twips give 36. The largest 16-bit twip
// value, 32767, gives 1638.35, which still fits its six significant digits.
std::string Points(int twipsOrHalfPoints, int perPoint) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(twipsOrHalfPoints) / perPoint);
  return buffer;
}

// Needs a walk with a run, since walk.run indexes the run table directly; OpenSpan checks this
// first.
std::string SpanStyle(const Walk& walk) {
  const document::TTMZFile& document = *walk.document;
  const document::TTextRun& run = document.Runs()[walk.run];
  const document::TFontEntry* font = document.FontById(run.font);
  // An unknown font id borrows the first font of the table; with an empty table the name below is
  // Arial.
  if (!font && !document.Fonts().empty()) font = &document.Fonts()[0];
  std::string style = "font-family:'";
  style += CssFaceName(font ? std::string_view(font->faceName) : "Arial");
  style += (font && font->pitchAndFamily == 16) ? "',serif" : "',sans-serif";
  style += ";font-size:" + Points(run.size, 2) + "pt";
  const document::TColour c = document.ColourAt(run.colour);
  char colour[16];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", c.red, c.green, c.blue);
  style += ";color:";
  style += colour;
  if (run.style & document::kBold) style += ";font-weight:bold";
  if (run.style & document::kItalic) style += ";font-style:italic";
  // Both lines must share one text-decoration, because a second declaration would override the
  // first instead of adding to it.
  if (run.style & (document::kUnderline | document::kStrikeOut)) {
    style += ";text-decoration:";
    if (run.style & document::kUnderline) style += "underline";
    if ((run.style & document::kUnderline) && (run.style & document::kStrikeOut)) style += ' ';
    if (run.style & document::kStrikeOut) style += "line-through";
  }
  if (run.style & document::kSmallCaps) style += ";font-variant:small-caps";
  // vertical-align takes one value, so superscript wins when both bits are set.
  if (run.style & document::kSuperscript) {
    style += ";vertical-align:super";
  } else if (run.style & document::kSubscript) {
    style += ";vertical-align:sub";
  }
  return style;
}

std::string BlockStyle(const Walk& walk) {
  // The zero margin comes first so that the side margins added after it override it. An indent of
  // 360 twips becomes 18pt, and a negative first indent makes a hanging paragraph.
  std::string style = "margin:0";
  if (walk.paragraph < 0) return style;
  const document::TParagraphFormat& p = walk.document->Paragraphs()[walk.paragraph];
  style += ";margin-left:" + Points(p.leftIndent, 20) + "pt";
  style += ";margin-right:" + Points(p.rightIndent, 20) + "pt";
  style += ";text-indent:" + Points(p.firstIndent, 20) + "pt";
  return style;
}

// Builds the HTML body piece by piece. A paragraph and its span are opened only when a character
// is about to be written, and a span lies inside an open block, so CloseBlock closes the span
// first.
class HtmlWriter {
 public:
  void Part(const ExportPart& part) {
    Walk walk = StartWalk(part);
    if (!walk.document) return;
    document::SpecialFace face = FaceOf(walk);
    bool runChanged = true;
    while (walk.position < walk.end) {
      const std::uint8_t b = walk.document->Text()[walk.position];
      std::size_t length = 1;
      // Paragraph and entry ends are recognised by their raw byte and become markup, not
      // characters.
      if (b == document::kParagraphEnd || b == document::kEntryEnd) {
        CloseBlock();
      } else {
        const char32_t c = CharacterAt(walk, face, length);
        if (!IsDroppedControl(c)) {
          if (!m_blockOpen) OpenBlock(walk);
          // Closing a block also closes its span, so a new paragraph needs a fresh span even in
          // the same run. runChanged is cleared only once a character is written, so a run of
          // nothing but dropped controls leaves no empty span.
          if (runChanged || !m_spanOpen) OpenSpan(walk);
          runChanged = false;
          AppendEscaped(m_out, c);
        }
      }
      walk.position += static_cast<std::uint32_t>(length);
      if (NextRun(walk)) {
        face = FaceOf(walk);
        runChanged = true;
      }
      // Updated after the step, so that OpenBlock finds the paragraph record that applies at the
      // new position.
      NextParagraph(walk);
    }
    // The part may stop without a paragraph end, which would leave the last block open.
    CloseBlock();
  }

  // The empty paragraph that separates the entry from the notice.
  void Separator() { m_out += "<p style=\"margin:0\">&nbsp;</p>\n"; }

  std::string Finish() {
    CloseBlock();
    // pre-wrap keeps tabs and repeated spaces, which HTML would otherwise collapse.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head>\n"
           "<body style=\"white-space:pre-wrap\">\n" +
           m_out + "</body></html>\n";
  }

 private:
  void OpenBlock(const Walk& walk) {
    // A right-to-left paragraph (its first strong letter Arabic, Hebrew ...)
    // says so, so that it is ordered and aligned as the reader shows it.
    const bool rightToLeft = document::IsRightToLeftParagraphAt(
        *walk.document, walk.document->Text(), 0, walk.position);
    m_out += std::string(rightToLeft ? "<p dir=\"rtl\" style=\"" : "<p style=\"") +
             BlockStyle(walk) + "\">";
    m_blockOpen = true;
  }
  void OpenSpan(const Walk& walk) {
    // Closing the old span first puts spans side by side; nested ones would inherit the previous
    // run's styles.
    CloseSpan();
    if (walk.run < 0) return;
    m_out += "<span style=\"" + SpanStyle(walk) + "\">";
    m_spanOpen = true;
  }
  void CloseSpan() {
    if (!m_spanOpen) return;
    m_out += "</span>";
    m_spanOpen = false;
  }
  void CloseBlock() {
    CloseSpan();
    if (!m_blockOpen) return;
    m_out += "</p>\n";
    m_blockOpen = false;
  }

  std::string m_out;
  bool m_blockOpen = false;
  bool m_spanOpen = false;
};

}  // namespace

std::string PartToUtf8(const ExportPart& part) {
  std::string out;
  Walk walk = StartWalk(part);
  if (!walk.document) return out;
  document::SpecialFace face = FaceOf(walk);
  while (walk.position < walk.end) {
    std::size_t length = 1;
    document::appendUtf8(CharacterAt(walk, face, length), out);
    walk.position += static_cast<std::uint32_t>(length);
    if (NextRun(walk)) face = FaceOf(walk);
  }
  return out;
}

std::string ExportHtml(const ExportPart& entry, const ExportPart* tail) {
  HtmlWriter writer;
  writer.Part(entry);
  if (tail) {
    writer.Separator();
    writer.Part(*tail);
  }
  return writer.Finish();
}

std::optional<ClipboardForms> ExportClipboardForms(const ExportPart& entry,
                                                   const ExportPart* tail) {
  try {
    // ExportRtf reports failure with an empty optional, the string work below with bad_alloc. Both
    // end as nullopt, so a caller gets all the forms or none.
    std::optional<std::vector<std::uint8_t>> rtf = ExportRtf(entry, tail);
    if (!rtf) return std::nullopt;
    ClipboardForms forms;
    forms.rtf = std::move(*rtf);
    AppendText(forms.text, entry);
    if (tail) {
      forms.text += "\n\n";
      AppendText(forms.text, *tail);
    }
    forms.html = ExportHtml(entry, tail);
    return forms;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace veltrix::exports
