/*
 * Drives a live TFastHugeListBox over a word list file of 1250 headwords and checks how scroll
 * position, caret and selection relate. The fixture writes the file, opens it as a WordList and
 * passes that list's address to the widget, which is therefore destroyed first. The tests send
 * wheel, mouse, key and scroll bar input and read back top, caret and selection. A drag moves only
 * the caret; a commit by the user moves the selection and emits selectionChanged. Page positions
 * are computed from the measured row count.
 */
#include "search/fast_huge_list_box.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "resources/images.h"
#include "search/word_list_writer.h"
#include "tests/qt_application.h"
#include "tests/search/word_list_file.h"
#include "tests/temp_dir.h"

namespace veltrix::search {
namespace {

constexpr std::uint32_t kWords = 1250;  // twelve full blocks and one of 50

// "w0000" ... "w1249"; every tenth word carries icon 1.
std::string WriteList(const std::filesystem::path& dir) {
  std::vector<Headword> words;
  for (std::uint32_t i = 0; i < kWords; ++i) {
    char text[8];
    // The longest text, "w1249", takes five characters and a terminator, so eight bytes are
    // enough. The leading zeros make alphabetical order equal numeric order, so position i holds
    // the word numbered i.
    std::snprintf(text, sizeof text, "w%04u", i);
    words.push_back({text,
                     0,
                     static_cast<std::uint8_t>(i % 10 == 0 ? 1 : 0),
                     static_cast<std::int16_t>(i),
                     {}});
  }
  const std::string path = testing::WriteWordListFile(words, dir);
  return path;
}

// Runs the event loop until `done` holds or two seconds have passed.
bool WaitFor(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done() && std::chrono::steady_clock::now() < until) QTest::qWait(20);
  // Asked once more after the loop, so a condition that came true during the last 20 ms wait still
  // counts although the time is up.
  return done();
}

class HugeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_list = std::make_unique<TFastHugeListBox>(nullptr);
    m_list->resize(180, 223);
    ASSERT_TRUE(m_words.Open(WriteList(m_dir)).ok());
    ASSERT_TRUE(m_list->SetWordList(&m_words));
    m_list->show();
    m_rows = static_cast<std::uint32_t>(m_list->rows());
    ASSERT_GT(m_rows, 3u);
    // Fewer than 50 rows means the last page lies wholly in the last block, words 1200 to 1249.
    // With 12 rows it starts at 1238, so the thumb test can demand a single block read.
    ASSERT_LT(m_rows, 50u);
  }
  void TearDown() override { m_list.reset(); }

  QScrollBar* scrollBar() const { return m_list->findChild<QScrollBar*>(); }
  // The middle of visible row `row`.
  QPoint rowPoint(std::uint32_t row) const {
    // Rows start one pixel below the widget's top edge. With a row height of 16, row 2 begins at
    // 33 and its middle is 1 + 32 + 8 = 41.
    return QPoint(40, 1 + static_cast<int>(row) * m_list->rowHeight() + m_list->rowHeight() / 2);
  }

  veltrix::testing::TempDir m_temp{"veltrix-huge-list-box"};
  std::filesystem::path m_dir = m_temp.path();
  WordList m_words;
  std::unique_ptr<TFastHugeListBox> m_list;
  std::uint32_t m_rows = 0;
};

