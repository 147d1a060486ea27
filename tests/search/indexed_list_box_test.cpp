/*
 * Tests TIndexedListBox, a list whose lines are positions in a WordList, for scrolling, letter
 * search, delayed commits, marking and repainting. The fixture writes 24 headwords to a file,
 * opens it and shows a focused list; showAll or SetEntries then supplies the lines, since the list
 * starts without them. Input goes in as Qt events, and the results are read from caret, GetCurSel,
 * the selectionChanged signal and pixels. Two tests build their own UTF-8 lists for Cyrillic and
 * Arabic. The last ones compare what is on screen, to check that setting the same lines again
 * looks like a full refill without needless painting.
 */
#include "search/indexed_list_box.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/reader_colours.h"
#include "search/word_list.h"
#include "search/word_list_writer.h"
#include "tests/qt_application.h"
#include "tests/search/word_list_file.h"
#include "tests/temp_dir.h"

namespace veltrix::search {
namespace {

// Headwords in word-list order; the list box lines name positions in it.
const std::vector<std::string> kWords = {"apple", "arch",  "bear", "-bin",  "cat",   "cedar",
                                         "dove",  "egg",   "fig",  "grape", "hare",  "kiwi",
                                         "lemon", "mango", "ox",   "pear",  "quail", "rat",
                                         "tame",  "'tis",  "toad", "`twas", "wasp",  "yak"};

class IndexedListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<Headword> words;
    for (std::size_t i = 0; i < kWords.size(); ++i)
      words.push_back({kWords[i], 0, 0, static_cast<std::int16_t>(i), {}});
    const std::string path = testing::WriteWordListFile(words, m_dir);
    ASSERT_TRUE(m_words.Open(path).ok());
    m_list = std::make_unique<TIndexedListBox>(nullptr);
    m_list->SetWordList(&m_words);
    m_list->resize(120, 160);
    m_list->show();
    // The key and marking tests need real keyboard focus. Activation and focus changes arrive as
    // events, so they are processed here before a test starts.
    m_list->activateWindow();
    m_list->setFocus();
    QApplication::processEvents();
    ASSERT_GT(m_list->rows(), 3);
  }
  // The list was given the address of m_words, so it is destroyed while the word list and its
  // temporary directory still exist.
  void TearDown() override { m_list.reset(); }
  // Every headword once, in word-list order.
  void showAll() {
    std::vector<std::uint32_t> all;
    for (std::uint32_t i = 0; i < kWords.size(); ++i) all.push_back(i);
    m_list->SetEntries(all);
  }
  QPoint linePoint(std::uint32_t line) const {
    return QPoint(10, 1 + static_cast<int>(line - m_list->top()) * m_list->rowHeight() +
                          m_list->rowHeight() / 2);
  }

  veltrix::testing::TempDir m_temp{"veltrix-indexed-list"};
  std::filesystem::path m_dir = m_temp.path();
  WordList m_words;
  std::unique_ptr<TIndexedListBox> m_list;
};

TEST_F(IndexedListTest, AFortyThousandLineListScalesItsScrollBarAndTheThumbReachesTheEnd) {
  std::vector<std::uint32_t> lines(40000);
  // The lines cycle through the 24 headwords, so one position occurs on many lines. A line number
  // and the word position it names are therefore different things in this list.
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = static_cast<std::uint32_t>(i % 24);
  m_list->SetEntries(lines);
  const int rows = m_list->rows();
  // A long list moves 100 lines per scroll bar step. With 10 rows the maximum is 39990 / 100 =
  // 399.
  EXPECT_EQ(m_list->scrollBar()->maximum(), (40000 - rows) / 100);
  m_list->scrollBar()->setSliderPosition(m_list->scrollBar()->maximum());
  m_list->scrollBar()->triggerAction(QAbstractSlider::SliderMove);
  EXPECT_EQ(m_list->top(), 40000u - static_cast<std::uint32_t>(rows));
  // The last line holds 39999 % 24 = 15. The next index and a negative one are outside the list
  // and give -1.
  EXPECT_EQ(m_list->GetItemData(39999), 39999 % 24);
  EXPECT_EQ(m_list->GetItemData(40000), -1);
  EXPECT_EQ(m_list->GetItemData(-1), -1);
  // A short list is not scaled.
  showAll();
  EXPECT_EQ(m_list->scrollBar()->maximum(), 24 - rows);
}

