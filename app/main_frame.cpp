/*
 * Builds the main window's menus and accelerators from the command table and carries a chosen
 * command to whoever answers for it. Menu items and keys both end in RouteCommand, which asks
 * CommandEnabled before it offers the id to a handler. Items are greyed just while their menu is
 * open; at other times the actions stay enabled and the query decides at the moment of use.
 * SetupWindow and ShowAsSaved read the window's rectangle and state from the shared settings, and
 * CollectPlacement writes them back in the same numbers.
 */
#include "app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStatusTipEvent>

#include <algorithm>

#include "app/command_table.h"
#include "app/frame_placement.h"
#include "app/status_bar.h"
#include "platform/ansi_text.h"
#include "platform/help.h"
#include "resources/images.h"
#include "resources/string_table.h"

namespace veltrix::app {
namespace {

// Menus highlight greyed items too, so that their hints appear like those of
// the others.
class MenuStyle final : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Qt then lets a greyed item become the active one, and an item becoming active is what sends
    // its status tip.
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Saved coordinates have 16 bits. Clamping turns 40000 into 32767, where a bare cast would wrap it
// to -25536.
std::int16_t toCoordinate(int value) {
  return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

}  // namespace

SDIDecFrame::SDIDecFrame(const QString& caption, QWidget* clientWidget, FrameClient* client,
                         Settings& settings, FrameApplication* application,
                         platform::HelpService& help, QWidget* parent)
    : QMainWindow(parent),
      m_settings(settings),
      m_client(client),
      m_application(application),
      m_help(help),
      m_statusBar(new TmyStatusBar(this)) {
  setWindowTitle(caption);
  // Kept apart from the window title, since SetDictionaryTitle rebuilds the title from it each
  // time.
  m_caption = caption;
  setWindowIcon(resources::LoadIcon(resources::kIconProgram));
  setMinimumSize(kMinFrameWidth, kMinFrameHeight);
  setStatusBar(m_statusBar);
  if (clientWidget != nullptr) setCentralWidget(clientWidget);
  buildMenus();
  // Accelerators are the frame's before any of its controls sees the key.
  QApplication::instance()->installEventFilter(this);
  // Comes last, so that the client is handed a frame whose menus, actions and status bar already
  // exist.
  if (m_client != nullptr) m_client->AttachFrame(*this);
}

// The filter goes while this is still a whole SDIDecFrame, before the base class destroys the
// child widgets. The instance is null if the application object has gone first.
SDIDecFrame::~SDIDecFrame() {
  if (QCoreApplication* app = QApplication::instance()) app->removeEventFilter(this);
}

// Creates the four menus, then walks the command table, whose order becomes the order of the
// items. An entry with id 0 is a separator, and one with neither menu nor key gets no action. One
// with a key but no menu gets an action that hangs on the frame alone.
void SDIDecFrame::buildMenus() {
  std::map<MenuPopup, QMenu*> menus;
  auto* menuStyle = new MenuStyle;
  // QWidget::setStyle takes no ownership, so the style shared by the menus needs the frame as its
  // parent to be deleted with it.
  menuStyle->setParent(this);
  for (const MenuPopup popup :
       {MenuPopup::kFile, MenuPopup::kEdit, MenuPopup::kTools, MenuPopup::kHelp}) {
    QMenu* menu = menuBar()->addMenu(platform::FromAnsi(PopupTitle(popup)));
    menu->setStyle(menuStyle);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { updateMenu(menu); });
    connect(menu, &QMenu::aboutToHide, this, [this] {
      enableAllActions();
      m_statusBar->SetHintText(std::nullopt);
    });
    menus[popup] = menu;
  }
  for (const CommandEntry& entry : CommandTable()) {
    if (entry.id == 0) {
      menus[entry.popup]->addSeparator();
      continue;
    }
    if (entry.popup == MenuPopup::kNone && entry.shortcut.empty()) continue;
    auto* action = new QAction(platform::FromAnsi(entry.text), this);
    action->setData(entry.id);
    // The command id is also the number of its hint string. Qt delivers the tip as a StatusTip
    // event, which event() passes to the status bar.
    action->setStatusTip(platform::FromAnsi(resources::LoadResourceString(entry.id)));
    if (!entry.shortcut.empty()) {
      action->setShortcut(QKeySequence(QString::fromLatin1(
          entry.shortcut.data(), static_cast<qsizetype>(entry.shortcut.size()))));
      // This context covers the frame's own window; keys pressed in a palette come through
      // eventFilter instead.
      action->setShortcutContext(Qt::WindowShortcut);
    }
    const int id = entry.id;
    connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    if (entry.popup != MenuPopup::kNone) menus[entry.popup]->addAction(action);
    // Every command with a key stays reachable through the frame itself.
    addAction(action);
    m_actions[id] = action;
    if (id == kCmdNextDictionary) {
      // The submenu follows the Next Dictionary item directly. Its action is not in m_actions and
      // carries no command id, so updateMenu has to skip it.
      m_dictionaries = menus[entry.popup]->addMenu(QStringLiteral("&Dictionaries"));
      m_dictionaries->setStyle(menuStyle);
      connect(m_dictionaries, &QMenu::aboutToShow, this, [this] { fillDictionariesMenu(); });
    }
  }
}

// Runs at each opening, so the titles and the current mark are fresh. clear() deletes the items of
// the last opening with their connections, and so each index held by an item belongs to the list
// just fetched.
void SDIDecFrame::fillDictionariesMenu() {
  m_dictionaries->clear();
  if (m_choices == nullptr) return;
  const std::vector<DictionaryMenuItem> items = m_choices->Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A dictionary not compiled yet says so; choosing it compiles it.
    QString text = QString::fromUtf8(items[i].title);
    // A single ampersand would be taken as the mark of an access key: "A&B" is passed as "A&&B"
    // and shows as "A&B".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (!items[i].compiled) text += QStringLiteral(" (not yet compiled)");
    QAction* item = m_dictionaries->addAction(text);
    item->setCheckable(items[i].current);
    item->setChecked(items[i].current);
    connect(item, &QAction::triggered, this, [this, i] {
      // Asked again because setDictionaryChoices may have set null since the menu was filled.
      if (m_choices != nullptr) m_choices->Choose(i);
    });
  }
}

