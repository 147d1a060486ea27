// Inflate through its callbacks, with reads of varying sizes and a writer
// that may refuse, and the whole compressed-item framing over the same bytes.

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "storage/compress.h"

using namespace veltrix;
using namespace veltrix::storage;

namespace {

struct Feed {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  std::uint32_t chunk = 1;
  std::uint64_t written = 0;
  std::uint64_t refuseAfter = 0;  // 0: never
  int lastPercent = -1;
};

std::uint32_t ReadFeed(std::uint8_t* buffer, std::uint32_t count, void* user) {
  auto& f = *static_cast<Feed*>(user);
  std::size_t n = std::min<std::size_t>({count, f.chunk, f.size - f.at});
  std::copy(f.data + f.at, f.data + f.at + n, buffer);
  f.at += n;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t WriteFeed(const std::uint8_t* buffer, std::uint32_t count, void* user) {
  auto& f = *static_cast<Feed*>(user);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) sum += buffer[i];
  (void)sum;
  f.written += count;
  if (f.refuseAfter != 0 && f.written > f.refuseAfter) return count - 1;
  return count;
}

void Progress(int percent, void* user) {
  auto& f = *static_cast<Feed*>(user);
  FUZZ_CHECK(percent >= 0 && percent <= 100);
  FUZZ_CHECK(percent > f.lastPercent);
  f.lastPercent = percent;
}

}  // namespace

// Input: one byte of read size, one byte choosing the writer, then a
// compressed item (header and raw deflate stream).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t chunkByte = data[0];
  const std::uint8_t writerByte = data[1];
  const std::span<const std::uint8_t> item(data + 2, size - 2);

  std::vector<std::uint8_t> content;
  if (ReadCompressedItem(item, content).ok()) {
    CompressedHeader header;
    FUZZ_CHECK(CompressedHeader::Decode(item, header));
    FUZZ_CHECK(content.size() == header.originalSize);
    FUZZ_CHECK(Crc32(Crc32(0, nullptr, 0), content.data(), content.size()) == header.crc);
  }

  if (item.size() < kCompressedHeaderSize) return 0;
  CompressedHeader header;
  const bool framed = CompressedHeader::Decode(item, header);
  Feed feed;
  feed.data = item.data() + kCompressedHeaderSize;
  feed.size = item.size() - kCompressedHeaderSize;
  feed.chunk = chunkByte == 0 ? 65536u : chunkByte;
  feed.refuseAfter = (writerByte & 0x80) ? (writerByte & 0x7F) * 97u + 1 : 0;
  // Without a framed header the expected size is the writer byte's choice.
  const std::uint32_t expected = framed ? header.originalSize : writerByte * 1024u;
  std::uint32_t crc = 0;
  const Status code = Inflate(ReadFeed, WriteFeed, Progress, crc, expected,
                              static_cast<std::uint32_t>(feed.size), &feed);
  FUZZ_CHECK(feed.written <= expected);
  if (code.ok()) FUZZ_CHECK(feed.refuseAfter == 0 || feed.written <= feed.refuseAfter);
  return 0;
}
