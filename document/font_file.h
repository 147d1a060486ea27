#pragma once
// The character maps of the special faces' TrueType files.
//
// The files that make_fonts.py builds map glyph n of a face at U+F000 + n and
// also at the code point code page 1252 gives byte n, so that a word processor
// reading RTF's \'xx shows the glyph. The reader draws the bytes at U+F000 + n
// and loads each file with a character map of its own
// (WithLetterCharacterMap), whose last Unicode subtable, the one Qt draws
// with, holds U+F000 + n and the letter the glyph draws (glyphs.h), nothing
// else. Qt's PDF writer takes a glyph's text from the lowest code point that
// reaches it, and so writes ə for byte 0x82 and ă for 0xC1, where the file's
// own map reads ‚ and Á. The file's own map stays as the full-repertoire
// subtable, which FreeType's automatic hinter and fontconfig choose: glyphs
// are hinted and fonts matched as from the file. The glyphs, their advances
// and every other table stay byte for byte what the file holds, so text is
// drawn exactly as from the file.
//
// The files come from a data directory and are read as hostile: every offset,
// count and length is checked before use, and work is bounded by the size.
//
// What is read (big-endian throughout):
//
//   font header        0  u32 version (0x00010000, "true" or "OTTO")
//                      4  u16 number of tables, 6 u16 ×3 search fields
//   table record   12+16i u32 tag, u32 checksum, u32 offset, u32 length
//   cmap header        0  u16 version, 2 u16 number of encoding records
//   encoding record  4+8i u16 platform, u16 encoding, u32 subtable offset
//   format 4           0  u16 4, u16 length, u16 language, 6 u16 2×segments,
//                      8  u16 ×3 search fields, 14 u16 end[segments],
//                         u16 pad, u16 start[], u16 delta[], u16 rangeOffset[],
//                         u16 glyph ids (rangeOffset counts from its own field)
//   format 12          0  u16 12, u16 pad, u32 length, u32 language,
//                     12  u32 groups, 16+12i u32 first code, u32 last, u32 glyph
//   maxp               4  u16 number of glyphs
//   head               8  u32 checkSumAdjustment

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/glyphs.h"

namespace veltrix::document {

// Files larger than this are not read here (the faces' files hold a few
// hundred glyphs, some tens of KiB); the loader takes them as they are.
inline constexpr std::size_t kMaxFaceFontBytes = 8u << 20;

// The glyph that a TrueType or OpenType file's Unicode character map gives a
// code point of the Basic Multilingual Plane, through the subtable Qt draws
// with (the last Unicode one); 0 when it gives none or the file or that
// subtable cannot be read.
std::uint16_t UnicodeGlyph(std::span<const std::uint8_t> font, char32_t codePoint);

// The file with its character map replaced as described above. The letters'
// subtable: for each byte n whose U+F000 + n the file maps, that glyph at
// U+F000 + n and at the one code point of the letter the glyph row of `face`
// gives byte n (a glyph
// of several code points, such as o͞o, keeps its private code point alone);
// a byte without a row keeps its code-page character when the file maps it
// to the same glyph (the space and punctuation every face carries). Nothing
// when the file is not a font whose map this can read, holds no private
// code point, or is larger than kMaxFaceFontBytes. The file's own map is
// copied for the code points of the Basic Multilingual Plane.
std::optional<std::vector<std::uint8_t>> WithLetterCharacterMap(
    GlyphFace face, std::span<const std::uint8_t> font);

}  // namespace veltrix::document
