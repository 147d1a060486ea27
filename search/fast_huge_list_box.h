#pragma once
// The virtual list of every headword of a word list. Only the header and the
// block directory are held; painting and every request read just the blocks
// of the rows they touch (search::WordList keeps a bounded cache of them).
//
// Three positions matter: the top (first visible row), the selection (the
// committed choice) and the caret (the highlighted row, which follows the
// mouse and the arrow keys until it is committed). The scroll bar moves by
// blocks of 100 words.

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wheel_steps.h"
#include "search/word_list.h"

class QScrollBar;

namespace veltrix::search {

class TFastHugeListBox final : public QWidget {
  Q_OBJECT

 public:
  // Scroll modes of SetCurSel and SetCaret.
  enum ScrollMode : int { kScrollMinimal = 0, kSelectionAtTop = 1, kSelectionCentred = 2 };

  // `notify`: report committed selections and double clicks to the owner.
  explicit TFastHugeListBox(QWidget* parent, int id = 1707, bool notify = true);
  ~TFastHugeListBox() override;

  int controlId() const { return m_id; }

  // Shows `list` (not owned; it must outlive the control or be replaced
  // first), from its first word; null shows nothing. False when it shows no
  // word.
  bool SetWordList(WordList* list);
  void Close() { SetWordList(nullptr); }
  WordList& wordList() { return *m_list; }

  // The list requests. Positions out of range give nothing (or kNoWordPosition).
  std::uint32_t SetCurSel(std::uint32_t position, int mode = kScrollMinimal);
  std::uint32_t GetCurSel() const { return m_total == 0 ? kNoWordPosition : m_selection; }
  std::optional<std::string> GetText(std::uint32_t position);
  std::int32_t GetTextLen(std::uint32_t position);
  std::uint32_t GetCount() const { return m_total; }
  std::uint32_t FindString(std::string_view query, bool fromSelection);
  std::uint32_t SetTopIndex(std::uint32_t position);
  std::optional<TWordRecord> GetItemData(std::uint32_t position);
  std::uint32_t SetCaret(std::uint32_t position, int mode = kScrollMinimal);

  std::uint32_t top() const { return m_top; }
  std::uint32_t caret() const { return m_caret; }
  int rows() const { return m_rows; }
  int rowHeight() const { return m_rowHeight; }
  // For screen readers: the text of a line, and where it is drawn (empty
  // when it is not in view).
  std::string LineText(std::uint32_t line) const;
  QRect LineRect(std::uint32_t line) const;

  // Icons beside the words: icon n of a word record is bitmap 7000 + n drawn
  // through the mask bitmap 7256 + n (the data use icon 1, a camera marking
  // the entries that have a picture).
  void setIconsShown(bool shown);
  bool iconsShown() const { return m_iconsShown; }

  // The keys of the list: Up, Down, Page Up, Page Down, Home and End move the
  // caret; Enter and Space commit it. False for other keys.
  bool handleKey(int key);

  // Takes over a left-button press that began elsewhere (the drop button of
  // the word box dragged into the list): from now on the caret follows the
  // pointer (now at `globalPos`), and the release commits it as a press in
  // the list would.
  void takeOverPress(QPoint globalPos);

 signals:
  // The user committed a selection (LBN_SELCHANGE).
  void selectionChanged();
  // A double click (LBN_DBLCLK).
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  static constexpr int kIconImageBase = 7000;
  static constexpr int kIconMaskBase = 7256;
  struct Icon {
    QPixmap image;
    QPixmap mask;
    bool loaded = false;
  };

  // The bitmaps of an icon number, loaded on first use.
  const Icon& iconFor(std::uint8_t number);
  QRect listRect() const;
  std::uint32_t maxTop() const;
  void measureRows();
  // Moves the top as far as a scroll mode asks for `position`.
  std::uint32_t topFor(std::uint32_t position, int mode) const;
  void moveTo(std::uint32_t newTop);
  void repaintRow(std::uint32_t position);
  void updateScrollBox(std::uint32_t position);
  void scrollBarAction(int action);
  void trackPointer();
  std::uint32_t rowAt(int y) const;

  int m_id;
  bool m_notify;
  // The list shown, or m_none: a closed list, which answers as an empty one.
  WordList m_none;
  WordList* m_list = &m_none;
  QScrollBar* m_scrollBar = nullptr;
  QTimer m_autoScroll;
  std::uint32_t m_total = 0;
  std::uint32_t m_top = 0;
  std::uint32_t m_selection = 0;
  std::uint32_t m_caret = 0;
  int m_rowHeight = 1;
  int m_rows = 1;
  bool m_iconsShown = false;
  bool m_userAction = false;
  bool m_tracking = false;
  std::array<Icon, 256> m_icons;
  platform::WheelSteps m_wheel;
};

}  // namespace veltrix::search
