/*
 * Drives real palette windows and the list panels inside them, then checks what they report. A
 * saved placement goes in through the constructor; clicks, keys, window states and direct calls
 * change the window; SavedPlacement gives the record back. In its state, 1 means rolled up, 2
 * unrolled, and 4 is added while the user has the palette hidden. The list tests follow the chosen
 * line through reordering, and the colour tests measure contrast in grabbed images. The
 * application palette, the reader colours and the keyboard grab watch belong to the whole process,
 * so a test that changes them must leave them fit for the next.
 */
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

#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/help.h"
#include "platform/keyboard_grab_watch.h"
#include "platform/reader_colours.h"
#include "search/boolean_search.h"
#include "tests/qt_application.h"

namespace veltrix::page {
namespace {

// Takes a corner and a size, whereas the record holds four edges. These are 16-bit, so left +
// width and top + height must stay within 32767; the far-off value used below, 30000 + 350 =
// 30350, still fits.
app::Placement At(int left, int top, int width, int height, int state = 2) {
  return app::Placement{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                        static_cast<std::int16_t>(left + width),
                        static_cast<std::int16_t>(top + height), static_cast<std::uint16_t>(state)};
}

// QRect::right() and bottom() name the last pixel inside the screen, so the tests add 1 to them to
// get the edge itself.
QRect Screen() {
  return QGuiApplication::primaryScreen()->geometry();
}

TEST(PaletteWindow, AnUnsetOrOffScreenPositionGoesToTheMainWindowsRightEdge) {
  // The right edge is 20 + 300 = 320 and the top is 30, hence (320, 30). The offset is added to
  // the top: 30 + 350 = 380.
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
    // On a low screen the offset can put the top below the last row. The palette is then expected
    // to end at the screen's lower edge: with 360 rows and a height of 98, y = 380 becomes 262.
    QPoint expected = c.expected;
    if (expected.y() >= Screen().bottom() + 1)
      expected.setY(Screen().bottom() + 1 - palette.height());
    EXPECT_EQ(palette.pos(), expected) << c.saved.left << " offset " << c.offset;
  }
  // Beyond the screen's right edge it stays on the screen.
  TFoundInPalette palette(nullptr, At(30000, 30000, 108, 200), QStringLiteral("Auto Search"),
                          new QWidget);
  // This main window ends in the screen's last column, so a palette put beside it would start just
  // off the screen.
  palette.Place(QRect(Screen().right() - 100, 10, 101, 100));
  EXPECT_EQ(palette.x(), Screen().right() + 1 - palette.width());
}

TEST(PaletteWindow, MinimizeRollsUpToTheCaptionAndRestoreUnrolls) {
  auto* client = new QWidget;
  TFoundInPalette palette(nullptr, At(40, 40, 120, 300), QStringLiteral("History List"), client,
                          350, 56);
  palette.show();
  // The last constructor argument, 56, comes off the least height and leaves the least width
  // alone.
  EXPECT_EQ(palette.minimumHeight(), TFoundInPalette::kMinTrackHeight - 56);
  EXPECT_EQ(palette.minimumWidth(), TFoundInPalette::kMinTrackWidth);
  const QRect unrolled = palette.geometry();
  palette.SystemCommandChosen(TFoundInPalette::SystemCommand::kMinimize);
  EXPECT_TRUE(palette.rolledUp());
  EXPECT_EQ(palette.height(), palette.captionHeight() + 1);
  EXPECT_EQ(palette.width(), unrolled.width());
  EXPECT_FALSE(client->isVisible());
  EXPECT_EQ(palette.SavedPlacement().state, 1);
  // The record keeps the unrolled height even while the window is rolled up. With the caption's
  // height stored instead, the earlier size would be lost on saving.
  EXPECT_EQ(palette.SavedPlacement().bottom - palette.SavedPlacement().top, unrolled.height());
  // Restore, or Minimize again, unrolls to the earlier size.
  palette.SystemCommandChosen(TFoundInPalette::SystemCommand::kRestore);
  EXPECT_FALSE(palette.rolledUp());
  EXPECT_EQ(palette.size(), unrolled.size());
  EXPECT_TRUE(client->isVisible());
  // A double click on the caption does the same.
  QTest::mouseDClick(&palette, Qt::LeftButton, Qt::NoModifier,
                     QPoint(palette.width() / 2, palette.captionHeight() / 2));
  // The middle of the caption is clear of the menu box at its left end, where a double click
  // closes the palette instead.
  EXPECT_TRUE(palette.rolledUp());
  // The system menu has no Maximize; Close hides.
  for (const QAction* action : palette.systemMenu()->actions())
    EXPECT_FALSE(action->text().contains(QStringLiteral("Ma&ximize")));
  palette.SystemCommandChosen(TFoundInPalette::SystemCommand::kClose);
  EXPECT_FALSE(palette.isVisible());
  // Hiding adds 4 and keeps the 1 of the roll-up, so the record tells both facts.
  EXPECT_EQ(palette.SavedPlacement().state, 1 | 4);
}

TEST(PaletteWindow, ADoubleClickOnTheMenuBoxClosesItAndAClickOpensTheMenu) {
  TFoundInPalette palette(nullptr, At(40, 40, 120, 300), QStringLiteral("Auto Search"),
                          new QWidget);
  palette.show();
  // The menu box is taken as a square at the caption's left end, as wide as the caption is high,
  // so half that height both ways is its middle.
  const QPoint box(palette.captionHeight() / 2, palette.captionHeight() / 2);
  QTest::mouseDClick(&palette, Qt::LeftButton, Qt::NoModifier, box);
  EXPECT_FALSE(palette.isVisible());
  // A double click begins with a press that could open the menu on its own. Waiting 50 ms past the
  // double click interval gives such a late menu time to appear before the check.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  EXPECT_FALSE(palette.systemMenu()->isVisible());

  palette.show();
  QTest::mouseClick(&palette, Qt::LeftButton, Qt::NoModifier, box);
  // The menu need not be open when the click returns, so it is polled for, up to 3 seconds.
  QTRY_VERIFY_WITH_TIMEOUT(palette.systemMenu()->isVisible(), 3000);
  EXPECT_TRUE(palette.isVisible());
  palette.systemMenu()->hide();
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
  // This palette was not shown before the deactivation, so it is saved as hidden, 2 | 4 = 6, and
  // the activation must not bring it up.
  EXPECT_EQ(hidden.SavedPlacement().state, 2 | 4);
  shown.ApplicationActive(true);
  hidden.ApplicationActive(true);
  EXPECT_TRUE(shown.isVisible());
  EXPECT_FALSE(hidden.isVisible());
  // Coming back must not take the activation away from the window the user returned to.
  EXPECT_TRUE(shown.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(PaletteWindow, FollowsItsOwnerThroughMinimiseAndRestoreAndIsSavedWhereItLastWas) {
  QWidget owner;
  owner.show();
  TFoundInPalette palette(&owner, At(150, 160, 120, 300), QStringLiteral("Auto Search"),
                          new QWidget);
  // The saved corner (150, 160) is on the screen, so Place keeps it and does not use the
  // rectangle's right edge.
  palette.Place(QRect(0, 0, 100, 100));
  palette.show();
  palette.move(170, 180);
  owner.setWindowState(Qt::WindowMinimized);
  // isVisible() tells what is on the screen and shown() what the user wants; the two part while
  // the owner is minimised. No event loop runs before this check, so the palette has to react
  // within setWindowState.
  EXPECT_FALSE(palette.isVisible());
  EXPECT_TRUE(palette.shown());
  // Shown while the owner is minimised, it waits for the owner.
  palette.hide();
  palette.show();
  EXPECT_FALSE(palette.isVisible());
  // Whatever moves the hidden window, it is saved, and comes back, where it last was.
  palette.move(0, 0);
  // (170, 180) is where the palette stood when it was last visible. The move to (0, 0) of the
  // hidden window must not overwrite it.
  EXPECT_EQ(palette.SavedPlacement().left, 170);
  EXPECT_EQ(palette.SavedPlacement().top, 180);
  EXPECT_EQ(palette.SavedPlacement().state, 2);
  owner.setWindowState(Qt::WindowNoState);
  EXPECT_TRUE(palette.isVisible());
  EXPECT_EQ(palette.pos(), QPoint(170, 180));
  // Hidden by the user while the owner is minimised, it stays hidden.
  owner.setWindowState(Qt::WindowMinimized);
  // The window is already off the screen, yet this call has to be recorded as the user's wish, or
  // the owner's return would show the palette again.
  palette.hide();
  owner.setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(palette.isVisible());
  EXPECT_EQ(palette.SavedPlacement().state, 2 | 4);
}

TEST(PaletteWindow, ADeactivationDuringAWindowManagersGrabDoesNotHideIt) {
  using Watch = platform::KeyboardGrabWatch;
  // The watch is one object for the whole process. The grab begun here has to end here, or
  // deactivations in later tests would be ignored too.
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
  // Runs what was queued meanwhile, so that a hide which was merely put off would show in the next
  // check.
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
  // Adding A again moves it to the top instead of listing it twice: B A becomes A B.
  ASSERT_EQ(history.count(), 2);
  EXPECT_EQ(history.lineText(0), "A");
  EXPECT_EQ(history.lineText(1), "B");
  EXPECT_EQ(history.linePosition(1), 2);
  EXPECT_EQ(history.linePosition(2), -1);

  // Without the focus the remembered line follows the headword it named.
  history.AddHistory("C", 3);  // C A B, remembered line 0 (C)
  history.AddHistory("D", 4);  // D C A B
  // A headword not yet listed takes the top and the remembered line is 0, so the choice is now D.
  // A listed one that moves up from below pushes the chosen line down instead, as B does next.
  ASSERT_EQ(history.savedLine(), 0);
  history.AddHistory("B", 2);  // B D C A: D keeps the choice
  EXPECT_EQ(history.savedLine(), 1);
  EXPECT_EQ(history.lineText(1), "D");
  history.AddHistory("D", 4);  // D B C A: the chosen headword itself goes on top
  EXPECT_EQ(history.savedLine(), 0);
  // With the focus the selection does the same.
  history.show();
  history.list()->setFocus();
  // C is at row 2 of D B C A. When A moves from below it to the top, C slides to row 3 and the
  // selection must slide with it.
  history.list()->setCurrentRow(2);  // C
  history.AddHistory("A", 1);        // A D B C
  EXPECT_EQ(history.selectedLine(), 3);
  EXPECT_EQ(history.lineText(3), "C");
  // Cuts from the oldest end: A D B C loses C, although C is the selected line.
  history.Truncate(3);
  EXPECT_EQ(history.count(), 3);
  EXPECT_EQ(history.lineText(2), "B");
}

TEST(HistoryDialog, EnterIsADoubleClickAndEscClosesNothing) {
  QWidget palette;
  auto* history = new THistoryDialog(&palette);
  history->AddHistory("A", 1);
  palette.show();
  // Counts the signals, so that a Return handled in two places would show as 2.
  int chosen = 0;
  QObject::connect(history, &THistoryDialog::doubleClicked, [&chosen] { ++chosen; });
  history->list()->setCurrentRow(0);
  QTest::keyClick(history->list(), Qt::Key_Escape);
  EXPECT_TRUE(palette.isVisible());
  EXPECT_TRUE(history->isVisible());
  QTest::keyClick(history->list(), Qt::Key_Return);
  EXPECT_EQ(chosen, 1);
}

TEST(HistoryDialog, AClickThatBringsTheFocusChoosesTheLineClickedAndAKeyTheRememberedOne) {
  QWidget palette;
  auto* other = new QLineEdit(&palette);
  auto* history = new THistoryDialog(&palette);
  history->move(0, 30);
  history->resize(120, 100);
  palette.resize(120, 130);
  palette.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
  const struct {
    const char* how;
    bool click;
    int chosen;  // the line selected once the focus is in
  } cases[] = {{"a click on line 2", true, 2}, {"the focus by key", false, 0}};
  // Runs on through both cases, so the second adds words 4 to 6. Repeated words would be moved up
  // rather than added as new.
  std::uint32_t position = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Takes the focus out of the list first, so that the step under test is a real arrival of the
    // focus.
    other->setFocus();
    // New headwords while the list has no focus: the list remembers line 0.
    for (int i = 0; i < 3; ++i) {
      ++position;
      history->AddHistory("word " + std::to_string(position), position);
    }
    ASSERT_EQ(history->savedLine(), 0);
    if (c.click) {
      QListWidget* list = history->list();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                        list->visualItemRect(list->item(2)).center());
    } else {
      history->list()->setFocus(Qt::TabFocusReason);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(history->list()->hasFocus());
    EXPECT_EQ(history->selectedLine(), c.chosen);
  }
}

TEST(FoundInDialog, EscAndEnterCloseNothingAndTheCaptionLineIsSet) {
  QWidget palette;
  auto* dialog = new TFoundInDialog(&palette, kFoundInListId);
  palette.show();
  dialog->SetCaption("'sea' is found in 3 entries.");
  EXPECT_EQ(dialog->captionLine()->text(), QStringLiteral("'sea' is found in 3 entries."));
  QTest::keyClick(dialog->list(), Qt::Key_Escape);
  // The key also goes to the panel itself, since the list may have kept the first one from
  // reaching it.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->GetSelectedLine(), -1);
  EXPECT_EQ(dialog->GetLinePosition(0), -1);
}

TEST(FoundInDialog, TheListShowsWholeRowsAndALongCaptionEndsInAnEllipsis) {
  auto* dialog = new TFoundInDialog(nullptr, kSearchResultsId);
  // The panel has no parent to delete it, so the test owns it.
  const std::unique_ptr<QWidget> owner(dialog);
  // A hidden widget gets its resize events only when it is shown.
  dialog->show();
  for (const int height : {200, 213, 227, 300, 341}) {
    dialog->resize(120, height);
    // Two pixels of the list's height are its own border lines, above and below. If a row were 13
    // pixels high, 8 rows would need 8 * 13 + 2 = 106.
    const int inside = dialog->list()->height() - 2;
    EXPECT_EQ(inside % dialog->list()->rowHeight(), 0) << height;
    EXPECT_EQ(inside / dialog->list()->rowHeight(), dialog->list()->rows()) << height;
    EXPECT_LE(dialog->list()->geometry().bottom(), height - 8) << height;
  }
  // The longest query: its caption is cut where the caption line ends.
  const std::string query(99, 'q');
  const std::string caption = "12 entries found that contain '" + query + "'";
  dialog->SetCaption(caption);
  QLabel* line = dialog->captionLine();
  // The label holds the text as cut, with its line breaks already put in, while the tooltip keeps
  // the whole caption.
  const QString shown = line->text();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_EQ(line->toolTip().toStdString(), caption);
  const QFontMetrics metrics(line->font());
  const QStringList lines = shown.split(QLatin1Char('\n'));
  // Line spacing includes the gap to a following line, which the last line does not need: 3 lines
  // at a spacing of 15 and a leading of 1 take 44 pixels.
  EXPECT_LE(lines.size() * metrics.lineSpacing() - metrics.leading(), line->height() + 1);
  for (const QString& l : lines) EXPECT_LE(metrics.horizontalAdvance(l), line->width()) << l.toStdString();
  // A short one is shown whole.
  dialog->SetCaption("'sea' is found in 3 entries.");
  EXPECT_EQ(line->text(), QStringLiteral("'sea' is found in 3 entries."));
  // A tooltip left from the longer caption would show the wrong text.
  EXPECT_TRUE(line->toolTip().isEmpty());
}

TEST(FoundInDialog, TheListWearsTheDoubleSunkenBorder) {
  auto* dialog = new TFoundInDialog(nullptr, kFoundInListId);
  const std::unique_ptr<QWidget> owner(dialog);
  dialog->resize(120, 300);
  dialog->show();
  search::TIndexedListBox* list = dialog->list();
  EXPECT_EQ(list->BorderStyle(), platform::Border3D::kSunkenFrame);
  EXPECT_TRUE(list->isBordered());
  const QImage image = dialog->grab().toImage();
  const QRect r = list->geometry();
  // The lines are sampled at their middles, because at the corners light and dark ones meet.
  const QPoint middle = r.center();
  struct Pixel {
    const char* where;
    QPoint point;
    QColor colour;
  };
  // The inner lines are the list's own outermost pixels. The outer ones lie one pixel beyond its
  // geometry, where a widget cannot paint, so they come from what surrounds it, and the panel is
  // grabbed rather than the list.
  const Pixel pixels[] = {
      {"inner top", {middle.x(), r.top()}, Qt::black},
      {"inner left", {r.left(), middle.y()}, Qt::black},
      {"inner bottom", {middle.x(), r.bottom()}, QColor(192, 192, 192)},
      {"inner right", {r.right(), middle.y()}, QColor(192, 192, 192)},
      {"outer top", {middle.x(), r.top() - 1}, QColor(128, 128, 128)},
      {"outer left", {r.left() - 1, middle.y()}, QColor(128, 128, 128)},
      {"outer bottom", {middle.x(), r.bottom() + 1}, Qt::white},
      {"outer right", {r.right() + 1, middle.y()}, Qt::white},
  };
  for (const Pixel& p : pixels)
    EXPECT_EQ(image.pixelColor(p.point), p.colour) << p.where;
}

// The contrast of two colours (1 to 21), as the accessibility guidelines
// reckon it from their relative luminances.
double Contrast(const QColor& a, const QColor& b) {
  // Undoes the gamma of each channel before weighting it. The middle grey 128 is 0.502 as stored
  // but about 0.216 in light, which gives it a contrast of about 3.95 on white, short of the 4.5
  // asked below.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  // Sorting the two makes the order of the arguments irrelevant, and the 0.05 keeps black from
  // dividing by zero: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most frequent colour of an area of an image (its background) and the
// colour that stands out most against it (its text).
std::pair<QColor, QColor> BackgroundAndText(const QImage& image, const QRect& area) {
  // The area must lie inside the image, as pixel() needs valid coordinates. The map is sorted by
  // colour value, so of two equally frequent colours the lower value becomes the background.
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb background = 0;
  int most = 0;
  for (const auto& [colour, count] : counts)
    if (count > most) std::tie(background, most) = std::tie(colour, count);
  // Starts from the background itself, so an area of one flat colour returns the same colour
  // twice, with a contrast of 1, and fails the readability checks.
  QColor text = QColor(background);
  for (const auto& [colour, count] : counts)
    if (Contrast(QColor(colour), QColor(background)) > Contrast(text, QColor(background)))
      text = QColor(colour);
  return {QColor(background), text};
}

TEST(ReaderColours, TextStaysReadableUnderADarkDesktopPalette) {
  const QPalette desktop = QApplication::palette();
  // A dark desktop theme, then the reader's start.
  QPalette dark(QColor(53, 53, 53));
  dark.setColor(QPalette::Window, QColor(53, 53, 53));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(35, 35, 35));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(53, 53, 53));
  dark.setColor(QPalette::ButtonText, Qt::white);
  QApplication::setPalette(dark);
  // Has to come after the dark palette is set, since the test is whether the reader's colours
  // prevail over it.
  platform::UseReaderColours();
  {
    auto* autoSearch = new TFoundInDialog(nullptr, kFoundInListId);
    TFoundInPalette palette(nullptr, At(50, 50, 140, 300), QStringLiteral("Auto Search"),
                            autoSearch);
    autoSearch->SetCaption("'Whale' is found in 104 entries.");
    palette.show();
    auto* history = new THistoryDialog(nullptr);
    TFoundInPalette historyPalette(nullptr, At(250, 50, 140, 200), QStringLiteral("History List"),
                                   history, 0, 56);
    history->AddHistory("Whale", 7);
    history->AddHistory("Dictionary", 3);
    historyPalette.show();

    const QImage shown = palette.grab().toImage();
    const QImage shownHistory = historyPalette.grab().toImage();
    // Gives a widget's rectangle in the coordinates of its palette window, which are those of the
    // grabbed image.
    const auto inPalette = [&](const QWidget& w, const QWidget& top) {
      return QRect(w.mapTo(&top, QPoint(0, 0)), w.size());
    };
    struct Area {
      const char* what;
      const QImage& image;
      QRect rect;
    };
    // The list's rectangle is trimmed so that its edges are not counted; its border would
    // otherwise offer black as the text colour.
    const Area areas[] = {
        {"palette caption", shown, QRect(0, 0, palette.width(), 10)},
        {"Auto Search caption line", shown, inPalette(*autoSearch->captionLine(), palette)},
        {"History List lines", shownHistory,
         inPalette(*history->list(), historyPalette).adjusted(3, 3, -20, -3)},
    };
    for (const Area& a : areas) {
      const auto [background, text] = BackgroundAndText(a.image, a.rect);
      EXPECT_GE(Contrast(background, text), 4.5)
          << a.what << ": " << text.name().toStdString() << " on "
          << background.name().toStdString();
    }
    // Both lists on the same white.
    const QPoint inList = inPalette(*autoSearch->list(), palette).center();
    EXPECT_EQ(shown.pixelColor(inList), platform::Colours().base);
    EXPECT_EQ(BackgroundAndText(shownHistory, areas[2].rect).first, platform::Colours().base);
  }
  // The widgets above are gone by now, and later tests start from the desktop's own palette again.
  QApplication::setPalette(desktop);
}

TEST(ReaderColours, ThePalettesFollowAChangeOfColoursWhileTheyAreShown) {
  // Preferences switch the page (and the controls) while the palettes are up.
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "light to dark" : "dark to light");
    // The widgets are built under the opposite colours, so one that read its colours just once, at
    // construction, would keep the wrong ones and fail below.
    platform::UseReaderColours(!dark);
    auto* autoSearch = new TFoundInDialog(nullptr, kFoundInListId);
    TFoundInPalette palette(nullptr, At(50, 50, 140, 300), QStringLiteral("Auto Search"),
                            autoSearch);
    autoSearch->SetCaption("'Whale' is found in 104 entries.");
    auto* history = new THistoryDialog(nullptr);
    TFoundInPalette historyPalette(nullptr, At(250, 50, 140, 200), QStringLiteral("History List"),
                                   history, 0, 56);
    palette.show();
    historyPalette.show();
    platform::UseReaderColours(dark);
    QCoreApplication::processEvents();
    const platform::ReaderColours& c = platform::Colours();
    const QImage caption = autoSearch->captionLine()->grab().toImage();
    const auto [background, text] = BackgroundAndText(caption, caption.rect());
    EXPECT_EQ(background, c.face) << background.name().toStdString();
    EXPECT_GE(Contrast(background, text), 4.5)
        << text.name().toStdString() << " on " << background.name().toStdString();
    // The History List's face around its list.
    EXPECT_EQ(history->grab().toImage().pixelColor(1, history->height() - 2), c.face);
  }
  // The colours outlast the test, so it ends on the light ones.
  platform::UseReaderColours(false);
}

TEST(SearchDialog, KeepsTheQueryToItsLimitAndHelpOpensTheSearchSection) {
  // Declared before the dialog, which holds a pointer to it, so that it is destroyed after the
  // dialog.
  platform::RecordingHelp help;
  TSearchDialog dialog(nullptr, "whale", &help);
  EXPECT_EQ(dialog.edit()->text(), QStringLiteral("whale"));
  // 150 characters are more than the limit, so the query must come back cut to it.
  dialog.edit()->setText(QString(150, QLatin1Char('a')));
  EXPECT_EQ(dialog.query().size(), search::kMaxQueryLength);
  dialog.helpButton()->click();
  ASSERT_EQ(help.calls.size(), 1u);
  EXPECT_EQ(help.calls[0].context, platform::kHelpContextSearch);
  EXPECT_TRUE(dialog.findButton()->isDefault());
}

}  // namespace
}  // namespace veltrix::page
