/*
 * Tests reading, writing and converting WAV sounds. Small helpers build files from the inside out:
 * a format body, then chunks, then the RIFF header around them, with sizes that fit unless a test
 * asks for something else. The reader gets good files, damaged ones and cut prefixes; the
 * conversions get 16-bit samples as plain numbers, and their results are mostly compared as
 * numbers again. One test goes through the file system, where special files must be refused.
 */
#include "media/wav.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/coding.h"
#include "tests/temp_dir.h"

namespace veltrix::media {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fields are independent of each other: blockAlign is not worked out from channels and bits,
// so a test for 8-bit mono has to set it to 1 itself, and a test of a contradiction can leave it
// wrong. `size` is the length of the chunk's body.
struct Fmt {
  std::uint16_t tag = 1, channels = 1;
  std::uint32_t rate = 11025;
  std::uint16_t blockAlign = 2, bits = 16;
  std::uint32_t size = 16;
};

void PutId(Bytes& out, const char* id) {
  out.insert(out.end(), id, id + 4);
}

// The size field holds the length without the pad byte: a body of three bytes is written as size 3
// and takes four bytes, or three when `pad` is false.
void PutChunk(Bytes& out, const char* id, const Bytes& body, bool pad = true) {
  PutId(out, id);
  storage::PutFixed32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (pad && body.size() % 2) out.push_back(0);
}

Bytes FmtBody(const Fmt& f) {
  Bytes b;
  storage::PutFixed16(b, f.tag);
  storage::PutFixed16(b, f.channels);
  storage::PutFixed32(b, f.rate);
  storage::PutFixed32(b, f.rate * f.blockAlign);
  storage::PutFixed16(b, f.blockAlign);
  storage::PutFixed16(b, f.bits);
  // The fields above fill 16 bytes. A larger size adds zeros, while 14 cuts off the bits per
  // sample at the end.
  b.resize(f.size, 0);
  return b;
}

// RIFF header around `chunks`, with the RIFF size they need.
Bytes Riff(const Bytes& chunks) {
  Bytes out;
  PutId(out, "RIFF");
  // The RIFF size counts "WAVE" and the chunks, but not the first eight bytes of the file.
  storage::PutFixed32(out, static_cast<std::uint32_t>(4 + chunks.size()));
  PutId(out, "WAVE");
  out.insert(out.end(), chunks.begin(), chunks.end());
  return out;
}

// With the defaults the file is 52 bytes long: 12 of RIFF header, 24 of format chunk, the data
// chunk's header at 36 and its size field at 40, then 8 bytes of samples. The damage cases below
// patch offsets 0, 4, 8 and 40 and depend on this layout.
Bytes GoodFile(const Fmt& f = {}, const Bytes& data = {1, 0, 2, 0, 3, 0, 4, 0}) {
  Bytes chunks;
  PutChunk(chunks, "fmt ", FmtBody(f));
  PutChunk(chunks, "data", data);
  return Riff(chunks);
}

WavSound Sound(std::uint32_t rate, std::uint16_t channels, std::uint16_t bits, Bytes data) {
  WavSound s;
  s.sampleRate = rate;
  s.channels = channels;
  s.bitsPerSample = bits;
  s.data = std::move(data);
  return s;
}

Bytes Samples16(std::initializer_list<int> values) {
  Bytes b;
  for (int v : values)
    storage::PutFixed16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
  return b;
}

std::vector<int> Values16(const WavSound& s) {
  std::vector<int> v;
  // An odd last byte is left out, and the cast brings back the sign: 0xFFFF becomes -1.
  for (std::size_t i = 0; i + 1 < s.data.size(); i += 2)
    v.push_back(static_cast<std::int16_t>(storage::DecodeFixed16(s.data.data() + i)));
  return v;
}

TEST(WavReader, ReadsWhatTheWriterWroteInEveryPlayableFormat) {
  for (std::uint16_t channels : {1, 2}) {
    for (std::uint16_t bits : {8, 16}) {
      const WavSound in = Sound(22050, channels, bits, Bytes(channels * bits / 8 * 5 + 0, 0x5A));
      WavSound out;
      ASSERT_EQ(WavFaultOf(ReadWav(WriteWav(in), out)), WavFault::kOk) << channels << " " << bits;
      EXPECT_EQ(out.sampleRate, 22050u);
      EXPECT_EQ(out.channels, channels);
      EXPECT_EQ(out.bitsPerSample, bits);
      EXPECT_EQ(out.data, in.data);
    }
  }
}

TEST(WavReader, SkipsOtherChunksPadBytesAndTrailingBytes) {
  Bytes chunks;
  // After an odd chunk the next one starts one byte later than the size says; a reader that missed
  // the pad byte would look for "fmt " one byte too early.
  PutChunk(chunks, "LIST", {'a', 'b', 'c'});  // odd size, padded
  PutChunk(chunks, "fmt ", FmtBody({.channels = 1, .blockAlign = 1, .bits = 8}));
  PutChunk(chunks, "data", {0x10, 0x20, 0x30});  // odd size, padded
  Bytes file = Riff(chunks);
  file.insert(file.end(), {'j', 'u', 'n', 'k'});  // outside the RIFF body
  WavSound out;
  ASSERT_EQ(WavFaultOf(ReadWav(file, out)), WavFault::kOk);
  EXPECT_EQ(out.data, (Bytes{0x10, 0x20, 0x30}));

  // The pad byte of a final odd chunk may be missing.
  Bytes unpadded;
  PutChunk(unpadded, "fmt ", FmtBody({.channels = 1, .blockAlign = 1, .bits = 8}));
  PutChunk(unpadded, "data", {0x10, 0x20, 0x30}, false);
  ASSERT_EQ(WavFaultOf(ReadWav(Riff(unpadded), out)), WavFault::kOk);
  EXPECT_EQ(out.data.size(), 3u);
}

TEST(WavReader, DropsATrailingPartialFrame) {
  WavSound out;
  // Frames of 4 bytes: ten bytes hold two frames, and the last two bytes are dropped.
  ASSERT_EQ(WavFaultOf(ReadWav(GoodFile({.channels = 2, .blockAlign = 4}, Bytes(10, 1)), out)),
            WavFault::kOk);
  EXPECT_EQ(out.data.size(), 8u);
  EXPECT_EQ(out.FrameCount(), 2u);
}

TEST(WavReader, RefusesDamagedAndUnplayableFiles) {
  // The format cases keep related fields in step, so that one property is the reason for the
  // fault. Three channels come with a block align of 6 and 24-bit samples with 3, which leaves the
  // channel count and the sample width to be refused. The last case is the contradiction itself: a
  // block align of 4 for 16-bit mono, where 2 is right.
  const struct {
    const char* what;
    std::function<Bytes()> make;
    WavFault expected;
  } cases[] = {
      {"empty file", [] { return Bytes{}; }, WavFault::kTruncated},
      {"header cut short",
       [] {
         Bytes b = GoodFile();
         b.resize(11);
         return b;
       },
       WavFault::kTruncated},
      {"not RIFF",
       [] {
         Bytes b = GoodFile();
         b[0] = 'X';
         return b;
       },
       WavFault::kNotWave},
      {"not WAVE",
       [] {
         Bytes b = GoodFile();
         b[8] = 'X';
         return b;
       },
       WavFault::kNotWave},
      {"RIFF size past the end",
       [] {
         Bytes b = GoodFile();
         storage::EncodeFixed32(b.data() + 4, 1000);
         return b;
       },
       WavFault::kTruncated},
      {"RIFF size 0xFFFFFFFF",
       [] {
         Bytes b = GoodFile();
         storage::EncodeFixed32(b.data() + 4, 0xFFFFFFFF);
         return b;
       },
       WavFault::kTruncated},
      {"data size past the end",
       [] {
         Bytes b = GoodFile();
         storage::EncodeFixed32(b.data() + 40, 9);
         return b;
       },
       WavFault::kBadChunk},
      {"data size 0xFFFFFFFF",
       [] {
         Bytes b = GoodFile();
         storage::EncodeFixed32(b.data() + 40, 0xFFFFFFFF);
         return b;
       },
       WavFault::kBadChunk},
      {"chunk header cut by the RIFF size",
       [] {
         Bytes b = GoodFile();
         // Four zero bytes are added and counted in the RIFF size, which becomes 48 for a file of
         // 56 bytes. They are half of the eight bytes a chunk header needs.
         b.resize(b.size() + 4, 0);
         storage::EncodeFixed32(b.data() + 4, static_cast<std::uint32_t>(b.size() - 8));
         return b;
       },
       WavFault::kBadChunk},
      {"format chunk too short", [] { return GoodFile({.size = 14}); }, WavFault::kNoFormat},
      {"no format chunk",
       [] {
         Bytes c;
         PutChunk(c, "data", {0, 0});
         return Riff(c);
       },
       WavFault::kNoFormat},
      {"two format chunks",
       [] {
         Bytes c;
         PutChunk(c, "fmt ", FmtBody({}));
         PutChunk(c, "fmt ", FmtBody({}));
         PutChunk(c, "data", {0, 0});
         return Riff(c);
       },
       WavFault::kNoFormat},
      {"no data chunk",
       [] {
         Bytes c;
         PutChunk(c, "fmt ", FmtBody({}));
         return Riff(c);
       },
       WavFault::kNoData},
      {"data shorter than a frame", [] { return GoodFile({}, {7}); }, WavFault::kNoData},
      {"zero channels", [] { return GoodFile({.channels = 0, .blockAlign = 0}); },
       WavFault::kUnsupported},
      {"three channels", [] { return GoodFile({.channels = 3, .blockAlign = 6}); },
       WavFault::kUnsupported},
      {"24-bit samples", [] { return GoodFile({.blockAlign = 3, .bits = 24}); },
       WavFault::kUnsupported},
      {"floating-point samples", [] { return GoodFile({.tag = 3}); }, WavFault::kUnsupported},
      {"zero rate", [] { return GoodFile({.rate = 0}); }, WavFault::kUnsupported},
      {"absurd rate", [] { return GoodFile({.rate = 4000000000u}); }, WavFault::kUnsupported},
      {"block align that disagrees", [] { return GoodFile({.blockAlign = 4}); },
       WavFault::kUnsupported},
  };
  for (const auto& c : cases) {
    WavSound out;
    out.sampleRate = 1234;
    EXPECT_EQ(WavFaultOf(ReadWav(c.make(), out)), c.expected) << c.what;
    EXPECT_EQ(out.sampleRate, 1234u) << c.what << ": output touched on failure";
  }
}

TEST(WavReader, RefusesEveryTruncatedPrefixOfAGoodFile) {
  const Bytes file = GoodFile();
  for (std::size_t n = 0; n < file.size(); ++n) {
    WavSound out;
    EXPECT_NE(WavFaultOf(
                  ReadWav(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)), out)),
              WavFault::kOk)
        << n;
  }
}

