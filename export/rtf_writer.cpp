/*
 * Converts stretches of a document's text to RTF or to plain 7-bit text. Both converters walk the
 * bytes while following the run and paragraph records. For RTF, each new run sets the current
 * attributes, and text is then written into brace groups that carry them, on lines of limited
 * length. The body is buffered while the colour and font tables fill up, because RTF needs the
 * tables in front; Finish joins them and must come last. An entry and its tail share one writer,
 * and with it the tables. Plain text instead picks a byte translation table by the run's font
 * face.
 */
#include "export/rtf_writer.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>

#include "export/part_walk.h"
#include "storage/ascii.h"

namespace veltrix::exports {

namespace {

using detail::NextParagraph;
using detail::NextRun;
using detail::StartWalk;
using detail::Walk;
using document::TFontEntry;
using document::TTextRun;
using document::TTMZFile;
using storage::AsciiEqualNoCase;

// The whole byte is compared: 32 gives "swiss", while 34 gives "nil".
const char* FamilyWord(std::uint8_t pitchAndFamily) {
  switch (pitchAndFamily) {
    case 16:
      return "roman";
    case 32:
      return "swiss";
    case 80:
      return "decor";
    default:
      return "nil";  // RTF's word for an unknown family
  }
}

void Append(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// A face name as font-table text. The names come from the document's font
// table, so braces, backslashes, the ';' that ends a name, control bytes and
// bytes above 0x7E are written as escapes: a damaged name cannot end the
// table early or smuggle control words into the document.
void AppendFaceName(std::vector<std::uint8_t>& out, std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : name) {
    // Unsigned, because b >> 4 indexes kDigits below and a negative char would index before it.
    const auto b = static_cast<std::uint8_t>(c);
    if (b == '{' || b == '}' || b == '\\') {
      out.push_back('\\');
      out.push_back(b);
    } else if (b < 0x20 || b >= 0x7F || b == ';') {
      // A ';' (0x3B) becomes \'3b.
      Append(out, "\\'");
      out.push_back(static_cast<std::uint8_t>(kDigits[b >> 4]));
      out.push_back(static_cast<std::uint8_t>(kDigits[b & 0xF]));
    } else {
      out.push_back(b);
    }
  }
}

// A control word with a decimal argument, e.g. "\\cf" 3 -> "\\cf3".
std::string Word(std::string_view word, long value) {
  std::string text(word);
  text += std::to_string(value);
  return text;
}

// Translation of one face's bytes into 7-bit text: 0 drops the byte.
using Translation = std::array<std::uint8_t, 256>;

// Both ends belong to the range.
struct Mapping {
  std::uint8_t first, last;
  char to;  // 0: every byte of the range maps to itself
};

// The table starts as zeros, so a byte that no mapping names is dropped. {0xC0, 0xC6, 'A'} turns
// seven bytes into 'A'; {0x01, 0x7E, 0} keeps its bytes as they are.
Translation MakeTranslation(std::initializer_list<Mapping> mappings) {
  Translation table{};
  for (const Mapping& m : mappings) {
    // An int counter, since a std::uint8_t would wrap from 255 to 0 and never end a range that
    // reaches 0xFF.
    for (int b = m.first; b <= m.last; ++b) {
      table[b] = m.to ? static_cast<std::uint8_t>(m.to) : static_cast<std::uint8_t>(b);
    }
  }
  return table;
}

// Built once, on first use. WriteTextPart compares the address of this table to tell whether it is
// in force, so it has to stay a single object.
const Translation& DefaultTranslation() {
  static const Translation table = MakeTranslation({
      {0x01, 0x7E, 0},   {0x8A, 0x8A, 'S'}, {0x8C, 0x8C, 'O'}, {0x9A, 0x9A, 's'}, {0x9C, 0x9C, 'o'},
      {0x9F, 0x9F, 'Y'}, {0xC0, 0xC6, 'A'}, {0xC7, 0xC7, 'C'}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'},
      {0xD0, 0xD0, 'D'}, {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD7, 0xD7, 'X'}, {0xD8, 0xD8, 'O'},
      {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'}, {0xDF, 0xDF, 'B'}, {0xE0, 0xE6, 'a'}, {0xE7, 0xE7, 'c'},
      {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'}, {0xF0, 0xF0, 'd'}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'},
      {0xF8, 0xF8, 'o'}, {0xF9, 0xFC, 'u'}, {0xFD, 0xFD, 'y'}, {0xFF, 0xFF, 'y'},
  });
  return table;
}

// Here the letters that keep their value are listed one by one. Nothing below 0x41 has an entry,
// so spaces, digits and control bytes in this face are dropped, as are unlisted letters such as
// 'B'.
const Translation& Pronunciation1Translation() {
  static const Translation table = MakeTranslation({
      {0x41, 0x41, 0},   {0x43, 0x45, 0},   {0x47, 0x49, 0},   {0x4B, 0x4E, 0},   {0x52, 0x53, 0},
      {0x56, 0x56, 0},   {0x58, 0x58, 0},   {0x5A, 0x5A, 0},   {0x61, 0x61, 0},   {0x63, 0x65, 0},
      {0x67, 0x69, 0},   {0x6B, 0x6E, 0},   {0x72, 0x75, 0},   {0x78, 0x7A, 0},   {0x80, 0x83, 'e'},
      {0x84, 0x84, 'c'}, {0x85, 0x85, 'c'}, {0x86, 0x86, 'C'}, {0x87, 0x87, 'c'}, {0x88, 0x88, 'C'},
      {0x89, 0x89, 'c'}, {0x8A, 0x8A, 'g'}, {0x8B, 0x8B, 'g'}, {0x8C, 0x8C, 'G'}, {0x8D, 0x8D, 'h'},
      {0x8E, 0x8E, 'H'}, {0x90, 0x90, 'h'}, {0x91, 0x93, 'k'}, {0x94, 0x94, 'K'}, {0x98, 0x98, 'L'},
      {0x99, 0x99, 'l'}, {0x9A, 0x9A, 'l'}, {0x9C, 0x9C, 't'}, {0x9D, 0x9D, 't'}, {0x9E, 0x9E, 'y'},
      {0xA0, 0xA0, 'M'}, {0xA1, 0xA1, 'm'}, {0xA2, 0xA2, 'm'}, {0xA3, 0xA3, 'N'}, {0xA5, 0xA5, 'n'},
      {0xA6, 0xA6, 'r'}, {0xA7, 0xA7, 'R'}, {0xA8, 0xA8, 'r'}, {0xA9, 0xA9, 'r'}, {0xAA, 0xAE, 's'},
      {0xB1, 0xB1, 'z'}, {0xB2, 0xB2, 'z'}, {0xB3, 0xB3, 'V'}, {0xB5, 0xB5, 'u'}, {0xB6, 0xB6, 'X'},
      {0xB8, 0xB8, 'x'}, {0xB9, 0xB9, 'o'}, {0xBA, 0xBA, 'o'}, {0xBB, 0xBB, 't'}, {0xBC, 0xBC, 's'},
      {0xBD, 0xBD, 'o'}, {0xBE, 0xBE, 'n'}, {0xC0, 0xC3, 'a'}, {0xC4, 0xC4, 'A'}, {0xC5, 0xC5, 'A'},
      {0xC8, 0xCA, 'e'}, {0xCB, 0xCB, 'E'}, {0xCC, 0xCE, 'i'}, {0xD0, 0xD0, 'D'}, {0xD2, 0xD6, 'o'},
      {0xD8, 0xD8, 'o'}, {0xD9, 0xDC, 'u'}, {0xDD, 0xDD, 'y'}, {0xE0, 0xE0, 'a'}, {0xE2, 0xE2, 'a'},
      {0xE3, 0xE3, 'a'}, {0xE6, 0xE6, 'e'}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEE, 'i'}, {0xF0, 0xF0, 'd'},
      {0xF2, 0xF4, 'o'}, {0xF5, 0xF5, 'O'},
  });
  return table;
}

// Built like the first pronunciation table, but the same byte can give another letter: 0xAA is 's'
// there and 'S' here, 0xBB is 't' there and 'k' here.
const Translation& Pronunciation2Translation() {
  static const Translation table = MakeTranslation({
      {0x43, 0x43, 0},   {0x4C, 0x4C, 0},   {0x53, 0x53, 0},   {0x5A, 0x5A, 0},   {0x61, 0x61, 0},
      {0x63, 0x65, 0},   {0x67, 0x67, 0},   {0x6A, 0x6A, 0},   {0x6C, 0x6E, 0},   {0x72, 0x75, 0},
      {0x79, 0x7A, 0},   {0x84, 0x84, 'c'}, {0x8A, 0x8A, 'g'}, {0x98, 0x9A, 'l'}, {0x9B, 0x9B, 'j'},
      {0x9C, 0x9C, 't'}, {0x9E, 0x9E, 'y'}, {0xA0, 0xA0, 'm'}, {0xA1, 0xA1, 'm'}, {0xA5, 0xA5, 'n'},
      {0xA6, 0xA9, 'r'}, {0xAA, 0xAA, 'S'}, {0xAB, 0xAE, 's'}, {0xB0, 0xB0, 'z'}, {0xB1, 0xB1, 'Z'},
      {0xB2, 0xB2, 'z'}, {0xB9, 0xB9, 'z'}, {0xBA, 0xBA, 'o'}, {0xBB, 0xBB, 'k'}, {0xBC, 0xBC, 'o'},
      {0xBD, 0xBD, 'o'}, {0xBE, 0xBE, 'c'}, {0xC0, 0xC0, 'a'}, {0xC1, 0xC1, 'a'}, {0xC7, 0xC7, 'C'},
      {0xC8, 0xC8, 'e'}, {0xC9, 0xC9, 'e'}, {0xD0, 0xD0, 'd'}, {0xD1, 0xD1, 'n'}, {0xD9, 0xD9, 'u'},
      {0xE7, 0xE7, 'c'}, {0xE8, 0xEA, 'e'}, {0xF1, 0xF1, 'n'},
  });
  return table;
}

// The ASCII letter that stands for a character of a UTF-8 run where only
// ASCII can go (the fallback of an RTF \\u character, 7-bit text): Cyrillic
// and Greek letters by their usual Latin letter, others by none (0).
// The Greek letter under the accents and breathings of an accented one
// (ά, ἀ, ῆ ...), or the character itself.
char32_t GreekBase(char32_t c) {
  struct Range {
    char32_t first, last, base;
  };
  // The ranges are inclusive and do not overlap, so their order does not affect the result. ῆ
  // (U+1FC6) falls in 0x1FC2..0x1FC7 and gives η (U+03B7).
  static constexpr Range kRanges[] = {
      {0x0386, 0x0386, 0x0391}, {0x0388, 0x0388, 0x0395}, {0x0389, 0x0389, 0x0397},
      {0x038A, 0x038A, 0x0399}, {0x038C, 0x038C, 0x039F}, {0x038E, 0x038E, 0x03A5},
      {0x038F, 0x038F, 0x03A9}, {0x0390, 0x0390, 0x03B9}, {0x03AA, 0x03AA, 0x0399},
      {0x03AB, 0x03AB, 0x03A5}, {0x03AC, 0x03AC, 0x03B1}, {0x03AD, 0x03AD, 0x03B5},
      {0x03AE, 0x03AE, 0x03B7}, {0x03AF, 0x03AF, 0x03B9}, {0x03B0, 0x03B0, 0x03C5},
      {0x03CA, 0x03CA, 0x03B9}, {0x03CB, 0x03CB, 0x03C5}, {0x03CC, 0x03CC, 0x03BF},
      {0x03CD, 0x03CD, 0x03C5}, {0x03CE, 0x03CE, 0x03C9}, {0x1F00, 0x1F07, 0x03B1},
      {0x1F08, 0x1F0F, 0x0391}, {0x1F10, 0x1F17, 0x03B5}, {0x1F18, 0x1F1F, 0x0395},
      {0x1F20, 0x1F27, 0x03B7}, {0x1F28, 0x1F2F, 0x0397}, {0x1F30, 0x1F37, 0x03B9},
      {0x1F38, 0x1F3F, 0x0399}, {0x1F40, 0x1F47, 0x03BF}, {0x1F48, 0x1F4F, 0x039F},
      {0x1F50, 0x1F57, 0x03C5}, {0x1F58, 0x1F5F, 0x03A5}, {0x1F60, 0x1F67, 0x03C9},
      {0x1F68, 0x1F6F, 0x03A9}, {0x1F70, 0x1F71, 0x03B1}, {0x1F72, 0x1F73, 0x03B5},
      {0x1F74, 0x1F75, 0x03B7}, {0x1F76, 0x1F77, 0x03B9}, {0x1F78, 0x1F79, 0x03BF},
      {0x1F7A, 0x1F7B, 0x03C5}, {0x1F7C, 0x1F7D, 0x03C9}, {0x1F80, 0x1F87, 0x03B1},
      {0x1F88, 0x1F8F, 0x0391}, {0x1F90, 0x1F97, 0x03B7}, {0x1F98, 0x1F9F, 0x0397},
      {0x1FA0, 0x1FA7, 0x03C9}, {0x1FA8, 0x1FAF, 0x03A9}, {0x1FB0, 0x1FB7, 0x03B1},
      {0x1FB8, 0x1FBC, 0x0391}, {0x1FC2, 0x1FC7, 0x03B7}, {0x1FC8, 0x1FCC, 0x0397},
      {0x1FD0, 0x1FD7, 0x03B9}, {0x1FD8, 0x1FDB, 0x0399}, {0x1FE0, 0x1FE3, 0x03C5},
      {0x1FE4, 0x1FE5, 0x03C1}, {0x1FE6, 0x1FE7, 0x03C5}, {0x1FE8, 0x1FEB, 0x03A5},
      {0x1FEC, 0x1FEC, 0x03A1}, {0x1FF2, 0x1FF7, 0x03C9}, {0x1FF8, 0x1FFC, 0x03A9},
  };
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return r.base;
  return c;
}

// Tries ASCII first, then the code page through the default translation, then the Cyrillic and
// Greek letter strings. A result of 0 means that no letter stands for the character; callers drop
// it or write '?'.
char ReadableAscii(char32_t c) {
  // а..я and α..ω, one letter each (η and ω as e and o, as transliterated
  // Greek reads in plain letters).
  static constexpr std::string_view kCyrillic = "abvgdezzijklmnoprstufhccss'y'eua";
  // Each string holds one letter per code point of its block: 32 for U+0430..U+044F and 25 for
  // U+03B1..U+03C9, where both sigmas have their own 's'. Adding or removing a letter would shift
  // the ones after it.
  static constexpr std::string_view kGreek = "abgdezetiklmnxoprsstyfcpo";
  if (c < 0x80) return static_cast<char>(c);
  // Accents come off before the lookups, because the Greek string covers only the plain letters.
  c = GreekBase(c);
  std::uint8_t byte = 0;
  if (document::unicodeToCp1252(c, byte)) {
    const std::uint8_t ascii = DefaultTranslation()[byte];
    // A character the code page has is settled here, even when its byte has no translation; é
    // (0xE9) gives 'e'.
    return ascii >= 0x20 && ascii < 0x7F ? static_cast<char>(ascii) : 0;
  }
  if (c >= 0x0430 && c <= 0x044F) return kCyrillic[c - 0x0430];
  if (c >= 0x0410 && c <= 0x042F) {
    const char lower = kCyrillic[c - 0x0410];
    // The hard and soft signs map to an apostrophe, which has no capital: 0x27 - 0x20 would be a
    // control byte.
    return lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 0x20) : lower;
  }
  // ё and Ё lie outside the two 32-letter blocks.
  if (c == 0x0451) return 'e';
  if (c == 0x0401) return 'E';
  if (c >= 0x03B1 && c <= 0x03C9) return kGreek[c - 0x03B1];
  // U+03A2 is unassigned; it is the gap opposite the final sigma. Σ (U+03A3) has index 18, the
  // second 's', and gives 'S'. The Greek string holds only letters, so the subtraction needs no
  // check.
  if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) {
    const char lower = kGreek[c - 0x0391];
    return static_cast<char>(lower - 0x20);
  }
  return 0;
}

