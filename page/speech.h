#pragma once
// Speech: a headword or a passage spoken by espeak-ng (the library, loaded
// at the first call) into PCM that the reader plays through the same audio output as its
// recordings. The synthesis runs on the calling thread and returns the whole
// sound; it is bounded in text and in length of sound.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/audio_output.h"

namespace veltrix::page {

// The most text spoken at once (bytes of UTF-8) and the longest sound made.
inline constexpr std::size_t kMaxSpokenText = 4000;
inline constexpr std::uint32_t kMaxSpokenSeconds = 120;

// The voice of the dictionaries we read (GCIDE, WordNet and our own): English.
inline constexpr std::string_view kDictionaryVoice = "en";

struct SpokenSound {
  platform::PcmFormat format;  // 16-bit mono at espeak-ng's rate
  std::vector<std::uint8_t> frames;
};

// `utf8` spoken in `voice` (an espeak-ng voice or language name); nothing
// when the library or the voice cannot be had or there is nothing to say.
// Text past kMaxSpokenText is not spoken; the sound stops at kMaxSpokenSeconds.
std::optional<SpokenSound> Speak(std::string_view utf8, std::string_view voice);

}  // namespace veltrix::page
