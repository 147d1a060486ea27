/*
 * Checks the deflate layer through its callback-driven codec, its in-memory items with an
 * eighteen-byte header, and CompressFile on disk. Generated content goes through a Pipe, which
 * feeds the read callback, collects what is written and records request sizes and progress.
 * Compress and Decompress wrap the two codec calls, so a test can make a stream with one, alter
 * it, and read it back with the other. Damage that needs an exact bit layout is built by BitWriter
 * and DynamicHeader. The file tests change the working directory, because they look for temporary
 * files by relative name.
 */
#include "storage/compress.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/coding.h"
#include "tests/temp_dir.h"

namespace veltrix::storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Dictionary-like prose: compresses well and uses dynamic blocks.
Bytes Prose(std::size_t size) {
  static const char* const kWords[] = {"whale",      "noun",    "a very large marine mammal",
                                       "of the",     "order",   "Cetacea",
                                       "breathing",  "through", "blowholes",
                                       "see also",   "dolphin", "porpoise",
                                       "(archaic)",  "verb",    "to hunt",
                                       "plural",     "whales",  "etymology",
                                       "Old English"};
  Bytes out;
  std::uint32_t state = 12345;
  while (out.size() < size) {
    // Unsigned arithmetic wraps modulo 2^32, so the same text comes out on every run. The word is
    // picked from bit 16 upwards because the low bits of such a generator repeat after short
    // periods.
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % std::size(kWords)];
    out.insert(out.end(), word, word + std::strlen(word));
    out.push_back((state >> 8) % 11 == 0 ? '\n' : ' ');
  }
  // The last word may run past the requested size, so the tail is cut, possibly in mid-word.
  out.resize(size);
  return out;
}

// Fills the buffer from a fixed-seed xorshift generator, so the bytes are repeatable yet hardly
// compress. The seed must not be zero: shifting and xoring zero gives zero for ever.
Bytes Noise(std::size_t size) {
  Bytes out(size);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (auto& b : out) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

std::uint32_t CrcOf(const Bytes& data) {
  // The inner call supplies the starting value that the outer call continues from.
  return Crc32(Crc32(0, nullptr, 0), data.data(), data.size());
}

// Feeds a byte string to a read callback and collects what a write callback gets.
struct Pipe {
  Bytes input;
  // Read advances this by what it copies and never past input.size(), so the subtraction there
  // cannot wrap. Replacing input with shorter data after reading has begun would break that.
  std::size_t position = 0;
  Bytes output;
  std::vector<std::uint32_t> readRequests;
  std::vector<std::uint32_t> writeSizes;
  std::vector<int> progress;
  std::uint32_t shortWriteOn = 0;  // write call number (1-based) that accepts one byte less

  // Hands out at most what is left and returns 0 once the input is used up, which is how the codec
  // learns of the end.
  static std::uint32_t Read(std::uint8_t* buffer, std::uint32_t count, void* user) {
    auto* p = static_cast<Pipe*>(user);
    p->readRequests.push_back(count);
    const std::size_t n = std::min<std::size_t>(count, p->input.size() - p->position);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(buffer, p->input.data() + p->position, n);
    p->position += n;
    return static_cast<std::uint32_t>(n);
  }
  static std::uint32_t Write(const std::uint8_t* buffer, std::uint32_t count, void* user) {
    auto* p = static_cast<Pipe*>(user);
    p->writeSizes.push_back(count);
    // All bytes are kept even on the call that reports a short count, so output then holds one
    // byte more than was acknowledged.
    p->output.insert(p->output.end(), buffer, buffer + count);
    // The current call is already in writeSizes, so the first call compares as 1 and a
    // shortWriteOn of 0 never matches.
    if (p->writeSizes.size() == p->shortWriteOn) return count - 1;
    return count;
  }
  static void Progress(int percent, void* user) {
    static_cast<Pipe*>(user)->progress.push_back(percent);
  }
};

struct Compressed {
  Bytes stream;
  std::uint32_t crc = 0;
};

// Uses EXPECT because ASSERT needs a function returning void. A failure is therefore recorded, and
// the caller still gets whatever stream was produced.
Compressed Compress(const Bytes& content, int level = 6) {
  Pipe pipe;
  pipe.input = content;
  Compressed result;
  std::uint32_t size = 0;
  EXPECT_EQ(Deflate(level, Pipe::Read, Pipe::Write, nullptr, result.crc, size,
                    static_cast<std::uint32_t>(content.size()), &pipe)
                .code(),
            kOk);
  // The size that Deflate reports is that of the compressed output, not of the content.
  EXPECT_EQ(size, pipe.output.size());
  result.stream = pipe.output;
  return result;
}

// Expects a fresh Pipe: the input is replaced, but position and the recorded calls are not reset.
// The caller keeps the pipe so that it can inspect the output, chunk sizes and progress
// afterwards.
Status Decompress(const Bytes& stream, std::uint32_t expectedSize, Pipe& pipe, std::uint32_t& crc) {
  pipe.input = stream;
  return Inflate(Pipe::Read, Pipe::Write, Pipe::Progress, crc, expectedSize,
                 static_cast<std::uint32_t>(stream.size()), &pipe);
}

// An empty list passes, so tests that require progress must also check that some was reported.
void ExpectStrictlyIncreasing(const std::vector<int>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_GE(values[i], 1);
    EXPECT_LE(values[i], 100);
    if (i > 0) {
      EXPECT_GT(values[i], values[i - 1]);
    }
  }
}