TEST_F(IndexedListTest, ALetterGoesToTheNextHeadwordWithItWrappingRoundAndSkippingApostrophes) {
  showAll();
  QTest::keyClick(m_list.get(), Qt::Key_C);
  EXPECT_EQ(m_list->caret(), 4u);  // cat
  QTest::keyClick(m_list.get(), Qt::Key_C);
  EXPECT_EQ(m_list->caret(), 5u);  // cedar
  // The search starts after the caret. From cedar at 5 no later word begins with "a", so it goes
  // on from the top and finds apple at 0.
  QTest::keyClick(m_list.get(), Qt::Key_A);
  EXPECT_EQ(m_list->caret(), 0u);  // wrapped round to apple
  QTest::keyClick(m_list.get(), Qt::Key_B);
  EXPECT_EQ(m_list->caret(), 2u);  // bear
  QTest::keyClick(m_list.get(), Qt::Key_B);
  EXPECT_EQ(m_list->caret(), 3u);  // -bin, by its first letter
  QTest::keyClick(m_list.get(), Qt::Key_T);
  EXPECT_EQ(m_list->caret(), 18u);  // tame
  QTest::keyClick(m_list.get(), Qt::Key_T);
  EXPECT_EQ(m_list->caret(), 19u);  // 'tis
  // Two presses: the first stops at toad (20), the second goes on to `twas (21), whose leading
  // backquote is skipped like the apostrophe of 'tis.
  QTest::keyClick(m_list.get(), Qt::Key_T);
  QTest::keyClick(m_list.get(), Qt::Key_T);
  EXPECT_EQ(m_list->caret(), 21u);  // `twas
  QTest::keyClick(m_list.get(), Qt::Key_Z);
  EXPECT_EQ(m_list->caret(), 21u);  // no such letter: the caret stays
}

TEST(IndexedListUtf8, ALetterOfAnyScriptGoesToTheNextHeadwordWithIt) {
  // "ёлка", "жук", "кот", "Кошка" in the order of a UTF-8 list (ё as е).
  const std::vector<std::string> texts = {
      "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\xB6\xD1\x83\xD0\xBA",
      "\xD0\xBA\xD0\xBE\xD1\x82", "\xD0\x9A\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0"};
  std::vector<Headword> words;
  for (std::size_t i = 0; i < texts.size(); ++i)
    words.push_back({texts[i], 0, 0, static_cast<std::int16_t>(i), {}});
  veltrix::testing::TempDir temp{"veltrix-indexed-list-utf8"};
  WordList list;
  ASSERT_TRUE(
      list.Open(testing::WriteWordListFile(words, temp.path(), {HeadwordCoding::kUtf8, "rus"}))
          .ok());
  // Declared after the word list and the directory, so it is destroyed before both; the box was
  // given the word list's address.
  TIndexedListBox box(nullptr);
  box.SetWordList(&list);
  box.SetEntries({0, 1, 2, 3});
  box.resize(120, 160);
  box.show();
  box.setFocus();
  // The keyboard's letter, whatever its case, and "е" for "ёлка".
  const struct {
    const char* text;
    std::uint32_t caret;
  } keys[] = {{"\xD0\xBA", 2}, {"\xD0\x9A", 3}, {"\xD0\xB5", 0}, {"\xD0\xB6", 1}};
  for (const auto& key : keys) {
    // The key code is 0, so the letter reaches the list only through the event's text, as UTF-16
    // made from the UTF-8 bytes.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(key.text));
    QApplication::sendEvent(&box, &press);
    EXPECT_EQ(box.caret(), key.caret) << key.text;
  }
  EXPECT_EQ(box.LineText(2), texts[2]);
}

