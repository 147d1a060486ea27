// WAV reading, and the conversions the recordings go through.

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/wav.h"

using namespace veltrix;
using namespace veltrix::media;

// Reads the input as a WAV, checks the sound's format and size, then writes it out, reads it back
// and converts it to the recording rate at both sample widths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WavSound sound;
  const storage::Status status = ReadWav(std::span<const std::uint8_t>(data, size), sound);
  (void)DescribeWavFault(WavFaultOf(status));
  if (!status.ok()) return 0;
  FUZZ_CHECK(sound.channels == 1 || sound.channels == 2);
  FUZZ_CHECK(sound.bitsPerSample == 8 || sound.bitsPerSample == 16);
  // Only whole frames may remain: 16-bit stereo has 4 bytes a frame, so 10 bytes of data would
  // fail.
  FUZZ_CHECK(sound.data.size() % sound.BlockAlign() == 0);
  FUZZ_CHECK(sound.data.size() <= size);

  WavSound again;
  FUZZ_CHECK(ReadWav(WriteWav(sound), again).ok());
  FUZZ_CHECK(again.data == sound.data && again.sampleRate == sound.sampleRate);
  for (std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}}) {
    const WavSound converted = ConvertWav(sound, kRecordingRate, bits);
    FUZZ_CHECK(converted.sampleRate == kRecordingRate && converted.bitsPerSample == bits);
    // The zero test comes first because the remainder would otherwise divide by zero.
    FUZZ_CHECK(converted.BlockAlign() == 0 || converted.data.size() % converted.BlockAlign() == 0);
  }
  return 0;
}
