#pragma once
// The audio output service: plays one block of PCM frames at a time on the
// platform's own audio thread and answers whether it still plays; the caller
// polls, nothing is waited for. A recording fake stands in for tests.

#include <cstdint>
#include <string>
#include <vector>

namespace veltrix::platform {

struct PcmFormat {
  std::uint32_t sampleRate = 0;
  std::uint16_t channels = 0;       // 1 or 2
  std::uint16_t bitsPerSample = 0;  // 8 (unsigned) or 16 (signed little-endian)
  bool operator==(const PcmFormat&) const = default;
};

// Bits of an output device's format mask: for 11.025, 22.05 and 44.1 kHz in
// turn, mono 8-bit, stereo 8-bit, mono 16-bit, stereo 16-bit.
inline constexpr std::uint32_t kWave11Mono8 = 0x1;
inline constexpr std::uint32_t kWave11Mono16 = 0x4;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Starts playing `frames` (a copy is kept); false when no output plays it.
  virtual bool Start(const PcmFormat& format, std::vector<std::uint8_t> frames) = 0;
  virtual void Stop() = 0;
  virtual bool Playing() = 0;
  // The format mask of each output device, device 0 first; empty without one.
  virtual std::vector<std::uint32_t> DeviceFormats() = 0;
};

// An output for tests: records what it was asked to play and plays until
// told that the sound ended (finish()).
class RecordingAudioOutput final : public AudioOutput {
 public:
  struct Played {
    PcmFormat format;
    std::size_t bytes = 0;
  };

  bool Start(const PcmFormat& format, std::vector<std::uint8_t> frames) override {
    if (!accepts) return false;
    played.push_back({format, frames.size()});
    playing = !frames.empty();
    return true;
  }
  void Stop() override {
    if (playing) ++stops;
    playing = false;
  }
  bool Playing() override { return playing; }
  std::vector<std::uint32_t> DeviceFormats() override { return formats; }
  void finish() { playing = false; }

  bool accepts = true;
  bool playing = false;
  int stops = 0;
  std::vector<Played> played;
  std::vector<std::uint32_t> formats{0xFFF};
};

}  // namespace veltrix::platform
