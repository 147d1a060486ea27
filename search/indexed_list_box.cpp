/*
 * Shows a scrolling list of headwords while storing nothing but their word-list positions; the
 * text is fetched again whenever a row is painted or an initial is compared. Input handlers work
 * out a target line and hand it to SetCaret, which moves the caret alone, or to commit and
 * SetCurSel, which bring the selection to it as well. Outside SetEntries and resizeEvent the top
 * line changes through moveTo, which shifts the pixels but leaves the scroll bar to its caller.
 * measureRows has to run before setUpScrollBar, since the bar's range depends on how many rows
 * fit.
 */
#include "search/indexed_list_box.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "platform/ansi_text.h"
#include "platform/reader_colours.h"
#include "search/list_frame.h"
#include "search/query_marking.h"
#include "search/word_list.h"

namespace veltrix::search {

namespace {

constexpr int kTextMargin = 2;
// The largest value three bytes can hold, and so the largest position a line can store.
constexpr std::uint32_t kLargestPosition = 0xFFFFFFu;

bool SkippedLead(char c) {
  return c == '-' || c == '\'' || c == '`';
}

}  // namespace

TIndexedListBox::TIndexedListBox(QWidget* parent, int id, bool notify)
    : platform::T3DWindow(parent),
      m_id(id),
      m_notify(notify),
      m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
  // The scroll bar lies inside the border, which therefore runs all round.
  SetBorderStyle(platform::Border3D::kSunkenFrame);
  setBordered(true);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the background before a paint, so paintEvent has to cover the border and
  // the exposed rows itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // setValue does not emit actionTriggered, so setScrollPosition can move the thumb without coming
  // back into scrollBarAction.
  connect(m_scrollBar, &QScrollBar::actionTriggered, this, &TIndexedListBox::scrollBarAction);
  // Only the interval is set here. The timer runs from focusInEvent to focusOutEvent, so a delayed
  // commit cannot fire in a list without the focus.
  m_commitTimer.setInterval(kCommitTickMs);
  connect(&m_commitTimer, &QTimer::timeout, this, &TIndexedListBox::commitTick);
  m_autoScroll.setInterval(kAutoScrollMs);
  connect(&m_autoScroll, &QTimer::timeout, this, &TIndexedListBox::trackPointer);
  measureRows();
  setUpScrollBar();
}

TIndexedListBox::~TIndexedListBox() = default;

// The lines themselves are kept; only their text changes. With a null list the rows stay but are
// drawn without text. The pointer is used at each later paint and key search, so the list must
// outlive that use.
void TIndexedListBox::SetWordList(WordList* list) {
  m_words = list;
  update();
}

// Packs the positions first and compares the bytes with those held, so that an unchanged list can
// skip the full repaint. The view state is reset in both cases, and a pending commit is dropped
// because its caret belonged to the former lines.
void TIndexedListBox::SetEntries(const std::vector<std::uint32_t>& positions) {
  std::vector<std::uint8_t> entries;
  entries.reserve(positions.size() * 3);
  for (const std::uint32_t position : positions) {
    // A position left out takes no line, so m_count can be smaller than positions.size() and later
    // lines move up.
    if (position > kLargestPosition) continue;
    entries.push_back(static_cast<std::uint8_t>(position));
    entries.push_back(static_cast<std::uint8_t>(position >> 8));
    entries.push_back(static_cast<std::uint8_t>(position >> 16));
  }
  const bool same = entries == m_entries;
  const std::uint32_t oldTop = m_top;
  const std::uint32_t oldSelection = m_selection;
  const std::uint32_t oldCaret = m_caret;
  const bool oldSelectionMade = m_selectionMade;
  m_top = 0;
  m_selection = 0;
  m_selectionMade = false;
  m_caret = 0;
  m_commitPending = false;
  if (!same) {
    m_entries = std::move(entries);
    m_count = static_cast<std::uint32_t>(m_entries.size() / 3);
    // The scroll bar repaints itself if its range or position changed.
    setUpScrollBar();
    update(listRect());
    return;
  }
  // The same lines again (the same headword shown once more): the list is
  // where a refill puts it, and only the rows whose marks or lines changed
  // are painted.
  setScrollPosition();
  // With the top line already 0 the rows keep their text, and only the marks can differ. Those are
  // drawn only with the focus, so without it nothing needs painting.
  if (oldTop != 0) {
    update(listRect());
  } else if (hasFocus()) {
    if (oldSelectionMade) repaintLine(oldSelection);
    repaintLine(oldCaret);
    repaintLine(0);
  }
}

