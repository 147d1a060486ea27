/*
 * Drives the platform layer with real Qt widgets and synthesized events, then checks converted
 * text, pixel sizes, callback counts and window state. The interactive tests show a window, wait
 * for it to be exposed, send events, and compare counters raised by callbacks and widget
 * overrides. Mouse events go either straight to a widget or through its native window, and the two
 * routes pass through different parts of Qt. KeyboardGrabWatch is one shared instance, so its test
 * returns it to rest after each case.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <vector>

#include "platform/ansi_text.h"
#include "platform/dialog_units.h"
#include "platform/dropdown_hook.h"
#include "platform/help_window.h"
#include "platform/keyboard_grab_watch.h"
#include "platform/qt_messages.h"
#include "platform/right_button_filter.h"
#include "resources/images.h"
#include "tests/qt_application.h"

namespace veltrix::platform {
namespace {

// A widget that counts the mouse and context-menu events that reach it.
class CountingWidget final : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;
  int releases = 0;
  int contextMenus = 0;

 protected:
  // QWidget's default double-click handler calls this one, so a double click that got through
  // would count as a press too.
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
  void contextMenuEvent(QContextMenuEvent*) override { ++contextMenus; }
};

TEST(AnsiText, ConvertsCodePage1252BothWays) {
  // A hex escape takes in every hex digit that follows it, so each one here is followed by a
  // space, a non-hex letter or the end. The bytes 80, 93 and 94 lie in the range where code page
  // 1252 differs from Latin-1.
  const std::string bytes = "Veltrix\xAE \x80 \x93quoted\x94 caf\xE9";
  const QString text = FromAnsi(bytes);
  EXPECT_EQ(text, QString::fromUtf8("Veltrix\u00AE \u20AC \u201Cquoted\u201D caf\u00E9"));
  EXPECT_EQ(ToAnsi(text), bytes);
  // A character that code page 1252 lacks becomes a single question mark, so the way back is lossy
  // for such text.
  EXPECT_EQ(ToAnsi(QString::fromUtf8("\u4E2D")), "?");
}

TEST(DialogUnits, ScaleByAQuarterOfTheAverageWidthAndAnEighthOfTheHeight) {
  const QFont font = DialogUnits::dialogFont(QStringLiteral("MS Sans Serif"), 8);
  const DialogUnits du(font);
  const QFontMetrics metrics(font);
  EXPECT_EQ(du.baseY(), metrics.height());
  // With a base of zero the horizontal checks below would pass as 0 == 0.
  EXPECT_GT(du.baseX(), 2);
  EXPECT_EQ(du.x(4), du.baseX());
  EXPECT_EQ(du.y(8), du.baseY());
  // Horizontal values count quarters of baseX and vertical ones eighths of baseY: 8/4 = 2, 16/8 =
  // 2, 40/4 = 10 and 24/8 = 3.
  EXPECT_EQ(du.rect(8, 16, 40, 24),
            QRect(2 * du.baseX(), 2 * du.baseY(), 10 * du.baseX(), 3 * du.baseY()));
  // Rounded to the nearest pixel.
  const DialogUnits wide(QFont(QStringLiteral("DejaVu Sans"), 20));
  // Adding half the divisor before the integer division rounds to nearest: a base of 9 gives 11/4
  // = 2, a base of 11 gives 13/4 = 3.
  EXPECT_EQ(wide.x(1), (wide.baseX() + 2) / 4);
}

TEST(RightButtonFilter, TurnsEachPressIntoOneBackAndDeliversNothing) {
  int backs = 0;
  // The filter is given no widget: constructing it is enough for it to see the events of windows
  // shown later.
  RightButtonFilter filter([&backs] { ++backs; });
  QWidget window;
  auto* child = new CountingWidget(&window);
  child->setGeometry(10, 10, 50, 50);
  window.resize(100, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // A click, then a double click as widgets see it (press, release, double
  // click, release): three presses of the button.
  QTest::mouseClick(child, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseClick(child, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseDClick(child, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseRelease(child, Qt::RightButton, {}, QPoint(5, 5));
  // QTest's clicks on a widget bring no context-menu event with them, so one is sent by hand.
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), child->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(child, &menu);
  EXPECT_EQ(backs, 3);
  EXPECT_EQ(child->presses, 0);
  EXPECT_EQ(child->releases, 0);
  EXPECT_EQ(child->contextMenus, 0);

  // Through the window system the press reaches the window before the widget.
  QTest::mouseClick(window.windowHandle(), Qt::RightButton, {}, QPoint(20, 20));
  // On this route Qt itself can derive a context-menu event from the right button, which is why
  // that counter is checked again below.
  EXPECT_EQ(backs, 4);
  EXPECT_EQ(child->presses, 0);
  EXPECT_EQ(child->contextMenus, 0);

  // Only the right button and the menu it asks for are held back: a left click and a menu opened
  // from the keyboard still reach the widget.
  QTest::mouseClick(child, Qt::LeftButton, {}, QPoint(5, 5));
  QContextMenuEvent keyboardMenu(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                 child->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(child, &keyboardMenu);
  EXPECT_EQ(backs, 4);
  EXPECT_EQ(child->presses, 1);
  EXPECT_EQ(child->contextMenus, 1);
}

TEST(RightButtonFilter, TheMouseBackAndForwardButtonsGoBackAndForward) {
  QWidget window;
  auto* child = new CountingWidget(&window);
  child->setGeometry(10, 10, 50, 50);
  window.resize(100, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int backs = 0;
  int forwards = 0;
  {
    // The inner scope ends this filter before the next one is made, so the two never handle the
    // same click. The counters live outside because the second filter goes on using `backs`.
    RightButtonFilter filter([&backs] { ++backs; }, [&forwards] { ++forwards; });
    // The expected numbers are running totals, not counts per click, so the order of the rows
    // matters: the right click in the third row raises backs from 1 to 2 and leaves forwards at 1.
    const struct {
      Qt::MouseButton button;
      int backs;
      int forwards;
    } cases[] = {
        {Qt::BackButton, 1, 0},
        {Qt::ForwardButton, 1, 1},
        {Qt::RightButton, 2, 1},
        {Qt::ForwardButton, 2, 2},
    };
    for (const auto& c : cases) {
      QTest::mouseClick(child, c.button, {}, QPoint(5, 5));
      EXPECT_EQ(backs, c.backs);
      EXPECT_EQ(forwards, c.forwards);
    }
    EXPECT_EQ(child->presses, 0);
  }
  // Without a forward action the forward button is the widget's own.
  RightButtonFilter backOnly([&backs] { ++backs; });
  QTest::mouseClick(child, Qt::ForwardButton, {}, QPoint(5, 5));
  EXPECT_EQ(child->presses, 1);
  // Still the two from the table: the forward click did not count as a back.
  EXPECT_EQ(backs, 2);
}

TEST(RightButtonFilter, LeavesTheButtonToAnOpenModalDialog) {
  int backs = 0;
  RightButtonFilter filter([&backs] { ++backs; });
  QDialog dialog;
  auto* child = new CountingWidget(&dialog);
  child->setGeometry(0, 0, 50, 50);
  // Set before show(), because a change of modality has no effect on a window that is already
  // visible.
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(child, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(backs, 0);
  EXPECT_EQ(child->presses, 1);
}

TEST(RightButtonFilter, LeavesTheButtonToAnOpenMenu) {
  int backs = 0;
  RightButtonFilter filter([&backs] { ++backs; });
  QWidget window;
  window.resize(100, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QMenu menu(&window);
  menu.addAction(QStringLiteral("Item"));
  menu.popup(window.mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QTest::mouseClick(&menu, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(backs, 0);
  // Once the menu is gone the same filter takes the button again, with nothing to reset.
  menu.close();
  QTest::mouseClick(&window, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(backs, 1);
}

// Gives each test a window with an owner button, a list right below it as the drop-down, and a
// button apart from both. The callback only counts and leaves the list visible, so the tests see
// the hook's own state and not the effect of a hidden popup.
class DropDownHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(200, 200);
    owner = new QPushButton(&window);
    owner->setGeometry(0, 0, 80, 20);
    popup = new QListWidget(&window);
    popup->setGeometry(0, 20, 80, 100);
    outside = new QPushButton(&window);
    outside->setGeometry(100, 100, 80, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Hooked last, so that showing the window cannot be taken for a reason to close.
    hook.hook(popup, owner, [this] { ++closes; });
  }

  QWidget window;
  // The window owns these three as child widgets and deletes them.
  QPushButton* owner = nullptr;
  QListWidget* popup = nullptr;
  QPushButton* outside = nullptr;
  // Declared after the window, so it is destroyed first, while the widgets it was given still
  // exist.
  DropDownHook hook;
  int closes = 0;
};

TEST_F(DropDownHookTest, ClosesTheDropDownOnAClickOutsideItOnce) {
  // An item view gets its mouse events on its viewport, a child of the popup, so the hook has to
  // count descendants as inside. The owner counts as inside as well.
  QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(owner, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(hook.isHooked());
  QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(hook.isHooked());
  // The first outside click ended the hook, so a second one must not call back again.
  QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(closes, 1);
}

TEST_F(DropDownHookTest, ClosesTheDropDownWhenTheApplicationIsDeactivated) {
  // Sent to the application object by hand, so the test needs no real switch to another program.
  QEvent deactivate(QEvent::ApplicationDeactivate);
  QApplication::sendEvent(qApp, &deactivate);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(hook.isHooked());
}

TEST_F(DropDownHookTest, DoesNothingOnceUnhooked) {
  hook.unhook();
  QTest::mouseClick(outside, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(closes, 0);
}

TEST(KeyboardGrabWatch, AGrabLastsFromTheFocusLostToItUntilTheFocusMovesAgain) {
  using Focus = KeyboardGrabWatch::Focus;
  using Mode = KeyboardGrabWatch::Mode;
  struct Step {
    Focus focus;
    Mode mode;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool active;
    std::vector<bool> ended;  // the `focusReturned` of each end
  };
  // After a focus-out with kGrab, a focus-in ends the grab with true, whether its mode is kUngrab
  // or kGrab, and a further focus-out with kWhileGrabbed ends it with false. An end is reported
  // once, and a plain change reports none.
  const Case cases[] = {
      {"a plain focus change",
       {{Focus::kOut, Mode::kNormal}, {Focus::kIn, Mode::kNormal}},
       false,
       {}},
      {"a move under way", {{Focus::kOut, Mode::kGrab}}, true, {}},
      {"a move that ended",
       {{Focus::kOut, Mode::kGrab}, {Focus::kIn, Mode::kUngrab}},
       false,
       {true}},
      {"a switch to another window during the grab",
       {{Focus::kOut, Mode::kGrab}, {Focus::kOut, Mode::kWhileGrabbed}},
       false,
       {false}},
      {"the grab of one of our own popups",
       {{Focus::kOut, Mode::kGrab}, {Focus::kIn, Mode::kGrab}},
       false,
       {true}},
  };
  KeyboardGrabWatch& watch = KeyboardGrabWatch::instance();
  for (const Case& c : cases) {
    std::vector<bool> ended;
    // There is no receiver object to end this connection, and the lambda refers to a vector local
    // to this pass, so it must be disconnected before the pass ends.
    const QMetaObject::Connection connection = QObject::connect(
        &watch, &KeyboardGrabWatch::ended, [&ended](bool returned) { ended.push_back(returned); });
    for (const Step& step : c.steps) watch.FocusEvent(step.focus, step.mode);
    EXPECT_EQ(watch.active(), c.active) << c.what;
    EXPECT_EQ(ended, c.ended) << c.what;
    QObject::disconnect(connection);
    // Brings the shared watch back to rest, since "a move under way" leaves it active. It comes
    // after the disconnect, so an end it causes is not recorded.
    watch.FocusEvent(Focus::kIn, Mode::kNormal);
  }
}

TEST(HelpWindow, OpensTheContentsOrTheSearchSectionAndQuits) {
  resources::InitResourceImages();
  HelpWindow help;
  EXPECT_EQ(help.window(), nullptr);
  // Quit must also cope with there being no window yet.
  help.Quit();

  help.ShowContents();
  auto* browser = qobject_cast<QTextBrowser*>(help.window());
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(browser->isVisible());
  EXPECT_TRUE(browser->source().fragment().isEmpty());
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Contents")));

  help.ShowContext(kHelpContextSearch);
  // The open window is reused and only moves to another section; a section is the fragment of the
  // page's address.
  EXPECT_EQ(help.window(), browser);
  EXPECT_EQ(browser->source().fragment(), QStringLiteral("search"));
  EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("Boolean search")));

  // No section belongs to this number, so the page is shown without a fragment. Coming from
  // "search", the check proves that the old one is dropped.
  help.ShowContext(4711);
  EXPECT_TRUE(browser->source().fragment().isEmpty());

  help.Quit();
  // Deferred deletion waits for an event loop and none runs here, so it is flushed by hand. From
  // here on `browser` dangles.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(help.window(), nullptr);

  // Escape closes it, as it closes a dialog.
  help.ShowContents();
  ASSERT_NE(help.window(), nullptr);
  QTest::keyClick(help.window(), Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(help.window(), nullptr);
}

TEST(HelpWindow, PlacesItselfOverItsOpenerInsideTheAvailableArea) {
  const QRect area(0, 0, 1024, 740);  // a panel below
  // Left, top, right, bottom. The result excludes the frame, so it starts no further than x = 4
  // and y = 24, and a 512 x 384 screen leaves 512 - 8 = 504 by 384 - 28 = 356.
  const QMargins frame(4, 24, 4, 4);
  struct Case {
    const char* what;
    QRect opener;
    QRect expected;
  };
  // Centring comes first, then clamping. In the first row x = 200 + 300 - 260 = 240 and y = 100 +
  // 300 - 280 = 120. The low opener would give y = 320, but the lower limit is 740 - 4 - 560 =
  // 176. Without an opener the area itself is the centre: (1024 - 520) / 2 = 252.
  const Case cases[] = {
      {"centred on its opener", QRect(200, 100, 600, 600), QRect(240, 120, 520, 560)},
      {"an opener low on the screen", QRect(200, 500, 300, 200), QRect(90, 176, 520, 560)},
      {"an opener at the top left", QRect(-50, -50, 100, 100), QRect(4, 24, 520, 560)},
      {"no opener", QRect(), QRect(252, 90, 520, 560)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HelpWindow::placement(QSize(520, 560), c.opener, area, frame), c.expected) << c.what;
  }
  // A small screen: the window shrinks to what its frame leaves.
  EXPECT_EQ(
      HelpWindow::placement(QSize(520, 560), QRect(0, 0, 400, 300), QRect(0, 0, 512, 384), frame),
      QRect(4, 24, 504, 356));
}

TEST(HelpWindow, OpenedFromAModalDialogItIsInFrontAndUsableWhileTheDialogIsUp) {
  resources::InitResourceImages();
  QWidget main;
  main.setGeometry(100, 100, 500, 400);
  main.show();
  // On the heap because the test deletes it midway; that also takes it off the main window's list
  // of children.
  auto* dialog = new QDialog(&main);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
  ASSERT_EQ(QApplication::activeModalWidget(), dialog);
  HelpWindow help;
  help.ShowContext(kHelpContextSearch);
  QWidget* window = help.window();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->windowHandle(), nullptr);
  // Qt lets a window work during a modal dialog if it descends from that dialog, so the transient
  // parent is what keeps the help usable.
  EXPECT_EQ(window->windowHandle()->transientParent(), dialog->windowHandle());
  // Not blocked by the dialog: the mouse reaches the text.
  auto* browser = qobject_cast<QTextBrowser*>(window);
  ASSERT_NE(browser, nullptr);
  struct PressCounter final : QObject {
    int presses = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MouseButtonPress) ++presses;
      // Lets the event go on to the viewport; the filter only counts.
      return false;
    }
  } counter;
  browser->viewport()->installEventFilter(&counter);
  const QPoint inside = browser->viewport()->mapTo(window, browser->viewport()->rect().center());
  // Sent through the native window, where Qt holds back input to blocked windows. A click sent
  // straight to the widget would skip that check.
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, inside);
  EXPECT_EQ(counter.presses, 1);
  const QRect area = window->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window->geometry())) << window->geometry().x();
  // The dialog goes; the help stays.
  delete dialog;
  EXPECT_TRUE(help.window() != nullptr && help.window()->isVisible());
  // Asked for again from the main window, it stands alone.
  help.ShowContents();
  // Fetched anew, so the test holds whether the call keeps the window or replaces it.
  ASSERT_NE(help.window(), nullptr);
  EXPECT_EQ(help.window()->windowHandle()->transientParent(), nullptr);
  EXPECT_TRUE(help.window()->isVisible());
  help.Quit();
}

TEST(QtMessages, ShowsAnApplicationModalBoxWithTheCaptionTextAndIcon) {
  QtMessages messages;
  QString caption;
  QString text;
  // Starts at a value other than the expected one, as do the other variables, so a box that never
  // appeared fails the checks.
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool modal = false;
  // Reads the box once it runs, then closes it; a second timer makes sure the
  // test ends even if the box never appeared.
  QTimer::singleShot(0, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      modal = box->windowModality() == Qt::ApplicationModal;
      box->accept();
    }
  });
  // Captures nothing, because it can still be pending when the test has returned and its locals
  // are gone.
  QTimer::singleShot(5000, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  // Returns only when the box is closed, so both timers have to be set before it. The text is
  // given in code page 1252, where E9 is é.
  messages.ShowMessage("Could not find an entry for 'caf\xE9'.",
                       "Orvandel's Tervane Dictionary on Veltrix", MessageIcon::kError);
  EXPECT_EQ(caption, QStringLiteral("Orvandel's Tervane Dictionary on Veltrix"));
  EXPECT_EQ(text, QString::fromUtf8("Could not find an entry for 'caf\u00E9'."));
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_TRUE(modal);
}

}  // namespace
}  // namespace veltrix::platform
