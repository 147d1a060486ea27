#pragma once
// What the reader's virtual lists share on screen: a one-pixel border round
// the rows with a vertical scroll bar at the right, rows of one font line,
// and the keys and scroll-bar actions that step through them.

#include <QRect>

#include <cstdint>
#include <optional>

#include "search/list_rows.h"

class QPainter;
class QScrollBar;
class QString;
class QWidget;

namespace veltrix::search {

// Tells screen readers that a list's caret is now on visible row `row`.
void NotifyCaretMoved(QWidget* list, std::uint32_t row);

// The width of the border round the rows and the scroll bar.
inline constexpr int kListBorder = 1;

// The rows' rectangle: inside the border, left of the scroll bar.
QRect ListRowsRect(const QWidget& box, const QScrollBar& bar);

// Puts the scroll bar at the right of the box, inside the border.
void PlaceListScrollBar(const QWidget& box, QScrollBar& bar);

// The height of a row in the box's font, at least one pixel.
int ListRowHeight(const QWidget& box);

// Moves the top line of a list of `count` lines to `newTop`, kept within the
// list: the rows still shown are scrolled and only the uncovered ones
// painted, or the whole list is painted when a window or more goes by.
void MoveListTop(QWidget& box, const QRect& rowsRect, std::uint32_t& top, std::uint32_t newTop,
                 std::uint32_t count, int rows, int rowHeight);

// Asks for `line` to be painted again when it is one of the `shown` lines
// from `top`.
void UpdateListLine(QWidget& box, const QRect& rowsRect, std::uint32_t top, std::uint32_t shown,
                    std::uint32_t line, int rowHeight);

// Draws the border and clears the exposed part of the rows to the lists' base.
void PaintListFrame(QPainter& painter, const QWidget& box, const QRect& rowsRect,
                    const QRect& exposed);

// Draws a row's text in `textRect`: on the highlight over the whole row when
// `highlighted`, else in the lists' text colour (platform/reader_colours.h).
// Left-to-right text starts at the left edge, right-to-left text at the right.
void DrawListText(QPainter& painter, const QRect& rowRect,
                  const QRect& textRect, const QString& text, bool highlighted);

// The navigation key a Qt key stands for, if any.
std::optional<ListKey> ListKeyFor(int qtKey);

// The step a scroll-bar action takes (arrows, page areas, either end), if it
// is one of those.
std::optional<ListKey> ListStepFor(int sliderAction);

}  // namespace veltrix::search