TEST(IndexedListUtf8, ARightToLeftHeadwordStartsAtTheRightEdgeAndALongOneKeepsItsStart) {
  // "كتاب" alone, "كتاب المسرحيات نصوص السينمائية" (wider than the list)
  // and "cat", in a list narrow enough to cut the long one.
  const std::vector<std::string> texts = {
      "cat", "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8",
      "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8 \xD8\xA7\xD9\x84\xD9\x85\xD8\xB3\xD8\xB1"
      "\xD8\xAD\xD9\x8A\xD8\xA7\xD8\xAA \xD9\x86\xD8\xB5\xD9\x88\xD8\xB5 \xD8\xA7"
      "\xD9\x84\xD8\xB3\xD9\x8A\xD9\x86\xD9\x85\xD8\xA7\xD8\xA6\xD9\x8A\xD8\xA9"};
  std::vector<Headword> words;
  for (std::size_t i = 0; i < texts.size(); ++i)
    words.push_back({texts[i], 0, 0, static_cast<std::int16_t>(i), {}});
  veltrix::testing::TempDir temp{"veltrix-indexed-list-rtl"};
  WordList list;
  ASSERT_TRUE(
      list.Open(testing::WriteWordListFile(words, temp.path(), {HeadwordCoding::kUtf8, "ara"}))
          .ok());
  TIndexedListBox box(nullptr);
  box.SetWordList(&list);
  box.resize(100, 80);
  box.show();
  QApplication::processEvents();
  box.SetEntries({0, 1, 2});
  // The row of each text, wherever the word list puts it.
  std::vector<std::uint32_t> rows(3);
  for (std::uint32_t line = 0; line < 3; ++line) {
    const std::string text = box.LineText(line);
    // Slot 0 gets the line of the short Arabic word, slot 1 that of the long text and slot 2 that
    // of "cat", so the checks below do not depend on the sort order.
    rows[text == texts[1] ? 0 : text == texts[2] ? 1 : 2] = line;
  }
  const QImage image = box.grab().toImage();
  const QColor base = platform::Colours().base;
  // The columns of a line's row that hold ink, left to right.
  const auto inked = [&](std::uint32_t row) {
    std::vector<int> columns;
    const int top = 1 + static_cast<int>(row) * box.rowHeight();
    // Two columns at each side and the first and last pixel line of the row are left out, so that
    // edges and neighbouring rows do not count as ink.
    for (int x = 2; x < image.width() - 2; ++x) {
      for (int y = top + 1; y < top + box.rowHeight() - 1; ++y) {
        const QColor c = image.pixelColor(x, y);
        // Only dark pixels count; pale edge pixels of smoothed letters are passed over. The break
        // adds a column once, so the result is ascending: front() is the leftmost inked column and
        // back() the rightmost.
        if (c != base && c.lightness() < 128) {
          columns.push_back(x);
          break;
        }
      }
    }
    return columns;
  };
  const std::vector<int> word = inked(rows[0]), longer = inked(rows[1]), latin = inked(rows[2]);
  // front() and back() below are undefined on an empty vector, so a row without ink has to end the
  // test here.
  ASSERT_FALSE(word.empty());
  ASSERT_FALSE(longer.empty());
  ASSERT_FALSE(latin.empty());
  // The short word sits at the right, the Latin one at the left.
  EXPECT_GT(word.front(), image.width() / 2);
  EXPECT_LT(latin.front(), image.width() / 4);
  // The long line starts with the same word at the same right edge: its
  // rightmost columns are the word's.
  EXPECT_EQ(longer.back(), word.back());
  const int right = word.back();
  // Compares the 13 rightmost columns pixel by pixel: with the right edge at 90, columns 78 to 90.
  // If the long line were cut at its start instead of its end, other letters would stand here.
  for (int x = right - 12; x <= right; ++x) {
    for (int y = 1; y < box.rowHeight() - 1; ++y) {
      const int wordTop = 1 + static_cast<int>(rows[0]) * box.rowHeight();
      const int longTop = 1 + static_cast<int>(rows[1]) * box.rowHeight();
      EXPECT_EQ(image.pixelColor(x, wordTop + y), image.pixelColor(x, longTop + y))
          << "column " << x << " row " << y;
    }
  }
}

TEST_F(IndexedListTest, HeldDownMovesTheCaretAndTheSelectionFollowsOnceAfterTheLastKey) {
  showAll();
  QSignalSpy committed(m_list.get(), &TIndexedListBox::selectionChanged);
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(m_list.get(), Qt::Key_Down);
    // The pause between keys has to stay shorter than the commit delay, or the selection would
    // follow in the middle of the run.
    QTest::qWait(30);
  }
  EXPECT_EQ(m_list->caret(), 6u);
  EXPECT_EQ(m_list->GetCurSel(), 0);
  EXPECT_EQ(committed.count(), 0);
  // Between one and two ticks after the last key.
  EXPECT_TRUE(committed.wait(3 * TIndexedListBox::kCommitTickMs));
  EXPECT_EQ(m_list->GetCurSel(), 6);
  // Two more ticks would bring out a second commit if the timer went on after the first.
  QTest::qWait(2 * TIndexedListBox::kCommitTickMs);
  EXPECT_EQ(committed.count(), 1);
}