TEST(Crc32, MatchesTheStandardCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(Crc32(Crc32(0, nullptr, 0), reinterpret_cast<const std::uint8_t*>(text.data()), 9),
            0xCBF43926u);
}

TEST(CompressedHeader, EncodesAndDecodesTheEighteenBytes) {
  CompressedHeader header;
  header.crc = 0x11223344u;
  header.originalSize = 0x00ABCDEFu;
  header.kind = kKindPicture;
  std::uint8_t raw[kCompressedHeaderSize];
  // The filler makes any byte that Encode leaves unwritten show up in the comparison, including
  // the four zeros at the end.
  std::memset(raw, 0xAA, sizeof raw);
  header.Encode(raw);
  // Both integers are stored low byte first, so 0x11223344 becomes 44 33 22 11. The method byte 8
  // and the kind byte 2 follow them.
  const std::uint8_t expected[kCompressedHeaderSize] = {
      'Q', 'C', 'M', 'P', 0x44, 0x33, 0x22, 0x11, 0xEF, 0xCD, 0xAB, 0x00, 8, 2, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(raw, expected, sizeof raw));

  CompressedHeader decoded;
  ASSERT_TRUE(CompressedHeader::Decode(raw, decoded));
  EXPECT_EQ(decoded.crc, header.crc);
  EXPECT_EQ(decoded.originalSize, header.originalSize);
  EXPECT_EQ(decoded.method, 8);
  EXPECT_EQ(decoded.kind, 2);

  // One byte less than a full header must be refused even though its magic is intact.
  EXPECT_FALSE(CompressedHeader::Decode(std::span(raw, 17), decoded));
  raw[3] = 'X';
  EXPECT_FALSE(CompressedHeader::Decode(raw, decoded));
}

TEST(Deflate, EveryLevelRoundTripsTheSameBytesAndCrc) {
  for (const Bytes& content : {Prose(100000), Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}}) {
    // The checksum covers the uncompressed content, so one value must hold for all nine levels,
    // however much their streams differ.
    const std::uint32_t crc = CrcOf(content);
    for (int level = 1; level <= 9; ++level) {
      SCOPED_TRACE(level);
      const Compressed c = Compress(content, level);
      EXPECT_EQ(c.crc, crc);
      Pipe pipe;
      std::uint32_t decodedCrc = 0;
      ASSERT_EQ(
          Decompress(c.stream, static_cast<std::uint32_t>(content.size()), pipe, decodedCrc).code(),
          kOk);
      EXPECT_EQ(pipe.output, content);
      EXPECT_EQ(decodedCrc, crc);
    }
  }
}

TEST(Deflate, RefusesLevelsOutsideOneToNine) {
  for (int level : {-1, 0, 10, 100}) {
    Pipe pipe;
    pipe.input = Prose(100);
    std::uint32_t crc = 0, size = 0;
    EXPECT_EQ(Deflate(level, Pipe::Read, Pipe::Write, nullptr, crc, size, 100, &pipe).code(),
              kBadLevel);
    // The level has to be checked before the first read, so a refused call consumes none of the
    // caller's input.
    EXPECT_TRUE(pipe.readRequests.empty());
    Bytes item;
    EXPECT_EQ(MakeCompressedItem(level, pipe.input, 0, item).code(), kBadLevel);
  }
}

