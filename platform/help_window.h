#pragma once
// The help service on Qt: a window of our own that shows the reader's help
// text (HTML from the resources) in a QTextBrowser.

#include <QPointer>

#include "platform/help.h"

class QTextBrowser;
class QWidget;

namespace veltrix::platform {

class HelpWindow final : public HelpService {
 public:
  HelpWindow() = default;
  ~HelpWindow() override;
  Q_DISABLE_COPY_MOVE(HelpWindow)

  void ShowContents() override;
  void ShowContext(int context) override;
  void Quit() override;

  // The window while it is open (for tests), else null.
  QWidget* window() const;
  // The anchor the window shows for `context`; empty for the contents.
  static QString anchorFor(int context);

 private:
  void open(const QString& anchor);

  QPointer<QTextBrowser> m_browser;
};

}  // namespace veltrix::platform
