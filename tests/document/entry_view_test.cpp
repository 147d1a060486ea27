#include "document/entry_view.h"

#include <QApplication>
#include <QWheelEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/page_colours.h"
#include "document/page_scroll.h"
#include "document/tmz_writer.h"
#include "platform/messages.h"
#include "platform/reader_colours.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "tests/document/loaded_document.h"
#include "tests/qt_application.h"
#include "tests/temp_dir.h"

namespace veltrix::document {
namespace {

// These are colour numbers, fixed by the order of the AddColour calls in PlainWriter: 0 black, 1
// green, 2 blue. A sound or link run in the fixture differs from plain text by this number, so the
// two orders must stay in step.
constexpr std::uint8_t kPlain = 0, kSound = 1, kLink = 2;

// A writer with one font and the plain, sound and link colours, set to
// plain text.
TTMZWriter PlainWriter() {
  TTMZWriter w;
  w.AddFont("Arial", 32, 0);
  w.AddColour(0, 0, 0);
  w.AddColour(0, 128, 0);
  w.AddColour(0, 0, 255);
  // The arguments are style, colour, font and size in half points, so 20 is 10-point text.
  w.SetRun(0, kPlain, 0, 20);
  return w;
}

constexpr const char* kScriptWords =
    "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0 \xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1 "
    "\xC5\xBA" "rebi\xC4\x99 \xD9\x82\xD8\xB7\xD8\xA9 "
    "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80";

// "بحر 42 sea قطة": bytes 0-5 the first word, 14-19 the last.
constexpr const char* kArabicParagraph =
    "\xD8\xA8\xD8\xAD\xD8\xB1 42 sea \xD9\x82\xD8\xB7\xD8\xA9";

// Entry 0 fits any window; entry 1 is 60 lines long; entry 2 holds a cross
// reference "lead" with a superscript "2", a pronunciation and plain words;
// entry 3 is one long paragraph; entry 4 has a tall second line; entry 5 is
// text in five scripts; entry 6 a right-to-left paragraph.
TTMZWriter FixtureWriter() {
  TTMZWriter w = PlainWriter();
  w.AppendEntry("A short entry.");
  for (int i = 0; i < 60; ++i) w.Append("Line " + std::to_string(i) + (i < 59 ? "\n" : ""));
  w.EndEntry();
  w.Append("Plain ");
  w.SetRun(0, kLink, 0, 20);
  w.Append("lead");
  w.SetRun(kSuperscript, kLink, 0, 20);
  w.Append("2");
  w.SetRun(0, kPlain, 0, 20);
  w.Append(" and ");
  w.SetRun(0, kSound, 0, 20);
  w.Append("pron");
  w.SetRun(0, kPlain, 0, 20);
  w.Append(" lookup words.");
  w.EndEntry();
  // Entry 3: one paragraph of 400 short words.
  for (int i = 0; i < 400; ++i) w.Append(i < 399 ? "word " : "word");
  w.EndEntry();
  // Entry 4: a 60-point line between small ones.
  w.Append("small\n");
  w.SetRun(0, kPlain, 0, 120);
  w.Append("TALL\n");
  w.SetRun(0, kPlain, 0, 20);
  w.Append("b\nc\nd");
  w.EndEntry();
  // Entry 5: a UTF-8 run of a Russian, a Greek, a Polish, an Arabic and a Hindi word.
  w.SetRun(kUtf8Text, kPlain, 0, 20);
  w.Append(kScriptWords);
  w.EndEntry();
  // Entry 6: an Arabic paragraph with a number and a Latin word.
  w.Append(kArabicParagraph);
  w.EndEntry();
  return w;
}

std::vector<std::uint8_t> FixtureDocument() { return FixtureWriter().Image(); }

// What the window shows now: the pixels its backing store holds after the
// pending paints, not a fresh paint as QWidget::grab makes one.
QImage Shown(QWidget& widget) {
  // Scrolling may leave a repaint waiting in the event queue; without running it first the grab
  // could return the picture from before the scroll.
  QCoreApplication::processEvents();
  return widget.screen()
      ->grabWindow(widget.winId())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Makes the widget paint itself anew, which gives the reference for Shown. Both convert to the
// same format, so the images can be compared with ==.
QImage FreshPaint(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Counts exact matches only, so blended edge pixels are left out. RGB32 pixels read back as
// opaque, just as qRgb builds its colours.
int CountPixels(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour ? 1 : 0;
  return count;
}

// Each test gets its own directory, archive, message recorder and page, so messages can be counted
// from zero.
class EntryViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = (m_dir / "vurel.qvn").string();
    {
      // The writing database lives in its own scope and is closed before the same path is opened
      // for reading.
      storage::TDataBase db;
      ASSERT_EQ(db.Open(path, storage::OpenMode::kCreate), 0);
      ASSERT_EQ(storage::AddItem(db, "vurel0.tmz", FixtureDocument()), 0);
      ASSERT_EQ(db.Close(), 0);
    }
    ASSERT_EQ(m_archive.Open(path, storage::OpenMode::kRead), 0);
    // The directory ends in a slash because the page puts file names straight behind it, as the
    // expected text for "child.qvn" shows.
    m_page = std::make_unique<TDictionaryPage>(nullptr, m_messages, m_dir.string() + "/");
    m_page->resize(400, 300);
    m_page->show();
  }
  void TearDown() override {
    // The page goes first, since it has been given a pointer to the archive that is closed next.
    m_page.reset();
    (void)m_archive.Close();
  }

  // The first argument fills the %d of the pattern, so this opens item "vurel0.tmz"; the second
  // picks the entry within it.
  void show(std::int16_t entry) { m_page->ShowEntry(0, entry, "vurel%d.tmz", &m_archive); }

  // Declared first, so it is destroyed last and the directory outlives the archive opened in it.
  // m_dir below is initialised from it and must follow it.
  veltrix::testing::TempDir m_temp{"veltrix-entry-view"};
  std::filesystem::path m_dir = m_temp.path();
  storage::TDataBase m_archive;
  platform::RecordingMessages m_messages;
  std::unique_ptr<TDictionaryPage> m_page;
};

TEST_F(EntryViewTest, AnEntryThatFitsHasNoScrollBarAndUsesTheFullWidth) {
  show(0);
  EXPECT_TRUE(m_messages.messages.empty());
  EXPECT_EQ(m_page->ScrollMax(), 0u);
  EXPECT_FALSE(m_page->scrollBarShown());
  // The client area equals the window width of 400, so no room is kept for the hidden scroll bar.
  EXPECT_EQ(m_page->clientRect().width(), 400);
  ASSERT_EQ(m_page->Lines().size(), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m_page->EntryText())), "A short entry.");
  // The point lies near the bottom right corner, far from the one short line, so it shows
  // background and not text.
  EXPECT_EQ(m_page->grab().toImage().pixel(390, 290), qRgb(255, 255, 255));
  m_page->SetBackground(QColor(192, 192, 192));
  EXPECT_EQ(m_page->grab().toImage().pixel(390, 290), qRgb(192, 192, 192));
}

