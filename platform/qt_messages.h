#pragma once
// The messages service on Qt: an application-modal QMessageBox.

#include <functional>

#include "platform/messages.h"

class QWidget;

namespace veltrix::platform {

class QtMessages final : public MessageService {
 public:
  // `owner` gives the window the box is centred over; null or a function
  // returning null centres it over the active window.
  explicit QtMessages(std::function<QWidget*()> owner = {});

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void Beep() override;

 private:
  std::function<QWidget*()> m_owner;
};

}  // namespace veltrix::platform