// Makes the run's colour and font current, adding them to the output tables on first use. Nothing
// is written for the attributes yet; the next text opens a group with them.
void ApplyRun(TRTFFileOut& out, const Walk& walk) {
  if (walk.run < 0) return;
  const TTMZFile& document = *walk.document;
  const TTextRun& run = document.Runs()[walk.run];
  const document::TColour c = document.ColourAt(run.colour);
  const Colorref colour = MakeColorref(c.red, c.green, c.blue);
  int colourNumber = out.ColourNumber(colour);
  // With the table full AddColour gives -1, which SetAttributes takes as "unchanged", so the text
  // keeps the colour before it. A full font table works the same way.
  if (colourNumber < 0) colourNumber = out.AddColour(colour);
  // A font id without an entry uses the document's first font; a document
  // without fonts is written in Arial.
  const TFontEntry* entry = document.FontById(run.font);
  if (!entry && !document.Fonts().empty()) entry = &document.Fonts()[0];
  const std::string_view face = entry ? std::string_view(entry->faceName) : "Arial";
  int fontNumber = out.FontNumber(face);
  // 32 is the family that FamilyWord writes as "swiss", which suits Arial.
  if (fontNumber < 0) fontNumber = out.AddFont(face, entry ? entry->pitchAndFamily : 32);
  // Bit 0x40 has no meaning; without it no style byte reads as "unchanged" (255).
  out.SetAttributes(run.style & ~0x40, fontNumber, run.size, colourNumber);
}

