#include "document/qt_font_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <map>

#include "document/font_file.h"
#include "document/glyphs.h"
#include "storage/data_files.h"

namespace veltrix::document {

namespace {

constexpr const auto& kDataFontFiles = storage::files::kFontFiles;

// Family names of the special faces the loaded files provide, by face, and
// the font ids that provide them.
struct LoadedFaces {
  std::map<SpecialFace, QString> families;
  std::map<int, std::vector<SpecialFace>> byId;
};

LoadedFaces& loadedFaces() {
  static LoadedFaces faces;
  return faces;
}

std::int16_t toInt16(double value) {
  return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

// Fractional metrics rounded up to whole pixels; a value that is a whole
// number but for floating-point noise stays that number.
double wholePixels(double pixels) {
  return std::max(0.0, std::ceil(pixels - 1e-6));
}

QString faceName(const TFontRequest& request) {
  const auto end = std::find(request.lfFaceName.begin(), request.lfFaceName.end(), '\0');
  return QString::fromLatin1(request.lfFaceName.data(), end - request.lfFaceName.begin());
}

// Adds the file of a special face with the reader's character map
// (font_file.h), so that a PDF made from the text says the letters it shows;
// a file that cannot be read so, or turns out to hold another face, is added
// as it is.
int addFaceFile(const QString& path, const char* file) {
  std::optional<GlyphFace> face;
  for (const GlyphFace f : {GlyphFace::kPronunciation1, GlyphFace::kPronunciation2,
                            GlyphFace::kSymbol})
    if (FontFileName(f) == file) face = f;
  QFile in(path);
  if (face && in.open(QIODevice::ReadOnly) && in.size() <= qint64(kMaxFaceFontBytes)) {
    const QByteArray bytes = in.read(qint64(kMaxFaceFontBytes) + 1);
    const auto mapped = WithLetterCharacterMap(
        *face, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                         std::size_t(bytes.size())));
    if (mapped) {
      const int id = QFontDatabase::addApplicationFontFromData(
          QByteArray(reinterpret_cast<const char*>(mapped->data()), qsizetype(mapped->size())));
      if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.size() == 1 && FaceByName(families.front().toStdString()) == face) return id;
        QFontDatabase::removeApplicationFont(id);
      }
    }
  }
  return QFontDatabase::addApplicationFont(path);
}

}  // namespace

std::vector<int> loadDataFonts(const QString& dataDirectory) {
  std::vector<int> ids;
  for (const char* file : kDataFontFiles) {
    const QString path = QDir(dataDirectory).filePath(QString::fromLatin1(file));
    if (!QFileInfo(path).isFile()) continue;
    const int id = addFaceFile(path, file);
    if (id < 0) continue;
    ids.push_back(id);
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
      const SpecialFace face = specialFaceOf(family.toStdString());
      if (face == SpecialFace::kNone) continue;
      loadedFaces().families[face] = family;
      loadedFaces().byId[id].push_back(face);
    }
  }
  return ids;
}

void unloadDataFonts(const std::vector<int>& ids) {
  LoadedFaces& faces = loadedFaces();
  for (const int id : ids) {
    QFontDatabase::removeApplicationFont(id);
    const auto it = faces.byId.find(id);
    if (it == faces.byId.end()) continue;
    for (const SpecialFace face : it->second) faces.families.erase(face);
    faces.byId.erase(it);
  }
}

bool isDataFaceLoaded(SpecialFace face) {
  return loadedFaces().families.count(face) != 0;
}

