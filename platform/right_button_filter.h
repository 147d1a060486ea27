#pragma once
// The right mouse button means Back everywhere in the reader: this
// application-wide filter swallows every right-button press (and the release,
// double click and context-menu request that belong to it) and calls `back`
// once per press instead, the second press of a double click included.
// While a modal dialog is open the button works as usual.
// The mouse's own back and forward buttons (the side buttons) are taken the
// same way: back calls `back`, forward calls `forward` when one is given.

#include <QObject>

#include <functional>

namespace veltrix::platform {

class RightButtonFilter final : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the application; needs a QApplication.
  explicit RightButtonFilter(std::function<void()> back, std::function<void()> forward = {},
                             QObject* parent = nullptr);
  ~RightButtonFilter() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> m_back;
  std::function<void()> m_forward;
};

}  // namespace veltrix::platform
