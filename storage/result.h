#pragma once
// The one result of every fallible function of the cores (storage, document,
// media, search, export, app): a `Status`. Its code is a number of the table below,
// 0 for success and fixed for ever, because the tools print it ("code 5") and
// the entry document loader reports the same numbers. A caller asks `ok()`
// and never compares a result with 0.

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
//
// A function returns a bare code (`return kCorrupt;`) where the code says all
// there is to say; a code with a message where a person should learn which
// file, item or field failed. A layer whose faults are finer than the code
// table (a sound that has no "fmt " chunk, a metafile with no end record)
// gives its own reason as `detail()`, a number of its own enum, beside the
// code its callers act on (media/wav.h, media/metafile.h); a failed system
// call gives its errno value (storage/file.h, SystemError).
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(StorageCode code) : m_code(code) {}  // NOLINT: a bare code is a Status
  Status(StorageCode code, std::string message) : m_code(code), m_message(std::move(message)) {}
  Status(StorageCode code, int detail, std::string message)
      : m_code(code), m_detail(detail), m_message(std::move(message)) {}

  bool ok() const { return m_code == kOk; }
  StorageCode code() const { return m_code; }
  // The layer's own reason, 0 when it gave none (see above).
  int detail() const { return m_detail; }
  // What failed, for a person: empty on success and where only a code was
  // given (DescribeCode then has the code's text).
  const std::string& message() const { return m_message; }

 private:
  StorageCode m_code = kOk;
  int m_detail = 0;
  std::string m_message;
};

// A short English description of a code, for tools that report to a person.
const char* DescribeCode(std::uint16_t code);

// `text` with every control byte (below 0x20, and 0x7F) written as \xNN, for a
// message that echoes a word or path from outside: nothing reaches the
// terminal as a control, and the reader still sees what was given.
std::string EscapeControlBytes(std::string_view text);

}  // namespace veltrix::storage
