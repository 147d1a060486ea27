// The audio output through Qt's real sink, played to a sound server of the
// test's own: a private PulseAudio instance with a null sink, in its own
// runtime directory, started for the suite and stopped at its end. Skipped
// where the server is not installed.

#include "platform/qt_audio_output.h"

#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "media/wav.h"
#include "page/sound.h"
#include "page/speech.h"
#include "platform/loaded_audio_output.h"
#include "platform/messages.h"
#include "tests/qt_application.h"
#include "tests/temp_dir.h"

// Plays silent recordings and spoken words to a private sound server and checks that playback
// starts, ends by itself and stops on request. Recordings are written as WAV files and go through
// a SoundPlayer, while speech goes straight to the output's Start. The suite shares one server,
// whose process id and scratch directory are static; an id of 0 makes each test skip. The
// environment is set before the server is spawned, so the child inherits it and clients in this
// process find the same socket.
extern char** environ;

namespace veltrix::platform {
namespace {

namespace fs = std::filesystem;

class PrivateSoundServer : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. A server that cannot be spawned, or that shows
  // no socket in time, leaves s_server at 0, so the tests are skipped and not failed.
  static void SetUpTestSuite() {
    s_temp = std::make_unique<veltrix::testing::TempDir>("veltrix-pulse");
    s_dir = s_temp->path();
    fs::create_directories(s_dir / "run");
    fs::create_directories(s_dir / "config");
    // Clients of this program never start a server of their own.
    std::ofstream(s_dir / "client.conf") << "autospawn = no\n";
    const std::string socket = (s_dir / "native").string();
    ::setenv("PULSE_RUNTIME_PATH", (s_dir / "run").c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", (s_dir / "client.conf").c_str(), 1);
    ::setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (s_dir / "config").c_str(), 1);

    // With -n the server loads no default script, so the two -L modules are what it gets: a sink
    // that discards sound and the socket clients connect to. It does not daemonize, so the spawned
    // process id stays the server's own, and it does not exit when idle between tests.
    std::vector<std::string> args = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--use-pid-file=no",
        "--log-target=stderr",
        "--log-level=0",
        "-L",
        "module-null-sink",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + socket};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // After a failed spawn the process id is unspecified, so it is put back to 0.
    if (::posix_spawnp(&s_server, "pulseaudio", nullptr, nullptr, argv.data(), environ) != 0) {
      s_server = 0;
      return;
    }
    // Ready once its socket exists.
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) ::usleep(50 * 1000);
    // The wait above lasts at most 200 times 50 ms, ten seconds.
    if (!fs::exists(socket)) StopServer();
  }
  static void TearDownTestSuite() {
    StopServer();
    fs::remove_all(s_dir);
  }
  // Does nothing when no server runs, so teardown may call it after setup already has. The guard
  // matters: kill with 0 would signal this process's whole group. waitpid reaps the child before
  // its id is forgotten.
  static void StopServer() {
    if (s_server <= 0) return;
    ::kill(s_server, SIGTERM);
    int status = 0;
    ::waitpid(s_server, &status, 0);
    s_server = 0;
  }
  void SetUp() override {
    if (s_server <= 0) GTEST_SKIP() << "no PulseAudio server (pulseaudio) to play to";
  }

  // Writes a mono recording of silence and returns its path without the extension, which is the
  // form OpenSound is given. Eight-bit WAV samples are unsigned, so their silence is 0x80, while
  // 16-bit silence is 0. The player's setEightBit has to match the width written here.
  std::string Recording(const char* name, double seconds, std::uint16_t bits) {
    media::WavSound sound;
    sound.sampleRate = media::kRecordingRate;
    sound.channels = 1;
    sound.bitsPerSample = bits;
    const auto frames = static_cast<std::size_t>(seconds * media::kRecordingRate);
    sound.data.assign(frames * (bits / 8u), bits == 8 ? 0x80 : 0);
    const std::string base = (s_dir / name).string();
    EXPECT_TRUE(media::WriteWavFile(base + (bits == 8 ? ".wav" : ".16"), sound));
    return base;
  }

  static inline fs::path s_dir;
  static inline std::unique_ptr<veltrix::testing::TempDir> s_temp;
  static inline pid_t s_server = 0;
};

// Polls as the reader does, with the event loop running meanwhile.
bool PlaysUntilItEnds(page::SoundPlayer& player, int limitMs) {
  // Counts the waits asked for, not the clock, so the real limit can be somewhat longer.
  for (int waited = 0; waited < limitMs; waited += 50) {
    if (!player.IsPlaying()) return true;
    QTest::qWait(50);
  }
  return false;
}

