#pragma once
// Sound playback: one wave-audio device at a time under the alias
// "dictaudio", driven by command strings, and the operations the reader
// builds on it (open a recording, play it from a position, poll whether it
// still plays, stop and close it, the capability test of the wave outputs).
//
// The commands the interpreter understands (words separated by blanks, case
// ignored, numbers decimal):
//   open FILE type waveaudio alias NAME
//   set NAME time format ms
//   play NAME from N [to M]      positions in milliseconds
//   status NAME mode             answers "playing" or "stopped"
//   stop NAME
//   close NAME
// Every command answers 0 or an error number; the reader shows the text of
// string 10000 + number (MciErrorText).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/wav.h"
#include "platform/audio_output.h"

namespace veltrix::platform {
class MessageService;
}

namespace veltrix::page {

// Results of the command interpreter: kMciOk, or one of its error numbers
// (shown to the user as "MCI Error #N").
inline constexpr std::uint32_t kMciOk = 0;
inline constexpr std::uint32_t kMciUnknownCommand = 261;
inline constexpr std::uint32_t kMciHardware = 262;
inline constexpr std::uint32_t kMciUnknownDevice = 263;
inline constexpr std::uint32_t kMciMissingArgument = 273;
inline constexpr std::uint32_t kMciFileNotFound = 275;
inline constexpr std::uint32_t kMciOutOfRange = 282;
inline constexpr std::uint32_t kMciAliasInUse = 289;
inline constexpr std::uint32_t kMciBadFile = 296;
inline constexpr std::uint32_t kMciNoOutput = 320;
inline constexpr std::uint32_t kMciUnsuitableOutput = 322;

// The bit of (rate 11/22/44, channels 1/2, bits 8/16) in an output's format
// mask (platform/audio_output.h); 0 for any other combination.
std::uint32_t WaveFormatBit(int rate, int channels, int bits);

// The command interpreter over one output.
class MciDevice {
 public:
  virtual ~MciDevice() = default;
  // Runs `command`: kMciOk or an error number; `answer` (when not null)
  // receives a returned text.
  virtual std::uint32_t SendString(std::string_view command, std::string* answer) = 0;
};

class WaveAudioDevice final : public MciDevice {
 public:
  explicit WaveAudioDevice(platform::AudioOutput& output) : m_output(output) {}
  std::uint32_t SendString(std::string_view command, std::string* answer) override;

  // The file the open device plays, empty when none is open.
  const std::string& openFile() const { return m_file; }

 private:
  platform::AudioOutput& m_output;
  std::string m_alias;  // empty: nothing open
  std::string m_file;
  media::WavSound m_sound;
  bool m_milliseconds = false;
};

// The text of error `number` with "%s" replaced by `file`, or "MCI Device not
// responding." when the string table has no text for 10000 + number.
std::string MciErrorText(std::uint32_t number, const std::string& file);

// Seconds since midnight, the clock of the play retry.
using SecondsClock = std::function<std::int64_t()>;
std::int64_t SecondsOfDay();

class SoundPlayer {
 public:
  // `device`, `output` and `messages` must outlive the player.
  SoundPlayer(MciDevice& device, platform::AudioOutput& output, platform::MessageService& messages,
              SecondsClock clock = SecondsOfDay);

  // Only the 8-bit (".wav") form of the recordings is played.
  void setEightBit(bool eightBit) { m_eightBit = eightBit; }
  bool eightBit() const { return m_eightBit; }

  // `base` is a recording's path without its extension. The ".16" form is
  // opened when it exists, the 8-bit form is not asked for and some output
  // plays 16-bit sound (asked of the output once, at the first recording, so
  // that a reader that plays nothing never wakes the sound system), else ".wav".
  // Errors are shown in a message box; true when the device is open and
  // counts in milliseconds.
  bool OpenSound(const std::string& base);
  // Plays from `start` to `end` (decimal seconds; an empty end: to the end),
  // retrying a refused play for about 2 seconds. Does not wait for the sound.
  bool PlaySound(std::string_view start, std::string_view end = {});
  bool StopSound();
  bool CloseSound();
  bool IsPlaying();
  // Whether some output plays `rate` (11, 22, 44) kHz, `channels`, `bits`.
  bool SupportsWaveFormat(int rate, int channels, int bits);

  // The file name OpenSound chose for `base`.
  std::string RecordingFile(const std::string& base);

 private:
  MciDevice& m_device;
  platform::AudioOutput& m_output;
  platform::MessageService& m_messages;
  SecondsClock m_clock;
  bool m_eightBit = false;
  std::optional<bool> m_sixteenBitPlays;
};

// Whether `path` is a regular file that can be opened for reading.
bool CanOpenForReading(const std::string& path);

}  // namespace veltrix::page
