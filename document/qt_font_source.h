#pragma once
// Fonts of entry text on Qt: font requests become QFonts at the size the
// device shows them, with their metrics in the window's logical units.
//
// The three special faces come from the data directory's TrueType files when
// those are loaded (loadDataFonts, which adds them with the character map of
// font_file.h); their bytes are then drawn as U+F000 + n of the face. Without them, and for faces this machine lacks, substitutes stand
// in: Arial, Times New Roman and Courier New by their metric-compatible
// Liberation faces, MS Sans Serif and the missing special faces by DejaVu Sans
// (which has the fallback letters of cp1252.h).

#include <QChar>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <array>
#include <memory>
#include <vector>

#include "document/cp1252.h"
#include "document/font_cache.h"

class QPaintDevice;

namespace veltrix::document {

// The TrueType files of a data directory: "QVNPRO1.TTF", "QVNPRO2.TTF", "QVNSYM.TTF".
// Adds each file that exists and loads to the application's fonts and returns
// their ids; missing or broken files are skipped silently, and their faces are
// then drawn through substitutes. Needs a QGuiApplication.
std::vector<int> loadDataFonts(const QString& dataDirectory);
// Removes fonts that loadDataFonts added.
void unloadDataFonts(const std::vector<int>& ids);
// Whether a special face is available from a loaded data-directory file.
bool isDataFaceLoaded(SpecialFace face);

// A created font: the QFont at device size and the character that shows each
// byte. Code-page text is measured and drawn in `codePageFont`: `font` itself,
// but for a loaded special face, whose bytes show only its own glyphs.
class QtFontHandle final : public FontHandle {
 public:
  QFont font;
  QFont codePageFont;
  std::array<QChar, 256> characters{};
};

// The text of a UTF-8 run as Qt text: damage as U+FFFD, control characters
// as spaces (they have no glyph). `unitBytes`, when given, gets for each
// UTF-16 unit the offset of the byte its character starts at.
QString utf8RunText(std::span<const std::uint8_t> utf8, std::vector<std::uint32_t>* unitBytes);

// Lays out the text of a UTF-8 run in one line, left to right as entry
// paragraphs run; the line is invalid for empty text.
QTextLine layoutUtf8Line(QTextLayout& layout);

class QtFontSource final : public FontSource {
 public:
  // device: what the fonts are measured for (its resolution gives point sizes);
  // scaleX, scaleY: device pixels per logical unit (mapping.scaleX() for a
  // window, 1 on a printer drawn in device pixels).
  QtFontSource(const QPaintDevice* device, double scaleX, double scaleY);

  // Never fails: a face this machine lacks is drawn with a substitute. The
  // widths are the QFontMetricsF advances in logical units, rounded; control
  // bytes are measured and drawn as spaces, as they have no glyph.
  std::unique_ptr<FontHandle> createFont(const TFontRequest& request,
                                         TFontMetrics& metrics) override;

  // Shapes through Qt's text layout (HarfBuzz), with the system's fonts for
  // letters the font lacks; fonts not made by a Qt source measure as the
  // default does.
  std::int64_t shapeUtf8(const TSavedFont& font, std::span<const std::uint8_t> utf8,
                         std::vector<TGlyphExtent>* extents) override;

  // The families asked for a face, the face itself first.
  static QStringList familiesFor(const QString& face, std::uint8_t pitchAndFamily);

 private:
  const QPaintDevice* m_device;
  double m_scaleX;
  double m_scaleY;
};

}  // namespace veltrix::document
