/*
 * Drives a live word box with key and mouse events over a 1200-word list written to a temporary
 * directory, then compares three pieces of state: the text in the field, the caret in the
 * drop-down list and the committed selection. Typing and arrow keys move the caret and rewrite the
 * field, but the selection changes on a commit, and counting selectionChanged signals tells the
 * two apart. Tests that need other words reopen the shared WordList and hand it to the list box
 * again before typing. The last two tests use the list box on its own, for block reads and for a
 * list that failed to open.
 */
#include "search/search_combo_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/reader_colours.h"
#include "resources/images.h"
#include "search/word_list_writer.h"
#include "tests/qt_application.h"
#include "tests/search/word_list_file.h"
#include "tests/temp_dir.h"

namespace veltrix::search {
namespace {

// "aback", "abacus", "abbey", "Abby", then 1196 words "w0000" ... "w1195":
// twelve blocks of 100; `extra` words sort in among them.
std::string WriteFixtureList(const std::filesystem::path& dir,
                             const std::vector<std::string>& extra = {}) {
  // Positions in the tests follow from the sort: with no extra words the four "a" words take 0 to
  // 3 and "w0000" takes 4, so "w0696" is at 700.
  std::vector<Headword> words;
  for (const char* text : {"aback", "abacus", "abbey", "Abby"})
    words.push_back({text, 0, 0, 0, {}});
  for (const std::string& text : extra) words.push_back({text, 0, 0, 0, {}});
  for (int i = 0; i < 1196; ++i) {
    // Five characters and the terminator need six bytes, so the four-digit numbers fit.
    char text[8];
    std::snprintf(text, sizeof text, "w%04d", i);
    words.push_back({text, 0, 0, static_cast<std::int16_t>(i), {}});
  }
  // The extra words are appended wherever they belong in the order, so the list must be sorted
  // before it is written.
  SortHeadwords(words);
  const std::string path = testing::WriteWordListFile(words, dir);
  return path;
}

// The leading :: is needed, because inside veltrix a plain "testing" names veltrix::testing and
// not GoogleTest.
class WordBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window.resize(400, 300);
    // The window is the parent and deletes the box; the raw pointer here owns nothing.
    m_box = new TSearchComboBox(&m_window, 5004, 50, 28, 180, 223);
    ASSERT_TRUE(m_words.Open(WriteFixtureList(m_dir)).ok());
    ASSERT_TRUE(m_box->wordList()->SetWordList(&m_words));
    m_window.show();
    m_window.activateWindow();
    // The focus checks depend on an active window, so the setup waits for it before giving the
    // field the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    // Every test starts with "aback" committed and in the field, which is why those that type
    // clear the field first.
    m_box->SetCurSel(0);
    m_box->edit()->setFocus();
  }

  QString selectedText() const { return m_box->edit()->selectedText(); }

  // The order of the members matters. m_dir is built from m_temp, and destruction runs backwards:
  // the window and its box go first, then the word list they were given, then the directory its
  // file lies in.
  veltrix::testing::TempDir m_temp{"veltrix-word-box"};
  std::filesystem::path m_dir = m_temp.path();
  WordList m_words;
  QWidget m_window;
  TSearchComboBox* m_box = nullptr;
};

TEST_F(WordBoxTest, TypingCompletesToTheFirstHeadwordWithTheTailSelected) {
  m_box->edit()->clear();
  // "a" already completes to "aback" with "back" selected; the "b" replaces that tail, giving
  // "ab", which completes to the same word with "ack" selected.
  QTest::keyClicks(m_box->edit(), "a");
  QTest::keyClicks(m_box->edit(), "b");
  EXPECT_EQ(m_box->edit()->text(), "aback");
  EXPECT_EQ(selectedText(), "ack");
  EXPECT_EQ(m_box->wordList()->caret(), 0u);
  EXPECT_TRUE(m_box->GetDroppedState());
  // "abb" finds abbey before Abby; case follows the headword.
  QTest::keyClicks(m_box->edit(), "B");
  EXPECT_EQ(m_box->edit()->text(), "abbey");
  EXPECT_EQ(m_box->wordList()->caret(), 2u);
}

