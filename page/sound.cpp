/*
 * Plays recordings through a small interpreter for text commands and puts the reader's sound
 * operations on top of it. SoundPlayer builds each command as a string and hands it to an
 * MciDevice; WaveAudioDevice splits it into words, keeps one loaded sound in memory and gives
 * slices of it to the audio output. A sound has to be opened before it can be played, stopped or
 * queried, and closed before the next open. Failures travel back as error numbers, which OpenSound
 * turns into message boxes, while the other operations reduce them to false.
 */
#include "page/sound.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <thread>

#include "platform/messages.h"
#include "resources/string_table.h"
#include "storage/ascii.h"
#include "storage/file.h"

namespace veltrix::page {

using storage::AsciiLower;

namespace {

// The play, status, stop and close commands below spell this name out literally, so a change here
// must be made there too.
constexpr std::string_view kAlias = "dictaudio";
constexpr std::uint32_t kErrorStringBase = 10000;
// How long a refused play command is sent again, in whole seconds of the clock.
constexpr std::int64_t kPlayRetrySeconds = 2;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// The words are views into `text`, not copies. The open command relies on this to recover a file
// name with its original blanks, so `text` must outlive the result.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The whole word must be digits: "12x", "-5", an empty word and a number too large for 64 bits all
// fail.
bool ParseCount(std::string_view text, std::uint64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A decimal long as the play positions are read: an optional sign and the
// leading digits; no digits read as 0.
long ReadLong(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    // Tested before multiplying, so that value * 10 + 9 still fits in a long and signed overflow
    // cannot occur.
    if (value > (std::numeric_limits<long>::max() - 9) / 10)
      break;  // a position of centuries: keep what was read
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Only the first occurrence is replaced; text without `what` comes back unchanged.
std::string Replace(std::string text, std::string_view what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

}  // namespace

// Each rate owns four consecutive bits, ordered 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit
// stereo. For 22, 2, 16 the index is 1 * 4 + 1 + 2 = 7, giving 0x80.
std::uint32_t WaveFormatBit(int rate, int channels, int bits) {
  int rateIndex = 0;
  switch (rate) {
    case 11:
      rateIndex = 0;
      break;
    case 22:
      rateIndex = 1;
      break;
    case 44:
      rateIndex = 2;
      break;
    default:
      return 0;
  }
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return 0;
  const int within = (channels - 1) + (bits == 16 ? 2 : 0);
  return 1u << (rateIndex * 4 + within);
}

std::uint32_t WaveAudioDevice::SendString(std::string_view command, std::string* answer) {
  if (answer) answer->clear();
  const std::vector<std::string_view> words = Words(command);
  if (words.empty()) return kMciUnknownCommand;
  const std::string verb = AsciiLower(words[0]);

  if (verb == "open") {
    // open FILE type waveaudio alias NAME; the file name may hold blanks.
    const std::size_t n = words.size();
    // The fixed words are matched from the end, because the file name may itself consist of
    // several words. Six is the minimum: the verb, one word of file name and the four closing
    // words.
    if (n < 6 || AsciiLower(words[n - 4]) != "type" || AsciiLower(words[n - 3]) != "waveaudio" ||
        AsciiLower(words[n - 2]) != "alias")
      return kMciMissingArgument;
    const std::string alias = AsciiLower(words[n - 1]);
    // Any open sound blocks a second open, even under a different alias, since there is room for
    // one sound only.
    if (!m_alias.empty()) return kMciAliasInUse;
    if (m_output.DeviceFormats().empty()) return kMciNoOutput;
    const char* first = words[1].data();
    const char* last = words[n - 5].data() + words[n - 5].size();
    const std::string file(first, static_cast<std::size_t>(last - first));
    media::WavSound sound;
    const storage::Status status = media::ReadWavFile(file, sound);
    if (media::WavFaultOf(status) == media::WavFault::kCannotOpen) return kMciFileNotFound;
    if (!status.ok()) return kMciBadFile;
    // Members change only after the file was read successfully, so a failed open leaves the device
    // closed.
    m_sound = std::move(sound);
    m_alias = alias;
    m_file = file;
    m_milliseconds = false;
    return kMciOk;
  }

  if (words.size() < 2) return kMciMissingArgument;
  // Checked before the verb is examined: an unknown verb with a wrong alias reports the unknown
  // device.
  if (m_alias.empty() || AsciiLower(words[1]) != m_alias) return kMciUnknownDevice;

  if (verb == "set") {
    if (words.size() != 5 || AsciiLower(words[2]) != "time" || AsciiLower(words[3]) != "format" ||
        (AsciiLower(words[4]) != "ms" && AsciiLower(words[4]) != "milliseconds"))
      return kMciUnknownCommand;
    m_milliseconds = true;
    return kMciOk;
  }
  if (verb == "play") {
    const std::size_t frames = m_sound.FrameCount();
    const std::uint64_t lengthMs = static_cast<std::uint64_t>(frames) * 1000u / m_sound.sampleRate;
    std::uint64_t fromMs = 0;
    std::uint64_t toMs = lengthMs;
    // Arguments are taken as key and number pairs in either order; a repeated key keeps its last
    // value.
    for (std::size_t i = 2; i < words.size(); i += 2) {
      const std::string key = AsciiLower(words[i]);
      std::uint64_t value = 0;
      if (i + 1 >= words.size() || !ParseCount(words[i + 1], value)) return kMciMissingArgument;
      if (key == "from") {
        fromMs = value;
      } else if (key == "to") {
        toMs = value;
      } else {
        return kMciUnknownCommand;
      }
    }
    // `from` may equal `to` or the length, which selects no frames. A refusal here comes before
    // Stop, so a sound already playing goes on.
    if (fromMs > lengthMs || toMs > lengthMs || toMs < fromMs) return kMciOutOfRange;
    const auto frameAt = [&](std::uint64_t ms) {
      // The length was rounded down to whole milliseconds, so converting it back would drop the
      // last frames. With 5512 frames at 11025 Hz the length is 499 ms, which would convert to
      // frame 5501; the end therefore maps straight to 5512.
      return ms >= lengthMs ? frames : static_cast<std::size_t>(ms * m_sound.sampleRate / 1000u);
    };
    m_output.Stop();
    const std::size_t block = m_sound.BlockAlign();
    const auto begin = m_sound.data.begin();
    // A copy goes to the output, so the loaded sound stays complete for further plays. Offsets are
    // whole frames times the block size, so no frame is split.
    std::vector<std::uint8_t> slice(begin + static_cast<std::ptrdiff_t>(frameAt(fromMs) * block),
                                    begin + static_cast<std::ptrdiff_t>(frameAt(toMs) * block));
    const platform::PcmFormat format{m_sound.sampleRate, m_sound.channels, m_sound.bitsPerSample};
    if (!m_output.Start(format, std::move(slice))) return kMciNoOutput;
    return kMciOk;
  }
  if (verb == "status") {
    if (words.size() != 3 || AsciiLower(words[2]) != "mode") return kMciUnknownCommand;
    if (answer) *answer = m_output.Playing() ? "playing" : "stopped";
    return kMciOk;
  }
  if (verb == "stop") {
    m_output.Stop();
    return kMciOk;
  }
  if (verb == "close") {
    m_output.Stop();
    // The empty alias is what lets the next open succeed.
    m_alias.clear();
    m_file.clear();
    m_sound = media::WavSound();
    return kMciOk;
  }
  return kMciUnknownCommand;
}

std::string MciErrorText(std::uint32_t number, const std::string& file) {
  // The comparison keeps 10000 + number from wrapping around 32 bits.
  const auto text = number <= 0xFFFFFFFFu - kErrorStringBase
                        ? resources::FindResourceString(static_cast<int>(kErrorStringBase + number))
                        : std::nullopt;
  if (!text) return "MCI Device not responding.";
  return Replace(std::string(*text), "%s", file);
}

std::int64_t SecondsOfDay() {
  const std::time_t now = std::time(nullptr);
  // Counts from midnight UTC, not local time; the retry uses differences only.
  return static_cast<std::int64_t>(now % kSecondsPerDay);
}

bool CanOpenForReading(const std::string& path) {
  return storage::OpenFile(path, storage::FileMode::kRead) != nullptr;
}

SoundPlayer::SoundPlayer(MciDevice& device, platform::AudioOutput& output,
                         platform::MessageService& messages, SecondsClock clock)
    : m_device(device), m_output(output), m_messages(messages), m_clock(std::move(clock)) {}

std::string SoundPlayer::RecordingFile(const std::string& base) {
  if (m_eightBit) return base + ".wav";
  const std::string sixteen = base + ".16";
  // Testing for the file first avoids querying the outputs for recordings without a ".16" form.
  // The answer is then kept for the player's lifetime, so later changes of outputs go unnoticed.
  if (!CanOpenForReading(sixteen)) return base + ".wav";
  if (!m_sixteenBitPlays)
    m_sixteenBitPlays = SupportsWaveFormat(11, 1, 16);
  return *m_sixteenBitPlays ? sixteen : base + ".wav";
}

bool SoundPlayer::OpenSound(const std::string& base) {
  const std::string file = RecordingFile(base);
  const std::uint32_t error =
      m_device.SendString("open " + file + " type waveaudio alias " + std::string(kAlias), nullptr);
  if (error != kMciOk) {
    const std::string text = MciErrorText(error, file);
    char caption[40];
    std::snprintf(caption, sizeof caption, "MCI Error #%u", static_cast<unsigned>(error));
    if (!text.empty()) m_messages.ShowMessage(text, caption, platform::MessageIcon::kError);
    return false;
  }
  if (m_device.SendString("set " + std::string(kAlias) + " time format ms", nullptr) != kMciOk) {
    m_messages.ShowMessage(
        "Unable to set Audio time format.",
        std::string(resources::FindResourceString(resources::kStringTitle).value_or("")),
        platform::MessageIcon::kError);
    return false;
  }
  return true;
}

bool SoundPlayer::PlaySound(std::string_view start, std::string_view end) {
  // Fractions are lost: "12.7" reads as 12 and becomes 12000 ms.
  const long from = ReadLong(start) * 1000;
  // Zero stands for "no end given", so an `end` of "0" or one without leading digits also plays to
  // the end.
  const long to = end.empty() ? 0 : ReadLong(end) * 1000;
  char command[80];
  if (to != 0) {
    std::snprintf(command, sizeof command, "play dictaudio from %ld to %ld", from, to);
  } else {
    std::snprintf(command, sizeof command, "play dictaudio from %ld", from);
  }
  const std::int64_t first = m_clock();
  for (;;) {
    // Every error is retried, including lasting ones such as a position out of range, so the
    // calling thread can be held for the full retry time.
    if (m_device.SendString(command, nullptr) == kMciOk) return true;
    // Elapsed time of day, also across midnight.
    const std::int64_t elapsed =
        ((m_clock() - first) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
    // Starting at 86399 and now reading 1, the difference -86398 becomes 2, so the retry continues
    // past midnight. As the clock ticks in whole seconds, giving up takes between two and three
    // seconds.
    if (elapsed > kPlayRetrySeconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool SoundPlayer::StopSound() {
  return m_device.SendString("stop dictaudio", nullptr) == kMciOk;
}

bool SoundPlayer::CloseSound() {
  return m_device.SendString("close dictaudio", nullptr) == kMciOk;
}

bool SoundPlayer::IsPlaying() {
  std::string answer;
  // An error, such as no sound being open, counts as not playing, so a caller polling this also
  // stops waiting after a close.
  if (m_device.SendString("status dictaudio mode", &answer) != kMciOk) return false;
  return answer.compare(0, 7, "playing") == 0;
}

bool SoundPlayer::SupportsWaveFormat(int rate, int channels, int bits) {
  const std::uint32_t bit = WaveFormatBit(rate, channels, bits);
  if (bit == 0) return false;
  const std::vector<std::uint32_t> formats = m_output.DeviceFormats();
  // Testing before decrementing lets the unsigned index run down to 0 without wrapping, and an
  // empty list skips the loop.
  for (std::size_t i = formats.size(); i-- > 0;)
    if (formats[i] & bit) return true;
  return false;
}

}  // namespace veltrix::page
