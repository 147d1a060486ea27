/*
 * Shows the help page in one browser window, created on first use and reused while it stays open.
 * Closing the window deletes it, which clears the QPointer, so the next request builds a new one.
 */
#include "platform/help_window.h"

#include <QKeyEvent>
#include <QTextBrowser>
#include <QUrl>

namespace veltrix::platform {
namespace {

const char* const kHelpPage = "qrc:/veltrix/help/index.html";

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

void HelpWindow::open(const QString& anchor) {
  if (!m_browser) {
    m_browser = new HelpBrowser;
    m_browser->setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setOpenExternalLinks(false);
    m_browser->setWindowTitle(QStringLiteral("Veltrix Help"));
    m_browser->resize(520, 560);
  }
  QUrl url(QString::fromLatin1(kHelpPage));
  if (!anchor.isEmpty()) url.setFragment(anchor);
  m_browser->setSource(url);
  // Without a fragment the URL names no place in the page, so the contents are scrolled to
  // explicitly.
  if (anchor.isEmpty()) m_browser->scrollToAnchor(QStringLiteral("contents"));
  m_browser->show();
  m_browser->raise();
  m_browser->activateWindow();
}

}  // namespace veltrix::platform
