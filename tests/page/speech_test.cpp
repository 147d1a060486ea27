// Speech through the espeak-ng library: what it makes of a headword, of
// nothing and of too much.

#include "page/speech.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrix::page {
namespace {

TEST(Speech, SpeaksAHeadwordAsSixteenBitMonoAndLongerTextForLonger) {
  const std::optional<SpokenSound> word = Speak("whale", kDictionaryVoice);
  ASSERT_TRUE(word.has_value()) << "espeak-ng or its English voice is missing";
  EXPECT_EQ(word->format.channels, 1);
  EXPECT_EQ(word->format.bitsPerSample, 16);
  EXPECT_GE(word->format.sampleRate, 8000u);
  EXPECT_EQ(word->frames.size() % 2, 0u);
  const double seconds = word->frames.size() / 2.0 / word->format.sampleRate;
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 3.0);
  // Not silence.
  int loud = 0;
  for (std::size_t i = 0; i + 1 < word->frames.size(); i += 2) {
    const auto sample = static_cast<std::int16_t>(word->frames[i] | (word->frames[i + 1] << 8));
    loud += (sample > 2000 || sample < -2000) ? 1 : 0;
  }
  EXPECT_GT(loud, 100);
  const std::optional<SpokenSound> passage =
      Speak("A very large sea mammal, often running deep.", kDictionaryVoice);
  ASSERT_TRUE(passage.has_value());
  EXPECT_GT(passage->frames.size(), 2 * word->frames.size());
}

TEST(Speech, SaysNothingForNoTextOrAnUnknownVoiceAndStopsAtItsLimits) {
  const struct {
    std::string text;
    std::string voice;
  } nothing[] = {{"", "en"}, {" \t\n", "en"}, {"whale", "no-such-voice"}};
  for (const auto& c : nothing) EXPECT_FALSE(Speak(c.text, c.voice).has_value()) << c.voice;
  // Far more text than is spoken: cut at the text limit (inside a
  // character too), and never longer than the longest sound.
  std::string longText;
  while (longText.size() < 3 * kMaxSpokenText) longText += "caf\xC3\xA9 ";
  const std::optional<SpokenSound> sound = Speak(longText, kDictionaryVoice);
  ASSERT_TRUE(sound.has_value());
  EXPECT_LE(sound->frames.size(),
            std::size_t{kMaxSpokenSeconds} * sound->format.sampleRate * 2);
}

}  // namespace
}  // namespace veltrix::page
