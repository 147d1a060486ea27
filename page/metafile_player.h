#pragma once
// Plays a standard Windows metafile on a QPainter: the records a background
// picture uses (state, mapping, pens, brushes, fonts, lines, rectangles,
// ellipses, polygons and text). Unknown records are skipped.
//
// The picture's own window origin and extent (its SetWindowOrg and
// SetWindowExt records) are mapped onto `viewport`, so the picture is
// stretched over it whatever its coordinates.

#include <QRect>

#include <cstdint>
#include <span>
#include <vector>

#include "page/metafile.h"

class QPainter;

namespace veltrix::page {

void PlayMetafile(QPainter& painter, const std::vector<WmfRecord>& records, const QRect& viewport);

// Parses a metafile file (with or without the placeable header) and plays
// it; false, with nothing drawn, when the file is not a metafile.
bool PlayMetafile(QPainter& painter, std::span<const std::uint8_t> file, const QRect& viewport);

}  // namespace veltrix::page
