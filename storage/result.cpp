/*
 * Turns result codes and outside text into something a person can read on a terminal. The two
 * functions are independent and keep no state.
 */
#include "storage/result.h"

#include <cstdio>

namespace veltrix::storage {

// Takes a plain number, so a value outside the enum is allowed and gets the default text. The
// results are string literals, which the caller must not free.
const char* DescribeCode(std::uint16_t code) {
  switch (code) {
    case kOk:
      return "success";
    case kOutOfMemory:
      return "out of memory";
    case kCannotOpen:
      return "the file cannot be opened";
    case kCannotCreate:
      return "the file cannot be created, or an item is already being written";
    case kShortRead:
      return "a read returned fewer bytes than requested";
    case kShortWrite:
      return "a write stored fewer bytes than requested";
    case kCorrupt:
      return "corrupt data";
    case kIncompleteCodes:
      return "incomplete code set in the compressed data";
    case kBadLevel:
      return "compression level outside 1-9";
    case kBadArgument:
      return "invalid argument or mode";
    case kWrongMagic:
      return "not an archive (wrong magic)";
    case kSeekFailed:
      return "a seek failed";
    case kNotFound:
      return "no such item";
    case kNoItemWritten:
      return "no item is being written";
    case kWrongVersion:
      return "unsupported archive version";
    default:
      return "unknown error";
  }
}

std::string EscapeControlBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and count as below 0x20; the
    // cast lets UTF-8 text through unchanged.
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) {
      out += c;
      continue;
    }
    char hex[8];
    // A newline becomes the four characters \x0A, which fit the buffer with their terminator.
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  }
  return out;
}

}  // namespace veltrix::storage