TEST_F(WordBoxTest, AHeadwordTypedInFullTakesItsOwnSpelling) {
  // "caf" completes to "CaFa"; the "e" typed over its tail gives "CaFe",
  // which is the headword "cafe" in full: the field spells it so.
  ASSERT_TRUE(m_words.Open(WriteFixtureList(m_dir, {"CaFa", "cafe"})).ok());
  ASSERT_TRUE(m_box->wordList()->SetWordList(&m_words));
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "caf");
  ASSERT_EQ(m_box->edit()->text(), "CaFa");
  QTest::keyClicks(m_box->edit(), "e");
  EXPECT_EQ(m_box->edit()->text(), "cafe");
  // Nothing is left to complete, so the cursor stands at the end, after the fourth letter.
  EXPECT_EQ(m_box->edit()->cursorPosition(), 4);
  EXPECT_EQ(m_box->GetLBText(m_box->wordList()->caret()), "cafe");
}

TEST_F(WordBoxTest, InTheOpenListTheFieldFollowsTheKeysAndTheHighlightThePointer) {
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "ab");
  ASSERT_TRUE(m_box->GetDroppedState());
  const struct {
    Qt::Key key;
    std::uint32_t caret;
    const char* text;
  } steps[] = {
      {Qt::Key_Down, 1, "abacus"}, {Qt::Key_Down, 2, "abbey"}, {Qt::Key_Up, 1, "abacus"},
      {Qt::Key_Up, 0, "aback"},
  };
  for (const auto& step : steps) {
    QTest::keyClick(m_box->edit(), step.key);
    EXPECT_EQ(m_box->wordList()->caret(), step.caret) << step.text;
    EXPECT_EQ(m_box->Text(), step.text);
    // An arrow key selects the whole word, not just a tail, so the next letter typed replaces all
    // of it.
    EXPECT_EQ(selectedText().toStdString(), step.text);
  }
  // Four arrow keys changed the field and the caret but committed nothing, so the owner has heard
  // nothing.
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_TRUE(m_box->GetDroppedState());

  // The pointer over the rows moves the highlight, without choosing.
  TFastHugeListBox* list = m_box->wordList();
  const int row = list->rowHeight();
  // Half a row into the fourth visible row, well away from either edge of it.
  const QPoint over(20, 2 + 3 * row + row / 2);
  // Sent straight to the list with no button down, so it is plain hovering and does not depend on
  // where the real pointer is.
  QMouseEvent move(QEvent::MouseMove, over, list->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(list, &move);
  EXPECT_EQ(list->caret(), list->top() + 3);
  EXPECT_EQ(chosen.count(), 0);
}

TEST_F(WordBoxTest, BackspaceRemovesTheTailAndTheNextChangeDoesNotCompleteAgain) {
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "aba");
  ASSERT_EQ(m_box->edit()->text(), "aback");
  // The first Backspace deletes the selected "ck". If the remaining "aba" were completed at once,
  // the tail would come straight back and the key would seem to do nothing.
  QTest::keyClick(m_box->edit(), Qt::Key_Backspace);
  EXPECT_EQ(m_box->edit()->text(), "aba");
  EXPECT_EQ(m_box->wordList()->caret(), 0u);
  // With no tail selected any more, this one deletes a typed letter.
  QTest::keyClick(m_box->edit(), Qt::Key_Backspace);
  EXPECT_EQ(m_box->edit()->text(), "ab");
}

TEST_F(WordBoxTest, TextWithoutAHeadwordOrLongerThanItStaysAsTyped) {
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "w0500");
  EXPECT_EQ(m_box->edit()->text(), "w0500");
  const std::uint32_t caret = m_box->wordList()->caret();
  EXPECT_EQ(m_box->GetLBText(caret), "w0500");
  QTest::keyClicks(m_box->edit(), "xyz");
  EXPECT_EQ(m_box->edit()->text(), "w0500xyz");
  // No headword begins with "w0500x", so the caret stays on the last match, position 504.
  EXPECT_EQ(m_box->wordList()->caret(), caret);
  // Emptying the field moves the caret to the first headword.
  m_box->edit()->clear();
  EXPECT_EQ(m_box->wordList()->caret(), 0u);
}

