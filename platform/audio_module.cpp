// The audio output module: Qt Multimedia's output, loaded by
// LoadedAudioOutput at the reader's first sound.

#include "platform/audio_module.h"
#include "platform/qt_audio_output.h"

extern "C" __attribute__((visibility("default"))) veltrix::platform::AudioOutput*
veltrix_create_audio_output() {
  return new veltrix::platform::QtAudioOutput();
}
