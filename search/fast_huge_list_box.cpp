/*
 * Paints a window of rows onto a word list and turns mouse, key and scroll bar input into moves of
 * the top, the caret and the selection. Pointer and arrow-key input goes to SetCaret; a release
 * inside the rows, Enter or Space then goes to SetCurSel with m_userAction set, which is what lets
 * selectionChanged out. The scroll bar and the wheel move the top through moveTo and leave the
 * selection alone. SetWordList has to supply an open list first: until then m_total is 0 and the
 * requests and input handlers do nothing.
 */
#include "search/fast_huge_list_box.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "platform/ansi_text.h"
#include "resources/images.h"
#include "search/list_frame.h"
#include "search/list_rows.h"

namespace veltrix::search {

namespace {

constexpr int kTextMargin = 2;
constexpr int kIconIndent = 15;

// Draws a bitmap through its mask: the mask (white where the row shows
// through) is combined by AND, then the image (black there) by OR.
void DrawMasked(QPainter& painter, QPoint at, const QPixmap& image, const QPixmap& mask) {
  const QPainter::CompositionMode mode = painter.compositionMode();
  // Where the mask is white, AND keeps the row and the black image then adds nothing; where it is
  // black, AND clears the pixel so that OR leaves the image's own colour. In the reverse order the
  // mask would black out the image.
  painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  painter.drawPixmap(at, mask);
  painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  painter.drawPixmap(at, image);
  painter.setCompositionMode(mode);
}

}  // namespace

TFastHugeListBox::TFastHugeListBox(QWidget* parent, int id, bool notify)
    : QWidget(parent), m_id(id), m_notify(notify), m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background, so paintEvent has to cover the exposed area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking Qt reports moves only while a button is down, and the highlight could not
  // follow a hovering pointer.
  setMouseTracking(true);
  m_scrollBar->setRange(0, 0);
  m_scrollBar->setPageStep(1);
  connect(m_scrollBar, &QScrollBar::actionTriggered, this, &TFastHugeListBox::scrollBarAction);
  // During a drag the pointer is read again ten times a second, because one held still outside the
  // rows sends no move events to keep the list scrolling.
  m_autoScroll.setInterval(100);
  connect(&m_autoScroll, &QTimer::timeout, this, &TFastHugeListBox::trackPointer);
  measureRows();
}

TFastHugeListBox::~TFastHugeListBox() = default;

// Putting m_none in place of null means m_list can be dereferenced everywhere without a test. The
// positions start again at 0 and no signal is sent. The bar counts blocks, not words: 12 blocks
// give the range 0 to 11.
bool TFastHugeListBox::SetWordList(WordList* list) {
  m_list = list != nullptr ? list : &m_none;
  m_total = m_list->IsOpen() ? m_list->Count() : 0;
  m_top = 0;
  m_selection = 0;
  m_caret = 0;
  m_userAction = false;
  m_scrollBar->setRange(0,
                        m_list->BlockCount() > 0 ? static_cast<int>(m_list->BlockCount() - 1) : 0);
  m_scrollBar->setValue(0);
  update();
  return m_total > 0;
}

std::string TFastHugeListBox::LineText(std::uint32_t line) const {
  if (line >= m_total) return {};
  return const_cast<TFastHugeListBox*>(this)->GetText(line).value_or(std::string());
}

QRect TFastHugeListBox::LineRect(std::uint32_t line) const {
  if (line < m_top || line >= m_total || line - m_top >= static_cast<std::uint32_t>(m_rows)) return {};
  const QRect rows = listRect();
  return QRect(rows.left(), rows.top() + static_cast<int>(line - m_top) * m_rowHeight, rows.width(),
               m_rowHeight);
}

QRect TFastHugeListBox::listRect() const {
  return ListRowsRect(*this, *m_scrollBar);
}

std::uint32_t TFastHugeListBox::maxTop() const {
  return ListMaxTop(m_total, m_rows);
}

void TFastHugeListBox::measureRows() {
  m_rowHeight = ListRowHeight(*this);
  const int rows = listRect().height() / m_rowHeight;
  m_rows = std::max(rows, 1);
  // The height is trimmed to whole rows: 100 pixels with rows of 16 become 96 plus the two
  // borders. A control lower than one row keeps its size and counts as one row.
  if (rows > 0 && listRect().height() != rows * m_rowHeight)
    resize(width(), rows * m_rowHeight + 2 * kListBorder);
}

