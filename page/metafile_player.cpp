/*
 * Walks a metafile's records once, in order, and draws them on a QPainter. State records change
 * the current state, object records fill or empty numbered slots, and drawing records send their
 * points through the window mapping and the optional warp to device pixels. A drawing record first
 * pays the budget for the area it covers, then sets pen and brush or font, then draws. A refused
 * payment ends the playback, and the result tells how many records were played. The mapping is
 * derived from the state, so it is computed again whenever the window changes or a saved state
 * returns.
 */
#include "page/metafile_player.h"

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QTransform>

#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "platform/ansi_text.h"

namespace veltrix::page {

// The records, their functions and the background map this player works over.
using namespace media;

namespace {

constexpr std::uint16_t kPenNull = 5;
constexpr std::uint16_t kBrushNull = 1;
constexpr std::uint16_t kOpaque = 2;
constexpr std::uint16_t kWinding = 2;
// The alignment values overlap in their bits: centre (6) contains right (2), and baseline (24)
// contains bottom (8). The larger value of each pair therefore serves as the mask, and the masked
// result is compared with whole values, not tested bit by bit.
constexpr std::uint16_t kAlignRight = 2;
constexpr std::uint16_t kAlignCentre = 6;
constexpr std::uint16_t kAlignBottom = 8;
constexpr std::uint16_t kAlignBaseline = 24;
// Object tables larger than this are not believed.
constexpr std::size_t kMaxObjects = 4096;

// Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
QColor ColourOf(std::uint32_t colourRef) {
  return QColor(colourRef & 0xFF, (colourRef >> 8) & 0xFF, (colourRef >> 16) & 0xFF);
}

using Object = std::variant<QPen, QBrush, QFont>;

// What a save record copies and a restore record brings back. The object slots are not part of it,
// so a restore does not revive a deleted object. The pen, brush and font are copies, so they stay
// usable after their slot is emptied.
struct State {
  QPoint windowOrg{0, 0};
  QSize windowExt{1, 1};
  QPen pen{Qt::black};
  QBrush brush{Qt::white};
  QFont font;
  QColor textColour{Qt::black};
  std::uint16_t textAlign = 0;
  bool opaque = true;
  Qt::FillRule fillRule = Qt::OddEvenFill;
  QPoint current{0, 0};
};

// Ornaments up to this size (logical units, after the window mapping) keep
// their shape where a warp stretches the picture around them.
constexpr double kOrnamentSize = 32;

// The size the picture is drawn on: the painter's device, else the viewport.
QSize DeviceSize(const QPainter& painter, const QRect& viewport) {
  const QPaintDevice* device = painter.device();
  return device != nullptr ? QSize(device->width(), device->height()) : viewport.size();
}

// Serves a single playback: the state, the object slots and the spent budget are not reset between
// calls of play. It keeps references to the painter and the warp, which must outlive it.
class Player {
 public:
  Player(QPainter& painter, const QRect& viewport, const BackgroundMap* warp)
      : m_painter(painter),
        m_viewport(viewport),
        m_warp(warp),
        m_budget(DeviceSize(painter, viewport).width(), DeviceSize(painter, viewport).height()) {}

  MetafilePlayback play(const std::vector<WmfRecord>& records) {
    m_painter.save();
    // Points are computed in device pixels, so a transform set by the caller must not apply on
    // top. The save and restore around the loop give the caller's painter settings back.
    m_painter.resetTransform();
    applyMapping();
    MetafilePlayback result;
    for (const WmfRecord& r : records) {
      // The record that is refused is not counted, so the count equals the list's size exactly
      // when the loop ran to its end.
      if (!m_budget.Record() || !record(r)) break;
      ++result.records;
    }
    result.complete = result.records == records.size();
    m_painter.restore();
    return result;
  }

