#pragma once
// Closes an open drop-down list when the user clicks outside it or the
// application loses the focus to another program. The owner of the drop-down
// hooks it when the list opens and unhooks it when the list closes.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace veltrix::platform {

// True when the mouse pointer is over `widget`, which is shown.
bool PointerOver(const QWidget* widget);

class DropDownHook final : public QObject {
  Q_OBJECT

 public:
  // Installs itself as an application-wide event filter; needs a QApplication.
  explicit DropDownHook(QObject* parent = nullptr);
  ~DropDownHook() override;

  // `popup` is the open list, `owner` the control it belongs to (clicks on
  // either count as inside); `close` closes the list. Replaces an earlier hook.
  void hook(QWidget* popup, QWidget* owner, std::function<void()> close);
  void unhook();
  bool isHooked() const { return static_cast<bool>(m_close); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fire();

  QPointer<QWidget> m_popup;
  QPointer<QWidget> m_owner;
  std::function<void()> m_close;
};

}  // namespace veltrix::platform