void TFastHugeListBox::resizeEvent(QResizeEvent*) {
  // listRect() depends on the scroll bar, so the bar is placed before the rows are counted.
  PlaceListScrollBar(*this, *m_scrollBar);
  m_rowHeight = ListRowHeight(*this);
  m_rows = std::max(1, listRect().height() / m_rowHeight);
}

void TFastHugeListBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    measureRows();
    update();
  }
  QWidget::changeEvent(event);
}

void TFastHugeListBox::showEvent(QShowEvent* event) {
  // The top can be set directly, without moveTo, since a widget being shown is painted afresh
  // anyway.
  m_top = std::min(m_selection, maxTop());
  updateScrollBox(m_top);
  QWidget::showEvent(event);
}

const TFastHugeListBox::Icon& TFastHugeListBox::iconFor(std::uint8_t number) {
  // The number is a byte and the array has 256 places, so the index cannot run out of range.
  // `loaded` is set even when a bitmap is missing, which saves looking for it again at every
  // painting.
  Icon& icon = m_icons[number];
  if (!icon.loaded) {
    icon.image = resources::LoadBitmap(kIconImageBase + number);
    icon.mask = resources::LoadBitmap(kIconMaskBase + number);
    icon.loaded = true;
  }
  return icon;
}

void TFastHugeListBox::setIconsShown(bool shown) {
  m_iconsShown = shown;
  update();
}

std::optional<std::string> TFastHugeListBox::GetText(std::uint32_t position) {
  if (position >= m_total) return {};
  return m_list->GetText(position);
}

std::int32_t TFastHugeListBox::GetTextLen(std::uint32_t position) {
  const std::optional<std::string> text = GetText(position);
  // The length is in bytes; -1 tells a missing text from an empty one, which gives 0.
  return text ? static_cast<std::int32_t>(text->size()) : -1;
}

std::uint32_t TFastHugeListBox::FindString(std::string_view query, bool fromSelection) {
  if (m_total == 0) return kNoWordPosition;
  return m_list->FindPrefix(query, fromSelection ? m_selection : 0);
}

std::optional<TWordRecord> TFastHugeListBox::GetItemData(std::uint32_t position) {
  if (position >= m_total) return {};
  return m_list->GetRecord(position);
}

std::uint32_t TFastHugeListBox::topFor(std::uint32_t position, int mode) const {
  return ListTopFor(m_top, m_total, m_rows, position, mode);
}

void TFastHugeListBox::moveTo(std::uint32_t newTop) {
  MoveListTop(*this, listRect(), m_top, newTop, m_total, m_rows, m_rowHeight);
}

void TFastHugeListBox::repaintRow(std::uint32_t position) {
  UpdateListLine(*this, listRect(), m_top, static_cast<std::uint32_t>(m_rows), position,
                 m_rowHeight);
}

void TFastHugeListBox::updateScrollBox(std::uint32_t position) {
  // Position 250 sets the bar to 2 with blocks of 100 words. setValue does not emit
  // actionTriggered, so this does not call scrollBarAction back.
  m_scrollBar->setValue(static_cast<int>(position / kWordsPerBlock));
}

std::uint32_t TFastHugeListBox::SetTopIndex(std::uint32_t position) {
  moveTo(std::min(position, maxTop()));
  return m_top;
}

// Commits `position`, cut to the last word, and brings the caret along. The old rows are marked
// for repainting while m_top still places them, the new row only after moveTo has changed it. The
// signal goes out even when the same word is committed again.
std::uint32_t TFastHugeListBox::SetCurSel(std::uint32_t position, int mode) {
  if (m_total == 0) return kNoWordPosition;
  position = std::min(position, m_total - 1);
  const std::uint32_t old = m_selection;
  const std::uint32_t oldCaret = m_caret;
  const std::uint32_t newTop = topFor(position, mode);
  m_selection = position;
  if (newTop != m_top || position != old) {
    repaintRow(oldCaret);
    repaintRow(old);
    updateScrollBox(position);
    moveTo(newTop);
    repaintRow(position);
  }
  if (m_notify && m_userAction) {
    // The flag is down during the signal, so a slot that calls SetCurSel does not set off another
    // one. Slots may also change the selection, which is why the code below reads m_selection
    // again instead of using `position`.
    m_userAction = false;
    emit selectionChanged();
    m_userAction = true;
  }
  if (m_caret != m_selection) {
    repaintRow(m_caret);
    m_caret = m_selection;
    repaintRow(m_caret);
  }
  return m_selection;
}

