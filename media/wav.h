#pragma once
// RIFF/WAVE sound files: a reader that refuses anything the player cannot
// play, a writer, and the conversion to the two forms every recording is
// stored in: 11025 Hz mono 16-bit (".16") and 11025 Hz mono 8-bit (".wav").
//
// File layout (little-endian):
//   OFFSET  SIZE  FIELD
//   0       4     "RIFF"
//   4       4     riffSize: bytes that follow this field
//   8       4     "WAVE"
//   12      ...   chunks: id (4), size (4), size bytes, one pad byte when size is odd
//
// "fmt " chunk (at least 16 bytes):
//   0       2     formatTag, 1 = PCM (the only one played)
//   2       2     channels, 1 or 2
//   4       4     samplesPerSec
//   8       4     avgBytesPerSec
//   12      2     blockAlign = channels * bitsPerSample / 8
//   14      2     bitsPerSample, 8 (unsigned) or 16 (signed)
//
// "data" chunk: the frames, channels interleaved. Other chunks are skipped.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/result.h"

namespace veltrix::media {

// Why a sound file is refused: the detail of ReadWav's Status (WavFaultOf).
// Its code is kCannotOpen for kCannotOpen, kOutOfMemory for kTooLarge and
// kCorrupt for the rest; its message is DescribeWavFault's text.
enum class WavFault : std::uint8_t {
  kOk = 0,
  kCannotOpen,   // the file cannot be read
  kTooLarge,     // the file is larger than the reader accepts
  kTruncated,    // shorter than its header or its RIFF size says
  kNotWave,      // no "RIFF" ... "WAVE" header
  kBadChunk,     // a chunk runs past the end of the RIFF body
  kNoFormat,     // no "fmt " chunk, or one too short
  kNoData,       // no "data" chunk, or one without a whole frame
  kUnsupported,  // not 8/16-bit PCM, mono or stereo, at a plausible rate
};

const char* DescribeWavFault(WavFault fault);
// The fault a Status of ReadWav or ReadWavFile reports (kOk for success).
WavFault WavFaultOf(const storage::Status& status);

struct WavSound {
  std::uint32_t sampleRate = 0;
  std::uint16_t channels = 0;       // 1 or 2
  std::uint16_t bitsPerSample = 0;  // 8 (unsigned samples) or 16 (signed little-endian)
  std::vector<std::uint8_t> data;   // whole frames only

  std::uint32_t BlockAlign() const { return channels * (bitsPerSample / 8u); }
  std::size_t FrameCount() const { return BlockAlign() == 0 ? 0 : data.size() / BlockAlign(); }
};

// Sample rates outside this range are refused as implausible.
constexpr std::uint32_t kMinSampleRate = 1000;
constexpr std::uint32_t kMaxSampleRate = 192000;
// The rate of the stored recordings.
constexpr std::uint32_t kRecordingRate = 11025;
// Files above this size are not read (a recording of a word is a few kilobytes).
constexpr std::uint64_t kMaxWavFileSize = 64u * 1024 * 1024;

// Parses a whole file. On success `sound` holds the format and the frames
// (a trailing partial frame is dropped); otherwise it is left untouched.
storage::Status ReadWav(std::span<const std::uint8_t> file, WavSound& sound);
storage::Status ReadWavFile(const std::string& path, WavSound& sound);

// A canonical file: header, a 16-byte "fmt " chunk and the "data" chunk.
// REQUIRES: `sound` has a format the reader accepts.
std::vector<std::uint8_t> WriteWav(const WavSound& sound);
// kCannotCreate when the file cannot be made, kShortWrite when not all of it was written.
storage::Status WriteWavFile(const std::string& path, const WavSound& sound);

// Mixes the channels to mono and resamples to `rate` (box filter when the
// rate falls, linear interpolation when it rises), then stores `bits` per
// sample (8 unsigned or 16 signed). REQUIRES: a readable format, bits 8 or 16.
WavSound ConvertWav(const WavSound& sound, std::uint32_t rate, std::uint16_t bits);

// The two stored forms of a recording.
inline WavSound ToSixteenBitForm(const WavSound& sound) {
  return ConvertWav(sound, kRecordingRate, 16);
}
inline WavSound ToEightBitForm(const WavSound& sound) {
  return ConvertWav(sound, kRecordingRate, 8);
}

}  // namespace veltrix::media
