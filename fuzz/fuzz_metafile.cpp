// Metafile parsing and the typed views of every record.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/metafile.h"

using namespace veltrix;
using namespace veltrix::media;

// Parses the input as a metafile and reads each record through every typed view, whatever kind of
// record it is. A failed parse must leave no records behind, and decoded points or text may not
// exceed what the record's 16-bit parameters can hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WmfHeader header;
  std::vector<WmfRecord> records;
  const WmfStatus status =
      ParseMetafile(std::span<const std::uint8_t>(data, size), header, records);
  if (status != WmfStatus::kOk) {
    FUZZ_CHECK(records.empty());
    return 0;
  }
  for (const WmfRecord& record : records) {
    FUZZ_CHECK(record.params.size() * 2 <= size);
    std::vector<WmfPoint> points;
    if (DecodePoints(record, points)) FUZZ_CHECK(points.size() * 2 <= record.params.size());
    std::string text;
    WmfPoint at;
    if (DecodeTextOut(record, text, at)) FUZZ_CHECK(text.size() <= record.params.size() * 2);
    // Indexes at and far beyond the parameter count are read on purpose, so the accessors have to
    // check the range themselves.
    for (std::size_t i :
         {std::size_t{0}, std::size_t{1}, record.params.size(), std::size_t{0xFFFFFFFFu}}) {
      (void)record.Signed(i);
      (void)record.Colour(i);
    }
  }
  return 0;
}
