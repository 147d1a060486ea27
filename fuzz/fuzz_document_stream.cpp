// The document loader over a stream that delivers few bytes per read and may
// state a wrong length: whatever it loads must be what the same bytes load
// to in memory.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "document/tmz_file.h"
#include "fuzz/fuzz_support.h"
#include "storage/streams.h"

using namespace veltrix;

namespace {

// Serves the bytes in pieces of at most `chunk` and reports whatever length it was given.
// m_position stays between 0 and the real size, because a refused seek leaves it alone and a read
// stops at the end.
class TricklingStream final : public storage::TVirtual {
 public:
  TricklingStream(std::span<const std::uint8_t> bytes, std::uint32_t chunk,
                  std::int32_t statedLength)
      : m_bytes(bytes), m_chunk(chunk), m_statedLength(statedLength) {}
  std::int32_t Length() override { return m_statedLength; }
  std::int32_t Seek(std::int32_t offset, storage::SeekOrigin origin) override {
    using storage::SeekOrigin;
    // An origin outside the three gets base -1 and is refused below. The sums are 64-bit, so a
    // large offset cannot wrap around into the valid range.
    const std::int64_t base = origin == SeekOrigin::kStart     ? 0
                              : origin == SeekOrigin::kCurrent ? m_position
                              : origin == SeekOrigin::kEnd
                                  ? static_cast<std::int64_t>(m_bytes.size())
                                  : -1;
    if (base < 0 || base + offset < 0 || base + offset > static_cast<std::int64_t>(m_bytes.size()))
      return -1;
    m_position = base + offset;
    return static_cast<std::int32_t>(m_position);
  }
  std::int32_t Read(void* buffer, std::uint32_t count) override {
    const std::size_t left = m_bytes.size() - static_cast<std::size_t>(m_position);
    // With count 10, chunk 3 and 2 bytes left this gives 2; at the end it gives 0.
    const std::size_t n = std::min<std::size_t>({count, m_chunk, left});
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += static_cast<std::int64_t>(n);
    return static_cast<std::int32_t>(n);
  }

 private:
  std::span<const std::uint8_t> m_bytes;
  std::uint32_t m_chunk;
  std::int32_t m_statedLength;
  std::int64_t m_position = 0;
};

}  // namespace

// Input: a read size byte, a length-lie byte, then the document item.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // A zero byte would make every read empty, so it selects 1 MiB pieces instead.
  const std::uint32_t chunk = data[0] == 0 ? 1u << 20 : data[0];
  // Read as signed: 0xFF is -1 and states one byte fewer than there are. -128 is set aside for the
  // largest length, and a small image with a negative lie can state a length below zero.
  const std::int32_t lie = static_cast<std::int8_t>(data[1]);
  const std::span<const std::uint8_t> image(data + 2, size - 2);
  const std::int32_t stated =
      lie == -128 ? 0x7FFFFFFF : static_cast<std::int32_t>(image.size()) + (lie == 0 ? 0 : lie);

  document::TTMZFile reference;
  const storage::Status referenceCode = reference.OpenImage(image);
  TricklingStream stream(image, chunk, stated);
  document::TTMZFile loaded;
  const storage::Status code = loaded.Open(stream);
  // A stream whose stated length is honest must load exactly what memory loads.
  if (lie == 0) FUZZ_CHECK(code.code() == referenceCode.code());
  // With a false length the load may fail where the reference succeeded, so only the empty state
  // after a failure is required.
  if (!code.ok()) {
    FUZZ_CHECK(!loaded.IsLoaded() && loaded.TextLength() == 0);
    return 0;
  }
  if (lie == 0) {
    FUZZ_CHECK(loaded.TextLength() == reference.TextLength());
    FUZZ_CHECK(std::memcmp(loaded.Text(), reference.Text(), loaded.TextLength()) == 0);
    FUZZ_CHECK(loaded.Runs().size() == reference.Runs().size());
    FUZZ_CHECK(loaded.Paragraphs().size() == reference.Paragraphs().size());
    FUZZ_CHECK(loaded.EntryCount() == reference.EntryCount());
  }
  // Holds for a false length as well: whatever was loaded is terminated.
  FUZZ_CHECK(loaded.Text()[loaded.TextLength()] == 0);
  return 0;
}
