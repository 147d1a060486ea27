// Metafile parsing and the typed views of every record.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/metafile.h"

using namespace veltrix;
using namespace veltrix::page;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  media::WmfHeader header;
  std::vector<media::WmfRecord> records;
  const media::WmfStatus status =
      media::ParseMetafile(std::span<const std::uint8_t>(data, size), header, records);
  if (status != media::WmfStatus::kOk) {
    FUZZ_CHECK(records.empty());
    return 0;
  }
  for (const media::WmfRecord& record : records) {
    FUZZ_CHECK(record.params.size() * 2 <= size);
    std::vector<media::WmfPoint> points;
    if (media::DecodePoints(record, points)) FUZZ_CHECK(points.size() * 2 <= record.params.size());
    std::string text;
    media::WmfPoint at;
    if (media::DecodeTextOut(record, text, at)) FUZZ_CHECK(text.size() <= record.params.size() * 2);
    for (std::size_t i :
         {std::size_t{0}, std::size_t{1}, record.params.size(), std::size_t{0xFFFFFFFFu}}) {
      (void)record.Signed(i);
      (void)record.Colour(i);
    }
  }
  return 0;
}
