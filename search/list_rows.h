#pragma once
// The row arithmetic of the reader's virtual lists (the headword list and the
// lists of entries): a top line, a caret and a selection over `count` lines
// of which `rows` are visible.

#include <algorithm>
#include <cstdint>
#include <optional>

namespace veltrix::search {

// How far a moved caret or selection scrolls the list.
enum ListScroll : int {
  kListMinimal = 0,      // just into view
  kListLineAtTop = 1,    // to the top row
  kListLineCentred = 2,  // to the middle row
  kListKeepTop = 3,      // not at all
};

// The last top line that still fills the window.
inline std::uint32_t ListMaxTop(std::uint32_t count, int rows) {
  const std::uint32_t visible = static_cast<std::uint32_t>(std::max(rows, 1));
  return count > visible ? count - visible : 0;
}

// How far the pixels move when the top line goes from `top` to `newTop` with
// rows of `rowHeight` pixels: the shift (positive down) when no more than a
// window of `rows` lines goes by, so the rows still shown are moved and only
// the uncovered ones painted; nothing when the whole list is to be painted.
inline std::optional<int> ListPixelShift(std::uint32_t top, std::uint32_t newTop, int rows,
                                         int rowHeight) {
  const std::uint32_t distance = newTop > top ? newTop - top : top - newTop;
  if (distance > static_cast<std::uint32_t>(std::max(rows, 0))) return std::nullopt;
  return static_cast<int>((std::int64_t{top} - newTop) * rowHeight);
}

// The top line after `line` became the caret or the selection.
inline std::uint32_t ListTopFor(std::uint32_t top, std::uint32_t count, int rows,
                                std::uint32_t line, int mode) {
  const std::int64_t visible = std::max(rows, 1);
  std::int64_t next = top;
  if (mode == kListLineAtTop) {
    next = line;
  } else if (mode == kListLineCentred) {
    next = std::int64_t{line} - visible / 2;
  } else if (mode == kListMinimal) {
    if (line < top) {
      next = line;
    } else if (line > top + visible - 1) {
      next = std::int64_t{line} - (visible - 1);
    }
  }
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(next, 0, ListMaxTop(count, rows)));
}

// The navigation keys of a list.
enum class ListKey { kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

// Where a navigation key moves `line` (the caret, or the top line when the
// scroll bar steps), before it is kept within the list.
inline std::int64_t ListLineAfter(ListKey key, std::uint32_t line, std::uint32_t count, int rows) {
  const std::int64_t page = std::max(rows, 1) - 1;
  std::int64_t next = line;
  switch (key) {
    case ListKey::kUp:
      next -= 1;
      break;
    case ListKey::kDown:
      next += 1;
      break;
    case ListKey::kPageUp:
      next -= page;
      break;
    case ListKey::kPageDown:
      next += page;
      break;
    case ListKey::kHome:
      next = 0;
      break;
    case ListKey::kEnd:
      next = std::int64_t{count} - 1;
      break;
  }
  return next;
}

// The caret after a navigation key, kept within the list (`count` > 0).
inline std::uint32_t ListCaretAfter(ListKey key, std::uint32_t caret, std::uint32_t count,
                                    int rows) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(ListLineAfter(key, caret, count, rows), 0, std::int64_t{count} - 1));
}

// The line under a pointer `y` pixels below the first row's top (negative
// above it), kept within the list.
inline std::uint32_t ListLineAt(std::uint32_t top, std::uint32_t count, int rowHeight, int y) {
  const int height = std::max(rowHeight, 1);
  const std::int64_t row = y >= 0 ? y / height : -1 - -std::int64_t{y} / height;
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(std::int64_t{top} + row, 0, std::max<std::int64_t>(count, 1) - 1));
}

}  // namespace veltrix::search