TEST(Deflate, EmptyInputHasNothingToCompress) {
  Pipe pipe;
  std::uint32_t crc = 0, size = 0;
  EXPECT_EQ(Deflate(6, Pipe::Read, Pipe::Write, nullptr, crc, size, 0, &pipe).code(), kShortRead);
  EXPECT_TRUE(pipe.output.empty());
}

TEST(Deflate, ReadsBigBlocksAndWritesSmallChunks) {
  Pipe pipe;
  // Noise barely shrinks, so the output is long enough to need many 1024-byte writes.
  pipe.input = Noise(200000);
  std::uint32_t crc = 0, size = 0;
  ASSERT_EQ(Deflate(6, Pipe::Read, Pipe::Write, Pipe::Progress, crc, size, 200000, &pipe).code(),
            kOk);
  EXPECT_EQ(pipe.readRequests.front(), 32768u);
  for (std::uint32_t n : pipe.writeSizes) EXPECT_LE(n, 1024u);
  EXPECT_EQ(size, pipe.output.size());
  ExpectStrictlyIncreasing(pipe.progress);
  ASSERT_FALSE(pipe.progress.empty());
  EXPECT_EQ(pipe.progress.back(), 100);
}

TEST(Deflate, ShortWriteIsReported) {
  Pipe pipe;
  pipe.input = Prose(50000);
  // The content must compress to more than one write's worth, or the short second write would
  // never happen.
  pipe.shortWriteOn = 2;
  std::uint32_t crc = 0, size = 0;
  EXPECT_EQ(Deflate(6, Pipe::Read, Pipe::Write, nullptr, crc, size, 50000, &pipe).code(),
            kShortWrite);
}

// Fills only the bytes asked for, then on the second call claims one more. The buffer is never
// overrun here; only the returned count is false. The user pointer is the call counter.
std::uint32_t ClaimsTooMuchOnSecondCall(std::uint8_t* buffer, std::uint32_t count, void* user) {
  auto* calls = static_cast<int*>(user);
  std::memset(buffer, 'a', count);
  return ++*calls == 2 ? count + 1 : count;
}
std::uint32_t AcceptAll(const std::uint8_t*, std::uint32_t count, void*) {
  return count;
}

TEST(Codec, ReadCallbackClaimingMoreThanAskedIsAFailure) {
  int calls = 0;
  std::uint32_t crc = 0, size = 0;
  EXPECT_EQ(Deflate(6, ClaimsTooMuchOnSecondCall, AcceptAll, nullptr, crc, size, 0, &calls).code(),
            kShortRead);
  // Starting at 1 makes the very first read of Inflate the false one, whereas Deflate above got
  // one honest read first.
  calls = 1;
  EXPECT_EQ(Inflate(ClaimsTooMuchOnSecondCall, AcceptAll, nullptr, crc, 1000, 1000, &calls).code(),
            kCorrupt);
}

TEST(Inflate, StoredBlocksOfIncompressibleDataDecodeByteForByte) {
  // 70000 bytes exceed the 65535 that the 16-bit length of a stored block can express, so one such
  // block cannot hold them all.
  const Bytes content = Noise(70000);
  const Compressed c = Compress(content, 9);
  ASSERT_FALSE(c.stream.empty());
  // Bit 0 of a deflate block is the last-block flag and bits 1 and 2 are its type, where 0 means
  // stored.
  EXPECT_EQ((c.stream[0] >> 1) & 3, 0) << "expected a stored first block";
  Pipe pipe;
  std::uint32_t crc = 0;
  ASSERT_EQ(Decompress(c.stream, 70000, pipe, crc).code(), kOk);
  EXPECT_EQ(pipe.output, content);
  EXPECT_EQ(crc, CrcOf(content));
}

TEST(Inflate, AsksForSixteenKilobytesAndDeliversSixteenKilobyteChunks) {
  const Bytes content = Prose(100000);
  const Compressed c = Compress(content);
  Pipe pipe;
  std::uint32_t crc = 0;
  ASSERT_EQ(Decompress(c.stream, 100000, pipe, crc).code(), kOk);
  // The full amount is asked for on every read, even when less input remains; the callback's count
  // tells how much arrived.
  for (std::uint32_t n : pipe.readRequests) EXPECT_EQ(n, 16384u);
  // Six full chunks make 98304 bytes and the remaining 1696 form the seventh.
  ASSERT_EQ(pipe.writeSizes.size(), 7u);
  for (std::size_t i = 0; i + 1 < pipe.writeSizes.size(); ++i)
    EXPECT_EQ(pipe.writeSizes[i], 16384u);
  EXPECT_EQ(pipe.writeSizes.back(), 100000u - 6 * 16384u);
  ExpectStrictlyIncreasing(pipe.progress);
  ASSERT_FALSE(pipe.progress.empty());
  EXPECT_EQ(pipe.progress.back(), 100);
}

