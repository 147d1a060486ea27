#pragma once
// The main frame: menu bar and accelerators from the command table, the
// client window in the middle, the status bar at the bottom. Commands go to
// the client first, then to the frame's own handlers, then to the application.
// The accelerators also work in windows the frame owns (the palettes), but
// not while a modal dialog runs.

#include <QMainWindow>

#include <map>
#include <optional>
#include <string>

#include "app/frame_client.h"
#include "app/frame_placement.h"
#include "app/settings.h"

class QAction;
class QKeyEvent;
class QMenu;

namespace veltrix::platform {
class HelpService;
}

namespace veltrix::app {

class TmyStatusBar;

// The application's side of command routing and closing.
class FrameApplication {
 public:
  virtual ~FrameApplication() = default;
  virtual bool HandleCommand(int id) = 0;
  virtual std::optional<bool> CommandEnabled(int id) const = 0;
  // Asked when the frame is about to close; false keeps it open.
  virtual bool CanClose() = 0;
  // The session's history, Back path or settings changed (FrameServices).
  virtual void SessionChanged(bool now) { (void)now; }
};

class SDIDecFrame final : public QMainWindow, public FrameServices {
  Q_OBJECT

 public:
  // `clientWidget` becomes the frame's central widget (and is owned by it);
  // `client` is its command side and may be null for a frame without one.
  SDIDecFrame(const QString& caption, QWidget* clientWidget, FrameClient* client,
              Settings& settings, FrameApplication* application, platform::HelpService& help,
              QWidget* parent = nullptr);
  ~SDIDecFrame() override;

  // Moves and sizes the frame from the settings, centring an unset position
  // on the primary screen.
  void SetupWindow();
  // Shows the frame, then applies the saved minimised or maximised state.
  void ShowAsSaved();

  // Routes a command as a menu item or accelerator would; true when some
  // handler took it. Disabled commands are not delivered.
  bool RouteCommand(int id);
  // The enable query along the same route; a command nobody lists is disabled.
  bool CommandEnabled(int id) const;
  // The check query: the client's answer, unchecked otherwise.
  bool CommandChecked(int id) const;

  // The main window's state and restored rectangle into settings.main.
  void CollectPlacement();

  // FrameServices
  void SetStatusText(const std::string& text) override;
  void SetStatusTextCoding(bool utf8) override;
  void SetHintText(const std::string& hint) override;
  void SessionChanged(bool now) override;
  void SetDictionaryTitle(const std::string& title) override;

  // The installed dictionaries of the Dictionaries menu (Tools); null: the
  // menu lists none. Not owned.
  void setDictionaryChoices(DictionaryChoices* choices) { m_choices = choices; }
  // The Dictionaries menu, filled when it opens.
  QMenu* dictionariesMenu() const { return m_dictionaries; }

  TmyStatusBar* statusBarPane() const { return m_statusBar; }
  // The action of command `id`, or null.
  QAction* action(int id) const;
  FrameClient* client() const { return m_client; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  // The command whose accelerator `key` is, or 0.
  int acceleratorFor(const QKeyEvent& key) const;
  // Whether `object` is a widget in the frame or in a window the frame owns,
  // while no modal dialog runs.
  bool ownsWindowOf(const QObject* object) const;
  void updateMenu(QMenu* menu);
  void fillDictionariesMenu();
  void enableAllActions();
  bool handleOwnCommand(int id);

  Settings& m_settings;
  FrameClient* m_client;
  FrameApplication* m_application;
  platform::HelpService& m_help;
  TmyStatusBar* m_statusBar;
  std::map<int, QAction*> m_actions;
  QString m_caption;
  DictionaryChoices* m_choices = nullptr;
  QMenu* m_dictionaries = nullptr;
};

}  // namespace veltrix::app
