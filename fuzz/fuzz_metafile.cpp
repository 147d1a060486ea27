// Metafile parsing, the playback budget over the records, and the typed views
// of every record.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "media/metafile.h"

using namespace veltrix;
using namespace veltrix::media;

// Parses the input, replays its records against a DrawBudget until a record or a shape is refused,
// then decodes each record afresh. The second loop starts again from the first record, so the ones
// the budget cut off still go through the point, text and parameter decoders.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WmfHeader header;
  std::vector<WmfRecord> records;
  const storage::Status status =
      ParseMetafile(std::span<const std::uint8_t>(data, size), header, records);
  if (!status.ok()) {
    FUZZ_CHECK(records.empty());
    return 0;
  }
  // The playback budget on a window of the reader's size, charged as a
  // player charges it (logical coordinates taken as pixels): it must stop a
  // record bomb within its record limit.
  DrawBudget budget(588, 397);
  std::size_t played = 0;
  for (const WmfRecord& record : records) {
    if (!budget.Record()) break;
    ++played;
    bool affordable = true;
    std::vector<WmfPoint> shape;
    switch (record.function) {
      case kMetaSaveDc:
        (void)budget.Save();
        break;
      case kMetaRestoreDc:
        (void)budget.Restore();
        break;
      // The corners are read backwards: parameter 3 is the left edge, 2 the top, 1 the right and 0
      // the bottom, which gives the same order as the polygon call below.
      case kMetaRectangle:
      case kMetaEllipse:
        affordable = budget.Shape(record.Signed(3), record.Signed(2), record.Signed(1),
                                  record.Signed(0), budget.ClampToDevice(record.Signed(1)), 4);
        break;
      case kMetaPolygon:
      case kMetaPolyline:
        // The empty test has to come before shape[0] is read, since the bounding box starts from
        // the first point.
        if (DecodePoints(record, shape) && !shape.empty()) {
          std::int16_t left = shape[0].x, right = shape[0].x, top = shape[0].y,
                       bottom = shape[0].y;
          // Points (3,8), (-2,5) and (6,1) are charged as the box left -2, top 1, right 6, bottom
          // 8.
          for (const WmfPoint& p : shape) {
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
          }
          affordable = budget.Shape(left, top, right, bottom, 1, shape.size());
        }
        break;
      default:
        break;
    }
    // A refused shape must leave the budget spent for good, so a later Record() has to fail as
    // well.
    if (!affordable) {
      FUZZ_CHECK(budget.exhausted() && !budget.Record());
      break;
    }
  }
  FUZZ_CHECK(played <= DrawBudget::kMaxRecords);

  for (const WmfRecord& record : records) {
    FUZZ_CHECK(record.params.size() * 2 <= size);
    std::vector<WmfPoint> points;
    // Parameters are two bytes each and a point takes two of them, so seven parameters yield at
    // most three points. Text can fill at most both bytes of each parameter.
    if (DecodePoints(record, points)) FUZZ_CHECK(points.size() * 2 <= record.params.size());
    std::string text;
    WmfPoint at;
    if (DecodeTextOut(record, text, at)) FUZZ_CHECK(text.size() <= record.params.size() * 2);
    for (std::size_t i :
         {std::size_t{0}, std::size_t{1}, record.params.size(), std::size_t{0xFFFFFFFFu}}) {
      (void)record.Signed(i);
      (void)record.Colour(i);
    }
  }
  return 0;
}
