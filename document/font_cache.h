#pragma once
// Fonts of entry text and the per-window cache of fonts with their metrics.
//
// Measuring and drawing entry text needs, for the run that covers a
// character, a font of the run's face, size and style and the advance width
// of each of its 256 codes. Creating a font and asking for its metrics is
// slow and a line switches fonts often, so every window that shows entry text
// keeps a most-recently-used cache of at most 100 fonts. Once an entry's fonts
// are cached, measuring a character is one lookup in a width table.

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <vector>

#include "document/tmz_file.h"

namespace veltrix::document {

// A font request: the font a run asks for. Zero-initialised, then filled by
// makeFontRequest; two requests name the same font exactly when every field is
// equal, which makes the request the cache key (colour is not part of it).
struct TFontRequest {
  std::int32_t lfHeight = 0;  // negative: character height in logical units
  std::int32_t lfWidth = 0;
  std::int32_t lfEscapement = 0;
  std::int32_t lfOrientation = 0;
  std::int32_t lfWeight = 0;        // 400 normal, 700 bold
  std::uint8_t lfItalic = 0;        // the masked style bit (0x02), not 1
  std::uint8_t lfUnderline = 0;     // 0x04
  std::uint8_t lfStrikeOut = 0;     // 0x80
  std::uint8_t lfCharSet = 0;       // 0 ANSI
  std::uint8_t lfOutPrecision = 0;  // 4 TrueType preferred
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;         // 2 proof
  std::uint8_t lfPitchAndFamily = 0;  // 16 roman, 32 swiss, 80 decorative
  // NUL-terminated; longer face names are cut to 31 bytes.
  std::array<char, 32> lfFaceName{};

  bool operator==(const TFontRequest&) const = default;
};

// Metrics of a created font, in the logical units of the device it was made for.
struct TFontMetrics {
  std::int16_t ascent = 0;
  std::int16_t descent = 0;  // height of a one-space extent minus ascent
  std::array<std::int16_t, 256> widths{};
};

// What a font source hands back for a created font; the device that draws
// with it knows its concrete type.
class FontHandle {
 public:
  virtual ~FontHandle() = default;
};

struct TSavedFont;

// Where the character (cluster) that a byte of shaped text belongs to lies,
// in logical units from the left end of the drawn text.
struct TGlyphExtent {
  std::int64_t left = 0;
  std::int64_t right = 0;
};

// Creates fonts for requests. A cache belongs to one source (one device and
// mapping): its fonts are drawn only by the device of that source.
class FontSource {
 public:
  virtual ~FontSource() = default;
  // Creates the font and fills its metrics in logical units; null when the
  // font cannot be created (the metrics are then ignored).
  virtual std::unique_ptr<FontHandle> createFont(const TFontRequest& request,
                                                 TFontMetrics& metrics) = 0;
  // The advance of the text of a UTF-8 run in a font of this source, shaped
  // as one piece (clusters, joining, the bidi order inside it, letters the
  // font lacks from a fallback font). `extents`, when given, gets one entry
  // per byte. Sources that do not shape keep this one: every character as
  // wide as its code-page byte in the font's widths (else as '?'), combining
  // marks without advance, left to right.
  virtual std::int64_t shapeUtf8(const TSavedFont& font, std::span<const std::uint8_t> utf8,
                                 std::vector<TGlyphExtent>* extents);
};

// One cached font.
struct TSavedFont {
  std::unique_ptr<FontHandle> font;  // null when creation failed
  TFontRequest logFont;              // the request it was made from: the key
  std::int16_t ascent = 0;
  std::int16_t descent = 0;
  std::array<std::int16_t, 256> widths{};
};

// The cache: fonts ordered from most to least recently used. Fonts stay at
// the same address while cached (a hit moves the node, not the font), so a
// pointer from GetFont is valid until the font is evicted or the cache dies.
class TSavedFontList {
 public:
  static constexpr std::size_t kLimit = 100;

  TSavedFontList() = default;
  TSavedFontList(const TSavedFontList&) = delete;
  TSavedFontList& operator=(const TSavedFontList&) = delete;

  // The cached font for the request, moved to the front; else a new font from
  // the source at the front, evicting the least recently used one when the
  // cache already holds kLimit fonts. A font whose creation failed is cached
  // with zero metrics, so it is not asked for again.
  const TSavedFont& lookup(FontSource& source, const TFontRequest& request);

  std::size_t size() const { return m_fonts.size(); }
  void clear() {
    m_fonts.clear();
    ++m_evictions;
  }
  // Fonts from most to least recently used.
  const std::list<TSavedFont>& fonts() const { return m_fonts; }
  // Counts the times a font left the cache: a pointer taken while it had a
  // value stays valid while it keeps it.
  std::uint64_t evictions() const { return m_evictions; }

 private:
  std::list<TSavedFont> m_fonts;
  std::uint64_t m_evictions = 0;
};

// The request for a run: size in half-points × 0.6 for superscript or
// subscript, else × 0.8 for small capitals; lfHeight = −trunc(size × sizeScale)
// (the product is computed in floating point and truncated once); weight 700
// for bold, else 400; italic, underline and strike-out are the masked style
// bits; charset 0, output precision 4, clip precision 0x20, quality 2; pitch
// and family from the first font-table entry; the face of the entry whose id
// is the run's font id, or "Arial" when none has it.
TFontRequest makeFontRequest(const TTextRun& run, std::span<const TFontEntry> fonts,
                             double sizeScale);

// The cached font for a run. sizeScale is logical units per half-point: 10 for
// twips, units per inch / 144 on a printer.
const TSavedFont& GetFont(FontSource& dc, const TTextRun& run, std::span<const TFontEntry> fonts,
                          TSavedFontList& cache, double sizeScale);

// The larger of two values: the running maximum of a line's ascent and descent.
constexpr std::uint16_t Widest(std::uint16_t a, std::uint16_t b) {
  return a > b ? a : b;
}

namespace detail {
constexpr std::array<std::uint8_t, 256> MakeSmallCapitals() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int u = i;
    if ((i >= 0x61 && i <= 0x7A) || (i >= 0xE0 && i <= 0xF6) || (i >= 0xF8 && i <= 0xFE))
      u = i - 0x20;
    if (i == 0x9A || i == 0x9C) u = i - 0x10;
    if (i == 0xFF) u = 0x9F;
    t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u);
  }
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kSmallCapitals = MakeSmallCapitals();
}  // namespace detail

// The upper-case form of a code-page byte, as small capitals measure and draw
// it: a-z, 9A, 9C, E0-F6, F8-FE and FF; every other byte (9E and F7 too) is itself.
constexpr std::uint8_t smallCapital(std::uint8_t byte) {
  return detail::kSmallCapitals[byte];
}

}  // namespace veltrix::document