// An empty title brings back the plain caption; "X" gives "X - " followed by the caption.
void SDIDecFrame::SetDictionaryTitle(const std::string& title) {
  setWindowTitle(title.empty() ? m_caption
                               : QString::fromUtf8(title) + QStringLiteral(" - ") + m_caption);
}

QAction* SDIDecFrame::action(int id) const {
  const auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

void SDIDecFrame::updateMenu(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    // The Dictionaries submenu is open whenever there is one.
    if (a->menu() != nullptr) continue;
    const int id = a->data().toInt();
    a->setEnabled(CommandEnabled(id));
    // Qt flips a checkable item's mark when it is chosen, so the mark is set again from the
    // client's answer at each opening.
    const std::optional<bool> checked =
        m_client != nullptr ? m_client->CommandChecked(id) : std::nullopt;
    // Only a checked item shows a mark; an unchecked one shows no empty box.
    a->setCheckable(checked.value_or(false));
    if (checked.value_or(false)) a->setChecked(true);
  }
}

void SDIDecFrame::enableAllActions() {
  // Closed menus leave every action enabled, so that accelerators reach
  // RouteCommand, which asks the enable query at the moment of the key.
  for (const auto& [id, a] : m_actions) a->setEnabled(true);
}

// The first definite answer wins. An empty optional passes the question on, while false ends it: a
// command the client reports as disabled stays disabled even if the application would allow it.
bool SDIDecFrame::CommandEnabled(int id) const {
  if (m_client != nullptr) {
    if (const std::optional<bool> enabled = m_client->CommandEnabled(id)) return *enabled;
  }
  if (id == kCmdHelpContents) return true;
  if (id == kCmdNextDictionary) return m_choices != nullptr && m_choices->Items().size() > 1;
  if (m_application != nullptr) {
    if (const std::optional<bool> enabled = m_application->CommandEnabled(id)) return *enabled;
  }
  return false;
}

bool SDIDecFrame::CommandChecked(int id) const {
  if (m_client == nullptr) return false;
  return m_client->CommandChecked(id).value_or(false);
}

// The enable query is repeated here because accelerators arrive through actions that are left
// enabled. A handler that returns false passes the command on to the next.
bool SDIDecFrame::RouteCommand(int id) {
  if (!CommandEnabled(id)) return false;
  if (m_client != nullptr && m_client->HandleCommand(id)) return true;
  if (handleOwnCommand(id)) return true;
  return m_application != nullptr && m_application->HandleCommand(id);
}

bool SDIDecFrame::handleOwnCommand(int id) {
  if (id == kCmdNextDictionary) {
    if (m_choices == nullptr) return false;
    const std::vector<DictionaryMenuItem> items = m_choices->Items();
    // The same limit as in CommandEnabled; it also keeps the modulo below from dividing by zero.
    if (items.size() < 2) return false;
    const auto current = std::find_if(items.begin(), items.end(),
                                      [](const DictionaryMenuItem& item) { return item.current; });
    // Of three dictionaries with the last one current, (2 + 1) % 3 wraps to 0. With none marked
    // current, counting starts at 0 and the second is chosen.
    const std::size_t at = current == items.end() ? 0 : current - items.begin();
    m_choices->Choose((at + 1) % items.size());
    return true;
  }
  if (id != kCmdHelpContents) return false;
  m_help.ShowContents();
  return true;
}