TEST_F(EntryViewTest, ALongEntryScrollsByLinesWithTheKeysAndReturnsToTheTopOnResize) {
  show(1);
  ASSERT_GT(m_page->ScrollMax(), 0u);
  EXPECT_TRUE(m_page->scrollBarShown());
  EXPECT_EQ(m_page->Lines().size(), 60u);
  // Every line starting below the first screenful is one scroll position.
  const std::uint32_t visible = 60 - m_page->ScrollMax();
  EXPECT_GT(visible, 5u);

  QTest::keyClick(m_page.get(), Qt::Key_Down);
  EXPECT_EQ(m_page->TopLine(), 1u);
  QTest::keyClick(m_page.get(), Qt::Key_Up);
  EXPECT_EQ(m_page->TopLine(), 0u);
  // With Alt held, the key must not scroll.
  QTest::keyClick(m_page.get(), Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(m_page->TopLine(), 0u);
  // Page Down: the last completely visible line becomes the top.
  QTest::keyClick(m_page.get(), Qt::Key_PageDown);
  const std::uint32_t afterPage = m_page->TopLine();
  EXPECT_TRUE(afterPage == visible - 1 || afterPage == visible - 2) << afterPage;
  QTest::keyClick(m_page.get(), Qt::Key_PageUp);
  EXPECT_EQ(m_page->TopLine(), 0u);
  m_page->Scroll(kScrollBottom);
  EXPECT_EQ(m_page->TopLine(), m_page->ScrollMax());

  m_page->resize(380, 320);
  EXPECT_EQ(m_page->TopLine(), 0u);
  // One step down shows that the scroll position was really reset with the layout, not just
  // reported as 0.
  QTest::keyClick(m_page.get(), Qt::Key_Down);
  EXPECT_EQ(m_page->TopLine(), 1u);
}

TEST_F(EntryViewTest, TenLinesScrolledShowWhatAPaintAtTheNewTopShows) {
  show(1);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
  // The first full paint has to reach the backing store before the keys are pressed; otherwise the
  // later image could come from one fresh paint and prove nothing about scrolling.
  Shown(*m_page);
  for (int i = 0; i < 10; ++i) QTest::keyClick(m_page.get(), Qt::Key_Down);
  ASSERT_EQ(m_page->TopLine(), 10u);
  const QImage scrolled = Shown(*m_page);
  const QImage fresh = FreshPaint(*m_page);
  ASSERT_EQ(scrolled.size(), fresh.size());
  // Guards against two blank images, which would also be equal.
  EXPECT_GT(CountPixels(fresh, qRgb(0, 0, 0)), 0);
  EXPECT_TRUE(scrolled == fresh);
  // Back up again, line by line.
  for (int i = 0; i < 10; ++i) QTest::keyClick(m_page.get(), Qt::Key_Up);
  EXPECT_TRUE(Shown(*m_page) == FreshPaint(*m_page));
}

TEST_F(EntryViewTest, APictureScrolledAwayLeavesNoneOfItsPixelsBehind) {
  m_page->resize(400, 150);
  show(3);
  QImage picture(120, 100, QImage::Format_RGB32);
  picture.fill(Qt::red);
  m_page->SetPicture(picture);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
  // The whole picture must be visible at the start: 120 by 100 gives 12000 red pixels.
  ASSERT_EQ(CountPixels(Shown(*m_page), qRgb(255, 0, 0)), 120 * 100);
  const TWYSIWYGMapping mapping = m_page->mappingFor(m_page->clientRect().width(), 150);
  std::int64_t scrolled = 0;
  // Adds up the heights of the lines that leave at the top until they exceed the picture's 100
  // pixels by a margin of 10. The height is read before the key press because TopLine then still
  // names the line about to leave.
  while (scrolled < mapping.toLogicalY(110)) {
    scrolled += m_page->Lines()[m_page->TopLine()].height;
    QTest::keyClick(m_page.get(), Qt::Key_Down);
  }
  const QImage shown = Shown(*m_page);
  EXPECT_EQ(CountPixels(shown, qRgb(255, 0, 0)), 0);
  EXPECT_TRUE(shown == FreshPaint(*m_page));
  // Scrolled back, the picture comes back whole.
  m_page->Scroll(kScrollTop);
  EXPECT_EQ(CountPixels(Shown(*m_page), qRgb(255, 0, 0)), 120 * 100);
}

TEST_F(EntryViewTest, TheSelectionIsDrawnInTheDesktopsHighlightColoursAndEndsWithTheEntry) {
  QPalette palette = m_page->palette();
  palette.setColor(QPalette::Highlight, QColor(10, 200, 30));
  palette.setColor(QPalette::HighlightedText, QColor(250, 240, 0));
  m_page->setPalette(palette);
  show(0);
  EXPECT_EQ(CountPixels(FreshPaint(*m_page), qRgb(10, 200, 30)), 0);
  const std::uint32_t start = m_page->EntryPosition();
  m_page->SetSelection(TTextRange{start + 2, start + 7});  // "short"
  const QImage shot = FreshPaint(*m_page);
  EXPECT_GT(CountPixels(shot, qRgb(10, 200, 30)), 50);
  EXPECT_GT(CountPixels(shot, qRgb(250, 240, 0)), 5);  // the letters on it
  // Nothing left of "short" is marked: the box starts where "s" does.
  const QPoint s = *m_page->pointOfPosition(start + 2);
  const QPoint a = *m_page->pointOfPosition(start);
  EXPECT_NE(shot.pixel(a.x(), a.y()), qRgb(10, 200, 30));
  EXPECT_TRUE(shot.pixel(s.x(), s.y()) == qRgb(10, 200, 30) ||
              shot.pixel(s.x(), s.y()) == qRgb(250, 240, 0));
  show(1);
  EXPECT_TRUE(m_page->Selection().empty());
}

TEST_F(EntryViewTest, ADragPastTheBottomScrollsAndTheSelectionFollows) {
  show(1);
  ASSERT_GT(m_page->ScrollMax(), 5u);
  const QPoint from = *m_page->pointOfPosition(m_page->EntryPosition() + 1);
  QTest::mousePress(m_page.get(), Qt::LeftButton, {}, from);
  const QPointF below(from.x(), m_page->height() + 20);
  QMouseEvent move(QEvent::MouseMove, below, m_page->mapToGlobal(below), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(m_page.get(), &move);
  const std::uint32_t firstEnd = m_page->Selection().end;
  QTest::qWait(450);
  EXPECT_GE(m_page->TopLine(), 2u);
  EXPECT_GT(m_page->Selection().end, firstEnd);
  QTest::mouseRelease(m_page.get(), Qt::LeftButton, {}, below.toPoint());
  const std::uint32_t top = m_page->TopLine();
  QTest::qWait(250);
  EXPECT_EQ(m_page->TopLine(), top) << "the scrolling ends with the drag";
  // From inside "Line" past its edge: whole words, "Line" of the first line included.
  EXPECT_EQ(m_page->Selection().start, m_page->EntryPosition());
}

TEST_F(EntryViewTest, ZoomScalesAndReflowsTheTextKeepingTheLineAtTheTop) {
  show(3);  // one paragraph of 400 words
  const std::size_t lines = m_page->Lines().size();
  const std::int16_t height = m_page->Lines()[0].height;
  const QPoint word = *m_page->pointOfPosition(m_page->EntryPosition() + 5);
  // Zoom in, scroll, zoom out: each time the top line still starts at or
  // before the byte that was first on it, and the next line after it.
  const struct {
    int percent;
    int scrollLines;
  } steps[] = {{200, 7}, {50, 0}, {400, 3}, {100, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.percent);
    for (int i = 0; i < step.scrollLines; ++i) m_page->Scroll(kScrollLineDown);
    const std::uint32_t top = m_page->Lines()[m_page->TopLine()].start;
    m_page->SetZoomPercent(step.percent);
    EXPECT_EQ(m_page->ZoomPercent(), step.percent);
    // (Unless the entry now ends above the line: the view then stops at its last screenful.)
    const auto& now = m_page->Lines();
    const std::uint32_t line = m_page->TopLine();
    EXPECT_LE(now[line].start, top);
    if (line + 1 < now.size() && line < m_page->ScrollMax()) {
      EXPECT_GT(now[line + 1].start, top);
    }
  }
  // Back at 100 %: the layout of the start, the same line heights.
  EXPECT_EQ(m_page->Lines().size(), lines);
  EXPECT_EQ(m_page->Lines()[0].height, height);
  m_page->SetZoomPercent(200);
  // The line table is in twips: at twice the scale about the same height
  // (the fonts' pixel metrics round) holds twice the pixels, and a line
  // holds about half the words.
  EXPECT_NEAR(m_page->Lines()[0].height, height, height / 10);
  EXPECT_GT(m_page->Lines().size(), lines * 3 / 2);
  m_page->Scroll(kScrollTop);
  const QPoint zoomed = *m_page->pointOfPosition(m_page->EntryPosition() + 5);
  EXPECT_NEAR(zoomed.x(), 2 * word.x(), 4);
  // Outside 50..400 the zoom is held at its limits.
  m_page->SetZoomPercent(1000);
  EXPECT_EQ(m_page->ZoomPercent(), 400);
  m_page->SetZoomPercent(10);
  EXPECT_EQ(m_page->ZoomPercent(), 50);
  // The steps a key or a notch of the wheel takes.
  const int percents[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
  for (std::size_t i = 0; i + 1 < std::size(percents); ++i) {
    EXPECT_EQ(TDictionaryPage::ZoomStep(percents[i], 1), percents[i + 1]);
    EXPECT_EQ(TDictionaryPage::ZoomStep(percents[i + 1], -1), percents[i]);
  }
  EXPECT_EQ(TDictionaryPage::ZoomStep(400, 1), 400);
  EXPECT_EQ(TDictionaryPage::ZoomStep(50, -1), 50);
  EXPECT_EQ(TDictionaryPage::ZoomStep(105, 1), 110);  // off the steps: the next one
}

TEST_F(EntryViewTest, CtrlWheelZoomsAStepANotchAndSaysSo) {
  show(1);
  QSignalSpy changed(m_page.get(), &TDictionaryPage::zoomChanged);
  const QPointF at(50, 50);
  QWheelEvent up(at, m_page->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(m_page.get(), &up);
  EXPECT_EQ(m_page->ZoomPercent(), 110);
  EXPECT_EQ(m_page->TopLine(), 0u) << "Ctrl+wheel does not scroll";
  QWheelEvent down(at, m_page->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                   Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(m_page.get(), &down);
  EXPECT_EQ(m_page->ZoomPercent(), 90);
  ASSERT_EQ(changed.count(), 3);
  EXPECT_EQ(changed.back().at(0).toInt(), 90);
}

TEST_F(EntryViewTest, MarkedMatchesScrollTheCurrentOneIntoView) {
  show(1);  // "Line 0" ... "Line 59"
  const std::string text = reinterpret_cast<const char*>(m_page->EntryText());
  const std::uint32_t start = m_page->EntryPosition();
  std::vector<TTextRange> matches;
  for (const char* line : {"Line 3\n", "Line 50\n", "Line 57\n"}) {
    const std::uint32_t at = start + static_cast<std::uint32_t>(text.find(line));
    matches.push_back(TTextRange{at, at + 4});
  }
  m_page->MarkMatches(matches, 0);
  EXPECT_EQ(m_page->TopLine(), 0u) << "in view already";
  EXPECT_EQ(m_page->Selection(), matches[0]);
  EXPECT_EQ(m_page->Highlights().size(), 4u);
  m_page->MarkMatches(matches, 1);
  EXPECT_EQ(m_page->TopLine(), std::min<std::uint32_t>(50, m_page->ScrollMax()));
  m_page->MarkMatches(matches, 0);  // above the view: back up to it
  EXPECT_EQ(m_page->TopLine(), 3u);
  m_page->MarkMatches({}, 0);
  EXPECT_TRUE(m_page->Highlights().empty());
  EXPECT_TRUE(m_page->Selection().empty());
}

TEST_F(EntryViewTest, CtrlArrowsMoveBetweenTheLinksAndEnterFollowsOneAsAClickDoes) {
  show(2);  // "Plain lead2 and pron lookup words."
  m_page->setFocus();
  QApplication::setActiveWindow(m_page.get());
  QSignalSpy sent(m_page.get(), &TDictionaryPage::commandSent);
  EXPECT_EQ(m_page->FocusedLink(), -1);
  QTest::keyClick(m_page.get(), Qt::Key_Return);  // no link has the focus
  EXPECT_EQ(sent.count(), 0);
  const QImage before = FreshPaint(*m_page);
  const struct {
    Qt::Key key;
    int link;
    std::int16_t kind;
  } steps[] = {
      {Qt::Key_Right, 0, kCrossReferenceLink}, {Qt::Key_Right, 1, kPronunciationLink},
      {Qt::Key_Right, 0, kCrossReferenceLink},  // round past the end
      {Qt::Key_Left, 1, kPronunciationLink},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.link);
    QTest::keyClick(m_page.get(), step.key, Qt::ControlModifier);
    EXPECT_EQ(m_page->FocusedLink(), step.link);
    EXPECT_EQ(m_page->Links()[static_cast<std::size_t>(step.link)].state.linkKind, step.kind);
  }
  EXPECT_NE(FreshPaint(*m_page), before) << "the focus mark is drawn";
  // Plain arrows still do not move it.
  QTest::keyClick(m_page.get(), Qt::Key_Right);
  EXPECT_EQ(m_page->FocusedLink(), 1);
  QTest::keyClick(m_page.get(), Qt::Key_Left, Qt::ControlModifier);
  QTest::keyClick(m_page.get(), Qt::Key_Return);
  ASSERT_EQ(sent.count(), 1);
  EXPECT_EQ(m_page->LinkKind(), kCrossReferenceLink);
  EXPECT_EQ(m_page->LinkText(), "lead (2)");
  // Another entry starts without a focused link.
  show(0);
  EXPECT_EQ(m_page->FocusedLink(), -1);
  EXPECT_TRUE(m_page->Links().empty());
}

TEST_F(EntryViewTest, ShowingTheEntryShownOnlyScrollsBackToTheTop) {
  show(1);
  m_page->Scroll(kScrollThumbPosition, 7);
  ASSERT_EQ(m_page->TopLine(), 7u);
  // The pointer is kept to show that the second call goes on using the loaded document.
  const TTMZFile* document = m_page->Document();
  show(1);
  EXPECT_EQ(m_page->TopLine(), 0u);
  EXPECT_EQ(m_page->Document(), document);
}

TEST_F(EntryViewTest, AMissingDocumentIsReportedAndLeavesTheViewEmpty) {
  m_page->ShowEntry(7, 0, "vurel%d.tmz", &m_archive);
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].text, "Could not open file '" + m_dir.string() +
                                             "/vurel.qvn', it holds no item 'vurel7.tmz'.");
  EXPECT_EQ(m_messages.messages[0].caption, "File Open Error");
  EXPECT_TRUE(m_page->Lines().empty());
  // With no entry loaded the text can still be read and is an empty, zero-terminated string.
  EXPECT_EQ(m_page->EntryText()[0], 0);
  // The next document of another number opens again.
  show(0);
  EXPECT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_page->Lines().size(), 1u);
}

TEST_F(EntryViewTest, AnEntryReadAloneLaysOutAndPaintsAsFromTheWholeDocument) {
  const std::string archive = (m_dir / "vurel.qvn").string();
  (void)m_archive.Close();
  {
    std::vector<std::uint8_t> item, table;
    ASSERT_EQ(FixtureWriter().RestartableImage(6, item, table, 1), 0);
    storage::TDataBase db;
    ASSERT_EQ(db.Open(archive, storage::OpenMode::kUpdate), 0);
    ASSERT_EQ(storage::AddItem(db, "vurel6.tmz", item), 0);
    ASSERT_EQ(storage::AddItem(db, "vurel6.rst", table), 0);
    ASSERT_EQ(db.Close(), 0);
  }
  ASSERT_EQ(m_archive.Open(archive, storage::OpenMode::kRead), 0);
  for (const std::int16_t entry : {0, 1, 2, 3, 4, 1}) {
    SCOPED_TRACE(entry);
    show(entry);
    ASSERT_FALSE(m_page->Document()->IsSlice());
    const std::uint32_t wholeStart = m_page->EntryPosition();
    std::vector<std::pair<std::uint32_t, std::int16_t>> wholeLines;
    for (const TLineRecord& line : m_page->Lines())
      wholeLines.emplace_back(line.start - wholeStart, line.height);
    // The first paint of a size may differ in its antialiasing from later ones.
    (void)FreshPaint(*m_page);
    const QImage wholePaint = FreshPaint(*m_page);

    m_page->ShowEntry(6, entry, "vurel%d.tmz", &m_archive);
    ASSERT_TRUE(m_page->Document()->IsSlice());
    EXPECT_EQ(m_page->EntryIndex(), entry);
    const std::uint32_t aloneStart = m_page->EntryPosition();
    std::vector<std::pair<std::uint32_t, std::int16_t>> aloneLines;
    for (const TLineRecord& line : m_page->Lines())
      aloneLines.emplace_back(line.start - aloneStart, line.height);
    EXPECT_EQ(aloneLines, wholeLines);
    EXPECT_TRUE(FreshPaint(*m_page) == wholePaint);
  }
  EXPECT_TRUE(m_messages.messages.empty());
}

TEST_F(EntryViewTest, ADocumentThatFailsIsReportedOnceNamingTheArchiveAndItsItem) {
  const std::string archive = (m_dir / "vurel.qvn").string();
  (void)m_archive.Close();
  {
    // The item is added through a second database while m_archive is closed. The same m_archive
    // object is then reopened, so the page keeps seeing one archive address.
    storage::TDataBase db;
    ASSERT_EQ(db.Open(archive, storage::OpenMode::kUpdate), 0);
    // 200 equal bytes make an item that is present but cannot be read as a document, which must be
    // told apart from a missing one.
    ASSERT_EQ(storage::AddItem(db, "vurel3.tmz", std::vector<std::uint8_t>(200, 0x5A)), 0);
    ASSERT_EQ(db.Close(), 0);
  }
  ASSERT_EQ(m_archive.Open(archive, storage::OpenMode::kRead), 0);
  // Back and forth between failing documents and a good one: each failure is told once.
  for (int round = 0; round < 3; ++round) {
    m_page->ShowEntry(3, 0, "vurel%d.tmz", &m_archive);
    EXPECT_TRUE(m_page->Lines().empty());
    // Another entry of the same failing document must not bring a second message.
    m_page->ShowEntry(3, 1, "vurel%d.tmz", &m_archive);
    m_page->ShowEntry(5, 0, "vurel%d.tmz", &m_archive);
    show(1);
    EXPECT_FALSE(m_page->Lines().empty());
    // An archive that is not open: its entries are named in its name.
    m_page->ShowEntry(2, 0, "child%d.tmz", nullptr);
    // Documents 2 and 4 share one message, because it names the file "child.qvn" and not an item.
    m_page->ShowEntry(4, 0, "child%d.tmz", nullptr);
    show(2);
  }
  std::vector<std::string> texts;
  for (const auto& m : m_messages.messages) {
    texts.push_back(m.text);
    EXPECT_EQ(m.caption, "File Open Error");
  }
  const std::string dir = m_dir.string() + "/";
  // Each round makes five failing calls, 15 in all, yet three messages are expected, in the order
  // of the first round. Comparing whole vectors checks number and order together.
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "Could not open file '" + archive + "', its item 'vurel3.tmz' is damaged.",
                "Could not open file '" + archive + "', it holds no item 'vurel5.tmz'.",
                "Could not open file '" + dir + "child.qvn', so none of its entries can be shown.",
            }));
}

