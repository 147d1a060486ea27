// The character map the reader gives a special face's TrueType file, over
// any file: lookups stay inside the bytes, and a rebuilt font maps each
// private code point to the glyph the input gives it (or to none) and each
// glyph row's letter to that same glyph.

#include <cstdint>
#include <span>

#include "document/font_file.h"
#include "document/glyphs.h"
#include "fuzz/fuzz_support.h"

using namespace veltrix::document;

// Input: a byte choosing the face, then the font file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto face = static_cast<GlyphFace>(data[0] % 3);
  const std::span<const std::uint8_t> font(data + 1, size - 1);
  for (const char32_t c : {char32_t(0x20), char32_t(0xF0A4), char32_t(0xFFFF), char32_t(0x10000)})
    (void)UnicodeGlyph(font, c);
  const auto mapped = WithLetterCharacterMap(face, font);
  if (!mapped) return 0;
  FUZZ_CHECK(mapped->size() % 4 == 0);
  for (int byte = 0; byte < 256; ++byte) {
    const std::uint16_t ours = UnicodeGlyph(*mapped, 0xF000 + char32_t(byte));
    FUZZ_CHECK(ours == 0 || ours == UnicodeGlyph(font, 0xF000 + char32_t(byte)));
    const GlyphEntry* entry = EntryForByte(face, static_cast<std::uint8_t>(byte));
    if (ours != 0 && entry && entry->text.size() == 1)
      FUZZ_CHECK(UnicodeGlyph(*mapped, entry->text.front()) == ours);
  }
  return 0;
}