TEST(Inflate, WriteCallbackOneByteShortGivesShortWrite) {
  const Compressed c = Compress(Prose(40000));
  // 40000 bytes arrive as 16384, 16384 and 7232, so this refuses a full chunk and then the final
  // partial one.
  for (std::uint32_t call : {1u, 3u}) {
    Pipe pipe;
    pipe.shortWriteOn = call;
    std::uint32_t crc = 0;
    EXPECT_EQ(Decompress(c.stream, 40000, pipe, crc).code(), kShortWrite) << call;
    // No further write may follow the one that came up short.
    EXPECT_EQ(pipe.writeSizes.size(), call);
  }
}

TEST(Inflate, OutputBeyondTheExpectedSizeIsNeverDelivered) {
  const Bytes content = Prose(50000);
  const Compressed c = Compress(content);
  // The limits sit around chunk edges: 16383 and 16384 lie just below and at the end of the first
  // chunk, 32868 falls inside the third, and 49999 is one byte short of the content.
  for (std::uint32_t expected : {0u, 1u, 16383u, 16384u, 32768u + 100u, 49999u}) {
    SCOPED_TRACE(expected);
    Pipe pipe;
    std::uint32_t crc = 0;
    EXPECT_EQ(Decompress(c.stream, expected, pipe, crc).code(), kCorrupt);
    EXPECT_LE(pipe.output.size(), expected);
    if (expected == 0) {
      EXPECT_TRUE(pipe.progress.empty());
    }
    ExpectStrictlyIncreasing(pipe.progress);
  }
}

TEST(Inflate, ReportsNoProgressWithoutAnExpectedSize) {
  Pipe pipe;
  std::uint32_t crc = 0;
  const Compressed c = Compress(Bytes{'x'});
  // Even a single byte of content exceeds a limit of 0, so the stream is refused and nothing is
  // delivered.
  EXPECT_EQ(Decompress(c.stream, 0, pipe, crc).code(), kCorrupt);
  EXPECT_TRUE(pipe.progress.empty());
  EXPECT_TRUE(pipe.output.empty());
}

// Writes deflate bit fields the way the format packs them.
class BitWriter {
 public:
  // Sends the lowest bit first, the order deflate uses for everything except Huffman codes.
  void bits(unsigned value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(unsigned value, unsigned length) {  // Huffman codes go most significant bit first
    for (unsigned i = length; i-- > 0;) put((value >> i) & 1);
  }
  // Pads the last byte with zero bits, so streams built here always end on a byte boundary.
  Bytes finish() {
    while (m_count % 8 != 0) put(0);
    return m_bytes;
  }

 private:
  void put(unsigned bit) {
    // A new byte starts at every eighth bit, so back() always has room for the bit being added.
    // m_count counts bits, and its remainder by 8 is the next free position in that byte.
    if (m_count % 8 == 0) m_bytes.push_back(0);
    m_bytes.back() |= static_cast<std::uint8_t>(bit << (m_count % 8));
    ++m_count;
  }
  Bytes m_bytes;
  unsigned m_count = 0;
};

// A last dynamic block whose code-length code has symbol 8 (code 0), symbol 0
// (code 10) and symbol 18 (code 11): literal lengths of 0 or 8 only.
Bytes DynamicHeader(unsigned hdist, const std::vector<int>& literalAndDistanceLengths) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(0, 5);  // 257 literal/length codes
  // The format stores the number of distance codes less one.
  w.bits(hdist - 1, 5);
  w.bits(5 - 4, 4);  // code lengths for 16, 17, 18, 0, 8
  // The lengths 2, 2 and 1 fill the code exactly: 1/4 + 1/4 + 1/2 = 1. Codes of equal length go
  // out by symbol number, so symbol 0 gets 10 and symbol 18 gets 11 although 18 is sent first.
  for (unsigned len : {0u, 0u, 2u, 2u, 1u}) w.bits(len, 3);
  std::size_t i = 0;
  while (i < literalAndDistanceLengths.size()) {
    std::size_t run = 0;
    while (i + run < literalAndDistanceLengths.size() && literalAndDistanceLengths[i + run] == 0)
      ++run;
    // Symbol 18 repeats zero 11 to 138 times and stores the count less 11 in seven bits. A gap of
    // 128 zeros is thus sent as 117, while a run shorter than 11 goes out one zero at a time.
    if (run >= 11) {
      run = std::min<std::size_t>(run, 138);
      w.code(3, 2);
      w.bits(static_cast<unsigned>(run - 11), 7);
      i += run;
    } else if (literalAndDistanceLengths[i] == 0) {
      w.code(2, 2);
      ++i;
    } else {
      // Any non-zero length is sent as 8, so the input may hold only 0 and 8.
      w.code(0, 1);
      ++i;
    }
  }
  // The stream stops after the code lengths, with no coded data behind them.
  return w.finish();
}

