/*
 * Turns one document entry into a picture in two passes over the same text. The first lays the
 * lines out against a one-pixel probe image and adds up their heights, because the height of the
 * real image must be known before it can be created. The second builds the line table again with
 * the mapping of the real image and draws it through a QPainter. Both passes share one font cache,
 * which is emptied in between if the final scale differs from the measured one.
 */
#include "document/render.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/qt_text_device.h"

namespace veltrix::document {

namespace {

constexpr int kInset = 2;
constexpr int kMaxHeight = 32000;  // QImage and painter coordinates stay well inside this

// Font metrics depend on the resolution of the device they are measured for, so the probe and the
// final image must both get it. QImage stores dots per metre: 96 / 0.0254 is 3779.5, rounded to
// 3780.
void setResolution(QImage& image, int dotsPerInch) {
  const int dotsPerMeter = static_cast<int>(std::lround(dotsPerInch / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
}

TBox textArea(const TWYSIWYGMapping& m, int width, int height) {
  return TBox{m.toLogicalX(kInset), m.toLogicalY(kInset), m.toLogicalX(width - kInset),
              m.toLogicalY(height - kInset)};
}

TBox pictureBox(const TWYSIWYGMapping& m, int width, const QImage& picture) {
  if (picture.isNull()) return TBox{};
  return TBox{m.toLogicalX(width - picture.width()), m.toLogicalY(kInset), m.toLogicalX(width),
              m.toLogicalY(kInset + picture.height())};
}

}  // namespace

RenderedEntry renderEntryWithLayout(const TTMZFile& document, std::uint32_t entry, int pixelWidth,
                                    const RenderOptions& options) {
  RenderedEntry result;
  const int width = std::clamp(pixelWidth, 2 * kInset + 1, kMaxHeight);
  const int dpi = std::clamp(options.dotsPerInch, 1, 10000);
  const bool hasPicture = !options.picture.isNull();

  EntryLocation location;
  // Without a loaded document the text pointer stays null, which makes hasText false below.
  if (document.IsLoaded()) location = LocateEntry(document, entry);
  const bool hasText = location.text && location.length > 0 && location.run && location.paragraph;
  const TTerminatedText text(document, location.position, location.position + location.length);

  // Measure with the mapping of a square client, then size the image to the
  // lines; at whole-number twips per pixel both mappings scale alike.
  QImage probe(1, 1, QImage::Format_RGB32);
  setResolution(probe, dpi);
  TWYSIWYGMapping mapping = wysiwygMapping(width, width, dpi, dpi, options.zoom);
  TSavedFontList cache;
  const TTextStart start{text.text(), text.position(), location.run, location.paragraph};
  TTypesetOptions typeset = DocumentOptions(document);
  typeset.highlights = options.highlights;
  int height = 2 * kInset;
  if (hasText) {
    QtFontSource fonts(&probe, mapping.scaleX(), mapping.scaleY());
    TBox area = textArea(mapping, width, width);
    area.bottom = std::numeric_limits<std::int32_t>::max() / 2;
    const TBox picture = pictureBox(mapping, width, options.picture);
    TTypesetOptions measured = typeset;
    measured.pictureBox = hasPicture ? &picture : nullptr;
    const TLineTable lines =
        buildLineTable(TTypesetContext{fonts, document.Fonts(), cache}, area, start, measured);
    std::int64_t total = 0;
    for (const TLineRecord& line : lines.lines) total += line.height;
    // The limit is applied in double, before the cast, so a huge total cannot overflow int. With
    // 1005 units at a scale of 0.1, ceil(100.5) is 101; 4 for the insets and 1 spare make 106
    // pixels.
    height = static_cast<int>(
        std::min<double>(std::ceil(total * mapping.scaleY()) + 2 * kInset + 1, kMaxHeight));
  }
  if (hasPicture)
    height = std::max(height, std::min(options.picture.height() + 2 * kInset, kMaxHeight));

  const TWYSIWYGMapping final = wysiwygMapping(width, height, dpi, dpi, options.zoom);
  // Cached fonts were sized for the measuring scale and would have the wrong widths at another
  // one.
  if (final.scaleX() != mapping.scaleX() || final.scaleY() != mapping.scaleY()) cache.clear();
  mapping = final;

  result.image = QImage(width, height, QImage::Format_RGB32);
  setResolution(result.image, dpi);
  result.image.fill(Qt::white);
  result.mapping = mapping;
  result.area = textArea(mapping, width, height);
  const TBox picture = pictureBox(mapping, width, options.picture);
  typeset.pictureBox = hasPicture ? &picture : nullptr;

  QPainter painter(&result.image);
  if (hasPicture) {
    painter.drawImage(QPoint(width - options.picture.width(), kInset), options.picture);
  }
  if (hasText) {
    // The device dies at the end of this block, before the painter, which its destructor needs to
    // undo open clips.
    QtTextDevice device(painter, mapping);
    const TDrawContext context(device, document.Fonts(), cache);
    // The returned table is built with the same far bottom as the measuring pass, while Draw gets
    // the area of the image.
    TBox area = result.area;
    area.bottom = std::numeric_limits<std::int32_t>::max() / 2;
    result.lines = buildLineTable(context, area, start, typeset);
    Draw(context, result.area, start, typeset);
  }
  return result;
}

QImage renderEntry(const TTMZFile& document, std::uint32_t entry, int pixelWidth,
                   const RenderOptions& options) {
  return renderEntryWithLayout(document, entry, pixelWidth, options).image;
}

}  // namespace veltrix::document
