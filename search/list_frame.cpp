/*
 * Does the on-screen work the lists share: it lays out rows and scroll bar, scrolls or repaints
 * rows, draws them, and turns Qt key and slider codes into list steps. The functions keep no
 * state; the caller passes in its widget, rectangles and top line, and MoveListTop alone writes a
 * caller's value back. The rectangle from ListRowsRect is the one the scrolling and painting
 * functions expect.
 */
#include "search/list_frame.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QString>
#include <QWidget>

#include <algorithm>

#include "platform/reader_colours.h"

namespace veltrix::search {

void NotifyCaretMoved(QWidget* list, std::uint32_t row) {
  // Building the event is skipped when no assistive client is active, and a list without the focus
  // stays silent so that it does not draw a screen reader away.
  if (!QAccessible::isActive() || !list->hasFocus()) return;
  QAccessibleEvent focus(list, QAccessible::Focus);
  focus.setChild(static_cast<int>(row));
  QAccessible::updateAccessibility(&focus);
}

namespace {

struct Step {
  int code;
  ListKey key;
};

constexpr Step kKeySteps[] = {
    {Qt::Key_Up, ListKey::kUp},         {Qt::Key_Down, ListKey::kDown},
    {Qt::Key_PageUp, ListKey::kPageUp}, {Qt::Key_PageDown, ListKey::kPageDown},
    {Qt::Key_Home, ListKey::kHome},     {Qt::Key_End, ListKey::kEnd},
};

// SliderMove is left out on purpose of the search: it has no fixed step, so ListStepFor returns
// nothing and the caller reads the thumb itself.
constexpr Step kSliderSteps[] = {
    {QAbstractSlider::SliderSingleStepSub, ListKey::kUp},
    {QAbstractSlider::SliderSingleStepAdd, ListKey::kDown},
    {QAbstractSlider::SliderPageStepSub, ListKey::kPageUp},
    {QAbstractSlider::SliderPageStepAdd, ListKey::kPageDown},
    {QAbstractSlider::SliderToMinimum, ListKey::kHome},
    {QAbstractSlider::SliderToMaximum, ListKey::kEnd},
};

template <std::size_t N>
std::optional<ListKey> StepIn(const Step (&steps)[N], int code) {
  for (const Step& step : steps) {
    if (step.code == code) return step.key;
  }
  return std::nullopt;
}

}  // namespace

QRect ListRowsRect(const QWidget& box, const QScrollBar& bar) {
  // The bar's preferred width is used, not its present one, so the result holds before the bar has
  // been placed. In a box of 200 by 100 with a bar of 15, the rows take x 1 to 183 and the bar
  // starts at 184.
  const int barWidth = bar.sizeHint().width();
  return QRect(kListBorder, kListBorder, std::max(0, box.width() - 2 * kListBorder - barWidth),
               std::max(0, box.height() - 2 * kListBorder));
}

void PlaceListScrollBar(const QWidget& box, QScrollBar& bar) {
  const int barWidth = bar.sizeHint().width();
  bar.setGeometry(box.width() - kListBorder - barWidth, kListBorder, barWidth,
                  std::max(0, box.height() - 2 * kListBorder));
}

int ListRowHeight(const QWidget& box) {
  // Callers divide by this height, so it must not be 0.
  return std::max(1, QFontMetrics(box.font()).height());
}

void MoveListTop(QWidget& box, const QRect& rowsRect, std::uint32_t& top, std::uint32_t newTop,
                 std::uint32_t count, int rows, int rowHeight) {
  newTop = std::min(newTop, ListMaxTop(count, rows));
  if (newTop == top) return;
  const std::optional<int> shift = ListPixelShift(top, newTop, rows, rowHeight);
  top = newTop;
  if (shift) {
    // Given a rectangle, scroll leaves child widgets in place, so the scroll bar does not move
    // with the rows.
    box.scroll(0, *shift, rowsRect);
  } else {
    box.update();
  }
}

void UpdateListLine(QWidget& box, const QRect& rowsRect, std::uint32_t top, std::uint32_t shown,
                    std::uint32_t line, int rowHeight) {
  // Rows outside the window are dropped here, so callers can pass any line without checking it.
  if (line < top || line >= top + shown) return;
  box.update(QRect(rowsRect.left(), rowsRect.top() + static_cast<int>(line - top) * rowHeight,
                   rowsRect.width(), rowHeight));
}

void PaintListFrame(QPainter& painter, const QWidget& box, const QRect& rowsRect,
                    const QRect& exposed) {
  painter.setPen(platform::Colours().frame);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box.rect().adjusted(0, 0, -1, -1));
  // The border is drawn in full each time, but only the exposed rows are cleared, which keeps rows
  // that are not redrawn intact.
  painter.fillRect(rowsRect.intersected(exposed), platform::Colours().base);
}

void DrawListText(QPainter& painter, const QRect& rowRect,
                  const QRect& textRect, const QString& text, bool highlighted) {
  const platform::ReaderColours& colours = platform::Colours();
  // Only a highlighted row fills its background; any other relies on PaintListFrame having cleared
  // it.
  if (highlighted) painter.fillRect(rowRect, colours.highlight);
  painter.setPen(highlighted ? colours.highlightedText : colours.baseText);
  // A right-to-left headword (Arabic, Hebrew) starts at the row's right edge
  // and is ordered as a right-to-left paragraph, as the entry view shows it:
  // one too long for the row loses its end, not its first letters.
  if (text.isRightToLeft()) {
    // The painter goes on to draw other rows, so its direction is restored afterwards.
    // AlignAbsolute stops Qt from swapping right for left under the right-to-left direction.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.drawText(textRect,
                     Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
                     text);
    painter.setLayoutDirection(direction);
    return;
  }
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

std::optional<ListKey> ListKeyFor(int qtKey) {
  return StepIn(kKeySteps, qtKey);
}

std::optional<ListKey> ListStepFor(int sliderAction) {
  return StepIn(kSliderSteps, sliderAction);
}

}  // namespace veltrix::search