 private:
  // The picture's window onto the viewport; points go through it (and the
  // warp) one by one, so the painter itself stays unmapped.
  void applyMapping() {
    const QSize ext = m_state.windowExt;
    // A zero extent would divide by zero, so that axis keeps a scale of 1. A negative extent gives
    // a negative scale, which mirrors the picture; code that needs a size takes the absolute
    // value.
    m_sx = ext.width() != 0 ? double(m_viewport.width()) / ext.width() : 1.0;
    m_sy = ext.height() != 0 ? double(m_viewport.height()) / ext.height() : 1.0;
    // Each QTransform call takes effect before the ones written above it, so a point is first
    // moved by the origin, then scaled, then placed in the viewport. With origin 100, extent 320
    // and a viewport 640 wide starting at 10, x = 150 becomes 10 + 50 * 2 = 110.
    m_linear = QTransform();
    m_linear.translate(m_viewport.left(), m_viewport.top());
    m_linear.scale(m_sx, m_sy);
    m_linear.translate(-m_state.windowOrg.x(), -m_state.windowOrg.y());
  }

  // The device point of a logical point of a shape whose viewport extent is `box`.
  QPointF toDevice(QPointF logical, const QRectF& box) const {
    return warped(m_linear.map(logical), box);
  }

  QPointF warped(QPointF inViewport, const QRectF& box) const {
    if (!m_warp) return inViewport;
    // The band is decided from the extent of the whole shape, not from the single point. All
    // points of a shape thus use the same horizontal map; otherwise a shape crossing the band's
    // edge would be bent apart.
    const bool band = m_warp->InBand(box.top(), box.bottom());
    return QPointF(m_warp->MapX(inViewport.x(), band), m_warp->MapY(inViewport.y()));
  }

  QPoint toDevicePixel(QPointF logical, const QRectF& box) const {
    return toDevice(logical, box).toPoint();
  }

  QRectF viewportBox(const QPolygonF& logical) const {
    return m_linear.map(logical).boundingRect();
  }

  // The pen's width on the device, no wider than the device.
  double penWidth() const {
    const QPen& pen = m_state.pen;
    if (pen.style() == Qt::NoPen) return 0;
    if (pen.isCosmetic()) return std::max(1.0, pen.widthF());
    // One width has to serve both directions, so the smaller scale is taken: a pen of 4 at scales
    // 2 and 0.5 is drawn 2 wide.
    return m_budget.ClampToDevice(pen.widthF() * std::min(std::abs(m_sx), std::abs(m_sy)));
  }

  void applyTools() {
    // A copy is scaled, since the state must keep the logical width; scaling the stored pen would
    // scale it again with each shape.
    QPen pen = m_state.pen;
    if (!pen.isCosmetic()) pen.setWidthF(penWidth());
    m_painter.setPen(pen);
    m_painter.setBrush(m_state.brush);
  }

  // Pays for a shape over `box` (device pixels); false stops the playback.
  bool afford(const QRectF& box, std::size_t points) {
    return m_budget.Shape(box.left(), box.top(), box.right(), box.bottom(), penWidth(), points);
  }

  // Maps the points of a polygon or polyline; a small one (an ornament)
  // keeps its shape around its mapped centre.
  QPolygon devicePolygon(const std::vector<WmfPoint>& points) const {
    QPolygonF logical;
    for (const WmfPoint& p : points) logical << QPointF(p.x, p.y);
    const QRectF box = viewportBox(logical);
    QPolygon device;
    const bool ornament = m_warp && box.width() <= kOrnamentSize && box.height() <= kOrnamentSize;
    const QPointF centre = box.center();
    // An ornament moves as a block: if its centre is mapped from 100 to 130, every point moves by
    // 30 and the warp's stretching does not reach its outline.
    const QPointF shift = ornament ? warped(centre, box) - centre : QPointF();
    for (const QPointF& p : logical) {
      device << (ornament ? (m_linear.map(p) + shift).toPoint() : toDevicePixel(p, box));
    }
    return device;
  }