// Writes all three indents, zeros included: RTF carries paragraph settings over to the next
// paragraph, and no \pard is written to reset them.
void ApplyParagraph(TRTFFileOut& out, const Walk& walk) {
  if (walk.paragraph < 0) return;
  const document::TParagraphFormat& p = walk.document->Paragraphs()[walk.paragraph];
  out.WriteIndent(TRTFFileOut::Indent::kFirst, p.firstIndent);
  out.WriteIndent(TRTFFileOut::Indent::kLeft, p.leftIndent);
  out.WriteIndent(TRTFFileOut::Indent::kRight, p.rightIndent);
}

void WriteRtfPart(TRTFFileOut& out, const ExportPart& part) {
  Walk walk = StartWalk(part);
  // A part without a loaded document adds nothing and is not an error; the export still yields a
  // result.
  if (!walk.document) return;
  // The walk already stands on the records of the first byte, and NextRun and NextParagraph report
  // only later changes, so the first ones are applied here.
  ApplyRun(out, walk);
  ApplyParagraph(out, walk);
  const std::uint8_t* text = walk.document->Text();
  while (walk.position < walk.end) {
    const std::uint8_t b = text[walk.position];
    // Bytes below 0x80 take the common path in UTF-8 runs too, as they are plain ASCII there; that
    // covers tabs and escapes.
    if (b >= 0x80 && detail::InUtf8Run(walk)) {
      // A character of a UTF-8 run: the code page's byte where it has one,
      // else \uN (UTF-16 units as signed numbers) with a readable fallback.
      char32_t c = 0;
      const std::size_t length = detail::Utf8CharacterAt(walk, c);
      std::uint8_t byte = 0;
      std::string written;
      static constexpr char kDigits[] = "0123456789abcdef";
      if (document::unicodeToCp1252(c, byte) && byte >= 0x80) {
        written = {'\\', '\'', kDigits[byte >> 4], kDigits[byte & 0xF]};
      } else if (c >= 0xA0) {
        const char fallback = ReadableAscii(c);
        auto unit = [&](std::uint32_t u) {
          written += Word("\\u", static_cast<std::int16_t>(static_cast<std::uint16_t>(u)));
          // A brace or backslash would be read as RTF syntax instead of a fallback, so '?'
          // replaces it, as it does when there is no letter.
          written +=
              fallback && fallback != '\\' && fallback != '{' && fallback != '}' ? fallback : '?';
        };
        if (c > 0xFFFF) {
          unit(0xD800 + ((c - 0x10000) >> 10));
          unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
          unit(c);
        }
      }
      // Stays empty for a character below U+00A0 that has no upper-half code page byte; it is left
      // out.
      if (!written.empty()) {
        // Each escape goes out in one call, because WriteText breaks lines only in front of the
        // bytes it is given. Split over two calls, an escape could be torn by a line break.
        out.WriteText(reinterpret_cast<const std::uint8_t*>(written.data()),
                      static_cast<std::uint32_t>(written.size()), true);
      }
      walk.position += static_cast<std::uint32_t>(length);
      if (NextRun(walk)) ApplyRun(out, walk);
      if (NextParagraph(walk)) ApplyParagraph(out, walk);
      continue;
    }
    if (b == document::kTab) {
      // The space ends the control word and is not part of the text.
      out.WriteControl("\\tab ");
    } else if (b == document::kParagraphEnd) {
      out.WriteControl("\\par ");
    } else if (b == document::kEntryEnd) {
      out.WriteControl("\\page ");
    } else if (b == '{' || b == '}' || b == '\\') {
      const std::uint8_t escaped[2] = {'\\', b};
      out.WriteText(escaped, 2, true);
    } else if (b >= 0x20 && b < 0x7F) {
      out.WriteText(&b, 1, true);
    } else {
      // Control bytes and the upper half as \'xx, so none reaches a terminal raw.
      static constexpr char kDigits[] = "0123456789abcdef";
      const std::uint8_t hex[4] = {'\\', '\'', static_cast<std::uint8_t>(kDigits[b >> 4]),
                                   static_cast<std::uint8_t>(kDigits[b & 0xF])};
      out.WriteText(hex, 4, true);
    }
    ++walk.position;
    // The position has to move first: both calls compare record starts with the byte that comes
    // next.
    if (NextRun(walk)) ApplyRun(out, walk);
    if (NextParagraph(walk)) ApplyParagraph(out, walk);
  }
}