TEST_F(EntryViewTest, ClickingACrossReferenceSendsTheCommandWithItsText) {
  show(2);
  QSignalSpy commands(m_page.get(), &TDictionaryPage::commandSent);
  const std::uint32_t start = m_page->EntryPosition();
  const auto onLink = m_page->pointOfPosition(start + 7);  // the "e" of "lead"
  ASSERT_TRUE(onLink.has_value());
  QTest::mouseMove(m_page.get(), *onLink);
  EXPECT_TRUE(m_page->OverLink());
  EXPECT_NE(m_page->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, *onLink);
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(commands.at(0).at(0).toInt(), 5000);
  EXPECT_EQ(m_page->LinkKind(), kCrossReferenceLink);
  // The superscript run after the link is taken as part of it and put in brackets, so "lead" and
  // "2" become "lead (2)".
  EXPECT_EQ(m_page->LinkText(), "lead (2)");

  const auto onSound = m_page->pointOfPosition(start + 17);  // "pron"
  ASSERT_TRUE(onSound.has_value());
  QTest::mouseClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, *onSound);
  EXPECT_EQ(commands.count(), 2);
  EXPECT_EQ(m_page->LinkKind(), kPronunciationLink);

  const auto onPlain = m_page->pointOfPosition(start + 1);
  ASSERT_TRUE(onPlain.has_value());
  QTest::mouseMove(m_page.get(), *onPlain);
  EXPECT_FALSE(m_page->OverLink());
  EXPECT_EQ(m_page->cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, *onPlain);
  // The count stays at the two commands of the earlier clicks, so a click on plain text sends
  // nothing.
  EXPECT_EQ(commands.count(), 2);
}

