#pragma once
// Scrolling of the entry view over its line table. The scroll position
// counts lines: it is the index of the first visible line, 0 ... scrollMax.

#include <cstdint>
#include <span>

#include "document/layout.h"

namespace veltrix::document {

// Vertical scroll codes (the keys Up, Down, Page Up and Page Down give 0-3).
enum TScrollCode : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8,
};

// The top line after scroll `code` from top line `top` in a text area
// `areaHeight` logical units high; `thumb` is the position of codes 4 and 5.
// The result lies in 0 ... scrollMax.
// Page Up shows the lines that end with the current top line at the bottom
// of the area; Page Down makes the last completely visible line the top (a
// line that ends exactly at the bottom is not completely visible).
std::uint32_t ScrollTarget(std::span<const TLineRecord> lines, std::uint32_t scrollMax,
                           std::uint32_t top, int code, std::int64_t thumb,
                           std::int64_t areaHeight);

// The heights of the lines between two top lines, in logical units: how far
// the contents move when the top changes from `from` to `to`.
std::int64_t ScrollDistance(std::span<const TLineRecord> lines, std::uint32_t from,
                            std::uint32_t to);

}  // namespace veltrix::document
