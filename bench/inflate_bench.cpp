// Inflate through its callbacks against zlib's inflate called directly on the
// same stream: about 1 MB of dictionary-like text. The engine has to compute a
// CRC and keeps its buffers below 64 KiB, so the two zlib references with a
// CRC show what that costs.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "storage/compress.h"

namespace {

// Fills the buffer from a generator with a fixed seed, so each run and each benchmark measures the
// same bytes. Words repeat often, which gives deflate long matches to find.
std::vector<std::uint8_t> Prose(std::size_t size) {
  static const char* const kWords[] = {"whale",     "noun",      "a very large marine mammal",
                                       "of the",    "order",     "Cetacea",
                                       "having",    "a",         "streamlined body",
                                       "see also",  "dolphin",   "porpoise",
                                       "verb",      "to hunt",   "plural",
                                       "whales",    "from",      "Old English",
                                       "hwæl",      "(archaic)", "any",
                                       "fish-like", "creature",  "1.",
                                       "2.",        "the",       "sea",
                                       "blowhole",  "baleen",    "toothed"};
  std::vector<std::uint8_t> out;
  std::uint32_t state = 2024;
  while (out.size() < size) {
    // The unsigned product wraps modulo 2^32, which is well defined. The word and the separator
    // are taken from bits 16 and 8 upward because the lowest bits of such a generator repeat after
    // very short cycles.
    state = state * 1103515245u + 12345u;
    const char* word = kWords[(state >> 16) % std::size(kWords)];
    out.insert(out.end(), word, word + std::strlen(word));
    out.push_back((state >> 8) % 13 == 0 ? '\n' : ' ');
  }
  // The last word usually runs past the target, so the surplus is cut off and the length is
  // exactly `size`.
  out.resize(size);
  return out;
}

struct Fixture {
  // Declared before the constructor runs, so the text exists when the body compresses it. 1 << 20
  // is 1,048,576 bytes.
  std::vector<std::uint8_t> content = Prose(1 << 20);
  std::vector<std::uint8_t> stream;

  Fixture() {
    std::vector<std::uint8_t> item;
    (void)veltrix::storage::MakeCompressedItem(9, content, 0, item);
    // The item's own header is dropped, which leaves the bare deflate stream that both engines
    // take as input.
    stream.assign(item.begin() + veltrix::storage::kCompressedHeaderSize, item.end());
  }
};

// Built on the first call, which each benchmark makes ahead of its timed loop, so compressing the
// text is not measured.
const Fixture& Data() {
  static const Fixture fixture;
  return fixture;
}

// State for both callbacks, since Inflate hands one user pointer to the reader and the writer.
// `position` advances through the stream and `written` through the output.
struct Source {
  const std::vector<std::uint8_t>* stream;
  std::size_t position;
  std::uint8_t* output;
  std::size_t written;
};

// Copies at most what is left, so the last read is short and a read at the end returns 0.
std::uint32_t ReadSource(std::uint8_t* buffer, std::uint32_t count, void* user) {
  auto* s = static_cast<Source*>(user);
  const std::size_t n = std::min<std::size_t>(count, s->stream->size() - s->position);
  std::memcpy(buffer, s->stream->data() + s->position, n);
  s->position += n;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t WriteSink(const std::uint8_t* buffer, std::uint32_t count, void* user) {
  auto* s = static_cast<Source*>(user);
  std::memcpy(s->output + s->written, buffer, count);
  s->written += count;
  return count;
}

void BM_InflateCallbacks(benchmark::State& state) {
  const Fixture& data = Data();
  std::vector<std::uint8_t> output(data.content.size());
  for (auto _ : state) {
    // A new Source rewinds both ends for each iteration, while the output buffer is reused so that
    // its allocation stays out of the timing.
    Source source{&data.stream, 0, output.data(), 0};
    std::uint32_t crc = 0;
    const auto code = veltrix::storage::Inflate(
        ReadSource, WriteSink, nullptr, crc, static_cast<std::uint32_t>(data.content.size()),
        static_cast<std::uint32_t>(data.stream.size()), &source);
    // The length is checked as well as the code, so a run that stops early does not count as a
    // result.
    if (!code.ok() || source.written != data.content.size()) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(crc);
  }
  // Throughput counts inflated bytes, not compressed ones, in all three benchmarks, so their
  // figures compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.content.size()));
}
BENCHMARK(BM_InflateCallbacks);

// zlib alone: the whole stream in, the whole output out, one call; with
// argument 1 also a CRC over the output, the floor for any engine that must
// compute the CRC.
void BM_ZlibInflateDirect(benchmark::State& state) {
  const Fixture& data = Data();
  const bool withCrc = state.range(0) != 0;
  std::vector<std::uint8_t> output(data.content.size());
  for (auto _ : state) {
    z_stream zs{};
    // Negative window bits select raw deflate: zlib expects no header or trailer and computes no
    // checksum of its own. The zeroed z_stream above makes it use its default allocator.
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = const_cast<Bytef*>(data.stream.data());
    zs.avail_in = static_cast<uInt>(data.stream.size());
    zs.next_out = output.data();
    zs.avail_out = static_cast<uInt>(output.size());
    // Z_FINISH suits a call that has all the input and room for all the output. Anything but
    // Z_STREAM_END then means that the stream did not finish.
    const int ret = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    if (ret != Z_STREAM_END) state.SkipWithError("zlib failed");
    if (withCrc)
      benchmark::DoNotOptimize(
          crc32(crc32(0, nullptr, 0), output.data(), static_cast<uInt>(output.size())));
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.content.size()));
}
BENCHMARK(BM_ZlibInflateDirect)->ArgName("crc")->Arg(0)->Arg(1);

// zlib with the same buffer sizes and a CRC over the output, for reference.
void BM_ZlibInflateChunkedWithCrc(benchmark::State& state) {
  const Fixture& data = Data();
  std::vector<std::uint8_t> output(data.content.size());
  std::vector<std::uint8_t> in(16384), out(16384);
  for (auto _ : state) {
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    std::size_t position = 0, written = 0;
    uLong crc = crc32(0, nullptr, 0);
    int ret = Z_OK;
    while (ret != Z_STREAM_END) {
      // Refill only once zlib has used up the input; before that next_in still points at unread
      // bytes in `in`, which a copy would overwrite.
      if (zs.avail_in == 0) {
        const std::size_t n = std::min<std::size_t>(in.size(), data.stream.size() - position);
        std::memcpy(in.data(), data.stream.data() + position, n);
        position += n;
        zs.next_in = in.data();
        zs.avail_in = static_cast<uInt>(n);
      }
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      ret = inflate(&zs, Z_NO_FLUSH);
      // When the stream runs out early, n is 0 and inflate can make no progress, so it returns
      // Z_BUF_ERROR and the loop ends here instead of spinning.
      if (ret != Z_OK && ret != Z_STREAM_END) break;
      // avail_out is the room left over: if 4,000 of 16,384 bytes remain, 12,384 were produced.
      const std::size_t produced = out.size() - zs.avail_out;
      crc = crc32(crc, out.data(), static_cast<uInt>(produced));
      std::memcpy(output.data() + written, out.data(), produced);
      written += produced;
    }
    inflateEnd(&zs);
    if (ret != Z_STREAM_END) state.SkipWithError("zlib failed");
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.content.size()));
}
BENCHMARK(BM_ZlibInflateChunkedWithCrc);

}  // namespace

BENCHMARK_MAIN();