TEST_F(EntryViewTest, DoubleClickingAPlainWordSendsItAsAWordLink) {
  show(2);
  QSignalSpy commands(m_page.get(), &TDictionaryPage::commandSent);
  // Offset 24 is the "k" of "lookup". Starting inside the word shows that its beginning is
  // searched for as well as its end.
  const auto onWord = m_page->pointOfPosition(m_page->EntryPosition() + 24);  // "lookup"
  ASSERT_TRUE(onWord.has_value());
  QTest::mouseDClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, *onWord);
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(m_page->LinkKind(), kWordLink);
  EXPECT_EQ(m_page->LinkText(), "lookup");
}

TEST_F(EntryViewTest, DoubleClickingAWordOfAnyScriptSendsItsLetters) {
  show(5);
  const std::string words = kScriptWords;
  std::size_t start = 0;
  while (start < words.size()) {
    std::size_t end = words.find(' ', start);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(start, end - start);
    SCOPED_TRACE(word);
    QSignalSpy commands(m_page.get(), &TDictionaryPage::commandSent);
    // The word's first byte: its first letter, drawn rightmost in Arabic.
    const auto onWord =
        m_page->pointOfPosition(m_page->EntryPosition() + static_cast<std::uint32_t>(start));
    ASSERT_TRUE(onWord.has_value());
    QTest::mouseDClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, *onWord);
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(m_page->LinkKind(), kWordLink);
    EXPECT_EQ(m_page->LinkText(), word);
    start = end + 1;
  }
}