// Builds the list that DynamicHeader sends: indices 0 to 256 are literal and end-of-block lengths,
// and distance lengths start at 257. Ranges include both ends, so the range 256 to 258 with a
// total of 259 covers end-of-block and two distance codes. The total must be greater than every
// index named.
std::vector<int> Lengths(std::initializer_list<std::pair<unsigned, unsigned>> eightBitRanges,
                         unsigned total) {
  std::vector<int> lengths(total, 0);
  for (auto [first, last] : eightBitRanges) {
    for (unsigned s = first; s <= last; ++s) lengths[s] = 8;
  }
  return lengths;
}

struct DamagedStream {
  const char* what;
  Bytes stream;
  // The status that Inflate must return for this stream.
  std::uint16_t code;
};

std::vector<DamagedStream> HandMadeStreams() {
  std::vector<DamagedStream> cases;
  // Block type 3 is reserved.
  {
    BitWriter w;
    w.bits(1, 1);
    w.bits(3, 2);
    cases.push_back({"block type 3", w.finish(), kCorrupt});
  }
  // A stored block whose length and complement disagree.
  cases.push_back({"stored lengths disagree",
                   Bytes{0x01, 0x05, 0x00, 0xFB, 0xFE, 'a', 'b', 'c', 'd', 'e'}, kCorrupt});
  // A dynamic block whose code-length code gives its first four symbols
  // `lengths`: one one-bit code leaves a code unassigned, three one-bit codes
  // are more than the code can hold.
  const auto codeLengthCode = [](std::initializer_list<unsigned> lengths) {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    // A count field of 0 still means four lengths, for symbols 16, 17, 18 and 0 in that order.
    w.bits(0, 4);
    for (unsigned len : lengths) w.bits(len, 3);
    return w.finish();
  };
  cases.push_back(
      {"incomplete code-length code", codeLengthCode({0u, 0u, 1u, 0u}), kIncompleteCodes});
  cases.push_back({"over-subscribed code-length code", codeLengthCode({1u, 1u, 1u, 0u}), kCorrupt});
  // 129 literal codes of eight bits: incomplete.
  cases.push_back({"incomplete literal code",
                   DynamicHeader(1, Lengths({{0, 127}, {256, 256}}, 258)), kIncompleteCodes});
  // 257 literal codes of eight bits: over-subscribed.
  cases.push_back(
      {"over-subscribed literal code", DynamicHeader(1, Lengths({{0, 256}}, 258)), kCorrupt});
  // A complete literal code, then two eight-bit distance codes: incomplete.
  cases.push_back({"incomplete distance code",
                   DynamicHeader(2, Lengths({{0, 254}, {256, 258}}, 259)), kIncompleteCodes});
  // No end-of-block code.
  cases.push_back({"missing end of block", DynamicHeader(1, Lengths({{0, 255}}, 258)), kCorrupt});
  // Repeat of zeros past the declared codes.
  {
    std::vector<int> lengths = Lengths({{0, 254}, {256, 256}}, 258);
    // The header still declares 258 lengths. The zeros from index 257 on now number 21 and go out
    // as one repeat, of which the first fills the last declared place and 20 overrun it.
    lengths.resize(258 + 20, 0);
    cases.push_back({"repeat past the declared codes", DynamicHeader(1, lengths), kCorrupt});
  }
  return cases;
}