TEST_F(PrivateSoundServer, RecordingsOpenPlayToTheirEndAndStop) {
  QtAudioOutput output;
  const std::vector<std::uint32_t> formats = output.DeviceFormats();
  ASSERT_FALSE(formats.empty());
  page::WaveAudioDevice device(output);
  RecordingMessages messages;
  page::SoundPlayer player(device, output, messages);
  EXPECT_TRUE(player.SupportsWaveFormat(11, 1, 16));
  EXPECT_TRUE(player.SupportsWaveFormat(11, 1, 8));

  for (const std::uint16_t bits : {std::uint16_t{16}, std::uint16_t{8}}) {
    SCOPED_TRACE(bits);
    player.setEightBit(bits == 8);
    const std::string base = Recording(bits == 8 ? "short8" : "short16", 0.3, bits);
    ASSERT_TRUE(player.OpenSound(base));
    ASSERT_TRUE(player.PlaySound("0"));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(PlaysUntilItEnds(player, 10000));
    EXPECT_TRUE(player.CloseSound());
  }

  // A long recording stopped while it plays.
  player.setEightBit(false);
  // Five seconds of sound against a wait of 100 ms: when IsPlaying turns false, it is the stop
  // that did it and not the end of the recording.
  ASSERT_TRUE(player.OpenSound(Recording("long", 5, 16)));
  ASSERT_TRUE(player.PlaySound("0"));
  QTest::qWait(100);
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(player.StopSound());
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(player.CloseSound());
  EXPECT_TRUE(messages.messages.empty());
}

// Whether the reader's audio module is mapped into this process.
bool AudioModuleLoaded() {
  // On Linux this lists the file behind each mapping, so a loaded shared object shows up by its
  // file name.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(LoadedAudioOutput::moduleFileName()) != std::string::npos) return true;
  return false;
}

// The first check needs a process in which nothing has loaded the module yet; the other tests here
// use QtAudioOutput directly and so leave it unloaded.
TEST_F(PrivateSoundServer, TheReadersOutputLoadsItsModuleAtTheFirstSoundAndPlaysThroughIt) {
  LoadedAudioOutput output;
  // Asking whether it plays, or stopping it, loads nothing.
  EXPECT_FALSE(output.Playing());
  output.Stop();
  EXPECT_FALSE(AudioModuleLoaded());
  const std::vector<std::uint32_t> formats = output.DeviceFormats();
  EXPECT_TRUE(AudioModuleLoaded());
  ASSERT_FALSE(formats.empty());
  // The output behind the module must report just what the directly linked one does.
  EXPECT_EQ(formats, QtAudioOutput().DeviceFormats());
  page::WaveAudioDevice device(output);
  RecordingMessages messages;
  page::SoundPlayer player(device, output, messages);
  ASSERT_TRUE(player.OpenSound(Recording("loaded16", 0.3, 16)));
  ASSERT_TRUE(player.PlaySound("0"));
  EXPECT_TRUE(player.IsPlaying());
  EXPECT_TRUE(PlaysUntilItEnds(player, 10000));
  EXPECT_TRUE(player.CloseSound());
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PrivateSoundServer, SpeechPlaysThroughTheSameOutputToItsEndAndStops) {
  QtAudioOutput output;
  ASSERT_FALSE(output.DeviceFormats().empty());
  std::optional<page::SpokenSound> spoken = page::Speak("whale", page::kDictionaryVoice);
  ASSERT_TRUE(spoken.has_value()) << "espeak-ng or its English voice is missing";
  ASSERT_TRUE(output.Start(spoken->format, spoken->frames));
  EXPECT_TRUE(output.Playing());
  bool ended = false;
  for (int waited = 0; waited < 10000 && !ended; waited += 50) {
    ended = !output.Playing();
    if (!ended) QTest::qWait(50);
  }
  EXPECT_TRUE(ended);
  // A passage stopped while it is spoken.
  spoken = page::Speak("A very large sea mammal, often running deep.", page::kDictionaryVoice);
  ASSERT_TRUE(spoken.has_value());
  ASSERT_TRUE(output.Start(spoken->format, spoken->frames));
  QTest::qWait(100);
  EXPECT_TRUE(output.Playing());
  output.Stop();
  EXPECT_FALSE(output.Playing());
}

}  // namespace
}  // namespace veltrix::platform