TEST_F(EntryViewTest, ARightToLeftParagraphIsHitSelectedAndDrawnFromTheRight) {
  show(6);
  const std::uint32_t start = m_page->EntryPosition();
  const QRect first = m_page->RangeRect(TTextRange{start, start + 6});
  const QRect last = m_page->RangeRect(TTextRange{start + 14, start + 20});
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(last.isEmpty());
  // The first word ends at the right edge of the text, the last lies left of
  // the number and the Latin word.
  EXPECT_GT(first.right(), m_page->width() - 40);
  EXPECT_LT(last.right(), first.left());
  const QRect latin = m_page->RangeRect(TTextRange{start + 10, start + 13});
  EXPECT_LT(latin.right(), first.left());
  EXPECT_GT(latin.left(), last.right());
  // The selection of a range that is drawn in two places is boxed in two.
  m_page->SetSelection(TTextRange{start + 4, start + 12});  // "ر 42 se"
  const QImage shown = FreshPaint(*m_page);
  const QRgb highlight = m_page->palette().color(QPalette::Highlight).rgb();
  // "se" is the left of "sea"; its "a", right of them, is not selected,
  // though the number right of it is.
  const int y = latin.top() + 2;
  EXPECT_EQ(shown.pixel(latin.left() + 1, y), highlight);
  EXPECT_NE(shown.pixel(latin.right() - 1, y), highlight);
  EXPECT_EQ(shown.pixel(latin.right() + 6, y), highlight);
  // A double click on each word sends the word drawn there.
  const struct {
    QRect box;
    std::string word;
  } clicks[] = {{first, "\xD8\xA8\xD8\xAD\xD8\xB1"},
                {latin, "sea"},
                {last, "\xD9\x82\xD8\xB7\xD8\xA9"}};
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.word);
    QSignalSpy commands(m_page.get(), &TDictionaryPage::commandSent);
    QTest::mouseDClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, click.box.center());
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(m_page->LinkText(), click.word);
  }
}

