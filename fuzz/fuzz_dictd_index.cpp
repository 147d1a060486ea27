// The dictd index parser: every line it accepts names a range inside the data.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/veltrix-build/dictd.h"
#include "tools/veltrix-build/dictionaries.h"

using namespace veltrix;

// Input: the data size (4 bytes), then the index text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> rest(data, size);
  const std::uint64_t dataSize = fuzz::TakeU32(rest);
  const std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  std::vector<build::DictdIndexLine> lines;
  std::string error;
  std::uint64_t skipped = 0;
  if (build::ParseDictdIndex(text, dataSize, "fuzz.index", lines, error, &skipped)) {
    for (const build::DictdIndexLine& line : lines) {
      FUZZ_CHECK(line.offset <= dataSize && line.length <= dataSize - line.offset);
      FUZZ_CHECK(line.line >= 1);
      FUZZ_CHECK(!build::IsDictdKeyWithoutWord(line.headword));
    }
    // A small data file of the index's own bytes, read as Latin-1: every
    // range still lies inside the converted text.
    if (dataSize <= 65536) {
      std::string latin1(static_cast<std::size_t>(dataSize), 'x');
      for (std::size_t i = 0; i < latin1.size() && !text.empty(); ++i)
        latin1[i] = text[i % text.size()];
      build::Latin1ToUtf8(latin1, lines);
      for (const build::DictdIndexLine& line : lines)
        FUZZ_CHECK(line.offset <= latin1.size() && line.length <= latin1.size() - line.offset);
    }
  } else {
    FUZZ_CHECK(!error.empty());
  }
  // The same text as a cache's record of its source.
  if (const auto record = build::ParseCacheRecord(std::string(text)))
    FUZZ_CHECK(build::ParseCacheRecord(build::FormatCacheRecord(*record)).has_value());
  std::uint64_t value = 0;
  if (build::DecodeDictdNumber(text.substr(0, 16), value))
    FUZZ_CHECK(value <= (std::uint64_t{1} << 48));
  return 0;
}
