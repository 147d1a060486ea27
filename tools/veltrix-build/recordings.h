#pragma once
// Recordings of a data directory, spoken by espeak-ng.
//
// Every recording is stored twice, as the reader expects: BASE + ".16"
// (11025 Hz mono 16-bit) and BASE + ".wav" (11025 Hz mono 8-bit), both
// RIFF/WAVE files. Entry recordings of the children's dictionary live at
// "Sounds/waveDD/sndDDEEE" (document DD, entry EEE); the 44 sounds of the
// pronunciation key at "Sounds/orvN", N = 1001 ... 1044.
//
// The text to speak is data: it goes to espeak-ng in a file of its own, and
// the program is started with posix_spawnp and an argument vector, never
// through a shell, so no text can become an option or a command.

#include <string>
#include <string_view>

#include "media/key_sounds.h"
#include "media/wav.h"

namespace veltrix::build {

struct SpeechOptions {
  std::string program = "espeak-ng";  // looked up on PATH
  std::string voice = "en-us";
  int wordsPerMinute = 140;
};

// Whether `program` can be started: a path that names an executable file, or
// a name found as one in a directory of $PATH.
bool SpeechProgramFound(const std::string& program);

// Speaks `text` and reads the result. False with a message for a person in
// `error` when the program is missing, fails, or writes no playable sound.
bool SpeakText(std::string_view text, const SpeechOptions& options, media::WavSound& sound,
               std::string& error);

// Writes `basePath` + ".16" and `basePath` + ".wav", creating missing directories.
bool WriteRecordingForms(const media::WavSound& sound, const std::string& basePath,
                         std::string& error);

// SpeakText, then WriteRecordingForms.
bool MakeRecording(std::string_view text, const std::string& basePath, const SpeechOptions& options,
                   std::string& error);

// "Sounds/wave03/snd03057" for document 3, entry 57 (relative, '/' separated).
std::string EntryRecordingBase(int document, int entry);
// "Sounds/orv1001" for key sound 1.
std::string KeySoundBase(int number);

// The pronunciation key's sounds (media/key_sounds.h).
using media::FindKeySound;
using media::KeySound;
using media::kKeySoundCount;

}  // namespace veltrix::build
