#pragma once
// The help service on Qt: a window of our own that shows the reader's help
// text (HTML from the resources) in a QTextBrowser.
//
// It opens in front of the window that asked for it, inside the available
// area of that window's screen. Asked for from a modal dialog (the Search
// dialog's Help), it belongs to that dialog while the dialog is up, so that
// the dialog's modality does not block it.

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>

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

  // The window's first rectangle (without its frame): `preferred` in size,
  // smaller where `area` is, centred on `opener` (a frame rectangle), then
  // moved so that the window with `frame` around it lies inside `area`.
  static QRect placement(QSize preferred, const QRect& opener, const QRect& area,
                         const QMargins& frame);

 private:
  void open(const QString& anchor);

  QPointer<QTextBrowser> m_browser;
};

}  // namespace veltrix::platform
