#pragma once
// The operating-system file as the storage layer sees it: read, write, seek,
// length. Archives, streams and the compressor reach files only through this
// interface, so tests can plug in a file that counts reads or fails on cue.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// A file over bytes in memory: lets a freshly written image be opened and
// checked before it goes to disk, and lets tests and fuzzers hand a reader
// bytes without a disk. A seek may pass the end, as on a disk file; a read
// there gives 0.
class MemoryFile final : public File {
 public:
  // Owns `bytes` and is read only: every write fails.
  explicit MemoryFile(std::vector<std::uint8_t> bytes);
  // Reads and writes `bytes`, which the caller keeps; a write past the end
  // grows them, and one that would take them past `limit` bytes fails.
  MemoryFile(std::vector<std::uint8_t>& bytes, std::size_t limit);
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::int64_t Read(void* buffer, std::size_t count) override;
  std::int64_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Length() override { return static_cast<std::int64_t>(m_bytes.size()); }
  bool Sync() override { return true; }

 private:
  std::vector<std::uint8_t> m_owned;
  std::vector<std::uint8_t>& m_bytes;
  bool m_writable = false;
  std::size_t m_limit = 0;
  std::size_t m_position = 0;
};

// A read-only MemoryFile that owns `bytes`.
std::unique_ptr<File> MakeMemoryFile(std::vector<std::uint8_t> bytes);

// Opens a file of the operating system; null when it cannot be opened or created,
// with errno set. Only regular files are opened: the open never waits (a FIFO
// answers at once) and a directory, FIFO or device is refused (EISDIR, EINVAL).
std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode);

// Reads the whole of the regular file `path`, of at most `limit` bytes. The kind
// and the size are checked before anything is read, and the read stops at the
// limit, so neither a special file nor one that grows meanwhile can make it wait
// or hold more than `limit` bytes. On failure `error` is a sentence that names
// the file and the reason ("PATH: is a directory", "PATH: larger than N bytes").
bool ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& out,
                     std::string& error);
bool ReadRegularFile(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>& out,
                     std::string& error);

// The reason an open or read of `path` failed with `savedErrno`, for a person:
// "is a directory" or "is not a regular file" when the path names one, else the
// system's own text (strerror). With `savedErrno` 0 the reason is found afresh
// (a missing file, a permission), and is empty for a readable regular file.
std::string DescribeFileError(const std::string& path, int savedErrno);

// Replaces the contents of the file at `path` with `bytes`: they go to a new
// temporary file in the same directory (created exclusively under a random
// name, so nothing planted there is followed or overwritten; mode of the old
// file or 0600), are flushed to disk and renamed over the old file. A failed
// write leaves the old file as it was and no temporary file behind. A symbolic
// link at `path` is followed and stays a link. 0 on success, else an errno value.
int ReplaceFileContents(const std::string& path, std::string_view bytes);
// The name pattern of ReplaceFileContents' temporary files beside `fileName`,
// for mkstemp: a dot, the name, a dot and six X.
std::string TemporaryNamePattern(const std::string& fileName);

// How an archive opens its file; tests replace it to count or break reads.
using FileOpener = std::function<std::unique_ptr<File>(const std::string& path, FileMode mode)>;

}  // namespace veltrix::storage