// Only a face name selects a pronunciation table. A font id without an entry gets the default
// table here, whereas ApplyRun falls back to the document's first font.
const Translation& TranslationFor(const Walk& walk) {
  if (walk.run >= 0) {
    const TTextRun& run = walk.document->Runs()[walk.run];
    if (const TFontEntry* entry = walk.document->FontById(run.font)) {
      if (AsciiEqualNoCase(entry->faceName, "QVN Pronunciation1")) {
        return Pronunciation1Translation();
      }
      if (AsciiEqualNoCase(entry->faceName, "QVN Pronunciation2")) {
        return Pronunciation2Translation();
      }
    }
  }
  return DefaultTranslation();
}

void WriteTextPart(std::string& out, const ExportPart& part) {
  Walk walk = StartWalk(part);
  if (!walk.document) return;
  const Translation* table = &TranslationFor(walk);
  const std::uint8_t* text = walk.document->Text();
  while (walk.position < walk.end) {
    const std::uint8_t b = text[walk.position];
    if (b >= 0x80 && detail::InUtf8Run(walk)) {
      char32_t c = 0;
      walk.position += static_cast<std::uint32_t>(detail::Utf8CharacterAt(walk, c));
      // Characters of a UTF-8 run bypass the face's table; those without an ASCII letter are
      // dropped.
      if (const char ascii = ReadableAscii(c)) out.push_back(ascii);
      if (NextRun(walk)) table = &TranslationFor(walk);
      continue;
    }
    const std::uint8_t m = (*table)[b];
    // The tables hold 0 or 7-bit values, so this turns away just the dropped bytes.
    if (m >= 0x01 && m <= 0x7E) {
      out.push_back(static_cast<char>(m));
    } else if (table == &DefaultTranslation() && b == 0xA9) {
      out += "(C)";
    } else if (table == &DefaultTranslation() && b == 0xAE) {
      out += "(R)";
    }
    ++walk.position;
    // The table depends only on the run's font, so it is looked up again only when the run
    // changes.
    if (NextRun(walk)) table = &TranslationFor(walk);
  }
}

}  // namespace

