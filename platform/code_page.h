#pragma once
// The ANSI code page, 1252: the 8-bit text of entries, of the settings and of
// the programs that talk to the reader is written in it.

#include <cstdint>

namespace veltrix::platform {

// The characters of bytes 0x80-0x9F; every other byte is its own code point.
// The five codes the code page leaves undefined (81 8D 8F 90 9D) are the C1
// controls of the same value, as the Windows conversion gives them.
inline constexpr char16_t kAnsiHighCodes[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t AnsiToUnicode(std::uint8_t byte) {
  return byte >= 0x80 && byte < 0xA0 ? kAnsiHighCodes[byte - 0x80] : char16_t{byte};
}

}  // namespace veltrix::platform