TEST_F(IndexedListTest, EnterIsADoubleClickEscReturnsToTheSelectionSpaceCommits) {
  showAll();
  QSignalSpy committed(m_list.get(), &TIndexedListBox::selectionChanged);
  QSignalSpy doubled(m_list.get(), &TIndexedListBox::doubleClicked);
  QTest::keyClick(m_list.get(), Qt::Key_Down);
  QTest::keyClick(m_list.get(), Qt::Key_Down);
  QTest::keyClick(m_list.get(), Qt::Key_Escape);
  EXPECT_EQ(m_list->caret(), 0u);
  QTest::keyClick(m_list.get(), Qt::Key_End);
  QTest::keyClick(m_list.get(), Qt::Key_Space);
  EXPECT_EQ(m_list->GetCurSel(), 23);
  EXPECT_EQ(committed.count(), 1);
  QTest::keyClick(m_list.get(), Qt::Key_Home);
  QTest::keyClick(m_list.get(), Qt::Key_Return);
  EXPECT_EQ(doubled.count(), 1);
  EXPECT_EQ(m_list->GetCurSel(), 0);
  EXPECT_EQ(committed.count(), 1);  // Enter selects without a second notice
}

TEST_F(IndexedListTest, AClickCommitsItsLineAndAReleaseOutsideLeavesTheSelection) {
  showAll();
  QSignalSpy committed(m_list.get(), &TIndexedListBox::selectionChanged);
  QTest::mouseClick(m_list.get(), Qt::LeftButton, Qt::NoModifier, linePoint(2));
  EXPECT_EQ(m_list->GetCurSel(), 2);
  EXPECT_EQ(committed.count(), 1);
  QTest::mousePress(m_list.get(), Qt::LeftButton, Qt::NoModifier, linePoint(3));
  EXPECT_EQ(m_list->caret(), 3u);
  QTest::mouseRelease(m_list.get(), Qt::LeftButton, Qt::NoModifier, QPoint(-20, 40));
  EXPECT_EQ(m_list->GetCurSel(), 2);
  EXPECT_EQ(m_list->caret(), 2u);
  EXPECT_EQ(committed.count(), 1);
}

TEST_F(IndexedListTest, TheSelectionIsMarkedOnlyWhileTheListHasTheFocus) {
  showAll();
  m_list->SetCurSel(1);
  const QColor highlight = platform::Colours().highlight;
  const auto marked = [&] {
    const QImage image = m_list->grab().toImage();
    const int y = 1 + m_list->rowHeight() + m_list->rowHeight() / 2;
    for (int x = 0; x < image.width() - 20; ++x) {
      if (image.pixelColor(x, y) == highlight) return true;
    }
    return false;
  };
  ASSERT_TRUE(m_list->hasFocus());
  EXPECT_TRUE(marked());
  m_list->clearFocus();
  EXPECT_FALSE(marked());
}

TEST_F(IndexedListTest, ANewListMarksNoLineUntilOneIsChosen) {
  showAll();
  const QColor highlight = platform::Colours().highlight;
  const auto marked = [&](std::uint32_t row) {
    const QImage image = m_list->grab().toImage();
    const int y = 1 + static_cast<int>(row) * m_list->rowHeight() + m_list->rowHeight() / 2;
    for (int x = 0; x < image.width() - 20; ++x)
      if (image.pixelColor(x, y) == highlight) return true;
    return false;
  };
  ASSERT_TRUE(m_list->hasFocus());
  // Focused with its new lines: line 0 is not the entry shown, so not marked.
  EXPECT_FALSE(marked(0));
  m_list->SetCurSel(0);
  EXPECT_TRUE(marked(0));
  // New lines again: nothing marked.
  std::vector<std::uint32_t> positions;
  for (std::uint32_t p = 0; p < 5; ++p) positions.push_back(p);
  m_list->SetEntries(positions);
  EXPECT_FALSE(marked(0));
}

// What the screen shows of the list (its backing store), not a fresh render.
QImage OnScreen(QWidget& widget) {
  // Pending paint events have to run first, or the grab would return the picture from before the
  // latest change.
  QApplication::processEvents();
  return widget.screen()->grabWindow(widget.winId()).toImage();
}

