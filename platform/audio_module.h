#pragma once
// The entry point of the audio output module (veltrix_audio): a function of
// C linkage that makes a QtAudioOutput, owned by the caller.

#include "platform/audio_output.h"

namespace veltrix::platform {

using AudioModuleCreate = AudioOutput* (*)();
inline constexpr const char* kAudioModuleCreateName = "veltrix_create_audio_output";

}  // namespace veltrix::platform