void SDIDecFrame::SetupWindow() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The whole screen judges whether a saved position is usable, the available area limits the size
  // of a first start. Without a screen, 640 x 480 at 96 DPI stands in for both.
  const QSize screenSize = screen != nullptr ? screen->geometry().size() : QSize(640, 480);
  const QSize available = screen != nullptr ? screen->availableGeometry().size() : screenSize;
  const Placement first =
      FirstStartPlacement(m_settings.main, available.width(), available.height(),
                          screen != nullptr ? screen->logicalDotsPerInch() : 96.0);
  const FrameRect r = InitialFramePlacement(first, screenSize.width(), screenSize.height());
  setGeometry(r.left, r.top, r.width, r.height);
}

// Call it after SetupWindow: the geometry set there is what a minimised or maximised frame returns
// to. A state other than 1 or 2 shows the frame normally.
void SDIDecFrame::ShowAsSaved() {
  switch (m_settings.main.state) {
    case 1:
      showMinimized();
      break;
    case 2:
      showMaximized();
      break;
    default:
      show();
      break;
  }
}

void SDIDecFrame::CollectPlacement() {
  Placement& p = m_settings.main;
  // Qt keeps the maximised flag of a window that was minimised from there:
  // a minimised window counts as minimised, not as maximised.
  const Qt::WindowStates windowStates = windowState();
  const bool minimised = (windowStates & Qt::WindowMinimized) != 0;
  const bool maximised = !minimised && (windowStates & Qt::WindowMaximized) != 0;
  p.state = maximised ? 2 : minimised ? 1 : 0;
  // The rectangle the window has (or gets back) when restored.
  const QRect r = p.state == 0 ? geometry() : normalGeometry();
  p.left = toCoordinate(r.left());
  p.top = toCoordinate(r.top());
  // Right and bottom lie one past the last pixel: left 100 and width 486 give 586, where
  // QRect::right() would give 585.
  p.right = toCoordinate(r.left() + r.width());
  p.bottom = toCoordinate(r.top() + r.height());
}

void SDIDecFrame::SetStatusText(const std::string& text) {
  m_statusBar->SetStatusText(text);
}

void SDIDecFrame::SetStatusTextCoding(bool utf8) {
  m_statusBar->SetStatusTextCoding(utf8);
}

void SDIDecFrame::SessionChanged(bool now) {
  if (m_application != nullptr) m_application->SessionChanged(now);
}

void SDIDecFrame::SetHintText(const std::string& hint) {
  m_statusBar->SetHintText(hint.empty() ? std::nullopt : std::optional<std::string>(hint));
}

bool SDIDecFrame::event(QEvent* event) {
  // Handled here because QMainWindow would show the tip as an ordinary status bar message. An
  // empty tip, sent when the pointer leaves an item, withdraws the hint.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    m_statusBar->SetHintText(tip.isEmpty() ? std::nullopt
                                           : std::optional<std::string>(platform::ToAnsi(tip)));
    return true;
  }
  return QMainWindow::event(event);
}

int SDIDecFrame::acceleratorFor(const QKeyEvent& key) const {
  const QKeySequence pressed(key.keyCombination());
  for (const auto& [id, a] : m_actions) {
    if (!a->shortcut().isEmpty() && a->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
      return id;
    }
  }
  // Zero is free to mean "none", since buildMenus makes no action for id 0.
  return 0;
}

bool SDIDecFrame::ownsWindowOf(const QObject* object) const {
  if (!object->isWidgetType()) return false;
  // A modal dialog keeps its keys to itself.
  if (QApplication::activeModalWidget() != nullptr) return false;
  // Starts at the window that holds the widget and climbs through the parents, so a palette counts
  // when the frame or a control inside it is its parent.
  for (const QWidget* w = static_cast<const QWidget*>(object)->window(); w != nullptr;
       w = w->parentWidget()) {
    if (w == this) return true;
  }
  return false;
}

bool SDIDecFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && ownsWindowOf(watched)) {
    const int id = acceleratorFor(*static_cast<const QKeyEvent*>(event));
    if (id != 0) {
      // A control with the focus claims some keys for itself (a line edit
      // takes Alt+Backspace and Ctrl+Insert); the frame's accelerators come
      // first. In the frame itself the shortcut then fires; in a window the
      // frame owns (a palette) the key arrives here as a press.
      if (type == QEvent::KeyPress && static_cast<const QWidget*>(watched)->window() != this) {
        RouteCommand(id);
      }
      // The key is swallowed whether or not RouteCommand took it, so the accelerator of a disabled
      // command does not fall through to the focused control.
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void SDIDecFrame::closeEvent(QCloseEvent* event) {
  m_help.Quit();
  // Without an application there is nobody to object, and the frame closes.
  if (m_application != nullptr && !m_application->CanClose()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace veltrix::app