std::uint32_t TIndexedListBox::entry(std::uint32_t line) const {
  const std::size_t at = std::size_t{line} * 3;
  return m_entries[at] | (std::uint32_t{m_entries[at + 1]} << 8) |
         (std::uint32_t{m_entries[at + 2]} << 16);
}

// The result is wider than a position so that -1 can mean "no such line" beside every 24-bit
// value.
std::int64_t TIndexedListBox::GetItemData(std::int64_t line) const {
  if (line < 0 || line >= std::int64_t{m_count}) return -1;
  return entry(static_cast<std::uint32_t>(line));
}

// An empty string stands for a missing word list, a line past the end and a position for which the
// word list gives no text, so painting and searching need no checks of their own.
std::string TIndexedListBox::headword(std::uint32_t line) const {
  if (m_words == nullptr || line >= m_count) return {};
  return m_words->GetText(entry(line)).value_or(std::string());
}

bool TIndexedListBox::utf8() const {
  return m_words != nullptr && m_words->Coding() == HeadwordCoding::kUtf8;
}

// The folded first letter of a line's headword (its leading marks skipped):
// one byte folded by FoldTableSearch, or in a UTF-8 list the first character
// folded by FoldUnicode. Empty when there is none.
std::string TIndexedListBox::initialOf(std::uint32_t line) const {
  // For "'tis" the apostrophe is passed over and the result is the folded "t". In a UTF-8 list the
  // loop below takes in continuation bytes (10xxxxxx), so that a character of two or more bytes is
  // folded whole.
  const std::string text = headword(line);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (SkippedLead(text[i])) continue;
    if (!utf8()) return std::string(1, static_cast<char>(FoldTableSearch[static_cast<std::uint8_t>(text[i])]));
    std::size_t end = i + 1;
    while (end < text.size() && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) ++end;
    return FoldUnicode(std::string_view(text).substr(i, end - i));
  }
  return {};
}

// Each probe fetches one headword, so a long list costs a handful of look-ups instead of a full
// scan. The result is -1 when no line has the initial.
std::int64_t TIndexedListBox::findInitial(const std::string& initial) const {
  // The lines are in word-list order, so their initials ascend (folded):
  // the first line of a letter is found by bisection, after the caret and
  // then, wrapping round, from the start.
  const auto firstFrom = [&](std::uint32_t low, std::uint32_t high) -> std::int64_t {
    std::uint32_t begin = low;
    std::uint32_t end = high;  // one past
    while (begin < end) {
      const std::uint32_t middle = begin + (end - begin) / 2;
      if (initialOf(middle) < initial) {
        begin = middle + 1;
      } else {
        end = middle;
      }
    }
    // Bisection yields the first line whose initial is not below the one sought, which may belong
    // to a later letter or be `high` itself, hence both tests.
    if (begin < high && initialOf(begin) == initial) return begin;
    return -1;
  };
  // Pressing the same letter repeatedly walks through its lines one by one, and this test spares
  // the bisection for that case.
  if (m_caret + 1 < m_count && initialOf(m_caret + 1) == initial) return m_caret + 1;
  if (const std::int64_t after = firstFrom(m_caret + 1, m_count); after >= 0) return after;
  // The wrapped range ends with the caret's own line, so a letter found nowhere else leaves the
  // caret where it is.
  return firstFrom(0, m_caret + 1);
}

std::string TIndexedListBox::LineText(std::uint32_t line) const {
  if (line >= m_count) return {};
  return headword(line);
}

QRect TIndexedListBox::LineRect(std::uint32_t line) const {
  // Only whole rows count as in view here; the part-row that may be painted below them gives an
  // empty rectangle.
  if (line < m_top || line >= m_count || line - m_top >= static_cast<std::uint32_t>(m_rows)) return {};
  const QRect rows = listRect();
  return QRect(rows.left(), rows.top() + static_cast<int>(line - m_top) * m_rowHeight, rows.width(),
               m_rowHeight);
}

QRect TIndexedListBox::listRect() const {
  return ListRowsRect(*this, *m_scrollBar);
}

