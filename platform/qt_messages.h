#pragma once
// The messages service on Qt: an application-modal QMessageBox.

#include <functional>

#include "platform/messages.h"

class QString;
class QWidget;

namespace veltrix::platform {

class QtMessages final : public MessageService {
 public:
  // `owner` gives the window the box is centred over; null or a function
  // returning null centres it over the active window.
  explicit QtMessages(std::function<QWidget*()> owner = {});

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowUtf8Message(const std::string& text, const std::string& caption,
                       MessageIcon icon) override;
  bool AskYesNoUtf8(const std::string& text, const std::string& caption) override;
  void Beep() override;

 private:
  void show(const QString& text, const QString& caption, MessageIcon icon);
  bool ask(const QString& text, const QString& caption);

  std::function<QWidget*()> m_owner;
};

}  // namespace veltrix::platform