TEST(Inflate, ClassifiesDamagedBlockHeaders) {
  for (const DamagedStream& c : HandMadeStreams()) {
    SCOPED_TRACE(c.what);
    Pipe pipe;
    std::uint32_t crc = 0;
    EXPECT_EQ(Decompress(c.stream, 1000, pipe, crc).code(), c.code);
  }
}

TEST(Inflate, FindsTheBlockHeaderAfterEarlierBlocks) {
  // Several good blocks, none marked last, ending on a byte boundary (a full
  // flush), then a block whose literal code is incomplete.
  const Bytes content = Prose(300000);
  Bytes stream;
  {
    z_stream zs{};
    // Negative window bits make zlib write raw deflate data, without its own header and trailer.
    ASSERT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    stream.resize(400000);
    zs.next_in = const_cast<Bytef*>(content.data());
    zs.avail_in = static_cast<uInt>(content.size());
    zs.next_out = stream.data();
    zs.avail_out = static_cast<uInt>(stream.size());
    // The flush ends on a byte boundary, so the first bit of the bytes appended below is read as
    // the start of a new block.
    ASSERT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    stream.resize(zs.total_out);
    deflateEnd(&zs);
  }
  const Bytes bad = DynamicHeader(1, Lengths({{0, 127}, {256, 256}}, 258));
  stream.insert(stream.end(), bad.begin(), bad.end());
  Pipe pipe;
  std::uint32_t crc = 0;
  EXPECT_EQ(Decompress(stream, 300000, pipe, crc).code(), kIncompleteCodes);
  // 18 chunks are 294912 bytes. The other 5088 decode correctly but do not fill a chunk, so they
  // are not delivered once the next header fails.
  EXPECT_EQ(pipe.output.size(), 18u * 16384u) << "whole chunks before the damage were delivered";
}

TEST(Inflate, DamagedStreamsFailWithoutCrashing) {
  const Bytes content = Prose(60000);
  const Compressed good = Compress(content);
  struct Damage {
    const char* what;
    std::size_t keep;    // truncate to this many bytes
    std::size_t flipAt;  // flip all bits of this byte (past the end: none)
  };
  const std::size_t n = good.stream.size();
  const Damage damages[] = {
      {"empty", 0, SIZE_MAX},       {"one byte", 1, SIZE_MAX},
      {"half", n / 2, SIZE_MAX},    {"all but one byte", n - 1, SIZE_MAX},
      {"first byte flipped", n, 0}, {"byte 10 flipped", n, 10},
      {"middle flipped", n, n / 2}, {"last byte flipped", n, n - 1},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    Bytes stream(good.stream.begin(), good.stream.begin() + static_cast<std::ptrdiff_t>(d.keep));
    // SIZE_MAX lies past every stream, so the truncation cases skip the flip.
    if (d.flipAt < stream.size()) stream[d.flipAt] ^= 0xFF;
    Pipe pipe;
    std::uint32_t crc = 0;
    const Status code = Decompress(stream, 60000, pipe, crc);
    if (d.keep < n) {
      // A cut stream never reaches the end of its last block, so no truncation may pass as
      // success.
      EXPECT_EQ(code.code(), kCorrupt);
    }
    // The whole-stream inflate agrees: the same bytes, or a failure.
    Bytes whole;
    const Status wholeCode = InflateWhole(stream, 60000, whole);
    // Only success is compared, not the code: InflateWhole must give kCorrupt where the callback
    // version may also give kIncompleteCodes.
    EXPECT_EQ(wholeCode.ok(), code.ok()) << wholeCode.code();
    if (wholeCode.ok()) {
      EXPECT_EQ(whole, pipe.output);
    } else {
      EXPECT_EQ(wholeCode.code(), kCorrupt);
      EXPECT_TRUE(whole.empty());
    }
    // A flipped bit may still decode; the CRC then tells.
    if (code.ok()) {
      EXPECT_NE(crc, good.crc);
    } else {
      EXPECT_TRUE(code.code() == kCorrupt || code.code() == kIncompleteCodes) << code.code();
    }

    CompressedHeader header;
    // The header is valid and carries the checksum of the undamaged content. ReadCompressedItem
    // must therefore fail even when the altered stream still decodes, and must leave its output
    // empty.
    header.crc = good.crc;
    header.originalSize = 60000;
    Bytes item(kCompressedHeaderSize);
    header.Encode(item.data());
    item.insert(item.end(), stream.begin(), stream.end());
    Bytes decoded;
    const Status itemCode = ReadCompressedItem(item, decoded);
    EXPECT_TRUE(itemCode.code() == kCorrupt || itemCode.code() == kIncompleteCodes)
        << itemCode.code();
    EXPECT_TRUE(decoded.empty());
  }
}

