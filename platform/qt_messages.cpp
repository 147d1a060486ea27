/*
 * Turns the reader's byte strings into QString and shows them in modal message boxes. The
 * code-page 1252 and UTF-8 forms differ in the conversion alone; both then go to show() for a
 * message or ask() for a question. Each of these builds its box on the stack and runs it with
 * exec(), so the caller waits until the user has closed it.
 */
#include "platform/qt_messages.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/ansi_text.h"

namespace veltrix::platform {

QtMessages::QtMessages(std::function<QWidget*()> owner) : m_owner(std::move(owner)) {}

void QtMessages::ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
  show(FromAnsi(text), FromAnsi(caption), icon);
}

void QtMessages::ShowUtf8Message(const std::string& text, const std::string& caption,
                                 MessageIcon icon) {
  show(QString::fromStdString(text), QString::fromStdString(caption), icon);
}

void QtMessages::show(const QString& text, const QString& caption, MessageIcon icon) {
  QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
  switch (icon) {
    case MessageIcon::kError:
      qtIcon = QMessageBox::Critical;
      break;
    case MessageIcon::kWarning:
      qtIcon = QMessageBox::Warning;
      break;
    case MessageIcon::kInformation:
      qtIcon = QMessageBox::Information;
      break;
    case MessageIcon::kQuestion:
      qtIcon = QMessageBox::Question;
      break;
    case MessageIcon::kNone:
      break;
  }
  // Asked anew for each box, so the owner may change between calls.
  QWidget* owner = m_owner ? m_owner() : nullptr;
  // With no active window either, the box has no parent.
  if (owner == nullptr) owner = QApplication::activeWindow();
  QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, owner);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

bool QtMessages::AskYesNo(const std::string& text, const std::string& caption) {
  return ask(FromAnsi(text), FromAnsi(caption));
}

bool QtMessages::AskYesNoUtf8(const std::string& text, const std::string& caption) {
  return ask(QString::fromStdString(text), QString::fromStdString(caption));
}

bool QtMessages::ask(const QString& text, const QString& caption) {
  QWidget* owner = m_owner ? m_owner() : nullptr;
  if (owner == nullptr) owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Question, caption, text,
                  QMessageBox::Yes | QMessageBox::No, owner);
  // Enter therefore answers Yes unless the user moves to the other button.
  box.setDefaultButton(QMessageBox::Yes);
  box.setWindowModality(Qt::ApplicationModal);
  // Escape counts as No, the one button with a rejecting role, and so gives false.
  return box.exec() == QMessageBox::Yes;
}

void QtMessages::Beep() {
  QApplication::beep();
}

}  // namespace veltrix::platform
