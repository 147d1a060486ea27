/*
 * Checks speech recordings from two sides: the names and the key-sound table, which need nothing
 * installed, and the speaking itself, which needs the espeak-ng program. Tests that really speak
 * first try it through HaveEspeak and skip when that fails, so a machine without the program still
 * passes. The fixture's tests write below a temporary directory of their own. The search test
 * changes PATH for the whole process, so it saves the value first and sets it back at its end.
 */
#include "tools/veltrix-build/recordings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/temp_dir.h"

namespace veltrix::build {
namespace {

namespace fs = std::filesystem;

// Speaks one letter for real instead of looking for a file, so a program that is installed but
// cannot produce sound also counts as absent.
bool HaveEspeak() {
  std::string error;
  media::WavSound sound;
  return SpeakText("a", SpeechOptions{}, sound, error);
}

class RecordingsTest : public ::testing::Test {
 protected:
  void SetUp() override {}
  // Declared ahead of m_dir because members are initialised in the order of declaration and m_dir
  // takes its path from this one.
  veltrix::testing::TempDir m_temp{"recordings_test"};
  fs::path m_dir = m_temp.path();
};

TEST_F(RecordingsTest, WritesBothFormsOfASpokenWord) {
  if (!HaveEspeak()) GTEST_SKIP() << "espeak-ng is not installed";
  const std::string base = (m_dir / EntryRecordingBase(3, 57)).string();
  std::string error;
  ASSERT_TRUE(MakeRecording("whale", base, SpeechOptions{}, error)) << error;
  media::WavSound sixteen, eight;
  ASSERT_EQ(media::WavFaultOf(media::ReadWavFile(base + ".16", sixteen)), media::WavFault::kOk);
  ASSERT_EQ(media::WavFaultOf(media::ReadWavFile(base + ".wav", eight)), media::WavFault::kOk);
  EXPECT_EQ(sixteen.sampleRate, 11025u);
  EXPECT_EQ(sixteen.channels, 1);
  EXPECT_EQ(sixteen.bitsPerSample, 16);
  EXPECT_EQ(eight.bitsPerSample, 8);
  // Both forms must last equally long, although a frame takes half the bytes at 8 bits.
  EXPECT_EQ(eight.FrameCount(), sixteen.FrameCount());
  EXPECT_GT(sixteen.FrameCount(), 11025u / 10) << "a word lasts longer than a tenth of a second";
}

TEST_F(RecordingsTest, TreatsTheTextAsWordsNeverAsOptionsOrCommands) {
  if (!HaveEspeak()) GTEST_SKIP() << "espeak-ng is not installed";
  const fs::path victim = m_dir / "victim";
  // Each text would create the victim file if it were taken as an output option or run by a shell.
  // SpeakText must succeed as well, because refusing the text would also leave no file behind.
  const std::string texts[] = {
      "-w " + victim.string(),
      "; touch " + victim.string(),
      "$(touch " + victim.string() + ")",
      "`touch " + victim.string() + "`",
  };
  for (const std::string& text : texts) {
    std::string error;
    media::WavSound sound;
    EXPECT_TRUE(SpeakText(text, SpeechOptions{}, sound, error)) << text << ": " << error;
    EXPECT_FALSE(fs::exists(victim)) << text;
  }
}

TEST_F(RecordingsTest, ReportsAMissingSpeechProgramClearly) {
  SpeechOptions options;
  options.program = "veltrix-no-such-speech-program";
  std::string error;
  EXPECT_FALSE(MakeRecording("cat", (m_dir / "cat").string(), options, error));
  EXPECT_NE(error.find("veltrix-no-such-speech-program was not found"), std::string::npos) << error;
  EXPECT_NE(error.find("espeak-ng"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(m_dir / "cat.wav"));
}

TEST_F(RecordingsTest, FindsTheSpeechProgramOnlyWhereItCanBeStarted) {
  const fs::path bin = m_dir / "bin";
  fs::create_directories(bin / "sub");
  // The temporary stream is closed at the end of its statement, so the content is written before
  // the permissions change.
  const auto write = [](const fs::path& path, fs::perms perms) {
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, perms);
  };
  write(bin / "speaks", fs::perms::owner_all);
  write(bin / "plain", fs::perms::owner_read | fs::perms::owner_write);
  const char* saved = std::getenv("PATH");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  const std::string previous = saved != nullptr ? saved : "";
  // The first directory does not exist, so the search has to go on to the second.
  setenv("PATH", ("/nonexistent:" + bin.string()).c_str(), 1);
  const struct {
    std::string program;
    bool found;
  } cases[] = {
      {"speaks", true},                     // on PATH, executable
      {"plain", false},                     // on PATH, not executable
      {"sub", false},                       // a directory
      {"veltrix-no-such-program", false},   // nowhere
      {(bin / "speaks").string(), true},    // a path, executable
      {(bin / "plain").string(), false},    // a path, not executable
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeechProgramFound(c.program), c.found) << c.program;
  setenv("PATH", previous.c_str(), 1);
}

TEST(RecordingNames, FollowTheDataDirectoryLayout) {
  EXPECT_EQ(EntryRecordingBase(3, 57), "Sounds/wave03/snd03057");
  EXPECT_EQ(EntryRecordingBase(12, 5), "Sounds/wave12/snd12005");
  EXPECT_EQ(KeySoundBase(1), "Sounds/orv1001");
  EXPECT_EQ(KeySoundBase(44), "Sounds/orv1044");
}

TEST(RecordingNames, KeySoundsCoverOneToFortyFourWithDistinctWords) {
  std::set<std::string_view> words;
  for (int n = 1; n <= kKeySoundCount; ++n) {
    const KeySound* k = FindKeySound(n);
    ASSERT_NE(k, nullptr) << n;
    EXPECT_EQ(k->number, n);
    EXPECT_FALSE(k->symbol.empty());
    // insert reports false for a repeated word, so two key sounds with the same example fail here.
    EXPECT_TRUE(words.insert(k->example).second) << k->example;
  }
  EXPECT_EQ(FindKeySound(0), nullptr);
  EXPECT_EQ(FindKeySound(45), nullptr);
}

}  // namespace
}  // namespace veltrix::build
