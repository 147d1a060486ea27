#pragma once
// The reader's audio output, loaded on first use: QtAudioOutput lives in a
// module of its own (veltrix_audio, with Qt Multimedia and the sound server's
// libraries it brings), which the first call that needs the output loads
// from the program's library directory. The reader starts without it. When
// the module cannot be loaded the output has no device: nothing plays.

#include <memory>
#include <string>
#include <vector>

#include "platform/audio_output.h"

class QLibrary;

namespace veltrix::platform {

class LoadedAudioOutput final : public AudioOutput {
 public:
  LoadedAudioOutput();
  ~LoadedAudioOutput() override;

  bool Start(const PcmFormat& format, std::vector<std::uint8_t> frames) override;
  void Stop() override;
  bool Playing() override;
  std::vector<std::uint32_t> DeviceFormats() override;

  // The module's file name, and the places it is looked for, relative to the
  // program's directory: the installed tree's, then the build tree's.
  static const char* moduleFileName();
  static std::vector<std::string> moduleDirectories();

 private:
  // The loaded output; null while nothing has needed it, and when the module
  // could not be had.
  AudioOutput* output();

  // The module, kept loaded for the rest of the run (a QLibrary leaves the
  // library loaded when it goes), and the output made by it, which goes first.
  std::unique_ptr<QLibrary> m_library;
  std::unique_ptr<AudioOutput> m_output;
  bool m_tried = false;
};

}  // namespace veltrix::platform
