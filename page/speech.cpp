#include "page/speech.h"

#include <dlfcn.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <string>

namespace veltrix::page {
namespace {

// libespeak-ng, loaded at the first Speak: the reader starts without it and
// the sound libraries it brings (a fifth of what the reader maps at start).
// Loaded by its fixed name from the system's library directories.
struct SpeechLibrary {
  decltype(&espeak_Initialize) initialize = nullptr;
  decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
  decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
  decltype(&espeak_Synth) synth = nullptr;
};

// Null when the library or one of its functions cannot be had.
const SpeechLibrary* Library() {
  static const std::optional<SpeechLibrary> library = []() -> std::optional<SpeechLibrary> {
    void* handle = dlopen("libespeak-ng.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::nullopt;
    SpeechLibrary l;
    l.initialize = reinterpret_cast<decltype(l.initialize)>(dlsym(handle, "espeak_Initialize"));
    l.setSynthCallback =
        reinterpret_cast<decltype(l.setSynthCallback)>(dlsym(handle, "espeak_SetSynthCallback"));
    l.setVoiceByName =
        reinterpret_cast<decltype(l.setVoiceByName)>(dlsym(handle, "espeak_SetVoiceByName"));
    l.synth = reinterpret_cast<decltype(l.synth)>(dlsym(handle, "espeak_Synth"));
    if (!l.initialize || !l.setSynthCallback || !l.setVoiceByName || !l.synth) {
      dlclose(handle);
      return std::nullopt;
    }
    return l;
  }();
  return library ? &*library : nullptr;
}

struct Collected {
  std::vector<std::uint8_t>* frames = nullptr;
  std::size_t limit = 0;  // bytes
};

// espeak-ng hands the samples of each chunk to this callback; the chunk's
// events carry the user data given to espeak_Synth.
int Collect(short* samples, int count, espeak_EVENT* events) {
  if (!events || !events->user_data) return 1;
  auto* out = static_cast<Collected*>(events->user_data);
  if (!samples || count <= 0) return 0;
  for (int i = 0; i < count && out->frames->size() + 2 <= out->limit; ++i) {
    const auto sample = static_cast<std::uint16_t>(samples[i]);
    out->frames->push_back(static_cast<std::uint8_t>(sample & 0xFF));
    out->frames->push_back(static_cast<std::uint8_t>(sample >> 8));
  }
  // 1 stops the synthesis once the sound is as long as it may be.
  return out->frames->size() + 2 > out->limit ? 1 : 0;
}

// The library keeps one state per process: it is started once.
int SampleRate() {
  static const int rate = [] {
    const SpeechLibrary* library = Library();
    if (!library) return 0;
    const int r = library->initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (r > 0) library->setSynthCallback(Collect);
    return r;
  }();
  return rate;
}

}  // namespace

std::optional<SpokenSound> Speak(std::string_view utf8, std::string_view voice) {
  std::string text(utf8.substr(0, kMaxSpokenText));
  if (utf8.size() > kMaxSpokenText) {
    // A cut inside a character drops the part of it that is left.
    std::size_t lead = text.size();
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0 && static_cast<unsigned char>(text[lead - 1]) >= 0xC0) {
      const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
      const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
      if (text.size() - (lead - 1) < length) text.resize(lead - 1);
    }
  }
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  const int rate = SampleRate();
  if (rate <= 0) return std::nullopt;
  const SpeechLibrary& library = *Library();
  if (library.setVoiceByName(std::string(voice).c_str()) != EE_OK) return std::nullopt;

  SpokenSound sound;
  sound.format = platform::PcmFormat{static_cast<std::uint32_t>(rate), 1, 16};
  Collected collected{&sound.frames,
                      std::size_t{kMaxSpokenSeconds} * static_cast<std::size_t>(rate) * 2};
  const espeak_ERROR result = library.synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                            espeakCHARS_UTF8, nullptr, &collected);
  if (result != EE_OK || sound.frames.empty()) return std::nullopt;
  return sound;
}

}  // namespace veltrix::page
