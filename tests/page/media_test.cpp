/*
 * Checks how pictures and recordings travel from the data directory to the screen and the
 * loudspeaker. The first tests work on plain functions and one dialog: pictures are encoded,
 * stored in an archive and loaded again by key, and the large view is measured against a frame and
 * a screen. The fixture tests then drive a whole dictionary window over a small built dictionary,
 * with sound output, message boxes and modal dialogs replaced by recorders that the tests read
 * back. Media files are written only after the dictionary is built, because their names come from
 * its word records. Tests that need the pictures write them first and then reopen the window.
 */
#include "page/media.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/settings.h"
#include "document/entry_view.h"
#include "document/picture_image.h"
#include "media/wav.h"
#include "page/bitmap_button.h"
#include "page/dictionary_window.h"
#include "page/info_dialogs.h"
#include "page/picture.h"
#include "page/pronunciation_key.h"
#include "page/speech.h"
#include "platform/audio_output.h"
#include "platform/messages.h"
#include "search/search_combo_box.h"
#include "storage/compress.h"
#include "storage/data_files.h"
#include "tests/qt_application.h"
#include "tests/temp_dir.h"
#include "tests/tools/lookup_fixture.h"
#include "tools/veltrix-build/compiler.h"

namespace veltrix::page {
namespace {

namespace fs = std::filesystem;
using tools::fixture::WriteArchive;

// Builds a 24-bit picture of one colour. Rows are addressed by stride, not by width * 3, because
// DIB rows are padded to a multiple of four bytes; the padding stays zero. Since the rows are all
// alike, it makes no difference whether the format stores them top-down or bottom-up.
storage::DibImage Solid(int width, int height, storage::RgbColour colour) {
  storage::DibImage image;
  image.width = width;
  image.height = height;
  image.bitCount = 24;
  image.stride = storage::DibStride(width, 24);
  image.pixels.assign(image.stride * static_cast<std::uint32_t>(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[y * image.stride + x * 3u];
      // DIB pixels are stored blue first, so {255, 0, 0} ends up as the bytes 0, 0, 255.
      p[0] = colour.blue;
      p[1] = colour.green;
      p[2] = colour.red;
    }
  return image;
}

// Encodes and compresses a picture into the form an archive item has. It uses EXPECT because the
// ASSERT macros only work in functions returning void; after a failure the item is still returned
// and the test goes on.
std::vector<std::uint8_t> PictureItem(const storage::DibImage& image) {
  std::vector<std::uint8_t> item;
  EXPECT_EQ(storage::MakeCompressedItem(6, storage::EncodeDib(image), storage::kKindPicture, item),
            0);
  return item;
}

TEST(LoadPicture, NamesTheEntryFirstAndRefusesWhatDoesNotDecode) {
  const veltrix::testing::TempDir scratch("media-pictures");
  const fs::path& dir = scratch.path();
  const std::vector<std::uint8_t> small = PictureItem(Solid(20, 10, {255, 0, 0}));
  const std::vector<std::uint8_t> large = PictureItem(Solid(60, 40, {0, 0, 255}));
  // Three kinds of damage are prepared: an item cut to half its length, one with only its last
  // byte inverted, and one that is compressed correctly but holds a false height.
  std::vector<std::uint8_t> cut(small.begin(), small.begin() + small.size() / 2);
  std::vector<std::uint8_t> flipped = small;
  flipped.back() ^= 0xFF;
  // A header that claims more rows than the item holds.
  storage::DibImage tall = Solid(20, 10, {0, 255, 0});
  std::vector<std::uint8_t> dib = storage::EncodeDib(tall);
  // The height is little-endian, so changing its low byte turns 10 rows into 200 while the pixels
  // of only 10 rows follow. The damage is made before compression, so the item itself unpacks and
  // only the check of the picture can refuse it.
  dib[8] = 200;
  std::vector<std::uint8_t> claimsMore;
  ASSERT_EQ(storage::MakeCompressedItem(6, dib, storage::kKindPicture, claimsMore), 0);
  // Item names carry the entry before the document: "Image - 5_12" is entry 5 of document 12.
  WriteArchive(dir / "images.qvn", {{"Image - 5_12", small},
                                    {"image(large) - 5_12", large},
                                    {"Image - 1_1", cut},
                                    {"Image - 2_1", flipped},
                                    {"Image - 3_1", claimsMore}});
  storage::TDataBase images;
  ASSERT_EQ(images.Open((dir / "images.qvn").string(), storage::OpenMode::kRead), 0);

  storage::DibImage image;
  const std::int32_t key = PictureKey(12, 5);
  // The entry goes in the upper 16 bits and the document in the lower ones, here 5 * 65536 + 12 =
  // 327692, so swapping the two gives another key.
  EXPECT_EQ(key, (5 << 16) | 12);
  ASSERT_EQ(LoadPicture(&images, key, false, image), 0);
  EXPECT_EQ(image.width, 20);
  ASSERT_EQ(LoadPicture(&images, key, true, image), 0);
  EXPECT_EQ(image.width, 60);
  // The first key has document and entry swapped and would need "Image - 12_5", which is not in
  // the archive. -1 is the key the window reports when an entry has no picture. The last three
  // reach the cut, the flipped and the overclaiming item, in that order.
  const std::int32_t none[] = {PictureKey(5, 12), -1, PictureKey(1, 1), PictureKey(1, 2),
                               PictureKey(1, 3)};
  for (const std::int32_t k : none) {
    // A fresh image for each key shows that a failed load leaves the caller's image alone; a
    // reused one would still have the width of the last good load.
    storage::DibImage untouched;
    EXPECT_EQ(LoadPicture(&images, k, false, untouched), kNoPicture) << std::hex << k;
    EXPECT_EQ(untouched.width, 0);
  }
  EXPECT_EQ(LoadPicture(nullptr, key, false, image), kNoPicture);
  EXPECT_TRUE(document::DibToQImage(storage::DibImage()).isNull());
}

// What the dialog's window shows, as an image.
QImage Grab(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  widget.render(&image);
  return image;
}

TEST(LargeView, ThePictureAndTheButtonNeverMeetAndTheWindowGrowsWithinTheScreen) {
  // The window is 431 x 351 outside a frame, grown for the picture and its
  // button strip, bounded by the screen.
  const QMargins frame(4, 23, 4, 4);
  const QSize screen(1024, 740);
  struct Case {
    QSize picture;
    QSize client;
  };
  // The frame takes 8 pixels across and 27 down, so 431 x 351 leaves a client area of 423 x 324. A
  // picture asks for 16 more in width and 47 more in height: 500 x 400 gives 516 x 447, while 320
  // x 320 gives 336 x 367, whose width is raised to 423. The upper bound is the screen less the
  // frame, 1024 - 8 = 1016 by 740 - 27 = 713.
  const Case cases[] = {
      {QSize(), QSize(423, 324)},            // no picture: the window's own size
      {QSize(100, 50), QSize(423, 324)},     // small: centred in it
      {QSize(320, 320), QSize(423, 367)},    // the children's large pictures: taller
      {QSize(500, 400), QSize(516, 447)},    // wider and taller
      {QSize(3000, 3000), QSize(1016, 713)}, // the screen's free area
  };
  for (const Case& c : cases)
    EXPECT_EQ(TviewerDialog::ClientSizeFor(c.picture, frame, screen), c.client)
        << c.picture.width() << "x" << c.picture.height();

  QWidget parent;
  parent.setGeometry(100, 80, 600, 500);
  for (const QSize size : {QSize(100, 50), QSize(320, 320), QSize(500, 400), QSize(3000, 3000)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    TviewerDialog dialog(&parent, document::DibToQImage(Solid(size.width(), size.height(),
                                                              {255, 0, 0})));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Large View"));
    const auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(dialog.rect().contains(ok->geometry()));
    const QRect picture(dialog.pictureOrigin(), size);
    // A picture larger than the window reaches beyond its area, so only the part inside
    // pictureArea() can be seen and compared with the button.
    const QRect shownPicture = picture.intersected(dialog.pictureArea());
    EXPECT_FALSE(shownPicture.intersects(ok->geometry()));
    // Whatever fits is shown whole and centred; a larger one is cut.
    if (size.width() + 16 <= dialog.width() && size.height() + 47 <= dialog.height()) {
      EXPECT_EQ(shownPicture, picture);
    }
    // Centres are whole pixels, so an odd difference between the two widths can move them apart by
    // one. This also holds for the oversized picture, which must lose equally on both sides.
    EXPECT_LE(std::abs(picture.center().x() - dialog.rect().center().x()), 1);
    const QRect screenArea = dialog.screen()->availableGeometry();
    EXPECT_TRUE(screenArea.contains(dialog.geometry())) << dialog.geometry().width();
    const QImage shown = Grab(dialog);
    // One pixel of the picture and one of the button are read back, which tests the painting
    // itself and not only the geometry reported by the dialog.
    EXPECT_EQ(shown.pixel(shownPicture.center()), qRgb(255, 0, 0));
    EXPECT_NE(shown.pixel(ok->geometry().center()), qRgb(255, 0, 0));
  }
  // Without a picture: OK only, the window at its own size.
  TviewerDialog empty(&parent, QImage());
  empty.show();
  EXPECT_NE(empty.findChild<QPushButton*>(QStringLiteral("ok")), nullptr);
  EXPECT_EQ(empty.frameGeometry().size(), QSize(431, 351));
  // The image is dropped; the call is there to run the painting code with a null picture.
  Grab(empty);
}

// A children's dictionary: apple with a picture and both forms of its
// recording, bee with only the 16-bit form, cherry with neither.
class ChildrensMediaTest : public ::testing::Test {
 protected:
  // Builds the dictionary from source text and opens a window on it. No media is built, so each
  // test starts without pictures and recordings until it writes them itself.
  void SetUp() override {
    build::SourceDocument source;
    std::string error;
    ASSERT_TRUE(
        build::ParseSource("%abbreviation adj. = adjective\n"
                           "%copyright-page All rights kept by the press.\n"
                           "%entry apple\nA red fruit.\n\n%entry bee\nIt hums.\n\n"
                           "%entry cherry\nA small fruit.\n",
                           "test.src", source, error))
        << error;
    build::BuildOptions options;
    options.outputDirectory = (m_dir / "data").string();
    options.withMedia = false;
    options.children = true;
    build::BuildSummary summary;
    ASSERT_TRUE(build::BuildDataDirectory(source, options, summary, error)) << error;
    open();
  }
  // The modal runner uses members declared after m_window, which are destroyed before it. Closing
  // the window here means they still exist while it shuts down.
  void TearDown() override { m_window.reset(); }

  // Opens a new window on the data directory, closing the old one first. Calling it again lets a
  // test see files written since the last opening. It also replaces the sound output, so anything
  // set on m_output before the call is lost, whereas the lists of modals and messages carry on.
  void open() {
    m_window.reset();
    m_window = std::make_unique<TDictionaryWindow>(m_settings, m_messages, data());
    auto output = std::make_unique<platform::RecordingAudioOutput>();
    // The pointer is taken before ownership moves to the window's sounds. It is valid only as long
    // as that window lives.
    m_output = output.get();
    m_window->sounds().setOutput(std::move(output));
    // Stands in for running a dialog modally: it notes the dialog, lets the test act on it through
    // m_onModal and returns 1 (QDialog::Accepted) at once, so no test waits for a user. The dialog
    // may be used only inside the callback.
    m_window->setModalRunner([this](QDialog& dialog) {
      if (auto* viewer = qobject_cast<TviewerDialog*>(&dialog))
        m_largeViews.push_back(viewer->picture().size());
      m_modals.push_back(dialog.objectName().toStdString());
      if (m_onModal) m_onModal(dialog);
      return 1;
    });
    m_window->resize(860, 607);
    m_window->show();
    m_window->SetUp((m_dir / "none.ini").string());
  }

  // The trailing slash matters, as callers append relative file names directly.
  std::string data() const { return (m_dir / "data").string() + "/"; }
  // Looks up a headword through the window's own reader, so a window must be open. A missing word
  // is reported as a failure and yields a default record.
  search::WordInfo record(const char* headword) {
    const std::uint32_t position = m_window->reader().FindWord(headword);
    const auto info = m_window->reader().GetWordRecord(position);
    EXPECT_TRUE(info.has_value()) << headword;
    return info.value_or(search::WordInfo{});
  }
  // Writes a quarter of a second of silence in mono. The byte count is a quarter of the sample
  // rate times 2 for 16 bits or 1 for 8 bits. Silence is 0 in signed 16-bit samples but 0x80 in
  // 8-bit ones, which are unsigned in WAV files.
  void writeRecording(const search::WordInfo& word, const char* extension, std::uint16_t bits) {
    const fs::path path =
        data() + storage::files::EntryRecordingBase(word.document, word.entry) + extension;
    fs::create_directories(path.parent_path());
    media::WavSound sound;
    sound.sampleRate = media::kRecordingRate;
    sound.channels = 1;
    sound.bitsPerSample = bits;
    sound.data.assign(media::kRecordingRate / 4 * (bits / 8u), bits == 8 ? 0x80 : 0);
    ASSERT_TRUE(media::WriteWavFile(path.string(), sound));
  }
  // Gives apple a small and a large picture of different sizes and colours, so that a test can
  // tell which one was shown. It needs an open window for the word records, and its callers reopen
  // the window afterwards.
  void writeMedia() {
    const search::WordInfo apple = record("apple");
    const search::WordInfo bee = record("bee");
    WriteArchive(m_dir / "data" / "images.qvn",
                 {{storage::files::PictureItemName(apple.entry, apple.document),
                   PictureItem(Solid(80, 60, {200, 0, 0}))},
                  {storage::files::LargePictureItemName(apple.entry, apple.document),
                   PictureItem(Solid(300, 200, {0, 200, 0}))}});
    writeRecording(apple, ".16", 16);
    writeRecording(apple, ".wav", 8);
    writeRecording(bee, ".16", 16);
  }
  void choose(const char* headword) { m_window->wordBox()->SetText(headword); }

  // Declared first because m_dir is initialised from it, and so also destroyed last, after
  // everything that uses the directory.
  veltrix::testing::TempDir m_temp{"media-children"};
  fs::path m_dir = m_temp.path();
  app::Settings m_settings;
  platform::RecordingMessages m_messages;
  std::unique_ptr<TDictionaryWindow> m_window;
  platform::RecordingAudioOutput* m_output = nullptr;
  std::vector<QSize> m_largeViews;
  std::vector<std::string> m_modals;
  std::function<void(QDialog&)> m_onModal;
};

TEST_F(ChildrensMediaTest, PicturesAndRecordingsFollowTheEntryOnDisplay) {
  writeMedia();
  open();
  choose("apple");
  ASSERT_EQ(m_window->currentHeadword(), "apple");
  const search::WordInfo apple = record("apple");
  EXPECT_EQ(m_window->pictureKey(), PictureKey(apple.document, apple.entry));
  EXPECT_TRUE(m_window->soundButton()->isEnabled());

  // The sound button plays the 16-bit form from its start.
  m_window->soundButton()->click();
  ASSERT_EQ(m_output->played.size(), 1u);
  // Apple has both forms on disk, so 16 bits here proves that the 8-bit file was passed over.
  EXPECT_EQ(m_output->played[0].format.bitsPerSample, 16);
  EXPECT_TRUE(m_output->playing);

  // The picture link opens the large picture.
  document::TDictionaryPage* page = m_window->entryView();
  // The point is counted from the right edge, where the entry's picture is. The assertion on
  // LinkKind() after the move confirms that it hits the picture, so a change of layout fails there
  // and not at the click.
  const QPoint onPicture(page->width() - 60, 30);
  QTest::mouseMove(page, onPicture);
  ASSERT_EQ(page->LinkKind(), document::kPictureLink);
  QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, onPicture);
  // 300 x 200 is the size of the large item; the small one, 80 x 60, would mean that the wrong
  // picture was opened.
  EXPECT_EQ(m_largeViews, (std::vector<QSize>{QSize(300, 200)}));

  // A new entry cuts the sound off; bee's recording lacks the 8-bit form,
  // so the button speaks its headword instead, and stops when pressed again.
  choose("bee");
  EXPECT_FALSE(m_output->playing);
  EXPECT_EQ(m_window->pictureKey(), -1);
  ASSERT_TRUE(m_window->soundButton()->isEnabled());
  // The same word is synthesised separately to learn which format and length the button's sound
  // should have.
  const std::optional<SpokenSound> spoken = Speak("bee", kDictionaryVoice);
  ASSERT_TRUE(spoken.has_value());
  m_window->soundButton()->click();
  ASSERT_EQ(m_output->played.size(), 2u);
  EXPECT_EQ(m_output->played[1].format, spoken->format);
  // A sampling rate other than that of the recordings shows that bee's 16-bit file was not played
  // after all.
  EXPECT_NE(m_output->played[1].format.sampleRate, media::kRecordingRate);
  // The synthesis varies a little from run to run.
  EXPECT_NEAR(static_cast<double>(m_output->played[1].bytes),
              static_cast<double>(spoken->frames.size()), spoken->frames.size() * 0.1);
  EXPECT_TRUE(m_output->playing);
  m_window->soundButton()->click();
  EXPECT_FALSE(m_output->playing);
  // Still two sounds: the last press only stopped the speech and did not start it again.
  EXPECT_EQ(m_output->played.size(), 2u);
  choose("cherry");
  EXPECT_TRUE(m_window->soundButton()->isEnabled());
  EXPECT_TRUE(m_messages.messages.empty());
}

TEST_F(ChildrensMediaTest, WithoutMediaNothingIsShownOrPlayed) {
  // No images.qvn, no Sounds directory.
  choose("apple");
  EXPECT_EQ(m_window->pictureKey(), -1);
  // No recording is played: the button speaks the headword.
  EXPECT_TRUE(m_window->soundButton()->isEnabled());
  // Sends the button's command straight to the window, without a click, and must have the same
  // effect.
  m_window->HandleCommand(kSoundButtonId);
  ASSERT_EQ(m_output->played.size(), 1u);
  EXPECT_EQ(m_output->played[0].format, Speak("apple", kDictionaryVoice)->format);
  m_window->HandleCommand(kSoundButtonId);  // again: stops
  EXPECT_FALSE(m_output->playing);
  m_output->played.clear();
  // A damaged picture is no picture; no output device shows the error box
  // once per press and the reader goes on.
  writeMedia();
  const search::WordInfo apple = record("apple");
  // Writes the archive again with a single item of 40 equal bytes under apple's picture name, so
  // the name is found but its content does not decode.
  WriteArchive(m_dir / "data" / "images.qvn",
               {{storage::files::PictureItemName(apple.entry, apple.document),
                 std::vector<std::uint8_t>(40, 7)}});
  open();
  // With no formats left the output accepts nothing, which acts as a missing device. This has to
  // follow open(), which installs a new output.
  m_output->formats = {};
  choose("apple");
  EXPECT_EQ(m_window->pictureKey(), -1);
  ASSERT_TRUE(m_window->soundButton()->isEnabled());
  m_window->soundButton()->click();
  // Since the first press started nothing, the second is another attempt to play and not a stop,
  // hence two messages.
  m_window->soundButton()->click();
  ASSERT_EQ(m_messages.messages.size(), 2u);
  EXPECT_EQ(m_messages.messages[0].caption, "MCI Error #320");
  choose("cherry");
  EXPECT_EQ(m_window->currentHeadword(), "cherry");
}

// The entry text is a zero-terminated byte string, or null when the page shows nothing, which is
// turned into an empty string so that callers can search it directly.
std::string PageText(const document::TDictionaryPage* page) {
  const std::uint8_t* text = page->EntryText();
  return text ? reinterpret_cast<const char*>(text) : "";
}

TEST_F(ChildrensMediaTest, TheAbbreviationKeyIsToggledAndShowsItsDocument) {
  EXPECT_EQ(m_window->CommandChecked(app::kCmdAbbreviationKey), false);
  EXPECT_EQ(m_window->CommandEnabled(app::kCmdAbbreviationKey), true);
  ASSERT_TRUE(m_window->HandleCommand(app::kCmdAbbreviationKey));
  // This key is not modal: it is fetched from the window after the command has returned, whereas
  // the modal dialogs are examined inside m_onModal.
  auto* key = qobject_cast<TAbbreviationListDialog*>(m_window->abbreviationKey());
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->isVisible());
  EXPECT_EQ(key->windowTitle(), QStringLiteral("Abbreviation Key"));
  // The word comes from the %abbreviation line of the source built in SetUp().
  EXPECT_NE(PageText(key->page()).find("adjective"), std::string::npos) << PageText(key->page());
  // The page, its scroll bar with it, lies inside the dialog and above its button.
  const QRect page = key->page()->geometry();
  EXPECT_TRUE(key->rect().contains(page)) << page.right() << " " << key->width();
  const auto* ok = key->findChild<QPushButton*>(QStringLiteral("ok"));
  ASSERT_NE(ok, nullptr);
  EXPECT_LT(page.bottom(), ok->geometry().top());
  // The page wears the double sunken border.
  EXPECT_EQ(key->page()->BorderStyle(), platform::Border3D::kSunkenFrame);
  EXPECT_TRUE(key->page()->isBordered());
  EXPECT_EQ(m_window->CommandChecked(app::kCmdAbbreviationKey), true);
  // A second request closes it.
  ASSERT_TRUE(m_window->HandleCommand(app::kCmdAbbreviationKey));
  // Qt carries out deferred deletion only when such events are delivered, and no event loop runs
  // here. Delivering them by hand destroys the dialog, after which `key` must not be used.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(m_window->abbreviationKey(), nullptr);
  EXPECT_EQ(m_window->CommandChecked(app::kCmdAbbreviationKey), false);
  EXPECT_TRUE(m_messages.messages.empty());
}

TEST_F(ChildrensMediaTest, ThePronunciationKeyShowsTheEntryAndPlaysAndStopsOnClosing) {
  // One key recording is enough for the chart to have something to play. The window is not
  // reopened, so the file must be found when the dialog is opened.
  const fs::path key = data() + storage::files::KeySoundBase(20) + ".wav";
  fs::create_directories(key.parent_path());
  media::WavSound sound;
  sound.sampleRate = media::kRecordingRate;
  sound.channels = 1;
  sound.bitsPerSample = 8;
  sound.data.assign(media::kRecordingRate / 4, 0x80);
  ASSERT_TRUE(media::WriteWavFile(key.string(), sound));
  choose("apple");
  EXPECT_EQ(m_window->CommandEnabled(app::kCmdPronunciationKey), true);
  EXPECT_EQ(m_window->CommandChecked(app::kCmdPronunciationKey), false);
  bool playedInKey = false;
  // An ASSERT that fails in this callback leaves only the callback, and the test goes on.
  // playedInKey is therefore checked again outside, which also catches a dialog that never opened.
  m_onModal = [&](QDialog& dialog) {
    auto* keyDialog = qobject_cast<TPronunciationKeyDialog*>(&dialog);
    ASSERT_NE(keyDialog, nullptr);
    EXPECT_EQ(keyDialog->windowTitle(), QStringLiteral("Pronunciation Key"));
    EXPECT_EQ(keyDialog->headword().position, m_window->entryView()->EntryPosition());
    ASSERT_NE(keyDialog->findChild<QWidget*>(QStringLiteral("headword")), nullptr);
    EXPECT_EQ(keyDialog->findChild<TGrayStatic*>(QStringLiteral("noRecordings")), nullptr);
    TPronunciationWindow* chart = keyDialog->chart();
    EXPECT_EQ(chart->geometry(), QRect(8, 64, 528, 296));
    QTest::mouseClick(chart, Qt::LeftButton, {}, QPoint(30, 35));  // spot 9001
    playedInKey = chart->playing();
    // The sound is still playing when the dialog is closed, so closing it is what has to stop it.
    keyDialog->done(1);
    EXPECT_FALSE(chart->playing());
  };
  ASSERT_TRUE(m_window->HandleCommand(app::kCmdPronunciationKey));
  EXPECT_EQ(m_modals, (std::vector<std::string>{"9000"}));
  EXPECT_TRUE(playedInKey);
  EXPECT_FALSE(m_output->playing);
  EXPECT_TRUE(m_messages.messages.empty());
}

TEST_F(ChildrensMediaTest, ThePronunciationKeyOfADirectoryWithoutRecordingsSaysSo) {
  choose("apple");
  // Stays null if the dialog has no such line, and the comparison at the end then fails.
  QString said;
  m_onModal = [&](QDialog& dialog) {
    if (auto* line = dialog.findChild<TGrayStatic*>(QStringLiteral("noRecordings")))
      said = line->text();
    dialog.done(1);
  };
  ASSERT_TRUE(m_window->HandleCommand(app::kCmdPronunciationKey));
  EXPECT_EQ(said, QStringLiteral("This dictionary has no recordings."));
}

TEST_F(ChildrensMediaTest, CopyrightShowsItsPageOnGreyAndAMissingDocumentAnEmptyPage) {
  m_onModal = [](QDialog& dialog) {
    auto* copyright = qobject_cast<TCopyrightDialog*>(&dialog);
    ASSERT_NE(copyright, nullptr);
    EXPECT_EQ(copyright->windowTitle(), QStringLiteral("Copyright Information"));
    EXPECT_EQ(copyright->page()->Background(), QColor(192, 192, 192));
    // The page, its scroll bar with it, lies inside the dialog's frame.
    const auto* frame = copyright->findChild<QFrame*>(QStringLiteral("frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->geometry().contains(copyright->page()->geometry()))
        << copyright->page()->geometry().right() << " " << frame->geometry().right();
    EXPECT_NE(PageText(copyright->page()).find("All rights kept"), std::string::npos);
  };
  ASSERT_TRUE(m_window->HandleCommand(app::kCmdCopyright));
  EXPECT_EQ(m_modals, (std::vector<std::string>{"6002"}));
  EXPECT_TRUE(m_messages.messages.empty());

  // Without the document the page reports it and stays empty.
  storage::TDataBase empty;
  // The dialog is built directly, with a database that was never opened, since the window would
  // supply its own.
  TCopyrightDialog dialog(nullptr, m_messages, data(), &empty);
  EXPECT_EQ(PageText(dialog.page()), "");
  ASSERT_EQ(m_messages.messages.size(), 1u);
}

TEST_F(ChildrensMediaTest, TheTeamBoxOpensOnTheThirdIconDoubleClickInThreeOpeningsOnly) {
  // The counter is static and outlives both dialog and window, so each sequence has to start from
  // a known value.
  TAboutDialog::resetHiddenBoxCounter();
  // Opens the About box once, double-clicks its third icon with each of the given modifiers and
  // returns the dialogs seen. The list is cleared first, so a result covers one opening only.
  const auto opening = [this](std::vector<Qt::KeyboardModifiers> clicks) {
    m_onModal = [&clicks](QDialog& dialog) {
      auto* about = qobject_cast<TAboutDialog*>(&dialog);
      // The runner also calls this for the team box, which is no TAboutDialog and gets no clicks.
      if (about == nullptr) return;
      EXPECT_EQ(about->windowTitle(), QStringLiteral("About ..."));
      for (const Qt::KeyboardModifiers modifiers : clicks)
        QTest::mouseDClick(about->icon(), Qt::LeftButton, modifiers, QPoint(4, 4));
    };
    m_modals.clear();
    m_window->HandleCommand(app::kCmdAbout);
    return m_modals;
  };
  const std::vector<std::string> aboutOnly{"8500"};
  // Three in one opening: no box.
  EXPECT_EQ(opening({Qt::ShiftModifier, Qt::ShiftModifier, Qt::ShiftModifier}), aboutOnly);
  TAboutDialog::resetHiddenBoxCounter();
  // One in each of three openings (a plain double-click does not count).
  EXPECT_EQ(opening({Qt::ShiftModifier}), aboutOnly);
  EXPECT_EQ(opening({Qt::NoModifier, Qt::ControlModifier}), aboutOnly);
  // Third opening in a row with a counting click: Shift, then Control, then Shift. The About box
  // is noted before its clicks are made, so "8500" comes before "6008", and the counter returns to
  // 0.
  EXPECT_EQ(opening({Qt::ShiftModifier}), (std::vector<std::string>{"8500", "6008"}));
  EXPECT_EQ(TAboutDialog::hiddenBoxCounter(), 0);
  // An opening without one starts the count again.
  EXPECT_EQ(opening({Qt::ShiftModifier}), aboutOnly);
  // The opening before had raised the count; this one, without a click, brings it back to 0.
  EXPECT_EQ(opening({}), aboutOnly);
  EXPECT_EQ(TAboutDialog::hiddenBoxCounter(), 0);
}

}  // namespace
}  // namespace veltrix::page
