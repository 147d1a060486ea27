#include "page/palettes.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/help.h"
#include "platform/keyboard_grab_watch.h"
#include "search/boolean_search.h"
#include "tests/qt_application.h"

namespace veltrix::page {
namespace {

app::Placement At(int left, int top, int width, int height, int state = 2) {
  return app::Placement{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                        static_cast<std::int16_t>(left + width),
                        static_cast<std::int16_t>(top + height), static_cast<std::uint16_t>(state)};
}

QRect Screen() {
  return QGuiApplication::primaryScreen()->geometry();
}

TEST(PaletteWindow, AnUnsetOrOffScreenPositionGoesToTheMainWindowsRightEdge) {
  const QRect main(20, 30, 300, 200);
  struct Case {
    app::Placement saved;
    int offset;
    QPoint expected;
  };
  const Case cases[] = {
      {At(30000, 30000, 108, 350), 0, QPoint(320, 30)},
      {At(30000, 30000, 108, 98), 350, QPoint(320, 380)},
      {At(-5000, -5000, 108, 98), 0, QPoint(320, 30)},  // off every screen
      {At(50, 60, 108, 160), 0, QPoint(50, 60)},        // on the screen: kept
  };
  for (const Case& c : cases) {
    TFoundInPalette palette(nullptr, c.saved, QStringLiteral("Auto Search"), new QWidget, c.offset);
    palette.Place(main);
    QPoint expected = c.expected;
    if (expected.y() >= Screen().bottom() + 1)
      expected.setY(Screen().bottom() + 1 - palette.height());
    EXPECT_EQ(palette.pos(), expected) << c.saved.left << " offset " << c.offset;
  }
  // Beyond the screen's right edge it stays on the screen.
  TFoundInPalette palette(nullptr, At(30000, 30000, 108, 200), QStringLiteral("Auto Search"),
                          new QWidget);
  palette.Place(QRect(Screen().right() - 100, 10, 101, 100));
  EXPECT_EQ(palette.x(), Screen().right() + 1 - palette.width());
}

TEST(PaletteWindow, MinimizeRollsUpToTheCaptionAndRestoreUnrolls) {
  auto* client = new QWidget;
  TFoundInPalette palette(nullptr, At(40, 40, 120, 300), QStringLiteral("History List"), client,
                          350, 56);
  palette.show();
  EXPECT_EQ(palette.minimumHeight(), TFoundInPalette::kMinTrackHeight - 56);
  EXPECT_EQ(palette.minimumWidth(), TFoundInPalette::kMinTrackWidth);
  const QRect unrolled = palette.geometry();
  palette.SystemCommandChosen(TFoundInPalette::SystemCommand::kMinimize);
  EXPECT_TRUE(palette.rolledUp());
  EXPECT_EQ(palette.height(), palette.captionHeight() + 1);
  EXPECT_EQ(palette.width(), unrolled.width());
  EXPECT_FALSE(client->isVisible());
  EXPECT_EQ(palette.SavedPlacement().state, 1);
  EXPECT_EQ(palette.SavedPlacement().bottom - palette.SavedPlacement().top, unrolled.height());
  // Restore, or Minimize again, unrolls to the earlier size.
  palette.SystemCommandChosen(TFoundInPalette::SystemCommand::kRestore);
  EXPECT_FALSE(palette.rolledUp());
  EXPECT_EQ(palette.size(), unrolled.size());
  EXPECT_TRUE(client->isVisible());
  // A double click on the caption does the same.
  QTest::mouseDClick(&palette, Qt::LeftButton, Qt::NoModifier,
                     QPoint(palette.width() / 2, palette.captionHeight() / 2));
  EXPECT_TRUE(palette.rolledUp());
  // The system menu has no Maximize; Close hides.
  for (const QAction* action : palette.systemMenu()->actions())
    EXPECT_FALSE(action->text().contains(QStringLiteral("Ma&ximize")));
  palette.SystemCommandChosen(TFoundInPalette::SystemCommand::kClose);
  EXPECT_FALSE(palette.isVisible());
  EXPECT_EQ(palette.SavedPlacement().state, 1 | 4);
}

TEST(PaletteWindow, DeactivationHidesTheShownPalettesAndActivationBringsThemBack) {
  TFoundInPalette shown(nullptr, At(40, 40, 120, 300), QStringLiteral("Auto Search"), new QWidget);
  TFoundInPalette hidden(nullptr, At(200, 40, 120, 300), QStringLiteral("History List"),
                         new QWidget);
  shown.show();
  shown.ApplicationActive(false);
  hidden.ApplicationActive(false);
  EXPECT_FALSE(shown.isVisible());
  // Closed while the application is inactive, it is saved as shown.
  EXPECT_EQ(shown.SavedPlacement().state, 2);
  EXPECT_EQ(hidden.SavedPlacement().state, 2 | 4);
  shown.ApplicationActive(true);
  hidden.ApplicationActive(true);
  EXPECT_TRUE(shown.isVisible());
  EXPECT_FALSE(hidden.isVisible());
  EXPECT_TRUE(shown.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(PaletteWindow, FollowsItsOwnerThroughMinimiseAndRestoreAndIsSavedWhereItLastWas) {
  QWidget owner;
  owner.show();
  TFoundInPalette palette(&owner, At(150, 160, 120, 300), QStringLiteral("Auto Search"),
                          new QWidget);
  palette.Place(QRect(0, 0, 100, 100));
  palette.show();
  palette.move(170, 180);
  owner.setWindowState(Qt::WindowMinimized);
  EXPECT_FALSE(palette.isVisible());
  EXPECT_TRUE(palette.shown());
  // Shown while the owner is minimised, it waits for the owner.
  palette.hide();
  palette.show();
  EXPECT_FALSE(palette.isVisible());
  // Whatever moves the hidden window, it is saved, and comes back, where it last was.
  palette.move(0, 0);
  EXPECT_EQ(palette.SavedPlacement().left, 170);
  EXPECT_EQ(palette.SavedPlacement().top, 180);
  EXPECT_EQ(palette.SavedPlacement().state, 2);
  owner.setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(palette.isVisible());
  EXPECT_EQ(palette.pos(), QPoint(170, 180));
  // Hidden by the user while the owner is minimised, it stays hidden.
  owner.setWindowState(Qt::WindowMinimized);
  palette.hide();
  owner.setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(palette.isVisible());
  EXPECT_EQ(palette.SavedPlacement().state, 2 | 4);
}

TEST(PaletteWindow, ADeactivationDuringAWindowManagersGrabDoesNotHideIt) {
  using Watch = platform::KeyboardGrabWatch;
  Watch& watch = Watch::instance();
  TFoundInPalette palette(nullptr, At(40, 40, 120, 300), QStringLiteral("Auto Search"),
                          new QWidget);
  palette.show();
  // The window manager's move takes the keyboard; the focus comes back after it.
  watch.FocusEvent(Watch::Focus::kOut, Watch::Mode::kGrab);
  EXPECT_TRUE(watch.active());
  palette.ApplicationActive(false);
  EXPECT_TRUE(palette.isVisible());
  watch.FocusEvent(Watch::Focus::kIn, Watch::Mode::kUngrab);
  EXPECT_FALSE(watch.active());
  palette.ApplicationActive(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(palette.isVisible());
  // Without a grab a deactivation hides it.
  palette.ApplicationActive(false);
  EXPECT_FALSE(palette.isVisible());
  palette.ApplicationActive(true);
  EXPECT_TRUE(palette.isVisible());
}

TEST(HistoryDialog, EachPositionOnceNewestFirstAndTheChoiceStaysOnItsHeadword) {
  THistoryDialog history(nullptr);
  history.AddHistory("A", 1);
  history.AddHistory("B", 2);
  history.AddHistory("A", 1);
  ASSERT_EQ(history.count(), 2);
  EXPECT_EQ(history.lineText(0), "A");
  EXPECT_EQ(history.lineText(1), "B");
  EXPECT_EQ(history.linePosition(1), 2);
  EXPECT_EQ(history.linePosition(2), -1);

  // Without the focus the remembered line follows the headword it named.
  history.AddHistory("C", 3);  // C A B, remembered line 0 (C)
  history.AddHistory("D", 4);  // D C A B
  ASSERT_EQ(history.savedLine(), 0);
  history.AddHistory("B", 2);  // B D C A: D keeps the choice
  EXPECT_EQ(history.savedLine(), 1);
  EXPECT_EQ(history.lineText(1), "D");
  history.AddHistory("D", 4);  // D B C A: the chosen headword itself goes on top
  EXPECT_EQ(history.savedLine(), 0);
  // With the focus the selection does the same.
  history.show();
  history.list()->setFocus();
  history.list()->setCurrentRow(2);  // C
  history.AddHistory("A", 1);        // A D B C
  EXPECT_EQ(history.selectedLine(), 3);
  EXPECT_EQ(history.lineText(3), "C");
  history.Truncate(3);
  EXPECT_EQ(history.count(), 3);
  EXPECT_EQ(history.lineText(2), "B");
}

TEST(HistoryDialog, EnterIsADoubleClickAndEscClosesNothing) {
  QWidget palette;
  auto* history = new THistoryDialog(&palette);
  history->AddHistory("A", 1);
  palette.show();
  int chosen = 0;
  QObject::connect(history, &THistoryDialog::doubleClicked, [&chosen] { ++chosen; });
  history->list()->setCurrentRow(0);
  QTest::keyClick(history->list(), Qt::Key_Escape);
  EXPECT_TRUE(palette.isVisible());
  EXPECT_TRUE(history->isVisible());
  QTest::keyClick(history->list(), Qt::Key_Return);
  EXPECT_EQ(chosen, 1);
}

TEST(FoundInDialog, EscAndEnterCloseNothingAndTheCaptionLineIsSet) {
  QWidget palette;
  auto* dialog = new TFoundInDialog(&palette, kFoundInListId);
  palette.show();
  dialog->SetCaption("'sea' is found in 3 entries.");
  EXPECT_EQ(dialog->captionLine()->text(), QStringLiteral("'sea' is found in 3 entries."));
  QTest::keyClick(dialog->list(), Qt::Key_Escape);
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->GetSelectedLine(), -1);
  EXPECT_EQ(dialog->GetLinePosition(0), -1);
}

TEST(SearchDialog, KeepsTheQueryToItsLimitAndHelpOpensTheSearchSection) {
  platform::RecordingHelp help;
  TSearchDialog dialog(nullptr, "whale", &help);
  EXPECT_EQ(dialog.edit()->text(), QStringLiteral("whale"));
  dialog.edit()->setText(QString(150, QLatin1Char('a')));
  EXPECT_EQ(dialog.query().size(), search::kMaxQueryLength);
  dialog.helpButton()->click();
  ASSERT_EQ(help.calls.size(), 1u);
  EXPECT_EQ(help.calls[0].context, platform::kHelpContextSearch);
  EXPECT_TRUE(dialog.findButton()->isDefault());
}

}  // namespace
}  // namespace veltrix::page