void TIndexedListBox::measureRows() {
  m_rowHeight = ListRowHeight(*this);
  // At least one row is assumed even in a box too low for it, so paging and scrolling always have
  // a window to work with. ListRowHeight never returns 0, which keeps the division valid.
  m_rows = std::max(1, listRect().height() / m_rowHeight);
}

void TIndexedListBox::resizeEvent(QResizeEvent*) {
  PlaceListScrollBar(*this, *m_scrollBar);
  measureRows();
  // A taller window can show more lines than remain below the old top. With 100 lines and room for
  // 20 rows instead of 10, a top of 90 comes back to 80.
  m_top = std::min(m_top, ListMaxTop(m_count, m_rows));
  setUpScrollBar();
}

void TIndexedListBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    measureRows();
    setUpScrollBar();
    update();
  }
  QWidget::changeEvent(event);
}

// A list that exactly fills the window keeps the bar enabled with a range of 0. For 40000 lines
// and 20 rows the range is 39980 / 100 = 399.
void TIndexedListBox::setUpScrollBar() {
  if (m_count >= static_cast<std::uint32_t>(m_rows) && m_count > 0) {
    std::uint32_t range = m_count - static_cast<std::uint32_t>(std::min<std::uint32_t>(
                                        m_count, static_cast<std::uint32_t>(m_rows)));
    if (m_count > kScaledAbove) range /= kScrollScale;
    m_scrollBar->setEnabled(true);
    m_scrollBar->setRange(0, static_cast<int>(range));
  } else {
    m_scrollBar->setEnabled(false);
    m_scrollBar->setRange(0, 0);
  }
  // The position follows the range because QScrollBar limits a value to the range in force when it
  // is set.
  setScrollPosition();
}

void TIndexedListBox::setScrollPosition() {
  const std::uint32_t value = m_count > kScaledAbove ? m_top / kScrollScale : m_top;
  m_scrollBar->setValue(static_cast<int>(value));
}

// m_top is passed by reference and is changed in there, already limited to the last full window.
void TIndexedListBox::moveTo(std::uint32_t newTop) {
  MoveListTop(*this, listRect(), m_top, newTop, m_count, m_rows, m_rowHeight);
}

void TIndexedListBox::repaintLine(std::uint32_t line) {
  // The rows shown and the part-row below them.
  UpdateListLine(*this, listRect(), m_top, static_cast<std::uint32_t>(m_rows) + 1, line,
                 m_rowHeight);
}

std::uint32_t TIndexedListBox::SetTopIndex(std::uint32_t line) {
  moveTo(line);
  setScrollPosition();
  return m_top;
}

// A line outside the list is limited to its ends, so -1 means the first line. The selection and
// any pending commit are left alone; the key handler sets up the delayed commit itself.
std::uint32_t TIndexedListBox::SetCaret(std::int32_t line, int mode) {
  if (m_count == 0) return 0;
  const std::uint32_t target = std::min(static_cast<std::uint32_t>(std::max(line, 0)), m_count - 1);
  const std::uint32_t old = m_caret;
  m_caret = target;
  // In line-at-top mode it is the selection that goes to the top row, not the new caret line.
  const std::uint32_t newTop =
      ListTopFor(m_top, m_count, m_rows, mode == kListLineAtTop ? m_selection : target, mode);
  if (old != target) {
    // Rows are located by the top line before the move. A line out of view is ignored here and
    // gets painted when the move uncovers it.
    repaintLine(old);
    repaintLine(target);
  }
  moveTo(newTop);
  setScrollPosition();
  // Sent after the move because the row is counted from the new top line.
  if (old != target) NotifyCaretMoved(this, m_caret - m_top);
  return m_caret;
}

std::int32_t TIndexedListBox::SetCurSel(std::int32_t line, int mode) {
  if (m_count == 0) return -1;
  const std::uint32_t target = std::min(static_cast<std::uint32_t>(std::max(line, 0)), m_count - 1);
  // The old selection and the old caret may be two different rows, and both lose their marks.
  repaintLine(m_selection);
  repaintLine(m_caret);
  m_selection = target;
  m_selectionMade = true;
  m_caret = target;
  repaintLine(target);
  moveTo(ListTopFor(m_top, m_count, m_rows, target, mode));
  setScrollPosition();
  if (m_notify && m_userAction) {
    // The flags are cleared before the signal, so a slot that calls SetCurSel in turn does not
    // cause a second one.
    m_userAction = false;
    m_commitPending = false;
    emit selectionChanged();
  }
  return static_cast<std::int32_t>(m_selection);
}