// Each case brings the list into some state and sets the same lines again, then compares state and
// picture with those after a real refill. The list is kept from case to case, so SetEntries at the
// start of a case also has to clear what the previous one left.
TEST_F(IndexedListTest, TheSameLinesAgainLeaveTheListAsNewLinesWouldOnScreenToo) {
  std::vector<std::uint32_t> all;
  for (std::uint32_t i = 0; i < kWords.size(); ++i) all.push_back(i);
  struct Case {
    const char* name;
    bool focused;
    std::int32_t chosen;  // SetCurSel before, or -1
    std::uint32_t top;    // SetTopIndex before
    std::int32_t caret;   // SetCaret after, or -1
  };
  const Case cases[] = {
      {"untouched, unfocused", false, -1, 0, -1},
      {"untouched, focused", true, -1, 0, -1},
      {"a line chosen", true, 2, 0, -1},
      {"caret away from the choice", true, 1, 0, 3},
      {"scrolled down, unfocused", false, -1, 9, -1},
      {"scrolled and chosen", true, 12, 8, 14},
      {"chosen at the end", true, static_cast<std::int32_t>(kWords.size() - 1), 0, -1},
  };
  for (const Case& c : cases) {
    if (c.focused) {
      m_list->setFocus();
    } else {
      m_list->clearFocus();
    }
    m_list->SetEntries(all);
    if (c.chosen >= 0) m_list->SetCurSel(c.chosen);
    // Set after the selection, so that the first visible row is the one the case names, wherever
    // choosing a line may have scrolled the list.
    m_list->SetTopIndex(c.top);
    if (c.caret >= 0) m_list->SetCaret(c.caret);
    const QImage before = OnScreen(*m_list);
    // Set twice with no event processing in between: the second call meets a list whose changes
    // from the first are not painted yet.
    m_list->SetEntries(all);
    // Until it is painted, the screen shows the list as it was.
    EXPECT_TRUE(m_list->screen()->grabWindow(m_list->winId()).toImage() == before) << c.name;
    // The same lines again.
    m_list->SetEntries(all);
    const QImage again = OnScreen(*m_list);
    // A list scrolled down shows its first lines again.
    if (c.top != 0) {
      // Also shows that the picture comparison can tell two states apart; a grab that stayed the
      // same would pass the other checks without proving anything.
      EXPECT_FALSE(again == before) << c.name;
    }
    // Copied now, because the refill below overwrites the state in the same widget.
    const std::uint32_t top = m_list->top();
    const std::uint32_t caret = m_list->caret();
    const std::int32_t selection = m_list->GetCurSel();
    const int value = m_list->scrollBar()->value();
    // Other lines, then these: a full refill.
    m_list->SetEntries({3, 4});
    // The two short lines are really painted, so the refill cannot profit from pixels left over
    // from the full list.
    OnScreen(*m_list);
    m_list->SetEntries(all);
    const QImage refilled = OnScreen(*m_list);
    EXPECT_EQ(top, m_list->top()) << c.name;
    EXPECT_EQ(caret, m_list->caret()) << c.name;
    EXPECT_EQ(selection, m_list->GetCurSel()) << c.name;
    EXPECT_EQ(value, m_list->scrollBar()->value()) << c.name;
    EXPECT_EQ(m_list->count(), all.size()) << c.name;
    EXPECT_TRUE(again == refilled) << c.name;
  }
}

TEST_F(IndexedListTest, TheSameLinesAgainPaintNothingWhereNothingChanges) {
  showAll();
  m_list->clearFocus();
  // Flushes the paints still due from filling the list and losing the focus, so the filter
  // installed below starts counting from a quiet list.
  OnScreen(*m_list);
  struct Paints final : QObject {
    int count = 0;
    // Sees the events of the list itself, not those of its child widgets such as the scroll bar.
    // Returning false lets each event go on to the list, so painting works as usual.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  m_list->installEventFilter(&paints);
  showAll();
  OnScreen(*m_list);
  EXPECT_EQ(paints.count, 0);
  // Other lines are painted.
  m_list->SetEntries({1, 2, 3});
  OnScreen(*m_list);
  // A lower bound, since Qt decides how many paint events an update is split into or merged to.
  EXPECT_GE(paints.count, 1);
  // The filter is a local object and ends before the list, which lives until TearDown, so it is
  // detached first.
  m_list->removeEventFilter(&paints);
}

}  // namespace
}  // namespace veltrix::search