int TRTFFileOut::ColourNumber(Colorref value) const {
  for (std::size_t i = 0; i < colourTable.size(); ++i) {
    if (colourTable[i] == value) return static_cast<int>(i + 1);
  }
  return -1;
}

int TRTFFileOut::AddColour(Colorref value) {
  if (colourTable.size() >= kMaxColours) return -1;
  colourTable.push_back(value);
  return static_cast<int>(colourTable.size());
}

int TRTFFileOut::FontNumber(std::string_view faceName) const {
  for (const FontNode& node : fontList) {
    if (AsciiEqualNoCase(node.faceName, faceName)) return node.number;
  }
  return -1;
}

int TRTFFileOut::AddFont(std::string_view faceName, std::uint8_t pitchAndFamily) {
  if (fontList.size() >= kMaxFonts) return -1;
  // The size before the insertion is the new number. The limit of 255 fonts keeps numbers within
  // 0..254, which fits the byte.
  const auto number = static_cast<std::uint8_t>(fontList.size());
  fontList.push_back(FontNode{std::string(faceName), number, pitchAndFamily});
  return number;
}

// Only records the values. An open group already names its attributes in its opener, so it is
// closed when one of them really changes; runs that look alike go on in the same group.
void TRTFFileOut::SetAttributes(int newStyle, int newFont, int newSize, int newColour) {
  const bool differs = (newStyle != kUnchangedStyle && newStyle != style) ||
                       (newFont != -1 && newFont != font) || (newSize != -1 && newSize != size) ||
                       (newColour != -1 && newColour != colour);
  if (differs) CloseGroup();
  if (newStyle != kUnchangedStyle) style = newStyle;
  if (newFont != -1) font = newFont;
  if (newSize != -1) size = newSize;
  if (newColour != -1) colour = newColour;
}

