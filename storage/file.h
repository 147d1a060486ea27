#pragma once
// The operating-system file as the storage layer sees it: read, write, seek,
// length. Archives, streams and the compressor reach files only through this
// interface, so tests can plug in a file that counts reads or fails on cue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace veltrix::storage {

enum class FileMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, read and write
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes at the current position: the number read, 0 at
  // the end, -1 on an error.
  virtual std::int64_t Read(void* buffer, std::size_t count) = 0;
  // Writes `count` bytes at the current position: the number written, -1 on an error.
  virtual std::int64_t Write(const void* buffer, std::size_t count) = 0;
  // origin 0 start, 1 current, 2 end: the new position, or -1 (also for a
  // negative target or an unknown origin).
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  // The file's length in bytes, -1 on an error.
  virtual std::int64_t Length() = 0;
  // Flushes written data to stable storage; false on failure.
  virtual bool Sync() = 0;
};

// Opens a file of the operating system; null when it cannot be opened or created.
std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode);

enum class ReadFileStatus {
  kOk,
  kMissing,     // no such file (or a path through something that is not a directory)
  kNotRegular,  // a directory, FIFO, device or socket: never read
  kTooLarge,    // larger than the limit, before or while reading
  kError,       // any other failure to open, inspect or read
};

// Reads the whole of a regular file of at most `limit` bytes into `out`
// (empty unless kOk). The open never waits (a FIFO is opened without
// blocking and then refused), the kind and size are checked before anything
// is read, and the read stops past `limit` should the file grow meanwhile.
ReadFileStatus ReadRegularFile(const std::string& path, std::size_t limit, std::string& out);

// How an archive opens its file; tests replace it to count or break reads.
using FileOpener = std::function<std::unique_ptr<File>(const std::string& path, FileMode mode)>;

}  // namespace veltrix::storage
