/*
 * Exercises the recording player from choosing a file, through the command strings it sends, to
 * the bytes that reach the audio output. Most tests run it on a WaveAudioDevice, which reads real
 * wave files from a temporary directory and hands their samples to a recording output. The others
 * use a scripted device that logs commands and returns chosen errors, so exact wording and retries
 * can be checked. In both set-ups the open recording is known by the alias dictaudio, and refusals
 * to open are read back from the recorded messages.
 */
#include "page/sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio_output.h"
#include "platform/messages.h"
#include "tests/temp_dir.h"

namespace veltrix::page {
namespace {

namespace fs = std::filesystem;

media::WavSound Tone(std::uint16_t bits, std::uint16_t channels, std::size_t frames) {
  media::WavSound sound;
  sound.sampleRate = media::kRecordingRate;
  sound.channels = channels;
  sound.bitsPerSample = bits;
  // Silence depends on the width: 8-bit wave samples are unsigned with their midpoint at 0x80,
  // 16-bit ones are signed around 0. The size counts whole frames, so 100 frames of 16-bit mono
  // make 200 bytes.
  sound.data.assign(frames * sound.BlockAlign(), bits == 8 ? 0x80 : 0);
  return sound;
}

class SoundTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }
  void Write(const std::string& name, const media::WavSound& sound) {
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
    ASSERT_TRUE(media::WriteWavFile(Path(name), sound).ok());
  }

  // Declaration order matters here: the path is taken from the temporary directory and the device
  // is built on the output, so each must come after what it uses.
  veltrix::testing::TempDir m_temp{"media-sound"};
  fs::path m_dir = m_temp.path();
  platform::RecordingAudioOutput m_output;
  platform::RecordingMessages m_messages;
  WaveAudioDevice m_device{m_output};
};

// A device that records the commands and answers from a script.
class ScriptedDevice final : public MciDevice {
 public:
  std::uint32_t SendString(std::string_view command, std::string* answer) override {
    // Logged before any answer is chosen, so refused commands are counted too.
    commands.emplace_back(command);
    if (answer) *answer = status;
    if (command.substr(0, 4) == "open") return openError;
    if (command.substr(0, 3) == "set") return setError;
    if (command.substr(0, 4) == "play") return playError;
    return 0;
  }
  std::vector<std::string> commands;
  std::uint32_t openError = 0, setError = 0, playError = 0;
  std::string status = "stopped";
};

TEST_F(SoundTest, SixteenBitFormIsPreferredUnlessEightBitIsAsked) {
  Write("both.16", Tone(16, 1, 100));
  Write("both.wav", Tone(8, 1, 100));
  Write("only.wav", Tone(8, 1, 100));
  SoundPlayer player(m_device, m_output, m_messages);
  struct Case {
    bool eightBit;
    const char* base;
    const char* opened;
  } cases[] = {{false, "both", "both.16"}, {false, "only", "only.wav"}, {true, "both", "both.wav"}};
  for (const Case& c : cases) {
    player.setEightBit(c.eightBit);
    ASSERT_TRUE(player.OpenSound(Path(c.base))) << c.base;
    EXPECT_EQ(m_device.openFile(), Path(c.opened));
    ASSERT_TRUE(player.PlaySound("0"));
    ASSERT_FALSE(m_output.played.empty());
    // Index 5 is the first letter after the dot: '1' in "both.16", 'w' in "only.wav". A wave file
    // here holds 8 bits even when the player was not asked for them.
    EXPECT_EQ(m_output.played.back().format.bitsPerSample,
              c.eightBit || c.opened[5] == 'w' ? 8 : 16);
    EXPECT_TRUE(player.StopSound());
    EXPECT_TRUE(player.CloseSound());
  }
  EXPECT_TRUE(m_messages.messages.empty());
}

TEST_F(SoundTest, PlaysToTheEndAndIsPolledUntilItEnds) {
  Write("word.wav", Tone(16, 2, media::kRecordingRate * 2));  // two seconds of stereo
  SoundPlayer player(m_device, m_output, m_messages);
  ASSERT_TRUE(player.OpenSound(Path("word")));
  EXPECT_FALSE(player.IsPlaying());
  ASSERT_TRUE(player.PlaySound("0"));
  // Two seconds at four bytes a frame, two channels of two bytes each.
  EXPECT_EQ(m_output.played.back().bytes, media::kRecordingRate * 2 * 4);
  EXPECT_TRUE(player.IsPlaying());
  m_output.finish();
  EXPECT_FALSE(player.IsPlaying());

  // From one second on: the second half only.
  ASSERT_TRUE(player.PlaySound("1"));
  EXPECT_EQ(m_output.played.back().bytes, media::kRecordingRate * 4);
  EXPECT_TRUE(player.StopSound());
  EXPECT_FALSE(player.IsPlaying());
  // Past the end of the recording the device refuses, and the retry gives up.
  int tick = 0;
  // This clock gains a second with each reading, so the retry period runs out without real
  // waiting. The second player opens nothing itself; it shares the device, where the first
  // player's two-second recording is still open.
  SoundPlayer late(m_device, m_output, m_messages, [&tick] { return tick++; });
  EXPECT_FALSE(late.PlaySound("5"));
  EXPECT_TRUE(player.CloseSound());
  // Closed: nothing is open under the alias any more.
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(m_device.SendString("stop dictaudio", nullptr), kMciUnknownDevice);
}