void TRTFFileOut::Emit(std::string_view bytes) {
  // The first failed write stops the later ones, and Finish reports it, so callers need not check
  // each write. Empty input is skipped because a result of 0 counts as failure.
  if (failed || bytes.empty()) return;
  if (body.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 0) failed = true;
}

// The '}' always fits: every write inside a group leaves room for it.
void TRTFFileOut::CloseGroup() {
  if (!groupOpen) return;
  Emit("}");
  ++lineLength;
  groupOpen = false;
}

// RTF readers ignore CR LF between pieces of text, so the break does not show. The group is closed
// first, and its '}' still belongs to the old line.
void TRTFFileOut::BreakLine() {
  CloseGroup();
  Emit("\r\n");
  total += lineLength;
  lineLength = 0;
}

std::string TRTFFileOut::GroupOpener() const {
  std::string opener = "{";
  if (style & document::kBold) opener += "\\b";
  if (style & document::kItalic) opener += "\\i";
  if (style & document::kUnderline) opener += "\\ul";
  if (style & document::kSuperscript) opener += "\\up6";
  if (style & document::kSubscript) opener += "\\down6";
  if (style & document::kSmallCaps) opener += "\\scaps";
  if (colour != -1) opener += Word("\\cf", colour);
  if (font != -1) opener += Word("\\f", font);
  if (size != -1) opener += Word("\\fs", size);
  // The space ends the last control word; without it a digit at the start of the text would join
  // the size. Bold in colour 1, font 0, size 28 gives "{\b\cf1\f0\fs28 ", 16 bytes.
  if (opener.size() > 1) opener += ' ';
  return opener;
}

