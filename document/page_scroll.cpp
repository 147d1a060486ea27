/*
 * Turns a scroll command into a new top line, and two top lines into a distance, by adding up line
 * heights from the table. ScrollTarget picks a candidate for each code, with Page Up worked out by
 * a helper, and bounds it by scrollMax. No state is kept here: the caller passes in the current
 * top and stores the result.
 */
#include "document/page_scroll.h"

#include <algorithm>

namespace veltrix::document {

namespace {

std::int64_t HeightOf(std::span<const TLineRecord> lines, std::uint32_t line) {
  return line < lines.size() ? lines[line].height : 0;
}

std::uint32_t PageUp(std::span<const TLineRecord> lines, std::uint32_t top,
                     std::int64_t areaHeight) {
  if (top == 0) return 0;
  std::int64_t used = HeightOf(lines, top);
  if (used > areaHeight) return top - 1;
  std::uint32_t target = top;
  while (target > 0 && used + HeightOf(lines, target - 1) <= areaHeight) {
    --target;
    used += HeightOf(lines, target);
  }
  // When the line above does not fit beside the top line, Page Up still
  // moves: otherwise it would never get past that line.
  return target == top ? top - 1 : target;
}

}  // namespace

std::uint32_t ScrollTarget(std::span<const TLineRecord> lines, std::uint32_t scrollMax,
                           std::uint32_t top, int code, std::int64_t thumb,
                           std::int64_t areaHeight) {
  std::int64_t target = top;
  switch (code) {
    case kScrollLineUp:
      target = std::int64_t{top} - 1;
      break;
    case kScrollLineDown:
      target = std::int64_t{top} + 1;
      break;
    case kScrollPageUp:
      target = PageUp(lines, top, areaHeight);
      break;
    case kScrollPageDown: {
      if (top >= scrollMax) return std::min(top, scrollMax);
      std::int64_t bottom = 0;
      std::uint32_t lastVisible = top;
      std::uint32_t line = top;
      for (; line < lines.size(); ++line) {
        bottom += lines[line].height;
        if (bottom >= areaHeight) break;
        lastVisible = line;
      }
      if (line == lines.size() || lastVisible >= scrollMax) {
        target = scrollMax;
      } else {
        // When the next line already reaches the bottom, lastVisible is still top, and moving one
        // line keeps Page Down from standing still.
        target = lastVisible == top ? std::int64_t{top} + 1 : lastVisible;
      }
      break;
    }
    case kScrollThumbPosition:
    case kScrollThumbTrack:
      target = thumb;
      break;
    case kScrollTop:
      target = 0;
      break;
    case kScrollBottom:
      target = scrollMax;
      break;
    default:
      break;
  }
  // The signed 64-bit target lets a line up from 0 become -1 and clamp to 0 instead of wrapping to
  // a huge unsigned value.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(target, 0, scrollMax));
}

std::int64_t ScrollDistance(std::span<const TLineRecord> lines, std::uint32_t from,
                            std::uint32_t to) {
  const std::uint32_t low = std::min(from, to);
  const std::uint32_t high = std::max(from, to);
  std::int64_t distance = 0;
  for (std::uint32_t line = low; line < high && line < lines.size(); ++line)
    distance += lines[line].height;
  return distance;
}

}  // namespace veltrix::document