QStringList QtFontSource::familiesFor(const QString& face, std::uint8_t pitchAndFamily) {
  const SpecialFace special = specialFaceOf(face.toStdString());
  if (special != SpecialFace::kNone) {
    const auto it = loadedFaces().families.find(special);
    if (it != loadedFaces().families.end()) return {it->second};
    return {QStringLiteral("DejaVu Sans")};
  }
  const QString lower = face.toLower();
  QString substitute;
  if (lower == u"arial" || lower == u"helvetica") {
    substitute = QStringLiteral("Liberation Sans");
  } else if (lower == u"times new roman" || lower == u"times" || lower == u"ms serif") {
    substitute = QStringLiteral("Liberation Serif");
  } else if (lower == u"courier new" || lower == u"courier") {
    substitute = QStringLiteral("Liberation Mono");
  } else if (lower == u"ms sans serif") {
    substitute = QStringLiteral("DejaVu Sans");
  } else {
    switch (pitchAndFamily & 0xF0) {
      case 0x10:
        substitute = QStringLiteral("Liberation Serif");
        break;
      case 0x20:
        substitute = QStringLiteral("Liberation Sans");
        break;
      case 0x30:
        substitute = QStringLiteral("Liberation Mono");
        break;
      default:
        substitute = QStringLiteral("DejaVu Sans");
        break;
    }
  }
  return {face, substitute};
}

QtFontSource::QtFontSource(const QPaintDevice* device, double scaleX, double scaleY)
    : m_device(device),
      m_scaleX(scaleX > 0 && std::isfinite(scaleX) ? scaleX : 1.0),
      m_scaleY(scaleY > 0 && std::isfinite(scaleY) ? scaleY : 1.0) {}

std::unique_ptr<FontHandle> QtFontSource::createFont(const TFontRequest& request,
                                                     TFontMetrics& metrics) {
  auto handle = std::make_unique<QtFontHandle>();
  const QString face = faceName(request);
  const SpecialFace special = specialFaceOf(face.toStdString());
  const bool loaded = special != SpecialFace::kNone && isDataFaceLoaded(special);

  QFont& font = handle->font;
  // Letters the face lacks come from the system's fonts for their script:
  // DejaVu for Cyrillic and Greek beyond the Liberation faces, Noto for
  // Arabic and Devanagari, serif or sans as the face is.
  QStringList families = familiesFor(face, request.lfPitchAndFamily);
  if (special == SpecialFace::kNone) {
    const bool serif = (request.lfPitchAndFamily & 0xF0) == 0x10;
    families << (serif ? QStringLiteral("DejaVu Serif") : QStringLiteral("DejaVu Sans"))
             << (serif ? QStringLiteral("Noto Naskh Arabic") : QStringLiteral("Noto Sans Arabic"))
             << (serif ? QStringLiteral("Noto Serif Devanagari")
                       : QStringLiteral("Noto Sans Devanagari"));
  }
  font.setFamilies(families);
  font.setStyleHint((request.lfPitchAndFamily & 0xF0) == 0x10 ? QFont::Serif : QFont::SansSerif);
  // Layout places every segment from its own widths: glyph advances must not
  // depend on their neighbours or on the pixel grid.
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  // A negative height is the character height; 0 asks for the default size.
  const double pixels = std::abs(double(request.lfHeight)) * m_scaleY;
  const int dpi = m_device ? std::max(m_device->logicalDpiY(), 1) : 96;
  if (pixels > 0) font.setPointSizeF(std::min(pixels, 10000.0) * 72.0 / dpi);
  font.setWeight(request.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
  font.setItalic(request.lfItalic != 0);
  font.setUnderline(request.lfUnderline != 0);
  font.setStrikeOut(request.lfStrikeOut != 0);

  // A loaded special face draws its bytes at U+F0xx, private code points that
  // mean something in that face alone: a byte it has no glyph for shows its
  // own missing glyph, never what another font puts at that code point.
  // (Asking the system's fonts for one also cost a fontconfig match with
  // each of them, milliseconds for every size of the face.) UTF-8 runs, real
  // Unicode text, still take letters the face lacks from the system's fonts.
  handle->codePageFont = font;
  if (loaded) handle->codePageFont.setStyleStrategy(QFont::NoFontMerging);
  const QFontMetricsF fm(handle->codePageFont, m_device);
  for (int b = 0; b < 256; ++b) {
    QChar character(faceCharacter(special, static_cast<std::uint8_t>(b), loaded));
    if (character.category() == QChar::Other_Control) character = QChar(u' ');
    handle->characters[static_cast<std::size_t>(b)] = character;
    metrics.widths[static_cast<std::size_t>(b)] =
        toInt16(fm.horizontalAdvance(character) / m_scaleX);
  }
  // Ascent and descent in whole device pixels, rounded up: every line then
  // starts on a pixel row, so moving the pixels of a scrolled view by the
  // heights of the lines in between shows what painting at the new top shows,
  // and a font box clipped to these metrics never trims a row of ink.
  metrics.ascent = toInt16(wholePixels(fm.ascent()) / m_scaleY);
  metrics.descent = toInt16(wholePixels(fm.descent()) / m_scaleY);
  return handle;
}

QTextLine layoutUtf8Line(QTextLayout& layout) {
  // Entry paragraphs run left to right: right-to-left text inside them is
  // ordered by the bidi rules within that direction, whatever letter the
  // piece starts with.
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  return line;
}

QString utf8RunText(std::span<const std::uint8_t> utf8, std::vector<std::uint32_t>* unitBytes) {
  const std::string_view bytes(reinterpret_cast<const char*>(utf8.data()), utf8.size());
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  if (unitBytes) unitBytes->clear();
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const std::size_t length = decodeRunCharacter(bytes.substr(i), c);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = U' ';
    const qsizetype before = text.size();
    text.append(QString::fromUcs4(&c, 1));
    if (unitBytes) unitBytes->insert(unitBytes->end(), std::size_t(text.size() - before), i);
    i += length;
  }
  return text;
}