TEST_F(WordBoxTest, TypingFindsHeadwordsPastBlockKeysTheyDoNotBeginWith) {
  // "W0095" sorts just ahead of "w0095", which heads block 1; "-w0150" lies in
  // block 1, behind a key without a hyphen.
  ASSERT_TRUE(m_words.Open(WriteFixtureList(m_dir, {"W0095", "-w0150"})).ok());
  ASSERT_TRUE(m_box->wordList()->SetWordList(&m_words));
  // "w0095" would be at 4 + 95 = 99; "W0095" sorts ahead of it and takes 99, which pushes it to
  // 100, the first position of block 1.
  ASSERT_EQ(m_box->GetLBText(100), "w0095");
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "-w");
  // The hyphen does not count in the sort order but does in the match: "-w" must not complete to
  // "w0000", which comes earlier.
  EXPECT_EQ(m_box->edit()->text(), "-w0150");
  EXPECT_EQ(m_box->GetLBText(m_box->wordList()->caret()), "-w0150");
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "w0095");
  // Folded, the two spellings are equal and the first one wins. It is the last entry of block 0,
  // so a search that started at the block whose key equals the text would miss it.
  EXPECT_EQ(m_box->wordList()->caret(), 99u);
  EXPECT_EQ(m_box->GetLBText(99), "W0095");
}

TEST_F(WordBoxTest, SmallAndCapitalLigaturesCompleteTheSameHeadwords) {
  // The list holds single code-page bytes while the field holds Unicode, so the cases below also
  // cover the conversion in both directions.
  ASSERT_TRUE(m_words.Open(WriteFixtureList(m_dir, {"\xC6on", "\xE6ther", "\x9Cuvre"})).ok());
  ASSERT_TRUE(m_box->wordList()->SetWordList(&m_words));
  const struct {
    const char* typed;
    const char* completed;
  } cases[] = {
      {"\u00E6", "\u00C6on"},    {"\u00C6", "\u00C6on"},   {"\u00C6t", "\u00E6ther"},
      {"\u00E6t", "\u00E6ther"}, {"\u0152", "\u0153uvre"}, {"\u0153", "\u0153uvre"},
  };
  // For the capital ligature followed by "t", the first letter completes to the "on" word, and the
  // "t" typed over its tail leads to the "ther" word, whose small ligature then replaces the
  // capital.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    m_box->edit()->clear();
    // Letters outside ASCII arrive as key events that carry their text.
    for (const QChar ch : QString::fromUtf8(c.typed)) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
      QApplication::sendEvent(m_box->edit(), &press);
      QApplication::sendEvent(m_box->edit(), &release);
    }
    EXPECT_EQ(m_box->edit()->text(), QString::fromUtf8(c.completed));
  }
}

TEST_F(WordBoxTest, EnterChoosesTheHighlightedHeadwordAndTellsTheOwnerOnce) {
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "abacu");
  QTest::keyClick(m_box->edit(), Qt::Key_Return);
  EXPECT_EQ(chosen.count(), 1);
  // The typed "abacu" had moved only the caret to 1; Enter makes that caret the selection.
  EXPECT_EQ(m_box->GetCurSel(), 1u);
  EXPECT_EQ(m_box->Text(), "abacus");
  EXPECT_FALSE(m_box->GetDroppedState());
  EXPECT_FALSE(m_box->wordList()->isVisible());
}

TEST_F(WordBoxTest, EscPutsThePreviousHeadwordBackWithoutTellingTheOwner) {
  // Done before the spy exists and silent in any case; it sets the word that Esc has to bring
  // back.
  m_box->SetCurSel(2);
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "w01");
  ASSERT_TRUE(m_box->GetDroppedState());
  QTest::keyClick(m_box->edit(), Qt::Key_Escape);
  EXPECT_EQ(chosen.count(), 0);
  // By now the field held "w0100" and the caret had left "abbey", so the text must come from the
  // committed selection.
  EXPECT_EQ(m_box->Text(), "abbey");
  EXPECT_FALSE(m_box->GetDroppedState());
}

