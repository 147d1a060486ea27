#pragma once
// The floating palettes beside the dictionary window and the dialogs they
// hold: the Auto Search list (the entries the current headword occurs in),
// the History List and the Search Results, plus the Search dialog that asks
// for a Boolean query.
//
// A palette is a small tool window with a thin caption of its own. Its
// system menu (the box at the caption's left) has no Maximize; it has no
// close box. Minimize and Restore, and a double click on the caption, roll
// it up to its caption and down again; Close hides it. It hides while the
// application is inactive and comes back, without taking the keyboard, when
// the application is active again; it also follows its owner (the main
// window), hidden while that is minimised and back when it is restored. A
// window manager's move or resize grab, which takes the keyboard for a
// while, does not count as the application going inactive.

#include <QDialog>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"
#include "search/indexed_list_box.h"
#include "search/word_list.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace veltrix::platform {
class HelpService;
}

namespace veltrix::page {

// Control ids of the palettes' dialogs.
inline constexpr int kFoundInListId = 5006;
inline constexpr int kSearchResultsId = 5007;
inline constexpr int kHistoryListId = 5010;

// The Search Results palette's first rectangle, from the main window's outer
// rectangle: its left 188 pixels left of the main window's right edge, its
// top 15 below the main window's, 123 x 349 pixels.
inline constexpr int kResultsFirstRight = 188;
inline constexpr int kResultsFirstTop = 15;
inline constexpr int kResultsFirstWidth = 123;
inline constexpr int kResultsFirstHeight = 349;

class TFoundInPalette final : public QWidget {
  Q_OBJECT

 public:
  // The base minimum tracking size of an unrolled palette.
  static constexpr int kMinTrackWidth = 108;
  static constexpr int kMinTrackHeight = 154;
  // The caption's height in percent of a normal caption.
  static constexpr int kCaptionPercent = 70;
  // The sizing border of an unrolled palette.
  static constexpr int kFrameWidth = 3;
  // A saved position counts only when this much of the palette lies on a screen.
  static constexpr int kOnScreenMargin = 20;

  enum class SystemCommand { kRestore, kMove, kSize, kMinimize, kClose };

  // A palette over `client` (which it adopts), owned by `owner`, at the
  // saved rectangle of `placement` (its state is applied by the owner).
  TFoundInPalette(QWidget* owner, const app::Placement& placement, const QString& caption,
                  QWidget* client, int defaultTopOffset = 0, int minHeightReduction = 0,
                  int minWidthReduction = 0);
  ~TFoundInPalette() override;

  // Places the palette at its saved rectangle, or at the right edge of
  // `mainWindow` (screen coordinates) when the saved position is unset or
  // off every screen.
  void Place(const QRect& mainWindow);
  // The same, but an unset or lost position takes the rectangle `unsaved`
  // (screen coordinates), size included.
  void PlaceOr(const QRect& unsaved);

  // The system menu's commands; Minimize and Restore both toggle the roll-up.
  void SystemCommandChosen(SystemCommand command);
  void ToggleRollUp();
  bool rolledUp() const { return m_rolledUp; }
  QRect restoreRect() const { return m_restoreRect; }
  int captionHeight() const { return m_captionHeight; }
  QWidget* client() const { return m_client; }
  QMenu* systemMenu() const { return m_systemMenu; }
  int defaultTopOffset() const { return m_defaultTopOffset; }

  // The application was deactivated (hide, remembering whether it was
  // shown) or activated again (show, without activating, if it was).
  void ApplicationActive(bool active);

  // Whether the palette is to be shown: what the owner and the user chose
  // with show() and hide(), whatever hides it for a while (the application
  // inactive, the owner minimised). While such a reason holds, show() only
  // records the choice.
  bool shown() const { return m_wanted; }
  void setVisible(bool visible) override;

  // The palette's rectangle (unrolled) and state for the settings: 1 rolled
  // up, 2 unrolled, plus 4 when hidden.
  app::Placement SavedPlacement() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows or hides the window as shown() and the reasons that hide it for a
  // while say.
  void applyVisibility();
  bool ownerMinimised() const;
  // Remembers the rectangle the palette has on the screen now, if it is there.
  void noteOnScreenRect();
  // A deactivation that arrived during a window manager's grab, looked at
  // again once the grab is over.
  void grabEnded(bool focusReturned);

  QRect captionRect() const;
  QRect menuBoxRect() const;
  Qt::Edges edgesAt(QPoint point) const;
  void applyMinimumSize();
  void layoutClient();