  void addObject(Object object) {
    // Later records name an object by its slot number, so a new object must take the lowest free
    // slot: with slots 0 to 2 filled and 1 deleted, the next object becomes 1. When the table is
    // full the object is dropped.
    for (auto& slot : m_objects) {
      if (!slot) {
        slot = std::move(object);
        return;
      }
    }
    if (m_objects.size() < kMaxObjects) m_objects.emplace_back(std::move(object));
  }

  // Plays one record; false when the budget refuses it.
  bool record(const WmfRecord& r) {
    switch (r.function) {
      case kMetaSaveDc:
        // A save that the budget refuses is skipped and the playback goes on. A restore with
        // nothing saved leaves the state as it is.
        if (m_budget.Save()) m_saved.push_back(m_state);
        break;
      case kMetaRestoreDc:
        if (m_budget.Restore() && !m_saved.empty()) {
          m_state = m_saved.back();
          m_saved.pop_back();
          applyMapping();
        }
        break;
      case kMetaSetWindowOrg:
        // Parameters are stored last argument first, so y comes before x here and in the records
        // below.
        m_state.windowOrg = QPoint(r.Signed(1), r.Signed(0));
        applyMapping();
        break;
      case kMetaSetWindowExt:
        m_state.windowExt = QSize(r.Signed(1), r.Signed(0));
        applyMapping();
        break;
      case kMetaSetBkMode:
        m_state.opaque = r.Signed(0) == kOpaque;
        break;
      case kMetaSetPolyFillMode:
        m_state.fillRule = r.Signed(0) == kWinding ? Qt::WindingFill : Qt::OddEvenFill;
        break;
      case kMetaSetTextColor:
        m_state.textColour = ColourOf(r.Colour(0));
        break;
      case kMetaSetTextAlign:
        m_state.textAlign = static_cast<std::uint16_t>(r.Signed(0));
        break;
      case kMetaCreatePenIndirect: {
        if (r.Signed(0) == kPenNull) {
          addObject(QPen(Qt::NoPen));
        } else {
          QPen pen(ColourOf(r.Colour(3)));
          pen.setWidth(std::max<int>(0, r.Signed(1)));
          // Widths of 0 and 1 mean a thin line that stays thin at any scale; from 2 upwards the
          // width is scaled with the picture.
          pen.setCosmetic(r.Signed(1) <= 1);
          addObject(pen);
        }
        break;
      }
      case kMetaCreateBrushIndirect:
        addObject(r.Signed(0) == kBrushNull ? QBrush(Qt::NoBrush) : QBrush(ColourOf(r.Colour(1))));
        break;
      case kMetaCreateFontIndirect: {
        QFont font;
        std::string face;
        // The face name starts at word 9, two characters to a word with the low byte first, and
        // ends at a zero byte or with the record. The word 0x7241 holds "Ar".
        for (std::size_t i = 9; i < r.params.size(); ++i) {
          const char low = static_cast<char>(r.params[i] & 0xFF);
          const char high = static_cast<char>(r.params[i] >> 8);
          if (low == 0) break;
          face += low;
          if (high == 0) break;
          face += high;
        }
        if (!face.empty()) font.setFamily(platform::FromAnsi(face));
        // The sign of the height is dropped, and at least 1 is kept because Qt does not accept a
        // pixel size of 0.
        font.setPixelSize(std::max(1, std::abs(static_cast<int>(r.Signed(0)))));
        font.setBold(r.Signed(4) >= 600);
        font.setItalic((r.params.size() > 5 ? r.params[5] & 0xFF : 0) != 0);
        addObject(font);
        break;
      }
      case kMetaSelectObject: {
        // Going through an unsigned type keeps the number from turning negative before it is
        // widened. An empty or unknown slot leaves the current tools unchanged.
        const std::size_t index = static_cast<std::uint16_t>(r.Signed(0));
        if (index < m_objects.size() && m_objects[index]) {
          if (const auto* pen = std::get_if<QPen>(&*m_objects[index])) m_state.pen = *pen;
          if (const auto* brush = std::get_if<QBrush>(&*m_objects[index])) m_state.brush = *brush;
          if (const auto* font = std::get_if<QFont>(&*m_objects[index])) m_state.font = *font;
        }
        break;
      }
      case kMetaDeleteObject: {
        const std::size_t index = static_cast<std::uint16_t>(r.Signed(0));
        // The slot is emptied, not erased, so that the objects after it keep their numbers.
        if (index < m_objects.size()) m_objects[index].reset();
        break;
      }
      case kMetaMoveTo:
        m_state.current = QPoint(r.Signed(1), r.Signed(0));
        break;
      case kMetaLineTo: {
        const QPoint to(r.Signed(1), r.Signed(0));
        // The current position is kept in logical units, so a window change between the move and
        // the line applies to both ends.
        const QRectF box = viewportBox(QPolygonF({QPointF(m_state.current), QPointF(to)}));
        const QPoint from = toDevicePixel(m_state.current, box);
        const QPoint end = toDevicePixel(to, box);
        if (!afford(QRectF(from, end), 2)) return false;
        applyTools();
        m_painter.drawLine(from, end);
        m_state.current = to;
        break;
      }
      case kMetaRectangle:
      case kMetaEllipse:
      case kMetaRoundRect: {
        // A rounded rectangle has its corner height and width in front, which shifts the four
        // edges by two words. A record too short for them is skipped but still counts as played.
        const std::size_t at = r.function == kMetaRoundRect ? 2 : 0;
        if (r.params.size() < at + 4) break;
        const QPointF topLeft(r.Signed(at + 3), r.Signed(at + 2));
        const QPointF bottomRight(r.Signed(at + 1), r.Signed(at));
        const QRectF extent = viewportBox(QPolygonF({topLeft, bottomRight}));
        // A window with a negative extent turns the corners round; right and
        // bottom are exclusive.
        const QRect box =
            QRect(toDevicePixel(topLeft, extent), toDevicePixel(bottomRight, extent)).normalized();
        const QRect device(box.topLeft(), QSize(box.width() - 1, box.height() - 1));
        if (!afford(QRectF(device), 4)) return false;
        applyTools();
        if (r.function == kMetaRectangle) {
          m_painter.drawRect(device);
        } else if (r.function == kMetaEllipse) {
          m_painter.drawEllipse(device);
        } else {
          // The record gives the full size of the corner ellipse and Qt wants radii: a corner
          // width of 10 at scale 2 becomes a radius of 10.
          m_painter.drawRoundedRect(device, r.Signed(1) / 2.0 * std::abs(m_sx),
                                    r.Signed(0) / 2.0 * std::abs(m_sy));
        }
        break;
      }
      case kMetaPolygon:
      case kMetaPolyline: {
        std::vector<WmfPoint> points;
        if (!DecodePoints(r, points)) break;
        const QPolygon polygon = devicePolygon(points);
        if (!afford(QRectF(polygon.boundingRect()), points.size())) return false;
        applyTools();
        if (r.function == kMetaPolygon) {
          m_painter.drawPolygon(polygon, m_state.fillRule);
        } else {
          m_painter.drawPolyline(polygon);
        }
        break;
      }
      case kMetaTextOut: {
        std::string text;
        WmfPoint at;
        if (!DecodeTextOut(r, text, at)) break;
        const QString shown = platform::FromAnsi(text);
        // No taller on the device than the device.
        QFont font = m_state.font;
        // The lower limit avoids a division by zero when the viewport has no height. The font size
        // is limited in device pixels and turned back: size 50 at scale 20 is 1000 pixels, and if
        // that is limited to 600 the font becomes 30.
        const double scaleY = std::max(std::abs(m_sy), 1e-6);
        const double tallest = m_budget.ClampToDevice(font.pixelSize() * scaleY) / scaleY;
        if (font.pixelSize() > tallest) font.setPixelSize(std::max(1, static_cast<int>(tallest)));
        const QFontMetrics metrics(font);
        // The offsets x and y are in the font's own units and are scaled later, together with the
        // text. drawText expects the baseline, so text aligned at its top moves down by the
        // ascent, text aligned at its bottom moves up by the descent, and baseline text stays.
        int x = 0;
        int y = 0;
        const int horizontal = m_state.textAlign & kAlignCentre;
        if (horizontal == kAlignCentre) {
          x -= metrics.horizontalAdvance(shown) / 2;
        } else if (horizontal == kAlignRight) {
          x -= metrics.horizontalAdvance(shown);
        }
        const int vertical = m_state.textAlign & kAlignBaseline;
        if (vertical == 0) {
          y += metrics.ascent();
        } else if (vertical == kAlignBottom) {
          y -= metrics.descent();
        }
        // The text keeps its height where the picture is stretched and is
        // narrowed where it is squeezed, as the viewport's mapping would.
        const QPointF anchor(at.x, at.y);
        const QRectF box = viewportBox(QPolygonF({anchor}));
        const QPointF inViewport = m_linear.map(anchor);
        double sx = m_sx;
        double sy = m_sy;
        if (m_warp) {
          const double slopeY = m_warp->SlopeY(inViewport.y());
          sy *= slopeY;
          // Width follows the vertical slope unless the horizontal one is smaller: with slopes of
          // 1 down and 3 across the text keeps its width, with 0.5 across it is halved.
          sx *= std::min(slopeY,
                         m_warp->SlopeX(inViewport.x(), m_warp->InBand(box.top(), box.bottom())));
        }
        const QPointF device = toDevice(anchor, box);
        const QRectF textBox(device.x() + x * sx, device.y() + (y - metrics.ascent()) * sy,
                             metrics.horizontalAdvance(shown) * std::abs(sx),
                             metrics.height() * std::abs(sy));
        // Each glyph costs about its square, wherever it falls.
        const double glyph = metrics.height() * std::abs(sy) / 4;
        // The glyph measure goes where other shapes pass their pen width, and the number of
        // characters where they pass their points.
        if (!m_budget.Shape(textBox.left(), textBox.top(), textBox.right(), textBox.bottom(), glyph,
                            static_cast<std::size_t>(shown.size())))
          return false;
        // Text is the one thing drawn through a painter transform. It must be undone at once,
        // because the next shape is again given in device pixels.
        m_painter.save();
        QTransform place;
        place.translate(device.x(), device.y());
        place.scale(sx, sy);
        m_painter.setTransform(place);
        m_painter.setFont(font);
        m_painter.setPen(m_state.textColour);
        m_painter.drawText(QPoint(x, y), shown);
        m_painter.restore();
        break;
      }
      default:
        // An unknown record counts as played, so a picture containing some can still be reported
        // complete.
        break;
    }
    return true;
  }

  QPainter& m_painter;
  QRect m_viewport;
  const BackgroundMap* m_warp;
  DrawBudget m_budget;
  // m_linear, m_sx and m_sy are derived from the viewport and the state's window. Code that
  // changes the window must call applyMapping, or shapes land by the old mapping.
  QTransform m_linear;
  double m_sx = 1.0;
  double m_sy = 1.0;
  State m_state;
  std::vector<State> m_saved;
  std::vector<std::optional<Object>> m_objects;
};

}  // namespace

MetafilePlayback PlayMetafile(QPainter& painter, const std::vector<WmfRecord>& records,
                              const QRect& viewport, const BackgroundMap* warp) {
  return Player(painter, viewport, warp).play(records);
}

bool PlayMetafile(QPainter& painter, std::span<const std::uint8_t> file, const QRect& viewport) {
  WmfHeader header;
  std::vector<WmfRecord> records;
  // Parsing finishes before the painter is touched. True says that the file was a metafile, even
  // if the budget then ended the playback early.
  if (!ParseMetafile(file, header, records).ok()) return false;
  PlayMetafile(painter, records, viewport);
  return true;
}

}  // namespace veltrix::page