std::int64_t QtFontSource::shapeUtf8(const TSavedFont& font, std::span<const std::uint8_t> utf8,
                                     std::vector<TGlyphExtent>* extents) {
  const auto* handle = dynamic_cast<const QtFontHandle*>(font.font.get());
  if (!handle) return FontSource::shapeUtf8(font, utf8, extents);
  std::vector<std::uint32_t> unitBytes;
  const QString text = utf8RunText(utf8, &unitBytes);
  QTextLayout layout(text, handle->font, const_cast<QPaintDevice*>(m_device));
  const QTextLine line = layoutUtf8Line(layout);
  if (!line.isValid()) {
    if (extents) extents->assign(utf8.size(), TGlyphExtent{});
    return 0;
  }
  const double width = line.naturalTextWidth();
  const std::int64_t advance = std::llround(width / m_scaleX);
  if (!extents) return advance;
  extents->assign(utf8.size(), TGlyphExtent{});
  // Caret positions of long text would be asked for one by one: beyond a
  // screenful the characters share the width evenly, which is all a click
  // on such a line can tell apart.
  constexpr qsizetype kPlacedUnits = 4096;
  const qsizetype units = text.size();
  for (qsizetype u = 0; u < units;) {
    qsizetype end = u + 1;
    while (end < units && unitBytes[std::size_t(end)] == unitBytes[std::size_t(u)]) ++end;
    double a = 0;
    double b = 0;
    if (units <= kPlacedUnits) {
      a = line.cursorToX(int(u));
      b = line.cursorToX(int(end));
    } else {
      a = width * double(u) / double(units);
      b = width * double(end) / double(units);
    }
    const std::size_t from = unitBytes[std::size_t(u)];
    const std::size_t to = end < units ? unitBytes[std::size_t(end)] : utf8.size();
    const TGlyphExtent extent{std::llround(std::min(a, b) / m_scaleX),
                              std::llround(std::max(a, b) / m_scaleX)};
    for (std::size_t k = from; k < to; ++k) (*extents)[k] = extent;
    u = end;
  }
  return advance;
}

}  // namespace veltrix::document
