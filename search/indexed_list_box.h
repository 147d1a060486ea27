#pragma once
// A list of entries of the dictionary: word-list positions held as 3-byte
// little-endian values (the occurrence index's element format), each line
// showing the headword at its position. It lists the entries a headword
// occurs in and the results of a Boolean search, however long.
//
// Like the headword list it keeps a top line, a committed selection and a
// caret. Keys move only the caret; the caret is committed (and reported) a
// while after the last key, so that holding Down does not show every entry
// passed. A letter or digit jumps to the next line whose headword starts
// with it, wrapping round. The selection and the caret are marked only while
// the list has the focus, the selection only once one has been made since
// the lines were set (line 0 of a new list is nobody's choice).

#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/t3d_window.h"
#include "search/list_rows.h"

namespace veltrix::search {

class WordList;

// It wears the double sunken 3D border (style 2).
class TIndexedListBox final : public platform::T3DWindow {
  Q_OBJECT

 public:
  // The scroll bar counts in hundreds of lines above this many lines.
  static constexpr std::uint32_t kScaledAbove = 31999;
  static constexpr std::uint32_t kScrollScale = 100;
  // The delayed commit's tick and the mouse capture's auto-scroll.
  static constexpr int kCommitTickMs = 750;
  static constexpr int kAutoScrollMs = 100;

  // `notify`: report committed selections and double clicks.
  explicit TIndexedListBox(QWidget* parent, int id = 5014, bool notify = true);
  ~TIndexedListBox() override;

  // The word list the lines' headwords come from (not owned).
  void SetWordList(WordList* list);

  // Replaces the lines with `positions` (positions that need more than three
  // bytes are left out), from the first line; an empty list empties it.
  // The same lines again put the top, the caret and the selection where new
  // lines would, and paint only the rows that change.
  void SetEntries(const std::vector<std::uint32_t>& positions);

  std::uint32_t count() const { return m_count; }
  std::uint32_t top() const { return m_top; }
  std::uint32_t caret() const { return m_caret; }
  int rows() const { return m_rows; }
  int rowHeight() const { return m_rowHeight; }
  // For screen readers: the text of a line, and where it is drawn (empty
  // when it is not in view).
  std::string LineText(std::uint32_t line) const;
  QRect LineRect(std::uint32_t line) const;
  QScrollBar* scrollBar() const { return m_scrollBar; }
  int controlId() const { return m_id; }

  // The list requests: -1 when the list is empty or the line is outside it.
  std::int32_t GetCurSel() const {
    return m_count == 0 ? -1 : static_cast<std::int32_t>(m_selection);
  }
  std::int32_t SetCurSel(std::int32_t line, int mode = kListMinimal);
  std::int64_t GetItemData(std::int64_t line) const;
  std::uint32_t SetTopIndex(std::uint32_t line);
  std::uint32_t SetCaret(std::int32_t line, int mode = kListMinimal);

 signals:
  // The user committed a selection (LBN_SELCHANGE).
  void selectionChanged();
  // A double click, or Enter (LBN_DBLCLK).
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::uint32_t entry(std::uint32_t line) const;
  std::string headword(std::uint32_t line) const;
  // The folded first character of a line's headword, past leading hyphens,
  // apostrophes and grave accents; 0 for none.
  std::string initialOf(std::uint32_t line) const;
  std::int64_t findInitial(const std::string& initial) const;
  bool utf8() const;
  QRect listRect() const;
  void measureRows();
  void setUpScrollBar();
  void setScrollPosition();
  void moveTo(std::uint32_t newTop);
  void repaintLine(std::uint32_t line);
  void scrollBarAction(int action);
  void commit(int mode);
  void commitTick();
  void trackPointer();
  // The line under a pointer at `y`, kept within the list.
  std::int32_t lineAt(int y) const;

  int m_id;
  bool m_notify;
  WordList* m_words = nullptr;
  std::vector<std::uint8_t> m_entries;  // 3 bytes a line
  std::uint32_t m_count = 0;
  std::uint32_t m_top = 0;
  std::uint32_t m_selection = 0;
  std::uint32_t m_caret = 0;
  int m_rowHeight = 1;
  int m_rows = 1;
  bool m_selectionMade = false;  // SetCurSel since the lines were set
  bool m_userAction = false;
  bool m_commitPending = false;
  int m_tickCount = 0;
  bool m_tracking = false;
  QScrollBar* m_scrollBar;
  QTimer m_commitTimer;
  QTimer m_autoScroll;
};

}  // namespace veltrix::search
