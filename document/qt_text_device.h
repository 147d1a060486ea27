#pragma once
// The text device over a QPainter: draws entry text on a widget, a QImage or a
// QPrinter. Logical units become device pixels by the scale of the mapping
// (twips through the window's mapping; 1 for a printer drawn in its pixels).

#include <QPainter>

#include <memory>

#include "document/layout.h"
#include "document/qt_font_source.h"

namespace veltrix::document {

class QtTextDevice final : public TextDevice {
 public:
  // Fonts are measured for the painter's device at the same scale, so a font
  // cache filled through this device fits only devices of that scale.
  QtTextDevice(QPainter& painter, double scaleX, double scaleY);
  QtTextDevice(QPainter& painter, const TWYSIWYGMapping& mapping)
      : QtTextDevice(painter, mapping.scaleX(), mapping.scaleY()) {}
  ~QtTextDevice() override;
  QtTextDevice(const QtTextDevice&) = delete;
  QtTextDevice& operator=(const QtTextDevice&) = delete;

  std::unique_ptr<FontHandle> createFont(const TFontRequest& request,
                                         TFontMetrics& metrics) override;
  std::int64_t shapeUtf8(const TSavedFont& font, std::span<const std::uint8_t> utf8,
                         std::vector<TGlyphExtent>* extents) override {
    return m_fonts.shapeUtf8(font, utf8, extents);
  }
  // Fonts that do not come from a Qt font source (or failed) draw nothing.
  void drawText(const TSavedFont& font, TColour colour, std::int32_t x, std::int32_t y,
                const TBox& clip, std::span<const std::uint8_t> bytes, bool utf8) override;
  // Inverts through a raster operation: widgets and images, not printers.
  void invertBox(const TBox& box) override;
  void pushClip(const TBox& box) override;
  void popClip() override;

  QRectF deviceRect(const TBox& box) const;

 private:
  QPainter& m_painter;
  double m_scaleX;
  double m_scaleY;
  QtFontSource m_fonts;
  int m_clipDepth = 0;
};

}  // namespace veltrix::document
