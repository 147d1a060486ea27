#pragma once
// The audio output over Qt Multimedia: a QAudioSink on the default output
// device pulls the frames from a buffer; the sink's own thread plays them.

#include <QElapsedTimer>

#include <memory>

#include "platform/audio_output.h"

class QAudioSink;
class QBuffer;

namespace veltrix::platform {

class QtAudioOutput final : public AudioOutput {
 public:
  QtAudioOutput();
  ~QtAudioOutput() override;

  bool Start(const PcmFormat& format, std::vector<std::uint8_t> frames) override;
  void Stop() override;
  bool Playing() override;
  std::vector<std::uint32_t> DeviceFormats() override;

 private:
  std::unique_ptr<QAudioSink> m_sink;
  std::unique_ptr<QBuffer> m_buffer;
  QElapsedTimer m_started;
  qint64 m_duration = 0;  // milliseconds of the sound being played
};

}  // namespace veltrix::platform
