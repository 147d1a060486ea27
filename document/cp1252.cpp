/*
 * Converts between code page 1252, UTF-8 and the characters drawn for the special phonetic and
 * symbol faces. Single bytes go through 256-entry tables, one built at compile time and three
 * fallback tables built on first use, while UTF-8 passes through one strict decoder that the run,
 * clicked-text and control-dropping functions share. That decoder reports bad input as length 0,
 * and each caller decides what to do then: substitute a character, treat the text as code page, or
 * copy the byte.
 */
#include "document/cp1252.h"

#include <array>
#include <cstddef>

#include "document/glyphs.h"
#include "platform/code_page.h"
#include "storage/ascii.h"

namespace veltrix::document {

using storage::AsciiEqualNoCase;

namespace {

using Table = std::array<char16_t, 256>;

constexpr Table MakeCp1252() {
  Table t{};
  for (std::size_t i = 0; i < 256; ++i)
    t[i] = platform::AnsiToUnicode(static_cast<std::uint8_t>(i));
  return t;
}

constexpr Table kCp1252 = MakeCp1252();

// The letter a special face draws at `byte` when its font is not there: the
// glyph table's letter (the first code point of a composed one such as o͞o),
// or the code-page character for a byte the face leaves empty.
Table MakeFallback(GlyphFace face) {
  // Starting from the code page means that bytes without a glyph entry already have their
  // fallback. Code points of 0x10000 and above do not fit a char16_t, so those bytes keep the
  // code-page character too.
  Table t = MakeCp1252();
  for (const GlyphEntry& g : GlyphTable(face))
    if (!g.text.empty() && g.text.front() < 0x10000)
      t[g.byte] = static_cast<char16_t>(g.text.front());
  return t;
}

// The face's numeric value is the index, so the initialisers must stay in the order of the
// GlyphFace values.
const Table& Fallback(GlyphFace face) {
  static const Table tables[3] = {MakeFallback(GlyphFace::kPronunciation1),
                                  MakeFallback(GlyphFace::kPronunciation2),
                                  MakeFallback(GlyphFace::kSymbol)};
  return tables[static_cast<int>(face)];
}

}  // namespace

char16_t cp1252ToUnicode(std::uint8_t byte) {
  return kCp1252[byte];
}

SpecialFace specialFaceOf(std::string_view faceName) {
  if (AsciiEqualNoCase(faceName, "QVN Pronunciation1")) return SpecialFace::kPronunciation1;
  if (AsciiEqualNoCase(faceName, "QVN Pronunciation2")) return SpecialFace::kPronunciation2;
  if (AsciiEqualNoCase(faceName, "QVN Symbol")) return SpecialFace::kSymbol;
  return SpecialFace::kNone;
}

char16_t faceCharacter(SpecialFace face, std::uint8_t byte, bool faceLoaded) {
  if (face == SpecialFace::kNone) return kCp1252[byte];
  // With the font present the byte is mapped into the private use area, where symbol fonts keep
  // their glyphs: 0x41 becomes U+F041.
  if (faceLoaded) return static_cast<char16_t>(0xF000 + byte);
  switch (face) {
    case SpecialFace::kPronunciation1:
      return Fallback(GlyphFace::kPronunciation1)[byte];
    case SpecialFace::kPronunciation2:
      return Fallback(GlyphFace::kPronunciation2)[byte];
    case SpecialFace::kSymbol:
      return Fallback(GlyphFace::kSymbol)[byte];
    case SpecialFace::kNone:
      break;
  }
  return kCp1252[byte];
}

// Picks the shortest form by range, then writes six bits to each trailing byte. U+20AC takes
// three: E2 82 AC.
void appendUtf8(char32_t character, std::string& out) {
  const std::uint32_t c = character;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Returns the bytes used, or 0 for empty, truncated or malformed input. `out` is written only on
// success.
std::size_t decodeUtf8(std::string_view in, char32_t& out) {
  if (in.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(in[0]);
  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2, code = b0 & 0x1F, smallest = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, code = b0 & 0x0F, smallest = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, code = b0 & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (in.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  // `smallest` rejects overlong forms: C0 80 would decode to 0, below the 0x80 that two bytes must
  // reach. Surrogates and values past U+10FFFF are refused as well.
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  out = code;
  return length;
}

// Returns at least 1 for input that is not empty, so a loop that steps by the result always moves
// on, even through malformed bytes.
std::size_t decodeRunCharacter(std::string_view bytes, char32_t& out) {
  if (bytes.empty()) return 0;
  const std::size_t length = decodeUtf8(bytes, out);
  // The mask matches the last two code points of every plane, such as U+FFFE and U+1FFFF.
  const bool nonCharacter = (out >= 0xFDD0 && out <= 0xFDEF) || (out & 0xFFFE) == 0xFFFE;
  if (length == 0 || nonCharacter) {
    out = kReplacementCharacter;
    return 1;
  }
  return length;
}

bool isCombiningMark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) ||
         (c >= 0x0591 && c <= 0x05BD) || (c >= 0x0610 && c <= 0x061A) ||
         (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) ||
         (c >= 0x0900 && c <= 0x0903) || (c >= 0x093A && c <= 0x094F) ||
         (c >= 0x0951 && c <= 0x0957) || (c >= 0x0962 && c <= 0x0963) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Leaves `byte` untouched when it returns false.
bool unicodeToCp1252(char32_t character, std::uint8_t& byte) {
  // Everything below 0x80 and from 0xA0 on is its own code point; the rest of
  // the code page lives in 0x80-0x9F.
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
    byte = static_cast<std::uint8_t>(character);
    return true;
  }
  for (std::size_t i = 0; i < 32; ++i) {
    const char16_t code = platform::kAnsiHighCodes[i];
    // A slot that merely holds its own number is not a match, so a C1 control such as U+0081 is
    // reported as outside the code page.
    if (code == character && code != 0x80 + i) {
      byte = static_cast<std::uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) appendUtf8(kCp1252[static_cast<std::uint8_t>(c)], out);
  return out;
}

// Text stays as it is only if it is valid UTF-8 throughout and has a character the code page
// lacks; otherwise its bytes are read as code page. CE B1 (α) is kept, but C3 A9, valid UTF-8 for
// é, comes out as "Ã©".
std::string clickedTextToUtf8(std::string_view text) {
  bool beyondCodePage = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(text.substr(i), c);
    if (length == 0) return cp1252ToUtf8(text);
    std::uint8_t byte = 0;
    if (!unicodeToCp1252(c, byte)) beyondCodePage = true;
    i += length;
  }
  return beyondCodePage ? std::string(text) : cp1252ToUtf8(text);
}

// Without `utf8`, bytes from 0x80 up are copied unchanged, since the code page has printable
// characters in 0x80-0x9F.
std::string DropControls(std::string_view text, bool utf8, bool keepCarriageReturn) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      if (c == '\t' || c == '\n' || (c == '\r' && keepCarriageReturn)) out += static_cast<char>(c);
      continue;
    }
    // U+0080..U+009F are C2 80..C2 9F in UTF-8; the bidi controls start
    // with D8, E2 80 or E2 81.
    if (utf8 && c >= 0xC2) {
      char32_t code = 0;
      const std::size_t length = decodeUtf8(text.substr(i), code);
      if (length > 0 && ((code >= 0x80 && code <= 0x9F) || isBidiControl(code))) {
        // The loop's own ++i steps over the last byte: for C2 85, i moves by 1 here and by 1
        // there.
        i += length - 1;
        continue;
      }
    }
    // Only the lead byte of a kept character is copied here. Its trailing bytes, all below 0xC2,
    // follow one by one without being decoded, and malformed bytes pass through the same way.
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace veltrix::document
