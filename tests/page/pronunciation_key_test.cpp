/*
 * Checks the pronunciation key from its data up to its chart: the grid of spots and their
 * recordings, the slices that find an entry's headword and pronunciation, and the window that
 * plays a symbol. The slice tests build a small document in memory with known colours. The chart
 * tests run a real window on a player whose output and messages are just recorded, so they can
 * tell which file is open and how many sounds were started. A click or key selects a spot id,
 * which gives a sound number, which gives a file.
 */
#include "page/pronunciation_key.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/hot_spots.h"
#include "document/tmz_file.h"
#include "document/tmz_writer.h"
#include "media/key_sounds.h"
#include "media/wav.h"
#include "page/sound.h"
#include "platform/audio_output.h"
#include "platform/messages.h"
#include "storage/data_files.h"
#include "tests/qt_application.h"
#include "tests/temp_dir.h"

namespace veltrix::page {
namespace {

namespace fs = std::filesystem;

// The middle of spot `id`'s rectangle.
QPoint SpotCentre(int id) {
  for (const THotSpot& spot : KeySpots())
    if (spot.id == id) return QPoint((spot.left + spot.right) / 2, (spot.top + spot.bottom) / 2);
  // An unknown id fails the test but does not end it; the caller goes on with the point (0, 0).
  ADD_FAILURE() << id;
  return {};
}

TEST(KeySpots, ListTheGridFromTheLastSpotWithItsRecordings) {
  const std::vector<THotSpot> spots = KeySpots();
  ASSERT_EQ(spots.size(), 44u);
  EXPECT_EQ(spots.front().id, kLastKeySpot);
  EXPECT_EQ(spots.back().id, kFirstKeySpot);
  struct Case {
    int id, left, top, sound;
  };
  // These cases pin where the numbering jumps. In the first two columns the sound is id - 8981, so
  // 9013 gives 32 and 9014 gives 33. The third uses id - 9020, so 9026 gives 6. The fourth starts
  // at 1 with 9038, but its last two spots have 18 and 19.
  for (const Case& c : {Case{9001, 4, 28, 20}, Case{9013, 4, 268, 32}, Case{9014, 65, 28, 33},
                        Case{9025, 65, 248, 44}, Case{9026, 126, 28, 6}, Case{9028, 126, 77, 8},
                        Case{9037, 126, 257, 17}, Case{9038, 187, 28, 1}, Case{9043, 187, 143, 18},
                        Case{9044, 187, 243, 19}}) {
    const auto it =
        std::find_if(spots.begin(), spots.end(), [&](const THotSpot& s) { return s.id == c.id; });
    ASSERT_NE(it, spots.end()) << c.id;
    EXPECT_EQ(it->left, c.left) << c.id;
    EXPECT_EQ(it->top, c.top) << c.id;
    EXPECT_EQ(it->right - it->left, 60) << c.id;
    EXPECT_EQ(it->bottom - it->top, 20) << c.id;
    EXPECT_EQ(KeySoundNumber(c.id), c.sound) << c.id;
  }
  // The ids just outside both ends give 0, which is free to mean no sound because the numbers
  // start at 1.
  EXPECT_EQ(KeySoundNumber(9000), 0);
  EXPECT_EQ(KeySoundNumber(9045), 0);
}

// An entry: a red headword, a space, a green pronunciation in two runs, a
// black definition; a second entry without any red.
struct Slices : ::testing::Test {
  void SetUp() override {
    document::TTMZWriter w;
    w.AddFont("Arial", 32, 0);
    w.AddColour(0, 0, 0);
    // Colours are counted from 1 here, as NearestColour returns them, while SetRun counts them
    // from 0. Green is therefore 3 in the checks but 2 in the runs.
    black = 1;
    w.AddColour(255, 0, 0);
    w.AddColour(0, 128, 0);
    green = 3;
    w.SetRun(document::kBold, 1, 0, 28);
    w.Append("apple");
    w.SetRun(0, 0, 0, 24);
    w.Append(" ");
    pronunciation = w.Position();
    w.SetRun(0, 2, 0, 24);
    w.Append("ap");
    // The italic begins a new run in the middle of the pronunciation, so a slice that stopped at
    // the end of a run would give "ap" and not "apel".
    w.SetRun(document::kItalic, 2, 0, 24);
    w.Append("el");
    w.SetRun(0, 0, 0, 24);
    w.Append(" A red fruit.\n");
    firstEnd = w.Position();
    w.EndEntry();
    secondStart = w.Position();
    w.SetRun(document::kBold, 0, 0, 28);
    w.Append("bee ");
    w.SetRun(0, 2, 0, 24);
    w.Append("bE");
    // Nothing follows the green text here, so its span has to be closed by the end of the entry.
    secondEnd = w.Position();
    w.EndEntry();
    ASSERT_EQ(document.OpenImage(w.Image()).code(), storage::kOk);
    // A failed ASSERT in SetUp keeps the test body from running on a broken document.
    ASSERT_EQ(document.NearestColour(0, 128, 0), green);
  }
  document::TTMZFile document;
  int black = 0;
  int green = 0;
  std::uint32_t pronunciation = 0, firstEnd = 0, secondStart = 0, secondEnd = 0;
};

TEST_F(Slices, HeadwordEndsWithTheFirstRedSpanAndIsEmptyWithoutOne) {
  const TTextSlice first = HeadwordSlice(document, 0, firstEnd);
  EXPECT_EQ(first.position, 0u);
  EXPECT_EQ(first.length, 5u);
  const TTextSlice second = HeadwordSlice(document, secondStart, secondEnd);
  EXPECT_EQ(second.position, secondStart);
  // Without red text the slice is empty but still sits at the start of the entry.
  EXPECT_EQ(second.length, 0u);
}

TEST_F(Slices, PronunciationIsTheLinkedSpanOrTheEntrysFirst) {
  // A default link state means that no link is pointed at, so the entry's first pronunciation is
  // used.
  const document::TLinkState none;
  TTextSlice slice = PronunciationSlice(document, 0, firstEnd, green, none);
  EXPECT_EQ(slice.position, pronunciation);
  EXPECT_EQ(slice.length, 4u);  // both green runs
  // The last entry's span ends at the entry's end.
  slice = PronunciationSlice(document, secondStart, secondEnd, green, none);
  EXPECT_EQ(slice.position, secondStart + 4);
  EXPECT_EQ(slice.length, 2u);
  // A link that is not in the pronunciation colour gives an empty slice.
  document::TLinkState link;
  link.overLink = true;
  link.linkKind = document::kCrossReferenceLink;
  // Position 0 is the red headword, so the link's run has the wrong colour. The entry's own
  // pronunciation must not be used in its place.
  link.linkRun = document::RunAt(document, 0);
  link.linkStart = 0;
  slice = PronunciationSlice(document, 0, firstEnd, green, link);
  EXPECT_EQ(slice.length, 0u);
  // No pronunciation colour: nothing.
  EXPECT_EQ(PronunciationSlice(document, 0, firstEnd, 0, none).length, 0u);
}

// The order of the members matters: the device uses the output, the player uses both and the chart
// uses the player. Destruction runs backwards, so the dialog and its chart go first.
class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir / "Sounds");
    m_player.setEightBit(true);
    m_dialog.resize(600, 400);
    m_chart = new TPronunciationWindow(&m_dialog, m_player, m_dir.string() + "/");
    m_ok = new QPushButton(QStringLiteral("OK"), &m_dialog);
    m_ok->move(540, 370);
    // Names the control that gets the focus when Tab or Shift+Tab leaves the chart.
    m_chart->setNextControl(m_ok);
    m_dialog.show();
    // Keyboard focus needs an active window, so the tests wait for that before sending keys.
    m_dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dialog));
  }
  void TearDown() override { m_chart->Stop(); }
  void writeRecordings() {
    for (int n = 1; n <= 44; ++n) {
      media::WavSound sound;
      sound.sampleRate = media::kRecordingRate;
      sound.channels = 1;
      sound.bitsPerSample = 8;
      // A quarter of a second of silence: 8-bit WAV samples are unsigned, with 0x80 as their
      // middle.
      sound.data.assign(media::kRecordingRate / 4, 0x80);
      ASSERT_TRUE(media::WriteWavFile(
                      m_dir.string() + "/" + storage::files::KeySoundBase(n) + ".wav", sound)
                      .ok());
    }
  }
  std::string file(int sound) const {
    return m_dir.string() + "/" + storage::files::KeySoundBase(sound) + ".wav";
  }
  void click(int id) { QTest::mouseClick(m_chart, Qt::LeftButton, {}, SpotCentre(id)); }

  veltrix::testing::TempDir m_temp{"pronkey"};
  fs::path m_dir = m_temp.path();
  platform::RecordingAudioOutput m_output;
  platform::RecordingMessages m_messages;
  WaveAudioDevice m_device{m_output};
  SoundPlayer m_player{m_device, m_output, m_messages};
  QWidget m_dialog;
  TPronunciationWindow* m_chart = nullptr;
  QPushButton* m_ok = nullptr;
};