  QWidget* m_client;
  QString m_caption;
  QMenu* m_systemMenu;
  QRect m_savedRect;
  QRect m_restoreRect;
  int m_captionHeight = 13;
  int m_defaultTopOffset;
  int m_minHeightReduction;
  int m_minWidthReduction;
  // The last rectangle the palette had on the screen (unrolled size while
  // rolled up, see restoreRect), whatever hid it since: what is saved and
  // where it comes back.
  QRect m_onScreenRect;
  bool m_rolledUp = false;
  bool m_wanted = false;
  bool m_hiddenWhileInactive = false;
  bool m_deactivationDeferred = false;
  // The palette itself is showing or hiding its window (not the owner).
  bool m_changingVisibility = false;
  // The caption was pressed; a drag of it moves the palette, through the
  // window manager when it can.
  bool m_captionPressed = false;
  bool m_dragging = false;
  QPoint m_dragOffset;
  // A press on the menu box opens the menu once it is not the first of a
  // double click, which closes the palette.
  QTimer m_menuTimer;
};

// The Auto Search list and the Search Results list: a caption line over a
// list of entries.
class TFoundInDialog final : public QWidget {
  Q_OBJECT

 public:
  // `notifyId`: kFoundInListId or kSearchResultsId.
  TFoundInDialog(QWidget* parent, int notifyId);

  int notifyId() const { return m_notifyId; }
  search::TIndexedListBox* list() const { return m_list; }
  QLabel* captionLine() const { return m_caption; }

  // Its lines' headwords, whose coding the caption shares.
  void SetWordList(search::WordList* list) {
    m_list->SetWordList(list);
    m_utf8 = list != nullptr && list->Coding() == search::HeadwordCoding::kUtf8;
  }
  void ShowOccurrences(const std::vector<std::uint32_t>& entries) { m_list->SetEntries(entries); }
  void SetResults(const std::vector<std::uint32_t>& entries) { m_list->SetEntries(entries); }
  void SetCaption(const std::string& text);
  std::int32_t GetSelectedLine() const { return m_list->GetCurSel(); }
  std::int64_t GetLinePosition(std::int32_t line) const { return m_list->GetItemData(line); }
  std::int32_t SelectLine(std::int32_t line) { return m_list->SetCurSel(line); }
  void SetListFont(const QFont& font);

 signals:
  void selectionChanged();
  void doubleClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The caption in the caption line: wrapped at words, else anywhere, and
  // ended with an ellipsis where it does not fit.
  void showCaption();
  void layoutList();

  static constexpr int kCaptionLimit = 100;

  int m_notifyId;
  bool m_utf8 = false;  // captions in UTF-8, as the word list's headwords
  QString m_captionText;
  QFrame* m_frame;
  QLabel* m_caption;
  search::TIndexedListBox* m_list;
};

// The History List: the headwords shown most recently, newest first, each
// line carrying its word-list position.
class THistoryDialog final : public QWidget {
  Q_OBJECT

 public:
  explicit THistoryDialog(QWidget* parent);

  QListWidget* list() const { return m_list; }
  std::int32_t savedLine() const { return m_savedLine; }

  // Puts (text, position) on line 0, taking the position's old line away.
  // The user's selection stays on the headword it designated.
  void AddHistory(const std::string& text, std::uint32_t position);
  // The coding of the texts AddHistory takes and lineText gives: the word
  // list's (UTF-8 for a UTF-8 list). Set before the dictionary's lines go in.
  void SetTextCoding(bool utf8) { m_utf8 = utf8; }
  // Cuts the list to its first `size` lines.
  void Truncate(std::size_t size);
  // The line count, a line's text and its position (-1 outside the list).
  int count() const;
  std::string lineText(int line) const;
  std::int64_t linePosition(int line) const;
  std::int32_t selectedLine() const;
  void SetListFont(const QFont& font);

 signals:
  // A double click or Enter on a line.
  void doubleClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QListWidget* m_list;
  std::int32_t m_savedLine = -1;
  bool m_utf8 = false;
};

// The Search dialog: the Boolean query, at most kMaxQueryLength characters.
class TSearchDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpButtonId = 5017;

  // `query` and query() are in the word list's coding (UTF-8 with `utf8`).
  TSearchDialog(QWidget* parent, const std::string& query, platform::HelpService* help,
                bool utf8 = false);

  // The edited query (the text of the edit when Find was pressed).
  std::string query() const;
  QLineEdit* edit() const { return m_edit; }
  QPushButton* findButton() const { return m_find; }
  QPushButton* helpButton() const { return m_help; }

 private:
  QLineEdit* m_edit;
  QPushButton* m_find;
  QPushButton* m_help;
  bool m_utf8 = false;
};

}  // namespace veltrix::page
