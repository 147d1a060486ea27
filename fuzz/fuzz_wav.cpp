// WAV reading, and the conversions the recordings go through.

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/wav.h"

using namespace veltrix;
using namespace veltrix::page;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  media::WavSound sound;
  const media::WavStatus status = media::ReadWav(std::span<const std::uint8_t>(data, size), sound);
  (void)media::DescribeWavStatus(status);
  if (status != media::WavStatus::kOk) return 0;
  FUZZ_CHECK(sound.channels == 1 || sound.channels == 2);
  FUZZ_CHECK(sound.bitsPerSample == 8 || sound.bitsPerSample == 16);
  FUZZ_CHECK(sound.data.size() % sound.BlockAlign() == 0);
  FUZZ_CHECK(sound.data.size() <= size);

  media::WavSound again;
  FUZZ_CHECK(media::ReadWav(media::WriteWav(sound), again) == media::WavStatus::kOk);
  FUZZ_CHECK(again.data == sound.data && again.sampleRate == sound.sampleRate);
  for (std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}}) {
    const media::WavSound converted = media::ConvertWav(sound, media::kRecordingRate, bits);
    FUZZ_CHECK(converted.sampleRate == media::kRecordingRate && converted.bitsPerSample == bits);
    FUZZ_CHECK(converted.BlockAlign() == 0 || converted.data.size() % converted.BlockAlign() == 0);
  }
  return 0;
}