TEST_F(ChartTest, ClickingThePlayingSymbolStopsItAndAnotherSwitches) {
  writeRecordings();
  click(9014);
  EXPECT_EQ(m_chart->selected(), 9014);
  EXPECT_EQ(m_chart->column(), 2);
  ASSERT_TRUE(m_chart->playing());
  EXPECT_EQ(m_device.openFile(), file(33));
  ASSERT_EQ(m_output.played.size(), 1u);

  click(9014);  // the one that plays: it stops and nothing else plays
  EXPECT_FALSE(m_chart->playing());
  EXPECT_FALSE(m_output.playing);
  EXPECT_EQ(m_output.played.size(), 1u);
  EXPECT_EQ(m_device.openFile(), "");

  click(9014);  // idle again: it plays
  EXPECT_TRUE(m_chart->playing());
  click(9040);  // another symbol switches to its recording
  EXPECT_TRUE(m_chart->playing());
  EXPECT_EQ(m_chart->selected(), 9040);
  EXPECT_EQ(m_chart->column(), 4);
  EXPECT_EQ(m_device.openFile(), file(3));
  // Three starts in all: 9014 twice and 9040 once. The click that stopped the sound added none.
  EXPECT_EQ(m_output.played.size(), 3u);

  // The end of the recording is noticed by the poll and leaves the chart idle.
  m_output.finish();
  QTRY_VERIFY_WITH_TIMEOUT(!m_chart->playing(), 2000);
  EXPECT_EQ(m_device.openFile(), "");
  EXPECT_TRUE(m_messages.messages.empty());
}

