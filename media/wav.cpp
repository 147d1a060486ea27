/*
 * Reads, writes and converts uncompressed WAV sound. Reading walks the RIFF chunks, checks the
 * format once they have all been seen, and only then fills the caller's WavSound. Internal parsers
 * return a plain WavFault, which the public readers wrap in a Status. Writing builds the whole
 * file in memory first, and conversion mixes to mono while changing the sample rate and width.
 */
#include "media/wav.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "storage/coding.h"
#include "storage/file.h"

namespace veltrix::media {
namespace {

using storage::DecodeFixed16;
using storage::DecodeFixed32;
using storage::FitsIn;

// Compares exactly four bytes without a terminator, so the caller must have checked that four are
// there.
bool IdIs(const std::uint8_t* p, const char* id) {
  return std::memcmp(p, id, 4) == 0;
}

void PutId(std::vector<std::uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

struct Format {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bits = 0;
};

// Accepts PCM (tag 1) only. The block size must agree with channels and width, 2 * (16 / 8) = 4
// for 16-bit stereo; this also guarantees ParseWav a divisor other than zero.
WavFault CheckFormat(const Format& f) {
  if (f.formatTag != 1) return WavFault::kUnsupported;
  if (f.channels != 1 && f.channels != 2) return WavFault::kUnsupported;
  if (f.bits != 8 && f.bits != 16) return WavFault::kUnsupported;
  if (f.rate < kMinSampleRate || f.rate > kMaxSampleRate) return WavFault::kUnsupported;
  if (f.blockAlign != f.channels * (f.bits / 8)) return WavFault::kUnsupported;
  return WavFault::kOk;
}

// Sample `frame` of `sound` mixed to mono, as a signed 16-bit value.
std::int32_t MonoSample(const WavSound& sound, std::size_t frame) {
  // The frame is not checked here; callers keep it below FrameCount().
  const std::uint8_t* p = sound.data.data() + frame * sound.BlockAlign();
  std::int32_t sum = 0;
  for (std::uint16_t c = 0; c < sound.channels; ++c) {
    if (sound.bitsPerSample == 8) {
      // 8-bit samples are unsigned around 128, so 0, 128 and 255 become -32768, 0 and 32512.
      sum += (static_cast<std::int32_t>(p[c]) - 128) * 256;
    } else {
      sum += static_cast<std::int16_t>(DecodeFixed16(p + 2 * c));
    }
  }
  // The sum is 32 bits wide, so two full-scale channels cannot overflow before the division.
  return sum / sound.channels;
}

}  // namespace

const char* DescribeWavFault(WavFault fault) {
  switch (fault) {
    case WavFault::kOk:
      return "ok";
    case WavFault::kCannotOpen:
      return "cannot be read";
    case WavFault::kTooLarge:
      return "too large for a recording";
    case WavFault::kTruncated:
      return "truncated";
    case WavFault::kNotWave:
      return "not a RIFF/WAVE file";
    case WavFault::kBadChunk:
      return "a chunk runs past the end of the file";
    case WavFault::kNoFormat:
      return "no usable format chunk";
    case WavFault::kNoData:
      return "no sound data";
    case WavFault::kUnsupported:
      return "not 8 or 16-bit PCM mono or stereo at a plausible rate";
  }
  // Reached for values outside the enum, which the unchecked cast in WavFaultOf can produce.
  return "unknown";
}

WavFault WavFaultOf(const storage::Status& status) {
  return static_cast<WavFault>(status.detail());
}

namespace {

// Sorts the faults into storage codes: unreadable and oversized files have their own, everything
// else counts as corrupt. The exact fault travels in the detail for WavFaultOf.
storage::Status WavResult(WavFault fault) {
  if (fault == WavFault::kOk) return storage::kOk;
  const storage::StorageCode code = fault == WavFault::kCannotOpen ? storage::kCannotOpen
                                    : fault == WavFault::kTooLarge ? storage::kOutOfMemory
                                                                   : storage::kCorrupt;
  return {code, static_cast<int>(fault), DescribeWavFault(fault)};
}

WavFault ParseWav(std::span<const std::uint8_t> file, WavSound& sound) {
  if (file.size() < 12) return WavFault::kTruncated;
  if (!IdIs(file.data(), "RIFF") || !IdIs(file.data() + 8, "WAVE")) return WavFault::kNotWave;
  const std::uint32_t riffSize = DecodeFixed32(file.data() + 4);
  // The RIFF size counts from byte 8 and so includes the four bytes of "WAVE".
  if (riffSize < 4) return WavFault::kNotWave;
  if (!FitsIn(file.size(), 8, riffSize)) return WavFault::kTruncated;
  // Bytes after the RIFF body (padding some tools append) are not chunks.
  const std::size_t end = 8 + static_cast<std::size_t>(riffSize);

  bool haveFormat = false;
  Format format;
  bool haveData = false;
  std::size_t dataOffset = 0;
  std::size_t dataSize = 0;

  std::size_t pos = 12;
  while (pos < end) {
    if (!FitsIn(end, pos, 8)) return WavFault::kBadChunk;
    const std::uint8_t* header = file.data() + pos;
    const std::uint32_t size = DecodeFixed32(header + 4);
    const std::size_t body = pos + 8;
    // Checked before the body is touched, so the format fields and the data range below lie inside
    // the file.
    if (!FitsIn(end, body, size)) return WavFault::kBadChunk;
    if (IdIs(header, "fmt ")) {
      if (haveFormat) return WavFault::kNoFormat;  // two formats: which one holds is unknowable
      // The fields read here take 16 bytes; a longer format chunk is accepted and its extra bytes
      // are skipped.
      if (size < 16) return WavFault::kNoFormat;
      const std::uint8_t* f = file.data() + body;
      format.formatTag = DecodeFixed16(f);
      format.channels = DecodeFixed16(f + 2);
      format.rate = DecodeFixed32(f + 4);
      format.blockAlign = DecodeFixed16(f + 12);
      format.bits = DecodeFixed16(f + 14);
      haveFormat = true;
    } else if (IdIs(header, "data") && !haveData) {
      // Only the first data chunk counts; later ones are passed over like unknown chunks. Its
      // place is merely noted, since the format chunk may come after it.
      dataOffset = body;
      dataSize = size;
      haveData = true;
    }
    // The pad byte of an odd-sized chunk may be missing at the very end.
    pos = body + size + (size & 1u);
  }
  if (!haveFormat) return WavFault::kNoFormat;
  if (const WavFault s = CheckFormat(format); s != WavFault::kOk) return s;
  if (!haveData) return WavFault::kNoData;
  // Drops an incomplete last frame: 10 bytes of 4-byte frames leave 8. Less than one frame counts
  // as no data.
  const std::size_t whole = dataSize - dataSize % format.blockAlign;
  if (whole == 0) return WavFault::kNoData;

  sound.sampleRate = format.rate;
  sound.channels = format.channels;
  sound.bitsPerSample = format.bits;
  sound.data.assign(file.begin() + static_cast<std::ptrdiff_t>(dataOffset),
                    file.begin() + static_cast<std::ptrdiff_t>(dataOffset + whole));
  return WavFault::kOk;
}

WavFault ParseWavFile(const std::string& path, WavSound& sound) {
  // A regular file only: a FIFO or device under Sounds/ must not make playing wait.
  const std::unique_ptr<storage::File> file = storage::OpenFile(path, storage::FileMode::kRead);
  if (!file) return WavFault::kCannotOpen;
  const std::int64_t length = file->Length();
  // A negative length must be caught before the unsigned cast below, and the size limit is applied
  // before the buffer is allocated.
  if (length < 0) return WavFault::kCannotOpen;
  if (static_cast<std::uint64_t>(length) > kMaxWavFileSize) return WavFault::kTooLarge;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  // A short read is reported like a file that cannot be opened; a partly filled buffer does not
  // reach the parser.
  if (file->Read(bytes.data(), bytes.size()) != length) return WavFault::kCannotOpen;
  return ParseWav(bytes, sound);
}

}  // namespace

storage::Status ReadWav(std::span<const std::uint8_t> file, WavSound& sound) {
  return WavResult(ParseWav(file, sound));
}

storage::Status ReadWavFile(const std::string& path, WavSound& sound) {
  return WavResult(ParseWavFile(path, sound));
}

std::vector<std::uint8_t> WriteWav(const WavSound& sound) {
  const std::uint32_t dataSize = static_cast<std::uint32_t>(sound.data.size());
  std::vector<std::uint8_t> out;
  out.reserve(44 + sound.data.size() + 1);
  PutId(out, "RIFF");
  // 36 is "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8). The pad byte
  // counts here but not in the data chunk's own size: 5 data bytes give a RIFF size of 42 and a
  // file of 50 bytes.
  storage::PutFixed32(out, 36 + dataSize + (dataSize & 1u));
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  storage::PutFixed32(out, 16);
  storage::PutFixed16(out, 1);
  storage::PutFixed16(out, sound.channels);
  storage::PutFixed32(out, sound.sampleRate);
  // Bytes per second: 22050 frames of 2 bytes make 44100.
  storage::PutFixed32(out, sound.sampleRate * sound.BlockAlign());
  storage::PutFixed16(out, static_cast<std::uint16_t>(sound.BlockAlign()));
  storage::PutFixed16(out, sound.bitsPerSample);
  PutId(out, "data");
  storage::PutFixed32(out, dataSize);
  out.insert(out.end(), sound.data.begin(), sound.data.end());
  if (dataSize & 1u) out.push_back(0);
  return out;
}

storage::Status WriteWavFile(const std::string& path, const WavSound& sound) {
  const std::vector<std::uint8_t> bytes = WriteWav(sound);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return storage::kCannotCreate;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closed before the stream is tested, so that an error while flushing the last bytes is reported
  // too.
  out.close();
  return out ? storage::kOk : storage::kShortWrite;
}

// The result is mono whatever the input. An empty input or a zero rate returns the format fields
// with no data, which also keeps the divisions below from dividing by zero.
WavSound ConvertWav(const WavSound& sound, std::uint32_t rate, std::uint16_t bits) {
  WavSound out;
  out.sampleRate = rate;
  out.channels = 1;
  out.bitsPerSample = bits;
  const std::size_t inFrames = sound.FrameCount();
  if (inFrames == 0 || sound.sampleRate == 0 || rate == 0) return out;
  // Multiplied in 64 bits and rounded down: 1000 frames at 44100 become 250 at 11025.
  const std::size_t outFrames =
      static_cast<std::size_t>(static_cast<std::uint64_t>(inFrames) * rate / sound.sampleRate);
  out.data.reserve(outFrames * (bits / 8u));

  for (std::size_t i = 0; i < outFrames; ++i) {
    std::int32_t value;
    if (rate < sound.sampleRate) {
      // Average the input frames that fall into this output frame.
      const std::size_t first =
          static_cast<std::size_t>(static_cast<std::uint64_t>(i) * sound.sampleRate / rate);
      std::size_t last =
          static_cast<std::size_t>(static_cast<std::uint64_t>(i + 1) * sound.sampleRate / rate);
      // Keeps at least one frame in the group, so the average has a divisor, and stops at the end
      // of the input. From 44100 to 16000 the first groups are frames 0-1 and 2-4.
      last = std::min(std::max(last, first + 1), inFrames);
      std::int64_t sum = 0;
      for (std::size_t f = first; f < last; ++f) sum += MonoSample(sound, f);
      value = static_cast<std::int32_t>(sum / static_cast<std::int64_t>(last - first));
    } else {
      // Position of this output frame in input frames, as whole + fraction.
      const std::uint64_t scaled = static_cast<std::uint64_t>(i) * sound.sampleRate;
      // From 11025 to 44100, output frame 5 gives 55125: whole frame 1 and remainder 11025, a
      // quarter of the way to frame 2. Between samples 0 and 1000 that yields 250.
      const std::size_t f = static_cast<std::size_t>(scaled / rate);
      const std::int64_t frac = static_cast<std::int64_t>(scaled % rate);
      const std::int32_t a = MonoSample(sound, f);
      // The last input frame has no successor, so its value is held.
      const std::int32_t b = f + 1 < inFrames ? MonoSample(sound, f + 1) : a;
      // The product needs 64 bits, because a full-scale step times the remainder can exceed 32.
      value = static_cast<std::int32_t>(a + (static_cast<std::int64_t>(b - a) * frac) / rate);
    }
    value = std::clamp(value, -32768, 32767);
    // Adding 32768 shifts to the unsigned range and 128 is half a step, so 0 becomes 128. The
    // loudest value, 32767, would round to 256 and is clamped to 255.
    if (bits == 8) {
      // Round to the nearest 8-bit step rather than truncating toward -inf.
      const std::int32_t v8 = std::clamp((value + 32768 + 128) >> 8, 0, 255);
      out.data.push_back(static_cast<std::uint8_t>(v8));
    } else {
      storage::PutFixed16(out.data, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
    }
  }
  return out;
}

}  // namespace veltrix::media