// m_userAction is what lets SetCurSel emit selectionChanged; a direct call moves the selection
// silently. It is cleared again afterwards because SetCurSel leaves it set when m_notify is false.
void TIndexedListBox::commit(int mode) {
  m_userAction = true;
  SetCurSel(static_cast<std::int32_t>(m_caret), mode);
  m_userAction = false;
  m_commitPending = false;
}

void TIndexedListBox::commitTick() {
  // A key moved the caret at least one whole tick ago: the line is committed.
  if (m_commitPending && m_tickCount != 0) {
    commit(kListMinimal);
  } else {
    ++m_tickCount;
  }
}

void TIndexedListBox::scrollBarAction(int action) {
  const bool scaled = m_count > kScaledAbove;
  std::int64_t top = m_top;
  bool toEnd = false;
  if (const std::optional<ListKey> step = ListStepFor(action)) {
    top = ListLineAfter(*step, m_top, m_count, m_rows);
  } else if (action == QAbstractSlider::SliderMove) {
    const int value = m_scrollBar->sliderPosition();
    top = scaled ? std::int64_t{value} * kScrollScale : value;
    // The thumb at the end shows the end of the list, however scaled.
    toEnd = value >= m_scrollBar->maximum();
  } else {
    return;
  }
  if (toEnd) top = ListMaxTop(m_count, m_rows);
  top = std::clamp<std::int64_t>(top, 0, ListMaxTop(m_count, m_rows));
  moveTo(static_cast<std::uint32_t>(top));
  // Qt takes the slider position as the bar's value once this slot returns, so it overrides the
  // step Qt worked out in the bar's own units.
  m_scrollBar->setSliderPosition(static_cast<int>(scaled ? m_top / kScrollScale : m_top));
}

void TIndexedListBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect list = listRect();
  PaintListFrame(painter, *this, list, event->rect());
  // The last row may be cut off by the lower edge, and the clip keeps its text off the border.
  painter.setClipRect(list);
  const bool focused = hasFocus();
  if (m_count == 0) {
    if (focused) {
      painter.setPen(Qt::DotLine);
      painter.drawRect(QRect(list.left() + kTextMargin, list.top(),
                             list.width() - 2 * kTextMargin - 1, m_rowHeight - 1));
    }
    return;
  }
  // Only the rows the update touches fetch their headwords.
  for (std::uint32_t line = m_top; line < m_count; ++line) {
    const int y = list.top() + static_cast<int>(line - m_top) * m_rowHeight;
    if (y >= list.bottom() + 1) break;
    const QRect row(list.left(), y, list.width(), m_rowHeight);
    if (!row.intersects(event->rect())) continue;
    // Line 0 of a new list is no choice of the user's: it is marked once a
    // line has been chosen or set.
    const bool selected = focused && m_selectionMade && line == m_selection;
    const QRect text = row.adjusted(kTextMargin, 0, -kTextMargin, 0);
    DrawListText(painter, row, text, platform::FromListText(headword(line), utf8()), selected);
    if (focused && line == m_caret) {
      painter.setPen(QPen(selected ? platform::Colours().highlightedText : platform::Colours().baseText,
                          1, Qt::DotLine));
      // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's width and
      // height, hence the -1.
      painter.drawRect(text.adjusted(0, 0, -1, -1));
    }
  }
}

