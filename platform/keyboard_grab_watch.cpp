#include "platform/keyboard_grab_watch.h"

#include <QCoreApplication>
#include <QPointer>

#include <xcb/xcb.h>

#include <cstdint>

namespace veltrix::platform {

KeyboardGrabWatch::KeyboardGrabWatch() : QObject(QCoreApplication::instance()) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

KeyboardGrabWatch& KeyboardGrabWatch::instance() {
  // A child of the application object, it goes with it.
  static QPointer<KeyboardGrabWatch> watch;
  if (watch.isNull()) watch = new KeyboardGrabWatch;
  return *watch;
}

void KeyboardGrabWatch::FocusEvent(Focus focus, Mode mode) {
  if (focus == Focus::kOut && mode == Mode::kGrab) {
    m_active = true;
    return;
  }
  if (!m_active) return;
  // The focus came back, or went elsewhere (during the grab or after it).
  m_active = false;
  emit ended(focus == Focus::kIn);
}

bool KeyboardGrabWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (message == nullptr || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  const std::uint8_t type = event->response_type & 0x7f;
  if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) return false;
  const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
  // Focus events sent only because the pointer is over one of our windows
  // say nothing about the keyboard.
  if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
  Mode mode = Mode::kNormal;
  switch (focus->mode) {
    case XCB_NOTIFY_MODE_GRAB:
      mode = Mode::kGrab;
      break;
    case XCB_NOTIFY_MODE_UNGRAB:
      mode = Mode::kUngrab;
      break;
    case XCB_NOTIFY_MODE_WHILE_GRABBED:
      mode = Mode::kWhileGrabbed;
      break;
    default:
      break;
  }
  FocusEvent(type == XCB_FOCUS_IN ? Focus::kIn : Focus::kOut, mode);
  return false;
}

}  // namespace veltrix::platform