TEST_F(ChartTest, TabStepsThroughTheSymbolsAndLeavesPastEitherEnd) {
  writeRecordings();
  m_chart->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(m_chart->hasFocus());
  EXPECT_EQ(m_chart->selected(), 9001);
  QTest::keyClick(m_chart, Qt::Key_Space);
  EXPECT_TRUE(m_chart->playing());
  EXPECT_EQ(m_device.openFile(), file(20));
  QTest::keyClick(m_chart, Qt::Key_Tab);  // Tab stops the sound
  EXPECT_FALSE(m_chart->playing());
  EXPECT_EQ(m_chart->selected(), 9002);
  // Sends 42 Tabs, one for each id from 9003 to 9044, from 9002 to the last symbol.
  for (int id = 9003; id <= kLastKeySpot; ++id) QTest::keyClick(m_chart, Qt::Key_Tab);
  EXPECT_EQ(m_chart->selected(), kLastKeySpot);
  QTest::keyClick(m_chart, Qt::Key_Return);
  EXPECT_EQ(m_device.openFile(), file(19));

  QTest::keyClick(m_chart, Qt::Key_Tab);  // past 9044
  EXPECT_FALSE(m_chart->playing());
  EXPECT_EQ(m_chart->selected(), 0);
  EXPECT_TRUE(m_ok->hasFocus());

  // Back in, Shift+Tab from the first symbol leaves too.
  m_chart->setFocus(Qt::BacktabFocusReason);
  // Arriving backwards also begins at the first symbol, not the last, so a single Shift+Tab leaves
  // again.
  EXPECT_EQ(m_chart->selected(), 9001);
  QTest::keyClick(m_chart, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(m_chart->selected(), 0);
  EXPECT_TRUE(m_ok->hasFocus());
}

TEST(KeySymbols, EverySpotHasASymbolAndAWordAndTheSymbolsUseThePhoneticFaces) {
  using document::SpecialFace;
  for (const THotSpot& spot : KeySpots()) {
    const media::KeySound* sound = media::FindKeySound(KeySoundNumber(spot.id));
    // Ends the test on a missing sound, since the next lines read through the pointer.
    ASSERT_NE(sound, nullptr) << spot.id;
    EXPECT_FALSE(sound->example.empty()) << spot.id;
    EXPECT_FALSE(KeySymbolPieces(sound->symbol).empty()) << spot.id;
  }
  struct Case {
    const char* symbol;
    std::vector<SpecialFace> faces;
  };
  // The symbols are UTF-8, and the faces are listed piece by piece. Neighbours in the same face
  // form one piece, as in the last case, while "oi" makes two. A hex escape swallows any hex
  // digits after it, so a letter from a to f directly behind one would change the character.
  const Case cases[] = {
      {"\xC4\x81", {SpecialFace::kPronunciation1}},    // a macron
      {"o\xCD\x9Eo", {SpecialFace::kPronunciation1}},  // long oo, one glyph
      {"\xC3\xB0", {SpecialFace::kPronunciation1}},    // eth
      {"oi", {SpecialFace::kNone, SpecialFace::kPronunciation1}},
      {"b", {SpecialFace::kNone}},
      {"\xC3\xBBr", {SpecialFace::kPronunciation1}},  // u circumflex, r
  };
  for (const Case& c : cases) {
    std::vector<SpecialFace> faces;
    for (const SymbolPiece& piece : KeySymbolPieces(c.symbol)) faces.push_back(piece.face);
    EXPECT_EQ(faces, c.faces) << c.symbol;
  }
}

// At twice the scale the chart is drawn anew, not magnified: its text has
// edges finer than two pixels.
TEST_F(ChartTest, IsDrawnAtTheDevicesScale) {
  for (const qreal scale : {1.0, 2.0}) {
    QImage image(m_chart->size() * scale, QImage::Format_RGB32);
    // Set before rendering, so that the chart still paints in its own coordinates and the image
    // maps them to device pixels.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    m_chart->render(&image);
    // The symbols' area of the chart, in device pixels.
    const QRect symbols(QPoint(4, 28) * scale, QPoint(250, 290) * scale);
    int inked = 0, brokenBlocks = 0;
    // Walks the area in blocks of 2 by 2 pixels. At scale 2 it starts at (8, 56), in step with the
    // chart's own pixels, so a magnified picture would have four equal pixels in each block and
    // break none.
    for (int y = symbols.top(); y + 1 <= symbols.bottom(); y += 2)
      for (int x = symbols.left(); x + 1 <= symbols.right(); x += 2) {
        const QRgb p = image.pixel(x, y);
        if (qGray(p) < 100) ++inked;
        if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
            image.pixel(x + 1, y + 1) != p)
          ++brokenBlocks;
      }
    EXPECT_GT(inked, 100) << scale;
    // At scale 1 neighbouring pixels differ anyway, so the count says something just at scale 2.
    if (scale == 2.0) {
      EXPECT_GT(brokenBlocks, 200);
    }
  }
}

TEST_F(ChartTest, WithoutItsRecordingsTheChartReportsAndStaysIdle) {
  // No recordings were written for this test. The symbol is still selected, but the failure gives
  // a single message and nothing reaches the output.
  click(9026);
  EXPECT_FALSE(m_chart->playing());
  EXPECT_EQ(m_chart->selected(), 9026);
  EXPECT_EQ(m_messages.messages.size(), 1u);
  EXPECT_TRUE(m_output.played.empty());
}

}  // namespace
}  // namespace veltrix::page
