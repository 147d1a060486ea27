/*
 * Turns a text run into a font request, finds or creates the font for it, and measures text with
 * that font's widths. GetFont builds the request and passes it to the cache, which searches its
 * list from the most recently used end and calls the source only on a miss. The default shaping
 * then needs nothing but the saved width table.
 */
#include "document/font_cache.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "document/cp1252.h"

namespace veltrix::document {

namespace {

std::int16_t ClampMetric(std::int16_t value) {
  return value < 0 ? 0 : value;
}

}  // namespace

std::int64_t FontSource::shapeUtf8(const TSavedFont& font, std::span<const std::uint8_t> utf8,
                                   std::vector<TGlyphExtent>* extents) {
  const std::string_view text(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  if (extents) extents->clear();
  std::int64_t x = 0;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = decodeRunCharacter(text.substr(i), c);
    std::uint8_t byte = '?';
    // Whatever a failed conversion left in the byte is replaced, so the width comes from the
    // question mark.
    if (!unicodeToCp1252(c, byte)) byte = '?';
    const std::int64_t width = isCombiningMark(c) ? 0 : font.widths[byte];
    // A character's bytes share one extent, keeping the vector indexed by byte offset: with widths
    // 10 and 9, "aé" gives {0,10}, {10,19}, {10,19}.
    if (extents) extents->insert(extents->end(), length, TGlyphExtent{x, x + width});
    x += width;
    i += length;
  }
  return x;
}

const TSavedFont& TSavedFontList::lookup(FontSource& source, const TFontRequest& request) {
  for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
    if (it->logFont == request) {
      if (it != m_fonts.begin()) m_fonts.splice(m_fonts.begin(), m_fonts, it);
      return m_fonts.front();
    }
  }
  TFontMetrics metrics;
  std::unique_ptr<FontHandle> handle = source.createFont(request, metrics);
  // Eviction precedes insertion, so the list never exceeds the limit. At 100 fonts the miss
  // destroys the last one, and references to it held by callers end here.
  if (m_fonts.size() >= kLimit) {
    m_fonts.pop_back();
    ++m_evictions;
  }
  TSavedFont& saved = m_fonts.emplace_front();
  saved.logFont = request;
  if (handle) {
    saved.font = std::move(handle);
    // Layout keeps line heights as unsigned maxima: a source reporting a
    // negative ascent or descent must not turn into a huge line.
    saved.ascent = ClampMetric(metrics.ascent);
    saved.descent = ClampMetric(metrics.descent);
    saved.widths = metrics.widths;
  }
  return saved;
}

TFontRequest makeFontRequest(const TTextRun& run, std::span<const TFontEntry> fonts,
                             double sizeScale) {
  TFontRequest request;
  double size = run.size;
  if (run.style & (kSuperscript | kSubscript)) {
    size *= 0.6;
  } else if (run.style & kSmallCaps) {
    size *= 0.8;
  }
  const double height = size * sizeScale;
  // Sizes are at most 255 half-points; a scale from a hostile resolution must
  // still give a representable height.
  const double clamped = height > 0.0 ? std::min(height, 1.0e6) : 0.0;
  // A NaN or negative height has already become 0. A superscript run of size 25 at scale 300/144
  // gives 15 × 2.0833 = 31.25, hence -31.
  request.lfHeight = -static_cast<std::int32_t>(clamped);
  request.lfWeight = (run.style & kBold) ? 700 : 400;
  request.lfItalic = run.style & kItalic;
  request.lfUnderline = run.style & kUnderline;
  request.lfStrikeOut = run.style & kStrikeOut;
  request.lfCharSet = 0;
  request.lfOutPrecision = 4;
  request.lfClipPrecision = 0x20;
  request.lfQuality = 2;
  if (!fonts.empty()) request.lfPitchAndFamily = fonts.front().pitchAndFamily;
  std::string_view face = "Arial";
  for (const TFontEntry& entry : fonts) {
    if (entry.id == run.font) {
      face = entry.faceName;
      break;
    }
  }
  // The last byte stays zero as terminator, and the zeroed tail lets equal names compare equal as
  // whole arrays.
  const std::size_t n = std::min(face.size(), request.lfFaceName.size() - 1);
  std::memcpy(request.lfFaceName.data(), face.data(), n);
  return request;
}

const TSavedFont& GetFont(FontSource& dc, const TTextRun& run, std::span<const TFontEntry> fonts,
                          TSavedFontList& cache, double sizeScale) {
  return cache.lookup(dc, makeFontRequest(run, fonts, sizeScale));
}

}  // namespace veltrix::document
