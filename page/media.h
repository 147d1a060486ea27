#pragma once
// The dictionary window's sounds and pictures: the recordings it plays
// through the sound player (page/sound.h) and the Large View dialog of an
// entry's picture.

#include <QDialog>
#include <QMargins>
#include <QImage>

#include <memory>
#include <string>
#include <string_view>

#include "page/sound.h"
#include "platform/audio_output.h"

namespace veltrix::platform {
class MessageService;
}

namespace veltrix::page {

// The sound device of the window, opened per recording under one alias.
class ReaderSounds {
 public:
  // Recordings are found under `dataDirectory` (ending in '/'); `messages`
  // must outlive the sounds. Plays through Qt's audio output.
  ReaderSounds(std::string dataDirectory, platform::MessageService& messages);
  ~ReaderSounds();

  // Plays through `output` from now on (tests record what is asked of it).
  void setOutput(std::unique_ptr<platform::AudioOutput> output);
  platform::AudioOutput& output() { return *m_output; }
  SoundPlayer& player() { return *m_player; }

  // Stops and closes the recording that plays, then checks whether the
  // recording of entry `entry` of document `document` exists (its 8-bit
  // form) and, with `play`, plays it from its start. The result says
  // whether the recording exists: the sound button follows it.
  bool PlayEntrySound(bool play, int document, int entry);
  void Stop();

  // Speaks `utf8` in the dictionaries' voice through the same output, after
  // stopping whatever plays; false when nothing could be spoken.
  bool Speak(std::string_view utf8);
  // Whether speech started by Speak still plays; StopSpeaking ends it.
  bool Speaking();
  void StopSpeaking();

 private:
  void Build(std::unique_ptr<platform::AudioOutput> output);

  std::string m_dataDirectory;
  platform::MessageService& m_messages;
  std::unique_ptr<platform::AudioOutput> m_output;
  std::unique_ptr<WaveAudioDevice> m_device;
  std::unique_ptr<SoundPlayer> m_player;
  bool m_speaking = false;
};


// The Large View: the large picture centred above the OK button in a
// window 431 x 351 pixels outside its frame, grown for a picture that needs
// more, as far as the screen allows; a picture larger still is cut on all
// sides, never under the button. Empty but for OK without a picture.
class TviewerDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 431;
  static constexpr int kHeight = 351;
  // The strip below the picture that holds the button, and the room kept
  // round the picture.
  static constexpr int kButtonWidth = 75;
  static constexpr int kButtonHeight = 23;
  static constexpr int kMargin = 8;
  static constexpr int kButtonStrip = kButtonHeight + 2 * kMargin;

  TviewerDialog(QWidget* parent, QImage picture);
  const QImage& picture() const { return m_picture; }
  // Where the picture's top-left corner is drawn (negative when it is cut).
  QPoint pictureOrigin() const;
  // The part of the window the picture is drawn in: all but the button strip.
  QRect pictureArea() const;

  // The inside size for a picture of `picture` pixels in a window frame of
  // `frame`, on a screen whose free area is `available`.
  static QSize ClientSizeFor(QSize picture, QMargins frame, QSize available);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Sizes the window for its frame and keeps it on the screen.
  void fit(QMargins frame);

  QImage m_picture;
  QPushButton* m_ok;
};

}  // namespace veltrix::page