TEST_F(SoundTest, PlayCommandsCarryMilliseconds) {
  ScriptedDevice device;
  SoundPlayer player(device, m_output, m_messages);
  ASSERT_TRUE(player.PlaySound("0"));
  ASSERT_TRUE(player.PlaySound("1", "3"));
  // An empty end position counts as none: the command carries no "to" part.
  ASSERT_TRUE(player.PlaySound("2", ""));
  EXPECT_EQ(device.commands,
            (std::vector<std::string>{"play dictaudio from 0", "play dictaudio from 1000 to 3000",
                                      "play dictaudio from 2000"}));
  // The answer need not be exactly "playing" to count as playing.
  device.status = "playing back";
  EXPECT_TRUE(player.IsPlaying());
  device.status = "paused";
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(SoundTest, RefusedPlayIsRetriedForAboutTwoSecondsAlsoOverMidnight) {
  // 86399 is the last second of a day, so the clock falls back to 0 during the retries. A plain
  // difference would then be negative, and the time limit would not be reached.
  for (const std::int64_t start : {std::int64_t{500}, std::int64_t{86399}}) {
    ScriptedDevice device;
    device.playError = kMciHardware;
    std::int64_t now = start;
    int reads = 0;
    // Each read of the clock moves it on half a second.
    SoundPlayer player(device, m_output, m_messages, [&] {
      // Integer division gives each second two readings: from 86399 the player sees 86399, 86399,
      // 0, 0, 1, 1.
      const std::int64_t seconds = now + reads / 2;
      ++reads;
      return seconds % 86400;
    });
    EXPECT_FALSE(player.PlaySound("0"));
    EXPECT_GE(device.commands.size(), 4u) << start;
    EXPECT_LE(device.commands.size(), 8u) << start;
    // A play that is given up reports failure by its result alone, without a message.
    EXPECT_TRUE(m_messages.messages.empty());
  }
}

TEST_F(SoundTest, OpenErrorsAreShownWithTheirNumber) {
  ScriptedDevice device;
  SoundPlayer player(device, m_output, m_messages);
  device.openError = 5;  // a number the string table has no text for
  EXPECT_FALSE(player.OpenSound(Path("x")));
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].text, "MCI Device not responding.");
  EXPECT_EQ(m_messages.messages[0].caption, "MCI Error #5");
  EXPECT_EQ(device.commands.size(), 1u);  // nothing more is sent

  device.openError = 0;
  device.setError = kMciUnknownCommand;
  EXPECT_FALSE(player.OpenSound(Path("x")));
  ASSERT_EQ(m_messages.messages.size(), 2u);
  EXPECT_EQ(m_messages.messages[1].text, "Unable to set Audio time format.");
  // The log also holds the earlier open attempts, so only its last command is compared.
  EXPECT_EQ(device.commands.back(), "set dictaudio time format ms");
}

TEST_F(SoundTest, BadRecordingsAreRefusedNamingTheFile) {
  Write("good.wav", Tone(8, 1, 10));
  const std::vector<std::uint8_t> good = [&] {
    std::vector<std::uint8_t> bytes = media::WriteWav(Tone(8, 1, 10));
    return bytes;
  }();
  // Each case spoils one part of a good file. The truncated one stops at byte 30, inside the
  // format chunk, whose 16-byte body starts at byte 20.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + 30)},
      {"badchunk",
       [&] {
         auto b = good;
         // The low bytes of the format chunk's size: it now claims at least 65535 bytes, far more
         // than the file has.
         b[16] = 0xFF;
         b[17] = 0xFF;
         return b;
       }()},
      {"unsupported",
       [&] {
         auto b = good;
         // The format tag, 1 for plain PCM, becomes 3, which is floating point.
         b[20] = 3;
         return b;
       }()},
      {"datapastend",
       [&] {
         auto b = good;
         // The data size now claims 240 bytes where only 10 follow.
         b[40] = 0xF0;
         return b;
       }()},
  };
  SoundPlayer player(m_device, m_output, m_messages);
  for (const Case& c : cases) {
    const std::string file = Path(std::string(c.name) + ".wav");
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), out);
    std::fclose(out);
    m_messages.messages.clear();
    EXPECT_FALSE(player.OpenSound(Path(c.name))) << c.name;
    ASSERT_EQ(m_messages.messages.size(), 1u) << c.name;
    EXPECT_EQ(m_messages.messages[0].caption, "MCI Error #296") << c.name;
    EXPECT_NE(m_messages.messages[0].text.find("'" + file + "'"), std::string::npos);
  }
  m_messages.messages.clear();
  EXPECT_FALSE(player.OpenSound(Path("missing")));
  ASSERT_EQ(m_messages.messages.size(), 1u);
  EXPECT_EQ(m_messages.messages[0].text, "Cannot find the file '" + Path("missing.wav") + "'.");
  // A directory of the recording's name is no recording either.
  fs::create_directories(Path("folder.wav"));
  EXPECT_FALSE(player.OpenSound(Path("folder")));
  // The same player still opens a good file after six refusals.
  EXPECT_TRUE(player.OpenSound(Path("good")));
}