// Moves the highlight without touching the selection, so a drag can still be abandoned.
// NotifyCaretMoved gets the row within the view: caret 205 under top 200 is row 5.
std::uint32_t TFastHugeListBox::SetCaret(std::uint32_t position, int mode) {
  if (m_total == 0) return kNoWordPosition;
  position = std::min(position, m_total - 1);
  const std::uint32_t old = m_caret;
  const std::uint32_t newTop = topFor(position, mode);
  m_caret = position;
  if (newTop != m_top || position != old) {
    repaintRow(old);
    updateScrollBox(position);
    moveTo(newTop);
    repaintRow(position);
    NotifyCaretMoved(this, m_caret - m_top);
  }
  return m_caret;
}

void TFastHugeListBox::scrollBarAction(int action) {
  std::int64_t top = m_top;
  bool thumb = false;
  if (const std::optional<ListKey> step = ListStepFor(action)) {
    top = ListLineAfter(*step, m_top, m_total, m_rows);
  } else if (action == QAbstractSlider::SliderMove) {
    top = std::int64_t{m_scrollBar->sliderPosition()} * kWordsPerBlock;
    thumb = true;
  }
  // The sum is kept in 64 bits so that a step above the first line can be clamped as a negative
  // number.
  top = std::clamp<std::int64_t>(top, 0, maxTop());
  if (static_cast<std::uint32_t>(top) != m_top) {
    const auto location = m_list->LocateBlock(static_cast<std::uint32_t>(top));
    if (location) {
      // The thumb in the last block shows the last full page.
      if (thumb && location->block + 1 == m_list->BlockCount()) top = maxTop();
      moveTo(static_cast<std::uint32_t>(top));
    }
  }
  // Qt takes the slider position left here as the bar's value. The bar has already moved by its
  // own step, a whole block, so it is set back to the block of the top: with the top at 150 it
  // stands at 1, not 2.
  m_scrollBar->setSliderPosition(static_cast<int>(m_top / kWordsPerBlock));
}

// Walks the rows and the blocks side by side, holding one block at a time. With top 250 and blocks
// of 100 words it starts at index 50 of block 2. The frame is drawn before the early returns, so
// an empty list still gets one.
void TFastHugeListBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect list = listRect();
  PaintListFrame(painter, *this, list, event->rect());
  if (m_total == 0) return;
  const auto location = m_list->LocateBlock(m_top);
  if (!location) return;
  std::uint32_t blockNumber = location->block;
  const WordBlock* block = m_list->LoadBlock(blockNumber);
  if (!block) return;
  std::uint32_t index = m_top - location->firstPosition;
  painter.setClipRect(list);
  const int indent = kTextMargin + (m_iconsShown ? kIconIndent : 0);
  for (int row = 0; row < m_rows; ++row) {
    const std::uint32_t position = m_top + static_cast<std::uint32_t>(row);
    if (position >= m_total) break;
    if (index >= block->WordCount()) {
      // The finished block is released before the next is loaded, so the return below leaves none
      // held; the release after the loop is for the block in use when the rows or the words run
      // out.
      m_list->ReleaseBlock(blockNumber);
      ++blockNumber;
      if (blockNumber >= m_list->BlockCount() || !(block = m_list->LoadBlock(blockNumber))) return;
      index = 0;
    }
    const QRect rowRect(list.left(), list.top() + row * m_rowHeight, list.width(), m_rowHeight);
    if (rowRect.intersects(event->rect())) {
      const bool caret = position == m_caret;
      DrawListText(painter, rowRect, rowRect.adjusted(indent, 0, -kTextMargin, 0),
                   platform::FromListText(block->Text(index),
                                          m_list->Coding() == HeadwordCoding::kUtf8),
                   caret);
      if (m_iconsShown && block->Record(index).icon != 0) {
        const Icon& icon = iconFor(block->Record(index).icon);
        if (!icon.image.isNull() && !icon.mask.isNull())
          DrawMasked(painter,
                     QPoint(rowRect.left() + kTextMargin,
                            rowRect.top() + (m_rowHeight - icon.image.height()) / 2),
                     icon.image, icon.mask);
      }
      if (caret) {
        painter.setPen(Qt::DotLine);
        // drawRect covers one pixel more than the given width and height, hence the extra -1 on
        // the right and at the bottom.
        painter.drawRect(rowRect.adjusted(kTextMargin, 0, -kTextMargin - 1, -1));
      }
    }
    // Rows outside the exposed area are counted too, or the later rows would show the wrong words.
    ++index;
  }
  m_list->ReleaseBlock(blockNumber);
}