void TRTFFileOut::WriteText(const std::uint8_t* bytes, std::uint32_t length, bool opensGroup) {
  const bool inGroup = opensGroup || groupOpen;
  std::string opener = opensGroup && !groupOpen ? GroupOpener() : std::string();
  // At line length 230, one byte with a 16-byte opener and the '}' needs 248 and breaks the line;
  // at 220 it needs 238 and fits. The 64-bit sum cannot overflow.
  const std::uint64_t needed =
      std::uint64_t{lineLength} + opener.size() + length + (inGroup ? 1 : 0);
  // On an empty line a break would gain nothing, so an overlong piece is written whole.
  if (lineLength > 0 && needed > kMaxLineLength) {
    BreakLine();
    // The break closed the group, so an opener is needed now even if the group was open on entry.
    if (opensGroup) opener = GroupOpener();
  }
  if (!opener.empty()) {
    Emit(opener);
    lineLength += static_cast<std::uint32_t>(opener.size());
    groupOpen = true;
  }
  Emit({reinterpret_cast<const char*>(bytes), length});
  lineLength += length;
}

// Does not open a group: the control lands inside the one that is open, or else directly in the
// body.
void TRTFFileOut::WriteControl(std::string_view control) {
  WriteText(reinterpret_cast<const std::uint8_t*>(control.data()),
            static_cast<std::uint32_t>(control.size()), false);
}

