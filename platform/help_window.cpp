#include "platform/help_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace veltrix::platform {
namespace {

const char* const kHelpPage = "qrc:/veltrix/help/index.html";
const QSize kHelpSize(520, 560);

QMargins FrameOf(const QWidget* window) {
  const QRect frame = window->frameGeometry();
  const QRect inner = window->geometry();
  return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                  frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

// The help text; Escape closes it, as it closes a dialog.
class HelpBrowser final : public QTextBrowser {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Escape with a modifier held goes on to the browser.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    QTextBrowser::keyPressEvent(event);
  }
};

}  // namespace

HelpWindow::~HelpWindow() {
  // The browser has no parent widget, so an open one is deleted here; a null pointer does no harm.
  delete m_browser.data();
}

void HelpWindow::ShowContents() {
  open(QString());
}

void HelpWindow::ShowContext(int context) {
  open(anchorFor(context));
}

void HelpWindow::Quit() {
  if (m_browser) m_browser->close();
}

QWidget* HelpWindow::window() const {
  return m_browser.data();
}

QString HelpWindow::anchorFor(int context) {
  if (context == kHelpContextSearch) return QStringLiteral("search");
  return QString();
}

QRect HelpWindow::placement(QSize preferred, const QRect& opener, const QRect& area,
                            const QMargins& frame) {
  const QRect inside = area.marginsRemoved(frame);
  QRect r(QPoint(0, 0), preferred.boundedTo(inside.size()).expandedTo(QSize(1, 1)));
  r.moveCenter(opener.isValid() ? opener.center() : area.center());
  r.moveLeft(
      std::clamp(r.left(), inside.left(), std::max(inside.left(), inside.right() + 1 - r.width())));
  r.moveTop(
      std::clamp(r.top(), inside.top(), std::max(inside.top(), inside.bottom() + 1 - r.height())));
  return r;
}

void HelpWindow::open(const QString& anchor) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == m_browser.data()) modal = nullptr;
  QWidget* opener = modal ? modal : QApplication::activeWindow();
  if (opener == m_browser.data()) opener = nullptr;
  bool place = false;
  if (!m_browser) {
    m_browser = new HelpBrowser;
    m_browser->setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setOpenExternalLinks(false);
    m_browser->setWindowTitle(QStringLiteral("Veltrix Help"));
    const QScreen* screen = opener ? opener->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    // Our frame is not known before the window is shown; the opener's is a
    // fair measure of it.
    const QMargins frame = opener ? FrameOf(opener) : QMargins(4, 24, 4, 4);
    m_browser->setGeometry(
        placement(kHelpSize, opener ? opener->frameGeometry() : QRect(), area, frame));
    place = true;
  }
  // Belonging to a modal dialog that asked for it, the window is not blocked
  // by it and the window manager keeps it in front of it (a window of dialog
  // type names its owner to the window manager); otherwise it stands alone.
  const Qt::WindowType type = modal ? Qt::Dialog : Qt::Window;
  if (m_browser->windowType() != type) {
    const QRect geometry = m_browser->geometry();
    m_browser->setWindowFlags(type | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    m_browser->setGeometry(geometry);
    place = true;
  }
  m_browser->winId();
  if (QWindow* window = m_browser->windowHandle()) {
    window->setTransientParent(modal ? modal->windowHandle() : nullptr);
    // Where it was placed, not where the window manager would put it.
    if (place) window->setPosition(m_browser->geometry().topLeft());
  }
  QUrl url(QString::fromLatin1(kHelpPage));
  if (!anchor.isEmpty()) url.setFragment(anchor);
  m_browser->setSource(url);
  if (anchor.isEmpty()) m_browser->scrollToAnchor(QStringLiteral("contents"));
  m_browser->show();
  m_browser->raise();
  m_browser->activateWindow();
}

}  // namespace veltrix::platform
