#pragma once
// The word box: a one-line edit field over the virtual headword list, which
// drops down under it. Typing moves the list to the first headword that
// begins with the typed text and completes the field with it, the completed
// tail selected so that the next keystroke replaces it; Enter or a click in
// the list chooses the highlighted headword and tells the owner.

#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "search/fast_huge_list_box.h"

namespace veltrix::platform {
class DropDownHook;
}

namespace veltrix::search {

class TSearchComboBox final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kEditId = 1901;
  static constexpr int kEditLimit = 50;
  static constexpr int kButtonWidth = 17;   // the arrow bitmap's width + 10
  static constexpr int kButtonHeight = 20;  // its height + 11

  // `listHeight` is the height of the drop-down list; the control itself is
  // kButtonHeight high (or `height` when that is smaller).
  TSearchComboBox(QWidget* parent, int id, int x, int y, int width, int listHeight);
  ~TSearchComboBox() override;

  int controlId() const { return m_id; }
  QLineEdit* edit() const { return m_edit; }
  TFastHugeListBox* wordList() const { return m_wordList; }

  // The combo-box requests, relayed to the list.
  std::uint32_t GetCurSel() const { return m_wordList->GetCurSel(); }
  std::optional<std::string> GetLBText(std::uint32_t position) {
    return m_wordList->GetText(position);
  }
  std::int32_t GetLBTextLen(std::uint32_t position) { return m_wordList->GetTextLen(position); }
  std::uint32_t FindString(std::string_view text, bool fromSelection = false) {
    return m_wordList->FindString(text, fromSelection);
  }
  std::optional<TWordRecord> GetItemData(std::uint32_t position) {
    return m_wordList->GetItemData(position);
  }
  // Selects a headword without searching and without telling the owner: its
  // text goes into the field. kNoWordPosition when it has no text.
  std::uint32_t SetCurSel(std::uint32_t position);
  void ShowDropDown(bool show);
  bool GetDroppedState() const { return m_wordListOpen; }
  // Looks the text up as if typed and chooses it (the owner is told once);
  // the list is not shown.
  void SetText(std::string_view text);
  // The field's text in code page 1252.
  std::string Text() const;

  // The keys of the control (the field passes Enter, Esc, the arrows and the
  // page keys on); `alt` when Alt is held.
  void handleKey(int key, bool alt);

 signals:
  // A headword was chosen from the list (CBN_SELCHANGE).
  void selectionChanged();
  // Up, Down, Page Up, Page Down, Home or End with no list open: the owner's keys.
  void ownerKey(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The word list's headwords are UTF-8: the field's text goes to it as UTF-8.
  bool utf8() const;
  class TypingLimit;

  QRect buttonRect() const;
  // Writes the field's text as the control's own (not held to the typing limit).
  void writeEdit(const QString& text);
  void editChanged();
  void chooseSelection();
  void openWordList();
  void closeWordList();
  void setEditText(const std::string& text);
  void buttonPress(QPoint point);

  int m_id;
  int m_listHeight;
  QLineEdit* m_edit = nullptr;
  TypingLimit* m_typingLimit = nullptr;
  TFastHugeListBox* m_wordList = nullptr;
  std::unique_ptr<platform::DropDownHook> m_hook;
  // The top-level window watched while the list is open.
  QPointer<QWidget> m_watchedWindow;
  QImage m_dropBitmap;
  bool m_buttonPressed = false;
  bool m_wordListOpen = false;
  bool m_trackingDropButton = false;
  bool m_settingText = false;
  bool m_notifyParent = true;
  bool m_suppressCompletion = false;
};

}  // namespace veltrix::search