// The result is a position in the list, not a row number in the view.
std::uint32_t TFastHugeListBox::rowAt(int y) const {
  return ListLineAt(m_top, m_total, m_rowHeight, y - listRect().top());
}

void TFastHugeListBox::trackPointer() {
  if (!m_tracking) return;
  SetCaret(rowAt(mapFromGlobal(QCursor::pos()).y()));
}

void TFastHugeListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || m_total == 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (listRect().contains(event->position().toPoint())) {
    SetCaret(rowAt(event->position().toPoint().y()));
    m_tracking = true;
    m_autoScroll.start();
  }
}

void TFastHugeListBox::takeOverPress(QPoint globalPos) {
  if (m_total == 0 || m_tracking || !isVisible()) return;
  m_tracking = true;
  // The press went to another widget, which would go on receiving the moves and the release
  // without this grab.
  grabMouse();
  SetCaret(rowAt(mapFromGlobal(globalPos).y()));
  m_autoScroll.start();
}

void TFastHugeListBox::hideEvent(QHideEvent* event) {
  // A list hidden in the middle of a drag lets the pointer go.
  if (m_tracking) {
    m_tracking = false;
    m_autoScroll.stop();
    // Only a drag begun by takeOverPress holds an explicit grab; one begun in the list has none to
    // release.
    if (mouseGrabber() == this) releaseMouse();
  }
  QWidget::hideEvent(event);
}

void TFastHugeListBox::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (m_tracking) {
    SetCaret(rowAt(point.y()));
  } else if (event->buttons() == Qt::NoButton && m_total > 0 && listRect().contains(point)) {
    // The highlight follows the pointer over the rows.
    SetCaret(rowAt(point.y()));
  }
}

void TFastHugeListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_tracking || event->button() != Qt::LeftButton) return;
  // The drag ends before SetCurSel emits, so a slot that hides the list finds nothing left for
  // hideEvent to undo.
  m_tracking = false;
  m_autoScroll.stop();
  if (mouseGrabber() == this) releaseMouse();
  if (!listRect().contains(event->position().toPoint())) {
    // A release outside the rows commits nothing: the caret returns to the selection.
    SetCaret(m_selection, kSelectionCentred);
    return;
  }
  m_userAction = true;
  SetCurSel(m_caret, kScrollMinimal);
  // SetCurSel leaves the flag set after emitting, so it is cleared here; otherwise the next call
  // from the program would be reported as the user's.
  m_userAction = false;
}

void TFastHugeListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends this in place of the second press, so no drag starts and the release that follows is
  // ignored.
  if (event->button() == Qt::LeftButton && m_notify) emit doubleClicked();
}

bool TFastHugeListBox::handleKey(int key) {
  if (m_total == 0) return false;
  if (const std::optional<ListKey> move = ListKeyFor(key)) {
    SetCaret(ListCaretAfter(*move, m_caret, m_total, m_rows));
    return true;
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      m_userAction = true;
      SetCurSel(m_caret, kSelectionCentred);
      m_userAction = false;
      return true;
    default:
      return false;
  }
}

void TFastHugeListBox::keyPressEvent(QKeyEvent* event) {
  if (!handleKey(event->key())) QWidget::keyPressEvent(event);
}

void TFastHugeListBox::wheelEvent(QWheelEvent* event) {
  // The wheel moves the rows as the scroll bar does; the caret stays.
  const int lines = m_wheel.linesFor(*event, QApplication::wheelScrollLines());
  if (lines != 0 && m_total > 0) {
    const std::int64_t top = std::clamp<std::int64_t>(std::int64_t{m_top} + lines, 0, maxTop());
    moveTo(static_cast<std::uint32_t>(top));
    updateScrollBox(m_top);
    // The rows have moved under a pointer that may be still, so the caret is taken from it again.
    if (m_tracking) trackPointer();
  }
  event->accept();
}

}  // namespace veltrix::search
