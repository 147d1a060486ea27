// The dictd index parser: every line it accepts names a range inside the data.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/veltrix-build/dictd.h"

using namespace veltrix;

// Input: the data size (4 bytes), then the index text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> rest(data, size);
  const std::uint64_t dataSize = fuzz::TakeU32(rest);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  std::vector<build::DictdIndexLine> lines;
  std::string error;
  if (build::ParseDictdIndex(text, dataSize, "fuzz.index", lines, error)) {
    for (const build::DictdIndexLine& line : lines) {
      FUZZ_CHECK(line.offset <= dataSize && line.length <= dataSize - line.offset);
      FUZZ_CHECK(line.line >= 1);
    }
  } else {
    FUZZ_CHECK(!error.empty());
  }
  std::uint64_t value = 0;
  if (build::DecodeDictdNumber(text.substr(0, 16), value))
    FUZZ_CHECK(value <= (std::uint64_t{1} << 48));
  return 0;
}