TEST_F(EntryViewTest, DoubleClickingInsideALinkFollowsItOnceLikeAClick) {
  show(2);
  QSignalSpy commands(m_page.get(), &TDictionaryPage::commandSent);
  const auto onLink = m_page->pointOfPosition(m_page->EntryPosition() + 7);
  ASSERT_TRUE(onLink.has_value());
  QTest::mouseMove(m_page.get(), *onLink);
  QTest::mouseDClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, *onLink);
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(m_page->LinkKind(), kCrossReferenceLink);
  EXPECT_EQ(m_page->LinkText(), "lead (2)");
  // The owner shows another entry from the first press; the double click
  // that follows looks up nothing there.
  QObject::connect(m_page.get(), &TDictionaryPage::commandSent, m_page.get(), [&] { show(4); });
  QTest::mouseDClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, *onLink);
  EXPECT_EQ(commands.count(), 2);
  EXPECT_EQ(m_page->EntryIndex(), 4);
}

TEST_F(EntryViewTest, PointingRightOfALineEndingInACrossReferenceShowsTheHand) {
  TTMZWriter w = PlainWriter();
  w.Append("See ");
  w.SetRun(0, kLink, 0, 20);
  w.Append("whale");
  w.EndEntry();
  // The fixture's archive object is closed here and used again for "child.qvn" below.
  ASSERT_EQ(m_archive.Close(), 0);
  const std::string path = (m_dir / "child.qvn").string();
  {
    storage::TDataBase db;
    ASSERT_EQ(db.Open(path, storage::OpenMode::kCreate), 0);
    storage::TItemHeader header;
    header.SetName("child1.tmz");
    // An item is written in three steps: begin with a named header, write the bytes, end. AddItem
    // does this job in the other tests.
    ASSERT_EQ(db.BeginItem(header), 0);
    const std::vector<std::uint8_t> image = w.Image();
    std::uint32_t done = 0;
    ASSERT_EQ(db.WriteItem(image.data(), static_cast<std::uint32_t>(image.size()), done), 0);
    ASSERT_EQ(db.EndItem(), 0);
    ASSERT_EQ(db.Close(), 0);
  }
  ASSERT_EQ(m_archive.Open(path, storage::OpenMode::kRead), 0);
  m_page->ShowEntry(1, 0, "child%d.tmz", &m_archive);
  // Offset 8 is the final "e" of "See whale"; its y places the pointer on that line, while x = 300
  // lies well to the right of the text.
  const auto last = m_page->pointOfPosition(m_page->EntryPosition() + 8);
  ASSERT_TRUE(last.has_value());
  QTest::mouseMove(m_page.get(), QPoint(300, last->y()));
  EXPECT_TRUE(m_page->OverLink());
  EXPECT_NE(m_page->cursor().shape(), Qt::ArrowCursor);
  QSignalSpy commands(m_page.get(), &TDictionaryPage::commandSent);
  QTest::mouseClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, last->y()));
  EXPECT_EQ(commands.count(), 1);
  EXPECT_EQ(m_page->LinkText(), "whale");
  // Below the last line there is no link.
  QTest::mouseMove(m_page.get(), QPoint(300, 250));
  EXPECT_FALSE(m_page->OverLink());
}

