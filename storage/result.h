#pragma once
// Result codes of the storage layer. 16-bit, 0 is success; callers mostly
// test for non-zero. The entry document loader uses the same numbers, and
// the tools print them ("code 5"): the values are fixed, never renumbered.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace veltrix::storage {

enum StorageCode : std::uint16_t {
  kOk = 0,
  kOutOfMemory = 1,
  kCannotOpen = 2,    // file cannot be opened; no temporary file (compressor)
  kCannotCreate = 4,  // file cannot be created; an item is already being written
  kShortRead = 5,     // a read returned fewer bytes than asked; nothing to compress
  kShortWrite = 6,    // a write stored fewer bytes than offered
  kCorrupt = 7,       // corrupt compressed data, output too large, CRC mismatch, a
                     // damaged item header (another item's name, an impossible size)
  kIncompleteCodes = 9,
  kBadLevel = 10,     // compression level outside 1-9
  kBadArgument = 11,  // invalid open mode; index out of range
  kWrongMagic = 12,
  kSeekFailed = 13,  // a seek failed or an invalid origin was given
  kNotFound = 14,
  kNoItemWritten = 15,
  kWrongVersion = 16,
};

// The outcome of a fallible operation: a code of the table above and, when
// it failed, what failed and where, for a person. Success carries no text.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(StorageCode code, std::string message) : m_code(code), m_message(std::move(message)) {}
  bool ok() const { return m_code == kOk; }
  StorageCode code() const { return m_code; }
  const std::string& message() const { return m_message; }

 private:
  StorageCode m_code = kOk;
  std::string m_message;
};

// A short English description of a code, for tools that report to a person.
const char* DescribeCode(std::uint16_t code);

// `text` with every control byte (below 0x20, and 0x7F) written as \xNN, for a
// message that echoes a word or path from outside: nothing reaches the
// terminal as a control, and the reader still sees what was given.
std::string EscapeControlBytes(std::string_view text);

}  // namespace veltrix::storage
