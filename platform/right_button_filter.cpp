#include "platform/right_button_filter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

namespace veltrix::platform {

RightButtonFilter::RightButtonFilter(std::function<void()> back, std::function<void()> forward,
                                     QObject* parent)
    : QObject(parent), m_back(std::move(back)), m_forward(std::move(forward)) {
  QApplication::instance()->installEventFilter(this);
}

RightButtonFilter::~RightButtonFilter() {
  if (QCoreApplication* app = QApplication::instance()) app->removeEventFilter(this);
}

bool RightButtonFilter::eventFilter(QObject* watched, QEvent* event) {
  // A modal dialog runs on its own: Back behind it would change the entry it
  // was opened for.
  if (QApplication::activeModalWidget() != nullptr) return false;
  // An open menu has the mouse: its own handling of the press closes it.
  if (QApplication::activePopupWidget() != nullptr) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      const std::function<void()>* action = nullptr;
      if (mouse->button() == Qt::RightButton || mouse->button() == Qt::BackButton) {
        action = &m_back;
      } else if (mouse->button() == Qt::ForwardButton && m_forward) {
        action = &m_forward;
      } else {
        return false;
      }
      // A press from the window system reaches the top-level window first and
      // is then passed on to the widget under the pointer: count it there, so
      // one press is one Back whichever way it came in. The second press of a
      // double click reaches widgets as the double click itself; it is a
      // press of the button all the same.
      if (event->type() != QEvent::MouseButtonRelease && watched->isWidgetType() && *action) {
        (*action)();
      }
      return watched->isWidgetType();
    }
    case QEvent::ContextMenu:
      return static_cast<const QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
    default:
      return false;
  }
}

}  // namespace veltrix::platform
