#pragma once
// The find bar under the entry view: a field for the text to find in the
// entry shown, the count "n of m", buttons for the previous and the next
// place and one that closes the bar. Enter finds the next place,
// Shift+Enter the previous one, Esc closes the bar. What is found, and where
// it is marked, is the dictionary window's.

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace veltrix::page {

class TFindBar final : public QWidget {
  Q_OBJECT

 public:
  explicit TFindBar(QWidget* parent);

  QLineEdit* edit() const { return m_edit; }
  QLabel* countLabel() const { return m_count; }
  // Shows "n of m" (`current` from 0), or "0 of 0" without matches.
  void ShowCount(std::size_t current, std::size_t count);
  // The bar's text in the code page of entries.
  std::string Text() const;

 signals:
  void textChanged();
  // Enter or the buttons: the next (forward) or the previous place.
  void findRequested(bool forward);
  // Esc or the close button.
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* m_edit;
  QLabel* m_count;
  QToolButton* m_previous;
  QToolButton* m_next;
  QToolButton* m_close;
};

}  // namespace veltrix::page