TEST(InflateWhole, GivesTheContentUpToItsLimitAndIgnoresWhatFollowsTheStream) {
  const Bytes content = Prose(60000);
  const Compressed good = Compress(content);
  Bytes out;
  ASSERT_EQ(InflateWhole(good.stream, 60000, out).code(), kOk);
  EXPECT_EQ(out, content);
  // A declared size far above what the stream can give is only a bound.
  ASSERT_EQ(InflateWhole(good.stream, 0xFFFFFFFFu, out).code(), kOk);
  EXPECT_EQ(out, content);
  Bytes followed = good.stream;
  // Bytes after the end of the last block are not part of the stream and must not turn success
  // into failure.
  followed.insert(followed.end(), 100, 0xA5);
  ASSERT_EQ(InflateWhole(followed, 60000, out).code(), kOk);
  EXPECT_EQ(out, content);
  // One byte more than the limit allows is refused, and `out` keeps what it held.
  Bytes kept{1, 2, 3};
  EXPECT_EQ(InflateWhole(good.stream, 59999, kept).code(), kCorrupt);
  EXPECT_EQ(kept, (Bytes{1, 2, 3}));
}

TEST(CompressedItem, RoundTripsThroughMemory) {
  const Bytes content = Prose(20000);
  Bytes item;
  ASSERT_EQ(MakeCompressedItem(9, content, kKindPicture, item).code(), kOk);
  CompressedHeader header;
  ASSERT_TRUE(CompressedHeader::Decode(item, header));
  EXPECT_EQ(header.crc, CrcOf(content));
  EXPECT_EQ(header.originalSize, 20000u);
  EXPECT_EQ(header.kind, kKindPicture);
  Bytes decoded;
  ASSERT_EQ(ReadCompressedItem(item, decoded).code(), kOk);
  EXPECT_EQ(decoded, content);
}

TEST(CompressedItem, RejectsDamagedFraming) {
  const Bytes content = Prose(20000);
  Bytes good;
  ASSERT_EQ(MakeCompressedItem(6, content, 0, good).code(), kOk);
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;  // written as a 32-bit field, or as one byte at offsets 12+
    std::uint16_t code;
  };
  // The magic is the letters QCMP read as a little-endian number, and flipping its lowest bit
  // turns Q into P. Sizes one below and one above the truth show that the stored size must match
  // exactly, not merely bound the output.
  const Case cases[] = {
      {"wrong magic", 0, 0x504D4351u ^ 1u, kWrongMagic},
      {"crc differs", 4, 0, kCorrupt},
      {"original size one short", 8, 19999, kCorrupt},
      {"original size one long", 8, 20001, kCorrupt},
      {"absurd original size", 8, 0xFFFFFFF0u, kCorrupt},
      {"method not deflate", 12, 9, kWrongMagic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes item = good;
    // Offsets 0, 4 and 8 are four-byte fields. The method at 12 is a single byte, and a 32-bit
    // write there would also change the kind and the bytes after it.
    if (c.offset < 12)
      EncodeFixed32(item.data() + c.offset, c.value);
    else
      item[c.offset] = static_cast<std::uint8_t>(c.value);
    // The preset content shows that a refused item leaves the output as it was.
    Bytes decoded = {1, 2, 3};
    EXPECT_EQ(ReadCompressedItem(item, decoded).code(), c.code);
    EXPECT_EQ(decoded, (Bytes{1, 2, 3}));
  }
  Bytes decoded;
  // An item too short for its header gets the same code as a wrong magic.
  EXPECT_EQ(ReadCompressedItem(std::span(good).first(17), decoded).code(), kWrongMagic);
}

class CompressFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir);
  }
  // Steps out of the temporary directory before m_temp is destroyed, so it is no longer the
  // working directory at that point.
  void TearDown() override { std::filesystem::current_path(m_previous); }

  static void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The iterator lists directory entries themselves, so a symbolic link counts even when its
  // target does not exist.
  static std::vector<std::string> TemporaryNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      if (name.rfind("_qvn", 0) == 0) names.push_back(name);
    }
    // Directory order is unspecified; sorting makes the result comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above m_dir, which is initialised from it; members are built in declaration order.
  veltrix::testing::TempDir m_temp{"veltrix-compress"};
  std::filesystem::path m_dir = m_temp.path();
  std::filesystem::path m_previous;
};

