#pragma once
// Helpers shared by the fuzz targets: a contract check that stops the run,
// a text device with fixed metrics, and byte-splitting helpers.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "document/layout.h"

// A broken contract is a finding like a crash: report it and abort so that
// libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: contract broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

namespace veltrix::fuzz {

// Fixed metrics that depend only on the requested height, as a screen font
// would: capitals 3h/4, the space h/4, everything else h/2; ascent 4h/5,
// descent h/5. Every byte handed to drawText is read, so a span that reaches
// past the text shows up under AddressSanitizer.
class FixedTextDevice final : public document::TextDevice {
 public:
  std::unique_ptr<document::FontHandle> createFont(const document::TFontRequest& request,
                                                   document::TFontMetrics& metrics) override {
    const std::int64_t raw = request.lfHeight;
    const std::int32_t h =
        static_cast<std::int32_t>(std::min<std::int64_t>(raw < 0 ? -raw : raw, 20000));
    metrics.ascent = static_cast<std::int16_t>(h * 4 / 5);
    metrics.descent = static_cast<std::int16_t>(h / 5);
    for (int c = 0; c < 256; ++c) {
      const bool upper = c >= 'A' && c <= 'Z';
      metrics.widths[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(c == ' ' ? h / 4
                                                                              : upper  ? h * 3 / 4
                                                                                       : h / 2);
    }
    return std::make_unique<document::FontHandle>();
  }
  void drawText(const document::TSavedFont&, document::TColour, std::int32_t, std::int32_t,
                const document::TBox&, std::span<const std::uint8_t> bytes, bool utf8) override {
    for (std::uint8_t b : bytes) checksum += b;
    if (utf8) ++utf8Calls;
    ++drawCalls;
  }
  void invertBox(const document::TBox&) override { ++inverted; }
  void pushClip(const document::TBox&) override { ++depth; }
  void popClip() override {
    FUZZ_CHECK(depth > 0);
    --depth;
  }

  std::uint64_t checksum = 0;
  std::uint64_t drawCalls = 0;
  std::uint64_t utf8Calls = 0;
  std::uint64_t inverted = 0;
  int depth = 0;
};

// Little-endian 32-bit value at the front of `data` (0 when shorter), and the rest.
inline std::uint32_t TakeU32(std::span<const std::uint8_t>& data) {
  if (data.size() < 4) {
    data = {};
    return 0;
  }
  const std::uint32_t v =
      data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
  data = data.subspan(4);
  return v;
}

// Joins two byte strings as one fuzz input: a 4-byte length of the first, both parts.
inline std::vector<std::uint8_t> JoinParts(std::span<const std::uint8_t> first,
                                           std::span<const std::uint8_t> second) {
  std::vector<std::uint8_t> out;
  const auto n = static_cast<std::uint32_t>(first.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

// The inverse of JoinParts; a first length past the input takes everything.
inline void SplitParts(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& first,
                       std::vector<std::uint8_t>& second) {
  const std::uint32_t n = TakeU32(data);
  const std::size_t cut = std::min<std::size_t>(n, data.size());
  first.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(cut));
  second.assign(data.begin() + static_cast<std::ptrdiff_t>(cut), data.end());
}

}  // namespace veltrix::fuzz
