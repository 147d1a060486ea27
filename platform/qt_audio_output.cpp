/*
 * Plays one block of PCM data at a time on the default output device and reports which formats the
 * devices support. Start copies the frames into a buffer that the sink reads from while it plays,
 * and starts a clock that Playing compares with the computed length. A new Start ends the playback
 * before it.
 */
#include "platform/qt_audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QElapsedTimer>
#include <QMediaDevices>

namespace veltrix::platform {

namespace {

QAudioFormat ToQtFormat(const PcmFormat& format) {
  QAudioFormat qt;
  qt.setSampleRate(static_cast<int>(format.sampleRate));
  qt.setChannelCount(format.channels);
  // Samples of 8 bits are unsigned; any other size is treated as signed 16-bit.
  qt.setSampleFormat(format.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
  return qt;
}

}  // namespace

QtAudioOutput::QtAudioOutput() = default;

QtAudioOutput::~QtAudioOutput() {
  Stop();
}

bool QtAudioOutput::Start(const PcmFormat& format, std::vector<std::uint8_t> frames) {
  Stop();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;
  const QAudioFormat qtFormat = ToQtFormat(format);
  if (!device.isFormatSupported(qtFormat)) return false;
  m_buffer = std::make_unique<QBuffer>();
  m_buffer->setData(reinterpret_cast<const char*>(frames.data()),
                    static_cast<qsizetype>(frames.size()));
  m_buffer->open(QIODevice::ReadOnly);
  m_sink = std::make_unique<QAudioSink>(device, qtFormat);
  // The length in milliseconds, widened to 64 bits before the multiplication: 176400 bytes of
  // 16-bit stereo at 22050 Hz are 176400 * 1000 / 88200 = 2000. A zero rate, channel count or
  // sample size must not get this far.
  m_duration =
      static_cast<qint64>(frames.size()) * 1000 /
      (static_cast<qint64>(format.sampleRate) * format.channels * (format.bitsPerSample / 8));
  m_sink->start(m_buffer.get());
  m_started.start();
  if (m_sink->error() != QAudio::NoError) {
    Stop();
    return false;
  }
  return true;
}

void QtAudioOutput::Stop() {
  // The sink goes before the buffer, because it reads from the buffer through a plain pointer.
  if (m_sink) m_sink->stop();
  m_sink.reset();
  m_buffer.reset();
}

bool QtAudioOutput::Playing() {
  // The sink turns idle once it has read the whole buffer, before the output
  // has played it out: until the recording's length has passed it still plays.
  if (!m_sink) return false;
  const QAudio::State state = m_sink->state();
  if (state == QAudio::StoppedState) return false;
  return state == QAudio::ActiveState || m_started.elapsed() < m_duration;
}

// Gives one mask for each output device, in the order Qt lists them; without devices the result is
// empty.
std::vector<std::uint32_t> QtAudioOutput::DeviceFormats() {
  std::vector<std::uint32_t> masks;
  for (const QAudioDevice& device : QMediaDevices::audioOutputs()) {
    std::uint32_t mask = 0;
    for (const std::uint32_t rate : {11025u, 22050u, 44100u})
      for (const std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}})
        for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
          // The rate picks a group of four bits, 16-bit samples add 2 and stereo adds 1: 22050 Hz,
          // 16-bit stereo is 4 + 2 + 1, bit 7.
          const std::uint32_t index = (rate == 11025u   ? 0u
                                       : rate == 22050u ? 4u
                                                        : 8u) +
                                      (channels - 1u) + (bits == 16 ? 2u : 0u);
          if (device.isFormatSupported(ToQtFormat({rate, channels, bits}))) mask |= 1u << index;
        }
    masks.push_back(mask);
  }
  return masks;
}

}  // namespace veltrix::platform
