#pragma once
// Plays a standard Windows metafile on a QPainter: the records a background
// picture uses (state, mapping, pens, brushes, fonts, lines, rectangles,
// ellipses, polygons and text). Unknown records are skipped.
//
// The picture's own window origin and extent (its SetWindowOrg and
// SetWindowExt records) are mapped onto `viewport`, so the picture is
// stretched over it whatever its coordinates. With a `warp`, the viewport's
// points are then moved through the dictionary window's background map:
// shapes are placed point by point, pens and text keep the viewport's scale
// (text is only narrowed where the map squeezes it), and small polygons
// (ornaments) keep their shape around their moved centre.

#include <QRect>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/frame_layout.h"
#include "media/metafile.h"

class QPainter;

namespace veltrix::page {

// How far a playback went: the records played, and whether that was all of
// them. The work is bounded by a media::DrawBudget for the painter's device
// (pens and fonts no larger than the device, a bounded stack of saved states,
// a bounded number of records and of pixels drawn): a picture beyond it is
// drawn as far as the budget goes.
struct MetafilePlayback {
  std::size_t records = 0;
  bool complete = false;
};

MetafilePlayback PlayMetafile(QPainter& painter, const std::vector<media::WmfRecord>& records,
                              const QRect& viewport, const media::BackgroundMap* warp = nullptr);

// Parses a metafile file (with or without the placeable header) and plays
// it; false, with nothing drawn, when the file is not a metafile.
bool PlayMetafile(QPainter& painter, std::span<const std::uint8_t> file, const QRect& viewport);

}  // namespace veltrix::page