TEST_F(WordBoxTest, SetTextChoosesTheWordOnceWithoutShowingTheList) {
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  m_box->SetText("abbey");
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(m_box->GetCurSel(), 2u);
  EXPECT_FALSE(m_box->wordList()->isVisible());
  EXPECT_FALSE(m_box->GetDroppedState());
  // Selecting by position says nothing to the owner.
  EXPECT_EQ(m_box->SetCurSel(700), 700u);
  EXPECT_EQ(chosen.count(), 1);
  // Position 700 less the four words ahead of "w0000" gives 696.
  EXPECT_EQ(m_box->Text(), "w0696");
}

TEST_F(WordBoxTest, WithNoListOpenTheArrowAndPageKeysGoToTheOwner) {
  QSignalSpy keys(m_box, &TSearchComboBox::ownerKey);
  QTest::keyClick(m_box->edit(), Qt::Key_PageDown);
  QTest::keyClick(m_box->edit(), Qt::Key_Up);
  ASSERT_EQ(keys.count(), 2);
  EXPECT_EQ(keys.at(0).at(0).toInt(), Qt::Key_PageDown);
  QTest::keyClick(m_box->edit(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(m_box->GetDroppedState());
  QTest::keyClick(m_box->edit(), Qt::Key_Down);
  // With the list open the same Down key moves the caret and is no longer passed on, so the count
  // stays at the two keys sent before.
  EXPECT_EQ(keys.count(), 2);
  EXPECT_EQ(m_box->wordList()->caret(), 1u);
}

TEST_F(WordBoxTest, TheLimitOfFiftyHoldsForTypingButNotForAHeadwordTheBoxWrites) {
  // Sixty characters, ten over the typing limit, and last in the order: position 1200 behind the
  // usual 1200 words.
  const std::string longWord = "zz" + std::string(58, 'y');
  ASSERT_TRUE(m_words.Open(WriteFixtureList(m_dir, {longWord})).ok());
  ASSERT_TRUE(m_box->wordList()->SetWordList(&m_words));
  m_box->edit()->clear();
  // No headword begins with "q", so no completion interferes and the limit alone decides the
  // length.
  QTest::keyClicks(m_box->edit(), QString(55, QLatin1Char('q')));
  EXPECT_EQ(m_box->edit()->text(), QString(50, QLatin1Char('q')));
  // The completion shows the whole headword, so it still names the headword.
  m_box->edit()->clear();
  QTest::keyClicks(m_box->edit(), "zz");
  EXPECT_EQ(m_box->Text(), longWord);
  // Sixty characters less the two typed.
  EXPECT_EQ(selectedText().size(), 58);
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  QTest::keyClick(m_box->edit(), Qt::Key_Return);
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(m_box->Text(), longWord);
  // Over the limit, typing more is refused and deleting is not.
  QTest::keyClick(m_box->edit(), Qt::Key_End);
  QTest::keyClicks(m_box->edit(), "x");
  EXPECT_EQ(m_box->Text(), longWord);
  QTest::keyClick(m_box->edit(), Qt::Key_Backspace);
  // 59 characters are still over the limit, so shrinking is accepted without first getting below
  // it.
  EXPECT_EQ(m_box->Text(), longWord.substr(0, 59));
  m_box->SetText(longWord);
  EXPECT_EQ(chosen.count(), 2);
  EXPECT_EQ(m_box->Text(), longWord);
  EXPECT_EQ(m_box->GetCurSel(), 1200u);
}

TEST_F(WordBoxTest, EnterOnAnEmptyFieldChoosesTheFirstHeadword) {
  m_box->SetCurSel(700);
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  m_box->edit()->clear();
  EXPECT_EQ(m_box->wordList()->caret(), 0u);
  // Enter commits where the caret is, here 0, and does not fall back to the earlier selection of
  // 700 as Esc would.
  QTest::keyClick(m_box->edit(), Qt::Key_Return);
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(m_box->GetCurSel(), 0u);
  EXPECT_EQ(m_box->Text(), "aback");
}

TEST_F(WordBoxTest, SetTextLooksTheWordUpEvenWhenTheFieldAlreadyHoldsIt) {
  m_box->SetCurSel(2);
  QTest::keyClick(m_box->edit(), Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(m_box->edit(), Qt::Key_Down);
  // The caret has moved to 3 while the committed selection is still 2, "abbey". SetText with that
  // same word must therefore bring the caret back, close the list and tell the owner, even though
  // the selection ends where it was.
  ASSERT_EQ(m_box->wordList()->caret(), 3u);
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  m_box->SetText("abbey");
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(m_box->GetCurSel(), 2u);
  EXPECT_EQ(m_box->Text(), "abbey");
  EXPECT_FALSE(m_box->GetDroppedState());
}

TEST_F(WordBoxTest, TheListDropsBelowTheFieldOrAboveItNearTheScreenBottom) {
  const QRect screen = m_box->screen()->geometry();
  TFastHugeListBox* list = m_box->wordList();
  m_window.move(screen.left(), screen.top());
  QTest::keyClick(m_box->edit(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(list->isVisible());
  QPoint origin = m_box->mapToGlobal(QPoint(0, 0));
  // The list's geometry is compared in screen coordinates, so the box's origin is mapped to them
  // first.
  EXPECT_EQ(list->geometry().topLeft(), QPoint(origin.x() + TSearchComboBox::kButtonWidth,
                                               origin.y() + TSearchComboBox::kButtonHeight));
  // The field keeps the focus while the list is open, so typing goes on in it.
  EXPECT_FALSE(list->hasFocus());
  EXPECT_TRUE(m_box->edit()->hasFocus());
  m_box->ShowDropDown(false);
  EXPECT_FALSE(list->isVisible());

  m_window.move(screen.left(), screen.bottom() - 100);
  // Lets the move be processed before the box's new origin is read.
  QTest::qWait(10);
  origin = m_box->mapToGlobal(QPoint(0, 0));
  // Makes sure the list really would run off the screen if dropped below. QRect::bottom() is the
  // last row inside, hence the + 1 for the edge.
  ASSERT_GT(origin.y() + TSearchComboBox::kButtonHeight + list->height(), screen.bottom() + 1);
  m_box->ShowDropDown(true);
  // Above the box the list's lower edge meets the box's top, so its height is what is subtracted.
  EXPECT_EQ(list->geometry().topLeft(),
            QPoint(origin.x() + TSearchComboBox::kButtonWidth, origin.y() - list->height()));
}

TEST_F(WordBoxTest, TheDropButtonShowsItsArrowPressedWhileThePointerStaysOnIt) {
  const QRect button(m_box->width() - TSearchComboBox::kButtonWidth, 0,
                     TSearchComboBox::kButtonWidth, TSearchComboBox::kButtonHeight);
  // The arrow's black pixels inside the frame, and their top-left corner.
  auto arrow = [&] {
    // One pixel is taken off each side to leave the frame out of the count.
    const QImage image = m_box->grab(button.adjusted(1, 1, -1, -1)).toImage();
    int count = 0;
    // Starts beyond the small button image, so the first black pixel found replaces it.
    QPoint corner(1000, 1000);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) == 0) {
          ++count;
          corner = QPoint(std::min(corner.x(), x), std::min(corner.y(), y));
        }
    return std::pair(count, corner);
  };
  const auto raised = arrow();
  EXPECT_EQ(raised.first, 23);
  QTest::mousePress(m_box, Qt::LeftButton, Qt::NoModifier, button.center());
  EXPECT_TRUE(m_box->GetDroppedState());
  const auto pressed = arrow();
  // The same 23 pixels one step right and down: the arrow is shifted, neither redrawn nor clipped.
  EXPECT_EQ(pressed.first, 23);
  EXPECT_EQ(pressed.second, raised.second + QPoint(1, 1));
  QTest::mouseMove(m_box, QPoint(5, 5));
  // The button is still held here; leaving it raises the arrow, and coming back presses it again.
  EXPECT_EQ(arrow().second, raised.second);
  QTest::mouseMove(m_box, button.center());
  EXPECT_EQ(arrow().second, pressed.second);
  QTest::mouseRelease(m_box, Qt::LeftButton, Qt::NoModifier, button.center());
  EXPECT_EQ(arrow().second, raised.second);
  // The press opened the list, and the release on the button must not close it.
  EXPECT_TRUE(m_box->GetDroppedState());
  // Pressed again while the field has the focus, the button closes the list.
  QTest::mouseClick(m_box, Qt::LeftButton, Qt::NoModifier, button.center());
  EXPECT_FALSE(m_box->GetDroppedState());
}

// On the dark face the arrow is drawn in the text colour, so that it still reads.
TEST_F(WordBoxTest, TheDropButtonsArrowReadsOnTheDarkFace) {
  const QRect button(m_box->width() - TSearchComboBox::kButtonWidth, 0,
                     TSearchComboBox::kButtonWidth, TSearchComboBox::kButtonHeight);
  platform::UseReaderColours(true);
  const QImage image = m_box->grab(button.adjusted(3, 3, -3, -3)).toImage();
  // The colours are shared by the whole process, so they are put back before anything is checked,
  // and a failure cannot leave later tests dark.
  platform::UseReaderColours(false);
  const QColor text = platform::DarkColours().text;
  int arrow = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == text) ++arrow;
  EXPECT_EQ(arrow, 23);
}

TEST_F(WordBoxTest, ADragFromTheDropButtonIntoTheListIsTheListsPress) {
  const QPoint button(m_box->width() - TSearchComboBox::kButtonWidth / 2,
                      TSearchComboBox::kButtonHeight / 2);
  TFastHugeListBox* list = m_box->wordList();
  const int row = list->rowHeight();
  // The control sees the drag until the pointer reaches the list.
  const auto overList = [&](int line) {
    // A row's middle goes from list to screen to box coordinates, because the box still receives
    // the moves at this point. With the list at its top, line numbers equal positions.
    return m_box->mapFromGlobal(list->mapToGlobal(QPoint(20, line * row + row / 2)));
  };
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  QTest::mousePress(m_box, Qt::LeftButton, Qt::NoModifier, button);
  ASSERT_TRUE(list->isVisible());
  QTest::mouseMove(m_box, overList(2));
  // On reaching the list the box hands the mouse over, so later moves and the release arrive at
  // the list directly.
  EXPECT_EQ(QWidget::mouseGrabber(), list);
  EXPECT_EQ(list->caret(), 2u);
  // From there the caret follows the pointer, and the release commits it.
  QTest::mouseMove(list, QPoint(20, 3 * row + row / 2));
  EXPECT_EQ(list->caret(), 3u);
  // Dragging over rows is a preview, like the arrow keys; the commit waits for the release.
  EXPECT_EQ(chosen.count(), 0);
  QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, QPoint(20, 3 * row + row / 2));
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(m_box->Text(), "Abby");
  EXPECT_FALSE(m_box->GetDroppedState());

  // Released outside the list, the drag chooses nothing and the list stays open.
  QTest::mousePress(m_box, Qt::LeftButton, Qt::NoModifier, button);
  QTest::mouseMove(m_box, overList(1));
  ASSERT_EQ(QWidget::mouseGrabber(), list);
  QTest::mouseRelease(list, Qt::LeftButton, Qt::NoModifier, QPoint(-30, -5));
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
  EXPECT_EQ(chosen.count(), 1);
  // The drag had moved the caret to row 1; letting go outside puts it back on the committed word
  // at 3.
  EXPECT_EQ(list->caret(), 3u);
  EXPECT_TRUE(m_box->GetDroppedState());
}

TEST_F(WordBoxTest, CommandsToTheWindowCloseTheList) {
  TFastHugeListBox* list = m_box->wordList();
  QSignalSpy chosen(m_box, &TSearchComboBox::selectionChanged);
  struct Case {
    const char* name;
    std::function<void()> command;
  };
  const std::vector<Case> cases = {
      {"Alt+Space", [&] { QTest::keyClick(m_box->edit(), Qt::Key_Space, Qt::AltModifier); }},
      {"Alt+F4", [&] { QTest::keyClick(m_box->edit(), Qt::Key_F4, Qt::AltModifier); }},
      {"a move", [&] { m_window.move(m_window.pos() + QPoint(7, 5)); }},
      {"a resize", [&] { m_window.resize(m_window.size() + QSize(3, 3)); }},
      {"minimise",
       [&] {
         // The event is delivered without changing the window's state, so the box's reaction is
         // tested with the window still on screen.
         QWindowStateChangeEvent change(Qt::WindowNoState);
         QCoreApplication::sendEvent(&m_window, &change);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens the list afresh by typing, because the one before has closed it.
    m_box->edit()->clear();
    QTest::keyClicks(m_box->edit(), "abb");
    ASSERT_TRUE(list->isVisible());
    c.command();
    // A move or resize may reach the window later than the call, so pending events are handled
    // before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(m_box->GetDroppedState());
    // Unlike Esc, closing this way keeps the completed word in the field, though without
    // committing it.
    EXPECT_EQ(m_box->Text(), "abbey");
  }
  EXPECT_EQ(chosen.count(), 0);
  // Alt with the arrows is the list's own: it opens the list and moves in it.
  QTest::keyClick(m_box->edit(), Qt::Key_Down, Qt::AltModifier);
  QTest::keyClick(m_box->edit(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(list->isVisible());
}

TEST(FastHugeListBox, PaintsOnlyFromTheBlocksOfTheVisibleRows) {
  const veltrix::testing::TempDir scratch("veltrix-huge-list");
  const std::filesystem::path& dir = scratch.path();
  {
    // Declared ahead of the list box that is given its address, so it outlives it; the inner scope
    // ends both before the scratch directory.
    WordList words;
    ASSERT_TRUE(words.Open(WriteFixtureList(dir)).ok());
    TFastHugeListBox list(nullptr);
    list.resize(180, 223);
    ASSERT_TRUE(list.SetWordList(&words));
    ASSERT_EQ(list.GetCount(), 1200u);
    // Fewer rows than a block's 100 words means the visible rows cross at most one block border,
    // which the limit of two below rests on.
    ASSERT_LT(list.rows(), 100);
    // The client height is a whole number of rows.
    list.show();
    list.SetCaret(705, TFastHugeListBox::kSelectionCentred);
    EXPECT_EQ(list.top(), 705u - static_cast<std::uint32_t>(list.rows()) / 2);
    // Opening and positioning may have read blocks already, so painting is measured as the
    // difference. With 13 rows, for example, the top would be 699 and the rows would touch blocks
    // 6 and 7.
    const std::uint64_t before = list.wordList().BlockReads();
    list.grab();
    EXPECT_LE(list.wordList().BlockReads() - before, 2u);
    EXPECT_LE(list.wordList().LoadedBlockCount(), 2u);
    // Keys move the caret by rows - 1 per page, within the list.
    list.handleKey(Qt::Key_End);
    EXPECT_EQ(list.caret(), 1199u);
    // The last word sits on the bottom row, with no blank rows below it.
    EXPECT_EQ(list.top(), 1200u - static_cast<std::uint32_t>(list.rows()));
    list.handleKey(Qt::Key_PageUp);
    // A page is one row short of the window, so one row of the old page stays in view.
    EXPECT_EQ(list.caret(), 1199u - static_cast<std::uint32_t>(list.rows() - 1));
    list.handleKey(Qt::Key_Home);
    EXPECT_EQ(list.caret(), 0u);
    EXPECT_EQ(list.top(), 0u);
  }
}

TEST(FastHugeListBox, AListThatCannotBeOpenedIsEmpty) {
  TFastHugeListBox list(nullptr);
  WordList missing;
  EXPECT_FALSE(missing.Open("/nonexistent/vurelwds.lst").ok());
  // A list that failed to open is refused, and the box is then empty: lookups answer with their
  // "none" values instead of reading from it.
  EXPECT_FALSE(list.SetWordList(&missing));
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.FindString("a", false), kNoWordPosition);
  EXPECT_EQ(list.GetCurSel(), kNoWordPosition);
  EXPECT_EQ(list.GetTextLen(0), -1);
  EXPECT_FALSE(list.GetItemData(0).has_value());
}

}  // namespace
}  // namespace veltrix::search