TEST_F(HugeListTest, TheWheelScrollsTheRowsAndLeavesTheSelection) {
  const int notch = QApplication::wheelScrollLines();
  auto wheel = [this](int delta) {
    // An angle delta of 120 is one wheel notch, negative towards the end of the list. sendEvent
    // delivers synchronously, so top can be read straight after the call.
    QWheelEvent event(QPointF(40, 20), m_list->mapToGlobal(QPointF(40, 20)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_list.get(), &event);
  };
  wheel(-120);
  EXPECT_EQ(m_list->top(), static_cast<std::uint32_t>(notch));
  wheel(-240);
  // The scrolling adds up: at 3 lines a notch, the first event gives 3, two more notches give 9,
  // and +360 takes all three back to 0.
  EXPECT_EQ(m_list->top(), static_cast<std::uint32_t>(3 * notch));
  wheel(360);
  EXPECT_EQ(m_list->top(), 0u);
  EXPECT_EQ(m_list->GetCurSel(), 0u);
  // Not past either end.
  wheel(120);
  EXPECT_EQ(m_list->top(), 0u);
  m_list->SetTopIndex(kWords);
  wheel(-120);
  EXPECT_EQ(m_list->top(), kWords - m_rows);
}

TEST_F(HugeListTest, TheThumbMovesByBlocksAndInTheLastBlockShowsTheLastFullPage) {
  QScrollBar* bar = scrollBar();
  ASSERT_NE(bar, nullptr);
  // One step per block of 100 words: values 0 to 12 stand for the blocks starting at 0, 100 and so
  // on up to 1200.
  EXPECT_EQ(bar->maximum(), 12);
  bar->setSliderPosition(5);
  EXPECT_EQ(m_list->top(), 500u);
  EXPECT_EQ(bar->value(), 5);
  // Block 12 starts at 1200, but the window is filled down to the last word.
  bar->setSliderPosition(12);
  EXPECT_EQ(m_list->top(), kWords - m_rows);
  EXPECT_EQ(bar->value(), 12);
  // Painting there reads only the last block.
  const std::uint64_t before = m_list->wordList().BlockReads();
  m_list->grab();
  EXPECT_LE(m_list->wordList().BlockReads() - before, 1u);
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(m_list->top(), 0u);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // A page step keeps one row in view: with 12 rows, the word in the last row (11) becomes the
  // first.
  EXPECT_EQ(m_list->top(), m_rows - 1);
  // The selection and the caret do not move with the scroll bar.
  EXPECT_EQ(m_list->GetCurSel(), 0u);
  EXPECT_EQ(m_list->caret(), 0u);
}

TEST_F(HugeListTest, TheCaretFollowsADragAndTheSelectionFollowsOnlyOnRelease) {
  QSignalSpy chosen(m_list.get(), &TFastHugeListBox::selectionChanged);
  QTest::mousePress(m_list.get(), Qt::LeftButton, Qt::NoModifier, rowPoint(2));
  EXPECT_EQ(m_list->caret(), 2u);
  EXPECT_EQ(m_list->GetCurSel(), 0u);
  QTest::mouseMove(m_list.get(), rowPoint(3));
  EXPECT_EQ(m_list->caret(), 3u);
  EXPECT_EQ(m_list->GetCurSel(), 0u);
  EXPECT_EQ(chosen.count(), 0);
  QTest::mouseRelease(m_list.get(), Qt::LeftButton, Qt::NoModifier, rowPoint(3));
  EXPECT_EQ(m_list->GetCurSel(), 3u);
  EXPECT_EQ(m_list->caret(), 3u);
  EXPECT_EQ(chosen.count(), 1);
}

TEST_F(HugeListTest, ReleasingOutsideTheListReturnsTheCaretToTheSelectionSilently) {
  m_list->SetCurSel(600, TFastHugeListBox::kSelectionAtTop);
  ASSERT_EQ(m_list->top(), 600u);
  QSignalSpy chosen(m_list.get(), &TFastHugeListBox::selectionChanged);
  QTest::mousePress(m_list.get(), Qt::LeftButton, Qt::NoModifier, rowPoint(1));
  EXPECT_EQ(m_list->caret(), 601u);
  // Dragged past the bottom the caret goes below the last row and the list follows.
  const QPoint below(40, m_list->height() + 3 * m_list->rowHeight());
  QTest::mouseMove(m_list.get(), below);
  // The first page ended at 600 + m_rows - 1, so a larger caret proves that the list had to scroll
  // to keep it visible.
  EXPECT_GT(m_list->caret(), 600u + m_rows - 1);
  EXPECT_GT(m_list->top(), 600u);
  QTest::mouseRelease(m_list.get(), Qt::LeftButton, Qt::NoModifier, below);
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_EQ(m_list->GetCurSel(), 600u);
  EXPECT_EQ(m_list->caret(), 600u);
  // Centred on the selection.
  EXPECT_EQ(m_list->top(), 600u - m_rows / 2);
}

TEST_F(HugeListTest, AHeldButtonBelowTheListScrollsItOnEveryTimerTick) {
  QTest::mousePress(m_list.get(), Qt::LeftButton, Qt::NoModifier, rowPoint(0));
  QCursor::setPos(m_list->mapToGlobal(QPoint(40, m_list->height() + 2 * m_list->rowHeight())));
  // Without any mouse move, the timer keeps moving the caret down.
  EXPECT_TRUE(WaitFor([&] { return m_list->caret() > m_rows + 3; })) << m_list->caret();
  EXPECT_GT(m_list->top(), 3u);
  QTest::mouseRelease(m_list.get(), Qt::LeftButton, Qt::NoModifier, rowPoint(0));
  // How far the timer scrolled depends on timing, so the committed position is read back instead
  // of being compared with a fixed number.
  const std::uint32_t committed = m_list->GetCurSel();
  EXPECT_EQ(m_list->caret(), committed);
  // The event loop runs on for a while: a timer still active after the release would move the
  // caret away from the committed row.
  QTest::qWait(250);
  EXPECT_EQ(m_list->caret(), committed);
}

TEST_F(HugeListTest, EnterCommitsTheCaretCentredAndTellsTheOwner) {
  QSignalSpy chosen(m_list.get(), &TFastHugeListBox::selectionChanged);
  m_list->SetCaret(700, TFastHugeListBox::kScrollMinimal);
  // Minimal scrolling brings the caret just into view on the last row: with 12 rows, 700 - 11 =
  // 689. Enter then centres it, at 700 - 6 = 694.
  EXPECT_EQ(m_list->top(), 700u - (m_rows - 1));
  EXPECT_EQ(m_list->GetCurSel(), 0u);
  EXPECT_EQ(chosen.count(), 0);
  EXPECT_TRUE(m_list->handleKey(Qt::Key_Return));
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(m_list->GetCurSel(), 700u);
  EXPECT_EQ(m_list->top(), 700u - m_rows / 2);
  // Selecting from the program says nothing.
  m_list->SetCurSel(5, TFastHugeListBox::kScrollMinimal);
  EXPECT_EQ(chosen.count(), 1);
  EXPECT_EQ(m_list->caret(), 5u);
}

TEST_F(HugeListTest, IconsAreDrawnThroughTheirMaskLeftOfTheIndentedText) {
  m_list->SetCaret(5, TFastHugeListBox::kScrollMinimal);  // off the rows looked at
  // Counts the dark pixels of one row in columns 2 to 16, the strip that holds the icon once icons
  // are shown.
  auto darkPixels = [&](std::uint32_t row) {
    const QImage image = m_list->grab().toImage();
    int dark = 0;
    for (int y = 1 + static_cast<int>(row) * m_list->rowHeight();
         y < 1 + static_cast<int>(row + 1) * m_list->rowHeight(); ++y)
      for (int x = 2; x < 17; ++x)
        if (qGray(image.pixel(x, y)) < 128) ++dark;
    return dark;
  };
  m_list->setIconsShown(true);
  // The text moves right by the icon's room; w0000 has the camera, w0001 no icon.
  EXPECT_GT(darkPixels(0), 40);
  // Zero also proves the indent: unindented text of w0001 would leave dark pixels in this strip.
  EXPECT_EQ(darkPixels(1), 0);
}

}  // namespace
}  // namespace veltrix::search
