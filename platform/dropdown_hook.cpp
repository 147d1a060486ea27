#include "platform/dropdown_hook.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

namespace veltrix::platform {

bool PointerOver(const QWidget* widget) {
  return widget != nullptr && widget->isVisible() &&
         widget->frameGeometry().contains(QCursor::pos());
}

DropDownHook::DropDownHook(QObject* parent) : QObject(parent) {
  QApplication::instance()->installEventFilter(this);
}

DropDownHook::~DropDownHook() {
  if (QCoreApplication* app = QApplication::instance()) app->removeEventFilter(this);
}

void DropDownHook::hook(QWidget* popup, QWidget* owner, std::function<void()> close) {
  m_popup = popup;
  m_owner = owner;
  m_close = std::move(close);
}

void DropDownHook::unhook() {
  m_popup = nullptr;
  m_owner = nullptr;
  m_close = nullptr;
}

void DropDownHook::fire() {
  // The close function may hook again or unhook; take it out first.
  std::function<void()> close = std::move(m_close);
  unhook();
  if (close) close();
}

bool DropDownHook::eventFilter(QObject* watched, QEvent* event) {
  if (!m_close) return false;
  switch (event->type()) {
    case QEvent::ApplicationDeactivate:
      // A window manager whose focus follows the pointer takes the focus
      // from us as soon as the pointer enters the list, which is our own
      // window: that is no reason to close it.
      if (!PointerOver(m_popup)) fire();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      // Each press reaches its window first and then its widget; the widget decides.
      if (!watched->isWidgetType()) break;
      QWidget* target = static_cast<QWidget*>(watched);
      const auto inside = [target](const QPointer<QWidget>& w) {
        return w && (target == w.data() || w->isAncestorOf(target));
      };
      if (!inside(m_popup) && !inside(m_owner)) fire();
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace veltrix::platform