TEST_F(EntryViewTest, PageDownMovesOneLineWhenTheSecondLineIsTallerThanTheWindow) {
  m_page->resize(400, 60);
  show(4);
  ASSERT_EQ(m_page->Lines().size(), 5u);
  const TWYSIWYGMapping mapping = m_page->mappingFor(m_page->clientRect().width(), 60);
  // If the tall line did fit, an ordinary page step could pass the test by accident.
  ASSERT_GT(m_page->Lines()[1].height, mapping.toLogicalY(60 - 4)) << "the line must not fit";
  QTest::keyClick(m_page.get(), Qt::Key_PageDown);
  EXPECT_EQ(m_page->TopLine(), 1u);
  // From the tall line itself, Page Down still moves on by one.
  QTest::keyClick(m_page.get(), Qt::Key_PageDown);
  EXPECT_EQ(m_page->TopLine(), 2u);
  QTest::keyClick(m_page.get(), Qt::Key_PageUp);
  EXPECT_EQ(m_page->TopLine(), 1u);
}

TEST_F(EntryViewTest, UnderATallTopLineTheThirdLineIsFoundByItsHeight) {
  show(4);
  m_page->resize(400, 60);  // back to the first line, with a scroll bar
  ASSERT_GT(m_page->ScrollMax(), 0u);
  m_page->Scroll(kScrollLineDown);
  ASSERT_EQ(m_page->TopLine(), 1u);
  const auto& lines = m_page->Lines();
  const TWYSIWYGMapping mapping = m_page->mappingFor(m_page->clientRect().width(), 60);
  // Lines 1 (TALL), 2 (b), 3 (c): the middle of c, the third visible line.
  const int y = 2 + mapping.toDeviceY(lines[1].height + lines[2].height + lines[3].height / 2);
  QSignalSpy commands(m_page.get(), &TDictionaryPage::commandSent);
  // Makes the window tall enough to contain the point; at a height of 60 the tall line alone fills
  // it.
  m_page->resize(400, y + 20);
  // The resize laid out again from the first line.
  ASSERT_EQ(m_page->TopLine(), 0u);
  m_page->Scroll(kScrollLineDown);
  ASSERT_EQ(m_page->TopLine(), 1u);
  QTest::mouseDClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, y));
  ASSERT_EQ(commands.count(), 1);
  EXPECT_EQ(m_page->LinkKind(), kWordLink);
  EXPECT_EQ(m_page->LinkText(), "c");
}

