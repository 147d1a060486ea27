#include "platform/qt_messages.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/ansi_text.h"

namespace veltrix::platform {

QtMessages::QtMessages(std::function<QWidget*()> owner) : m_owner(std::move(owner)) {}

void QtMessages::ShowMessage(const std::string& text, const std::string& caption,
                             MessageIcon icon) {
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
  QWidget* owner = m_owner ? m_owner() : nullptr;
  if (owner == nullptr) owner = QApplication::activeWindow();
  QMessageBox box(qtIcon, FromAnsi(caption), FromAnsi(text), QMessageBox::Ok, owner);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

bool QtMessages::AskYesNo(const std::string& text, const std::string& caption) {
  QWidget* owner = m_owner ? m_owner() : nullptr;
  if (owner == nullptr) owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Question, FromAnsi(caption), FromAnsi(text),
                  QMessageBox::Yes | QMessageBox::No, owner);
  box.setDefaultButton(QMessageBox::Yes);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}

void QtMessages::Beep() {
  QApplication::beep();
}

}  // namespace veltrix::platform