void TRTFFileOut::WriteIndent(Indent which, int value) {
  // Settings made inside a group end with its '}', so an indent written there would be lost. It
  // also means that the next write starts with '{', a backslash or a line break, which ends the
  // number without a space.
  CloseGroup();
  const char* word = which == Indent::kFirst ? "\\fi" : which == Indent::kLeft ? "\\li" : "\\ri";
  WriteControl(Word(word, value));
  (which == Indent::kFirst  ? firstIndent
   : which == Indent::kLeft ? leftIndent
                            : rightIndent) = value;
}

bool TRTFFileOut::Finish(std::vector<std::uint8_t>& document) {
  CloseGroup();
  // Checked after CloseGroup, whose '}' can fail as well. On this path the caller's buffer is left
  // as it was.
  if (failed) return false;
  const auto content = body.Contents();
  document.clear();
  // Only an estimate to save regrowth: the longest colour entry takes 27 bytes.
  document.reserve(content.size() + 64 + colourTable.size() * 32 + fontList.size() * 300);
  Append(document, "{\\rtf1\\ansi\r\n");
  if (!colourTable.empty()) {
    // The lone ';' is entry 0, the reader's default colour. The first added colour is therefore
    // \cf1, in line with the numbers from ColourNumber.
    Append(document, "{\\colortbl;");
    for (Colorref c : colourTable) {
      // Red is the low byte: 0x0000FF gives \red255\green0\blue0.
      Append(document, Word("\\red", c & 0xFF));
      Append(document, Word("\\green", (c >> 8) & 0xFF));
      Append(document, Word("\\blue", (c >> 16) & 0xFF));
      Append(document, ";\r\n");
    }
    Append(document, "}\r\n");
  }
  if (!fontList.empty()) {
    Append(document, "{\\fonttbl\r\n");
    for (auto node = fontList.rbegin(); node != fontList.rend(); ++node) {
      Append(document, "{");
      Append(document, Word("\\f", node->number));
      // Joined with the family word: "\f" and "swiss" make \fswiss. The entry names its own number
      // above, so the list order does not change what \f0 means.
      Append(document, "\\f");
      Append(document, FamilyWord(node->pitchAndFamily));
      Append(document, "\\fcharset0\\fprq2 ");
      AppendFaceName(document, node->faceName);
      Append(document, ";}\r\n");
    }
    Append(document, "}\r\n");
  }
  // Attributes current at the end of the body; a body that never applied a
  // run has no colour or font to name.
  if (colour != -1) Append(document, Word("\\cf", colour));
  if (font != -1) Append(document, Word("\\f", font));
  Append(document, Word("\\fs", size));
  // Ends the \fs number before the body begins.
  Append(document, " ");
  document.insert(document.end(), content.begin(), content.end());
  // Closes the "{\rtf1" group.
  Append(document, "}\r\n");
  return true;
}

ExportPart EntryPart(const document::TTMZFile& document, std::uint32_t n) {
  const document::EntryLocation location = document::LocateEntry(document, n);
  // The part only points to the document, which must stay alive until the export is done.
  return ExportPart{&document, location.position, location.length};
}

std::optional<std::vector<std::uint8_t>> ExportRtf(const ExportPart& entry,
                                                   const ExportPart* tail) {
  try {
    TRTFFileOut out;
    // Both parts use the same writer, so a colour or face found in both documents gets one table
    // entry. The tail starts by applying its own run and indents, replacing those of the entry.
    WriteRtfPart(out, entry);
    if (tail) {
      out.WriteControl("\\par ");
      out.WriteControl("\\par ");
      WriteRtfPart(out, *tail);
    }
    std::vector<std::uint8_t> document;
    // The body reports lack of memory through Finish, while the strings and vectors throw; both
    // end as nullopt.
    if (!out.Finish(document)) return std::nullopt;
    return document;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

std::optional<std::string> ExportText(const ExportPart& entry, const ExportPart* tail) {
  try {
    std::string text;
    WriteTextPart(text, entry);
    if (tail) {
      text += "\n\n";
      WriteTextPart(text, *tail);
    }
    return text;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace veltrix::exports