TEST(WavReader, ReadsAndWritesFiles) {
  const veltrix::testing::TempDir scratch("veltrix-wav");
  const std::string path = scratch.file("wav_test_file.wav");
  const WavSound in = Sound(11025, 1, 16, Samples16({1, -1, 300}));
  ASSERT_TRUE(WriteWavFile(path, in).ok());
  WavSound out;
  ASSERT_EQ(WavFaultOf(ReadWavFile(path, out)), WavFault::kOk);
  EXPECT_EQ(out.data, in.data);
  EXPECT_EQ(WavFaultOf(ReadWavFile(path + ".missing", out)), WavFault::kCannotOpen);

  // A FIFO, a directory and a device are refused at once instead of waited on
  // or read without end (/dev/zero is only read).
  const std::string fifo = scratch.file("wav_test_fifo.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& special : {fifo, scratch.path().string(), std::string("/dev/zero")})
    EXPECT_EQ(WavFaultOf(ReadWavFile(special, out)), WavFault::kCannotOpen) << special;
}

TEST(WavConversion, MixesStereoToMonoAndHalvesTheRateByAveraging) {
  // 22050 Hz stereo: left 1000, right 3000, then left -4000, right 0.
  const WavSound in =
      Sound(22050, 2, 16, Samples16({1000, 3000, 1000, 3000, -4000, 0, -2000, -2000}));
  // Mixing the four frames gives 2000, 2000, -2000, -2000; halving the rate then averages them in
  // pairs to 2000 and -2000.
  const WavSound out = ToSixteenBitForm(in);
  EXPECT_EQ(out.sampleRate, 11025u);
  EXPECT_EQ(out.channels, 1);
  EXPECT_EQ(out.bitsPerSample, 16);
  EXPECT_EQ(Values16(out), (std::vector<int>{2000, -2000}));
}

TEST(WavConversion, StoresEightBitSamplesUnsignedAndRounded) {
  const WavSound in = Sound(11025, 1, 16, Samples16({0, -32768, 32767, 256, -129}));
  const WavSound out = ToEightBitForm(in);
  EXPECT_EQ(out.bitsPerSample, 8);
  // A sample is divided by 256, rounded and moved up by 128. So 256 gives 129, and -129 gives
  // -0.504, which rounds to -1 and is stored as 127. For 32767 rounding would give 256, which no
  // byte holds, so the result is 255.
  EXPECT_EQ(out.data, (Bytes{128, 0, 255, 129, 127}));
  WavSound back;
  ASSERT_EQ(WavFaultOf(ReadWav(WriteWav(out), back)), WavFault::kOk);
  // The way back is (value - 128) * 256: 255 becomes 32512, and 127 becomes -256 where -129 went
  // in.
  EXPECT_EQ(Values16(ConvertWav(back, 11025, 16)), (std::vector<int>{0, -32768, 32512, 256, -256}));
}

TEST(WavConversion, InterpolatesWhenTheRateRises) {
  // 8000 Hz ramp 0, 400, 800, ...: every output sample lies on the same ramp.
  Bytes data;
  for (int i = 0; i < 80; ++i) storage::PutFixed16(data, static_cast<std::uint16_t>(i * 400));
  const WavSound out = ToSixteenBitForm(Sound(8000, 1, 16, data));
  const std::vector<int> v = Values16(out);
  // 80 * 11025 / 8000 is 110.25, and the part of a sample is dropped.
  ASSERT_EQ(v.size(), 80u * 11025 / 8000);
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Output sample i lies at i * 8000 / 11025 in the input. For the last one, 109, that is 79.09,
    // past input sample 79, so the value stays at that sample's 31600.
    const double expected = std::min(79.0, i * 8000.0 / 11025.0) * 400.0;
    EXPECT_NEAR(v[i], expected, 1.0) << i;
  }
}

TEST(WavConversion, GivesAnEmptySoundForAnEmptyInput) {
  const WavSound out = ToEightBitForm(Sound(22050, 1, 16, {}));
  EXPECT_TRUE(out.data.empty());
  EXPECT_EQ(out.sampleRate, 11025u);
}

}  // namespace
}  // namespace veltrix::media