void TIndexedListBox::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (m_count == 0) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (m_notify) emit doubleClicked();
      return;
    }
    QWidget::keyPressEvent(event);
    return;
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // SetCurSel is called directly, so Enter reports doubleClicked without a selectionChanged
      // before it.
      SetCurSel(static_cast<std::int32_t>(m_caret), kListMinimal);
      m_commitPending = false;
      if (m_notify) emit doubleClicked();
      return;
    case Qt::Key_Escape:
      // Takes the caret back to the committed line and cancels the pending commit, undoing the key
      // moves since.
      SetCaret(static_cast<std::int32_t>(m_selection), kListMinimal);
      m_commitPending = false;
      return;
    case Qt::Key_Space:
      commit(kListMinimal);
      return;
    default:
      break;
  }
  std::uint32_t target = m_caret;
  if (const std::optional<ListKey> move = ListKeyFor(key)) {
    target = ListCaretAfter(*move, m_caret, m_count, m_rows);
  } else {
    const bool letter = key >= Qt::Key_A && key <= Qt::Key_Z;
    const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
    // In a UTF-8 list any letter or digit the keyboard gives, in any script.
    const QString typed = event->text();
    const bool anyScript =
        utf8() && !typed.isEmpty() && typed.front().isLetterOrNumber() && !letter && !digit;
    if (!letter && !digit && !anyScript) {
      QWidget::keyPressEvent(event);
      return;
    }
    std::string initial;
    if (anyScript) {
      initial = FoldUnicode(typed.left(typed.front().isHighSurrogate() ? 2 : 1).toStdString());
    } else {
      const char c =
          static_cast<char>(letter ? 'A' + (key - Qt::Key_A) : '0' + (key - Qt::Key_0));
      // The typed character is folded in the same way as initialOf folds the headwords; otherwise
      // the two could not be compared.
      initial = utf8() ? FoldUnicode(std::string(1, c))
                       : std::string(1, static_cast<char>(FoldTableSearch[static_cast<std::uint8_t>(c)]));
    }
    const std::int64_t found = findInitial(initial);
    if (found < 0) return;
    target = static_cast<std::uint32_t>(found);
  }
  SetCaret(static_cast<std::int32_t>(target), kListMinimal);
  // Each further key restarts the wait, so a held key commits once, at the line where it stops.
  m_commitPending = true;
  m_tickCount = 0;
}

void TIndexedListBox::wheelEvent(QWheelEvent* event) {
  // One notch is 120 units, positive away from the user. With three lines a notch, 120 gives -3
  // and the top moves up three lines. The caret stays on its line even if that leaves the view.
  const int steps = event->angleDelta().y() / 120 * -QApplication::wheelScrollLines();
  if (steps != 0 && m_count > 0) {
    moveTo(static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(std::int64_t{m_top} + steps, 0, ListMaxTop(m_count, m_rows))));
    setScrollPosition();
  }
  event->accept();
}

std::int32_t TIndexedListBox::lineAt(int y) const {
  return static_cast<std::int32_t>(ListLineAt(m_top, m_count, m_rowHeight, y - listRect().top()));
}

// A pointer held still outside the list sends no move events, so the timer asks for its position
// and keeps the list scrolling.
void TIndexedListBox::trackPointer() {
  if (!m_tracking) return;
  SetCaret(lineAt(mapFromGlobal(QCursor::pos()).y()), kListMinimal);
}

void TIndexedListBox::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton || m_count == 0 ||
      !listRect().contains(event->position().toPoint())) {
    QWidget::mousePressEvent(event);
    return;
  }
  // Pressing and dragging move only the caret; the selection waits for the release.
  SetCaret(lineAt(event->position().toPoint().y()), kListMinimal);
  m_tracking = true;
  m_autoScroll.start();
}

void TIndexedListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!m_tracking) return;
  SetCaret(lineAt(event->position().toPoint().y()), kListMinimal);
}

void TIndexedListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_tracking || event->button() != Qt::LeftButton) return;
  m_tracking = false;
  m_autoScroll.stop();
  if (!listRect().contains(event->position().toPoint())) {
    // Released outside: the selection stays, and so do the rows shown.
    SetCaret(static_cast<std::int32_t>(m_selection), kListKeepTop);
    return;
  }
  commit(kListMinimal);
}

void TIndexedListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The release of the first click has already committed the line. This press does not start
  // tracking, so the release that follows is ignored.
  if (event->button() != Qt::LeftButton) return;
  m_commitPending = false;
  if (m_notify) emit doubleClicked();
}

void TIndexedListBox::focusInEvent(QFocusEvent* event) {
  // A commit left pending when the focus went is still pending, and it waits its full delay again
  // from here.
  m_tickCount = 0;
  m_commitTimer.start();
  update();
  QWidget::focusInEvent(event);
}

void TIndexedListBox::focusOutEvent(QFocusEvent* event) {
  m_commitTimer.stop();
  // The marks of the selection and the caret depend on the focus, so the rows are painted again
  // when it goes.
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace veltrix::search