TEST_F(SoundTest, WaveFormatsAreTestedOnEveryOutput) {
  // Each sample rate has four bits: stereo doubles the value and 16 bits multiply it by four. So
  // 22 stereo 8-bit is 0x10 * 2 = 0x20, and 44 stereo 16-bit is 0x100 * 2 * 4 = 0x800.
  // Combinations without a bit give 0.
  EXPECT_EQ(WaveFormatBit(11, 1, 8), 0x1u);
  EXPECT_EQ(WaveFormatBit(11, 1, 16), platform::kWave11Mono16);
  EXPECT_EQ(WaveFormatBit(22, 2, 8), 0x20u);
  EXPECT_EQ(WaveFormatBit(44, 2, 16), 0x800u);
  EXPECT_EQ(WaveFormatBit(48, 1, 16), 0u);
  EXPECT_EQ(WaveFormatBit(11, 3, 16), 0u);
  EXPECT_EQ(WaveFormatBit(11, 1, 24), 0u);

  SoundPlayer player(m_device, m_output, m_messages);
  m_output.formats = {};
  EXPECT_FALSE(player.SupportsWaveFormat(11, 1, 16));
  // One mask per output; a format counts as supported if any output has its bit, so 8-bit sound is
  // found on the second.
  m_output.formats = {0x4, 0x1};  // only device 0 plays 16 bits
  EXPECT_TRUE(player.SupportsWaveFormat(11, 1, 16));
  EXPECT_TRUE(player.SupportsWaveFormat(11, 1, 8));
  EXPECT_FALSE(player.SupportsWaveFormat(22, 1, 16));
  // No bit exists for 48, and the resulting 0 must not pass as a match.
  EXPECT_FALSE(player.SupportsWaveFormat(48, 1, 16));
}

TEST_F(SoundTest, DeviceRefusesWhatItCannotDo) {
  Write("a.wav", Tone(8, 1, media::kRecordingRate));
  const std::string file = Path("a.wav");
  // The commands run in order on one device, so their order is part of the test: play fails until
  // the fourth command opens the alias, and the fifth finds it taken. The recording lasts 1000 ms,
  // which puts 2000 out of range.
  struct Case {
    std::string command;
    std::uint32_t error;
  } cases[] = {
      {"", kMciUnknownCommand},
      {"play dictaudio from 0", kMciUnknownDevice},
      {"open " + file + " type waveaudio", kMciMissingArgument},
      {"open " + file + " type waveaudio alias dictaudio", 0},
      {"open " + file + " type waveaudio alias dictaudio", kMciAliasInUse},
      {"set dictaudio time format frames", kMciUnknownCommand},
      {"play dictaudio from x", kMciMissingArgument},
      {"play dictaudio from 500 to 100", kMciOutOfRange},
      {"play dictaudio from 0 to 2000", kMciOutOfRange},
      {"play other from 0", kMciUnknownDevice},
      {"rewind dictaudio", kMciUnknownCommand},
      {"PLAY DictAudio FROM 0 TO 1000", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m_device.SendString(c.command, nullptr), c.error) << c.command;
  // The output still exists but turns the sound down; the device reports that with the same error
  // as having no output.
  m_output.accepts = false;
  EXPECT_EQ(m_device.SendString("play dictaudio from 0", nullptr), kMciNoOutput);
  // Without any output device nothing opens.
  EXPECT_EQ(m_device.SendString("close dictaudio", nullptr), 0u);
  // With the alias just closed, the refusal below comes from the missing output and not from a
  // name in use.
  m_output.formats = {};
  EXPECT_EQ(m_device.SendString("open " + file + " type waveaudio alias dictaudio", nullptr),
            kMciNoOutput);
}

}  // namespace
}  // namespace veltrix::page