TEST_F(EntryViewTest, APictureKeepsTheLinesBesideItNarrowUntilItsBottomAndScrollsAway) {
  m_page->resize(400, 150);
  show(3);
  // Copied rather than referenced, because SetPicture below changes the page's lines.
  const std::vector<TLineRecord> wide = m_page->Lines();
  QImage picture(120, 100, QImage::Format_RGB32);
  picture.fill(Qt::red);
  m_page->SetPicture(picture);
  const std::vector<TLineRecord> narrow = m_page->Lines();
  ASSERT_GT(narrow.size(), wide.size());
  ASSERT_GT(m_page->ScrollMax(), 12u);
  const TWYSIWYGMapping mapping = m_page->mappingFor(m_page->clientRect().width(), 150);
  // Bytes per line: fewer beside the picture, as many as without it below.
  auto length = [](const std::vector<TLineRecord>& lines, std::size_t k) {
    // Line k must have a successor, since its length is the distance to the next line's start.
    return lines[k + 1].start - lines[k].start;
  };
  std::int64_t y = 0;
  std::size_t k = 0;
  // Runs over the lines that end at or above the picture's bottom. It stops with k at the line
  // that crosses the bottom, which is why the full width is checked from k + 1 on.
  for (; k + 1 < narrow.size() && y + narrow[k].height <= mapping.toLogicalY(100); ++k) {
    EXPECT_LT(length(narrow, k), length(wide, 0)) << k;
    y += narrow[k].height;
  }
  ASSERT_GT(k, 2u);
  // The paragraph repeats one five-byte word, so full lines of equal width hold equally many bytes
  // wherever they stand.
  EXPECT_EQ(length(narrow, k + 1), length(wide, 1));
  EXPECT_EQ(m_page->TopLine(), 0u);

  auto redPixels = [&] {
    const QImage shot = m_page->grab().toImage();
    int red = 0;
    for (int py = 0; py < shot.height(); ++py)
      for (int px = 0; px < shot.width(); ++px)
        if (shot.pixel(px, py) == qRgb(255, 0, 0)) ++red;
    return red;
  };
  EXPECT_EQ(redPixels(), 120 * 100);
  // The picture is a link of its own.
  const QPoint onPicture(m_page->clientRect().right() - 60, 50);
  QTest::mouseMove(m_page.get(), onPicture);
  EXPECT_TRUE(m_page->OverLink());
  EXPECT_EQ(m_page->LinkKind(), kPictureLink);
  EXPECT_NE(m_page->cursor().shape(), Qt::ArrowCursor);
  QSignalSpy commands(m_page.get(), &TDictionaryPage::commandSent);
  QTest::mouseClick(m_page.get(), Qt::LeftButton, Qt::NoModifier, onPicture);
  EXPECT_EQ(commands.count(), 1);
  // Scrolled up by part of its height, the picture moves up with the text.
  m_page->Scroll(kScrollLineDown);
  EXPECT_GT(redPixels(), 0);
  EXPECT_LT(redPixels(), 120 * 100);
  // Once scrolled past, it is gone.
  m_page->Scroll(kScrollThumbPosition, static_cast<std::int64_t>(k + 1));
  EXPECT_EQ(redPixels(), 0);
  QTest::mouseMove(m_page.get(), onPicture + QPoint(1, 0));
  EXPECT_FALSE(m_page->OverLink());
}

TEST_F(EntryViewTest, HighlightingAQueryScrollsItsFirstMatchIntoView) {
  show(1);
  m_page->HighlightQuery("50", search::MarkMode::kBooleanQuery);
  ASSERT_FALSE(m_page->Highlights().empty());
  EXPECT_EQ(m_page->Highlights().back().start, kSentinel);
  // "Line 50" is line 50; it becomes the top line as far as the entry can scroll.
  const std::uint32_t top = std::min<std::uint32_t>(50, m_page->ScrollMax());
  EXPECT_LE(m_page->Lines()[top].start, m_page->Highlights().front().start);
  EXPECT_EQ(m_page->TopLine(), top);
  // A new entry drops the marks.
  show(0);
  EXPECT_TRUE(m_page->Highlights().empty());
}

TEST(FormattedStatic, EachTextColourReadsOnTheFaceOfTheDarkColours) {
  // The pronunciation key shows the entry's headword and pronunciation in
  // such slices, on the dialog's face.
  const struct {
    const char* what;
    std::uint8_t red, green, blue;
  } colours[] = {{"headword red", 192, 0, 0},
                 {"pronunciation green", 0, 128, 0},
                 {"link blue", 0, 0, 255},
                 {"plain black", 0, 0, 0}};
  const auto toColour = [](const QColor& q) {
    return TColour{static_cast<std::uint8_t>(q.red()), static_cast<std::uint8_t>(q.green()),
                   static_cast<std::uint8_t>(q.blue())};
  };
  platform::UseReaderColours(true);
  const platform::ReaderColours& c = platform::Colours();
  for (const auto& colour : colours) {
    SCOPED_TRACE(colour.what);
    TTMZWriter w;
    w.AddFont("Arial", 32, 0);
    w.AddColour(colour.red, colour.green, colour.blue);
    w.SetRun(0, 0, 0, 28);
    w.AppendEntry("Wal rus");
    const TTMZFile document = testing::Load(w);
    QWidget face;
    face.setAutoFillBackground(true);
    face.resize(240, 30);
    TFormatedStatic slice(&face, -1, QRect(0, 0, 240, 30), 0, document);
    const QImage shot = face.grab().toImage().convertToFormat(QImage::Format_RGB32);
    double best = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        best = std::max(best, ContrastRatio(toColour(shot.pixelColor(x, y)), toColour(c.face)));
    EXPECT_EQ(shot.pixelColor(shot.width() - 2, shot.height() - 2), c.face);
    EXPECT_GE(best, kMinimumTextContrast);
  }
  platform::UseReaderColours(false);
}

}  // namespace
}  // namespace veltrix::document
