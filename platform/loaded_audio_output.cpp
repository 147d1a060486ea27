/*
 * Finds the audio module beside the program, loads it once and passes the AudioOutput calls on to
 * the object its factory function makes. Start and DeviceFormats go through output(), which does
 * the search; Stop and Playing look at m_output alone, so neither brings the module in. A module
 * that cannot be had leaves m_output null, which callers see as false or an empty list.
 */
#include "platform/loaded_audio_output.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

#include "platform/audio_module.h"

namespace veltrix::platform {

LoadedAudioOutput::LoadedAudioOutput() = default;

// Defined here, where QLibrary is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
LoadedAudioOutput::~LoadedAudioOutput() = default;

const char* LoadedAudioOutput::moduleFileName() {
  return "libveltrix_audio.so";
}

std::vector<std::string> LoadedAudioOutput::moduleDirectories() {
  return {VELTRIX_AUDIO_MODULE_INSTALLED, VELTRIX_AUDIO_MODULE_BUILT};
}

AudioOutput* LoadedAudioOutput::output() {
  if (m_tried) return m_output.get();
  // Set before the search, so a failure is final too: later calls return null without searching or
  // printing again.
  m_tried = true;
  // Only beside the program: never a module named by the environment or
  // found on the library path.
  const QDir program(QCoreApplication::applicationDirPath());
  for (const std::string& directory : moduleDirectories()) {
    const QString path = QDir::cleanPath(program.filePath(
        QString::fromStdString(directory) + QLatin1Char('/') + QLatin1String(moduleFileName())));
    // The first file that exists decides: if its factory cannot be resolved, the later directories
    // are not tried.
    if (!QFileInfo::exists(path)) continue;
    m_library = std::make_unique<QLibrary>(path);
    const auto create =
        reinterpret_cast<AudioModuleCreate>(m_library->resolve(kAudioModuleCreateName));
    if (!create) {
      std::fprintf(stderr, "veltrix: no sound: %s\n",
                   m_library->errorString().toLocal8Bit().constData());
      return nullptr;
    }
    m_output.reset(create());
    return m_output.get();
  }
  std::fprintf(stderr, "veltrix: no sound: %s is not installed\n", moduleFileName());
  return nullptr;
}

bool LoadedAudioOutput::Start(const PcmFormat& format, std::vector<std::uint8_t> frames) {
  AudioOutput* loaded = output();
  return loaded && loaded->Start(format, std::move(frames));
}

void LoadedAudioOutput::Stop() {
  // Nothing plays before the module is loaded: stopping never loads it.
  if (m_output) m_output->Stop();
}

bool LoadedAudioOutput::Playing() {
  return m_output && m_output->Playing();
}

std::vector<std::uint32_t> LoadedAudioOutput::DeviceFormats() {
  AudioOutput* loaded = output();
  return loaded ? loaded->DeviceFormats() : std::vector<std::uint32_t>{};
}

}  // namespace veltrix::platform
