// One entry of a compressed document read alone through a restart table:
// whatever the table and the item hold, the result is either a loaded
// object that holds the entry asked for, with tables that cover it, or the
// whole document's own verdict.

#include <cstdint>
#include <cstring>
#include <span>

#include "document/tmz_file.h"
#include "fuzz/fuzz_support.h"
#include "storage/coding.h"
#include "storage/streams.h"

using namespace veltrix;

// Input: the entry number (u16), the table's length (u32), the table, then the document item.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const std::uint32_t entry = storage::DecodeFixed16(data);
  const std::uint32_t tableLength = storage::DecodeFixed32(data + 2);
  if (tableLength > size - 6) return 0;
  const std::span<const std::uint8_t> table(data + 6, tableLength);
  const std::span<const std::uint8_t> item(data + 6 + tableLength, size - 6 - tableLength);

  storage::TVirtualMemory whole(item);
  document::TTMZFile reference;
  const storage::Status referenceCode = reference.Open(whole);

  storage::TVirtualMemory stream(item);
  document::TTMZFile loaded;
  const storage::Status code = loaded.OpenEntry(stream, table, entry);
  if (!code.ok()) {
    // Only the whole document refuses, with its own code.
    FUZZ_CHECK(code.code() == referenceCode.code());
    FUZZ_CHECK(!loaded.IsLoaded() && loaded.TextLength() == 0);
    return 0;
  }
  FUZZ_CHECK(loaded.Text()[loaded.TextLength()] == 0);
  if (!loaded.IsSlice()) {
    FUZZ_CHECK(referenceCode.ok() && loaded.TextLength() == reference.TextLength());
    return 0;
  }
  FUZZ_CHECK(loaded.HoldsEntry(entry) && loaded.EntryCount() == entry + 1);
  const document::EntryLocation where = document::LocateEntry(loaded, entry);
  FUZZ_CHECK(where.position == 0 && where.run != nullptr && where.paragraph != nullptr);
  FUZZ_CHECK(where.length <= loaded.TextLength());
  FUZZ_CHECK(std::memchr(loaded.Text(), 0x0C, where.length) == nullptr);
  FUZZ_CHECK(loaded.Runs().back().start == document::kSentinel);
  FUZZ_CHECK(loaded.Paragraphs().back().start == document::kSentinel);
  for (std::size_t i = 1; i < loaded.Runs().size(); ++i)
    FUZZ_CHECK(loaded.Runs()[i].start >= loaded.Runs()[i - 1].start);
  for (std::size_t i = 1; i < loaded.Paragraphs().size(); ++i)
    FUZZ_CHECK(loaded.Paragraphs()[i].start >= loaded.Paragraphs()[i - 1].start);
  return 0;
}
