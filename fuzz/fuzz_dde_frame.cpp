// The DDE transport's frame reader: a byte stream cut into pieces as a socket
// might deliver it. Every frame it accepts encodes back to the same bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/dde_protocol.h"

using namespace veltrix::platform;

// Input: piece sizes and stream bytes, mixed by the provider.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  FrameReader reader;
  std::string frame;  // the bytes of the frame in progress
  while (in.remaining_bytes() > 0) {
    const std::size_t wanted = reader.wanted();
    if (wanted == 0) break;  // malformed: the connection would be closed
    const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(1, wanted);
    const std::string bytes = in.ConsumeBytesAsString(piece);
    if (bytes.empty()) break;
    frame += bytes;
    DdeMessage message;
    const FrameReader::Status status = reader.feed(bytes, message);
    FUZZ_CHECK(frame.size() <= 4 + kMaxBody);
    if (status == FrameReader::Status::kMalformed) break;
    if (status == FrameReader::Status::kMessage) {
      const std::optional<std::string> again = EncodeFrame(message);
      FUZZ_CHECK(again.has_value() && *again == frame);
      frame.clear();
    }
  }
  return 0;
}