bool g_sawSecondName = false;
// Runs as the progress callback, while compression is under way and the temporary file can be
// seen. The flag is sticky, so one sighting during any call is enough.
void NoteTemporaryName(int, void* userData) {
  EXPECT_EQ(userData, nullptr);
  g_sawSecondName = g_sawSecondName || std::filesystem::exists("_qvn0001.tmp");
}

TEST_F(CompressFileTest, WritesACompleteCompressedItem) {
  const Bytes content = Prose(150000);
  WriteFile("source.txt", content);
  ASSERT_EQ(CompressFile(9, "source.txt", "target.cmp", 150000, nullptr, 5).code(), kOk);
  const Bytes item = ReadFile("target.cmp");
  CompressedHeader header;
  ASSERT_TRUE(CompressedHeader::Decode(item, header));
  EXPECT_EQ(header.kind, 5);
  EXPECT_EQ(header.originalSize, 150000u);
  Bytes decoded;
  ASSERT_EQ(ReadCompressedItem(item, decoded).code(), kOk);
  EXPECT_EQ(decoded, content);
  EXPECT_TRUE(TemporaryNames().empty());
}

TEST_F(CompressFileTest, SkipsATemporaryNameThatIsTakenAndRemovesItsOwn) {
  const Bytes content = Prose(200000);
  WriteFile("source.txt", content);
  WriteFile("victim", Bytes{'k', 'e', 'e', 'p'});
  struct Taken {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers. They can still call
    // WriteFile because it is static.
    void (*plant)();
  };
  const Taken cases[] = {
      {"regular file",
       [] {
         WriteFile("_qvn0000.tmp", Bytes{'o', 'l', 'd'});
       }},
      {"symbolic link to a file",
       [] { std::filesystem::create_symlink("victim", "_qvn0000.tmp"); }},
      {"dangling symbolic link",
       [] { std::filesystem::create_symlink("nowhere", "_qvn0000.tmp"); }},
  };
  for (const Taken& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    // Cleared for each case, or a sighting from an earlier one would satisfy the check below.
    g_sawSecondName = false;
    // From the second case on, target.cmp already exists, so this also needs an existing target to
    // be replaced.
    ASSERT_EQ(CompressFile(6, "source.txt", "target.cmp", 200000, NoteTemporaryName, 0).code(),
              kOk);
    EXPECT_TRUE(g_sawSecondName);
    // The planted entry must survive and the file made under the second name must be gone.
    EXPECT_EQ(TemporaryNames(), std::vector<std::string>{"_qvn0000.tmp"});
    // Writing through the planted link would overwrite this file, and through the dangling one
    // would create nowhere.
    EXPECT_EQ(ReadFile("victim"), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(std::filesystem::exists("nowhere"));
    Bytes decoded;
    EXPECT_EQ(ReadCompressedItem(ReadFile("target.cmp"), decoded).code(), kOk);
    EXPECT_EQ(decoded, content);
    // Removes the link itself, not the file it points to, so victim is still there for the next
    // case.
    std::filesystem::remove("_qvn0000.tmp");
  }
}

TEST_F(CompressFileTest, FailuresLeaveNoTemporaryFile) {
  WriteFile("empty.txt", {});
  WriteFile("source.txt", Prose(1000));
  struct Case {
    const char* what;
    int level;
    const char* source;
    const char* target;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"empty source", 6, "empty.txt", "target.cmp", kShortRead},
      {"missing source", 6, "missing.txt", "target.cmp", kCannotOpen},
      {"level 0", 0, "source.txt", "target.cmp", kBadLevel},
      {"level 10", 10, "source.txt", "target.cmp", kBadLevel},
      {"target in a missing directory", 6, "source.txt", "no/such/dir/target.cmp", kCannotCreate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CompressFile(c.level, c.source, c.target, 1000, nullptr, 0).code(), c.code);
    EXPECT_TRUE(TemporaryNames().empty());
    // Nothing is cleaned up between cases, so a target left by one failure would also fail the
    // cases after it.
    EXPECT_FALSE(std::filesystem::exists("target.cmp"));
  }
}

}  // namespace
}  // namespace veltrix::storage
