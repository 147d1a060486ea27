#pragma once
// Whether a window manager holds the keyboard for a while (a move or resize
// with the mouse or the keyboard, a window switcher): on X11 the focused
// window then loses the focus with the "grab" mode and gets it back when the
// grab ends, and Qt reports the application inactive meanwhile although no
// other application was activated. Windows that hide while the application
// is inactive ask here before they do.
//
// On platforms without such events (offscreen, Wayland) no grab is ever seen.

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace veltrix::platform {

class KeyboardGrabWatch final : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // The application's watch, installed on first use; needs a QGuiApplication.
  static KeyboardGrabWatch& instance();

  // A grab took the keyboard from one of our windows and has not ended yet.
  bool active() const { return m_active; }

  // The X11 focus events as the watch reads them (also for tests).
  enum class Focus { kIn, kOut };
  enum class Mode { kNormal, kGrab, kUngrab, kWhileGrabbed };
  void FocusEvent(Focus focus, Mode mode);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  // The grab ended; `focusReturned`: with the focus back on one of our windows.
  void ended(bool focusReturned);

 private:
  KeyboardGrabWatch();
  bool m_active = false;
};

}  // namespace veltrix::platform
