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

#include "storage/result.h"

namespace veltrix::storage {

enum class FileMode {
  kRead,       // existing file, read only
  kReadWrite,  // existing file, read and write
  kCreate,     // create or truncate, read and write
};

// Where a seek counts from, for files, streams and archive items alike.
enum class SeekOrigin : int {
  kStart = 0,
  kCurrent = 1,
  kEnd = 2,
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to `count` bytes at the current position: the number read, 0 at
  // the end, -1 on an error.
  virtual std::int64_t Read(void* buffer, std::size_t count) = 0;
  // Writes `count` bytes at the current position: the number written, -1 on an error.
  virtual std::int64_t Write(const void* buffer, std::size_t count) = 0;
  // The new position, or -1 (also for a negative target or an origin outside the enum).
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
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
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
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
// or hold more than `limit` bytes. On failure the message is a sentence that
// names the file and the reason ("PATH: is a directory", "PATH: larger than N
// bytes"); the code is kCannotOpen, kOutOfMemory (over the limit) or kShortRead.
Status ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& out);
Status ReadRegularFile(const std::string& path, std::uint64_t limit,
                       std::vector<std::uint8_t>& out);

// A failed system call: `code`, with `savedErrno` as the detail and the
// system's text (strerror) as the message.
Status SystemFailure(StorageCode code, int savedErrno);
// The errno value of a SystemFailure; 0 for success and other failures.
inline int SystemError(const Status& status) {
  return status.detail();
}

// The reason an open or read of `path` failed with `savedErrno`, for a person:
// "is a directory" or "is not a regular file" when the path names one, else the
// system's own text (strerror). With `savedErrno` 0 the reason is found afresh
// (a missing file, a permission), and is empty for a readable regular file.
std::string DescribeFileError(const std::string& path, int savedErrno);

// Creates the file `path`, which must not exist yet, for reading and writing
// with permission bits `mode`. The name is never followed: a file or symbolic
// link planted there makes it fail. Null with errno set (EEXIST when the name
// is taken) otherwise.
std::unique_ptr<File> CreateNewFile(const std::string& path, unsigned mode);

// A new file that takes the place of `target` only once it is complete and on
// disk. It is created beside the target, exclusively under a random name
// (TemporaryNamePattern), so nothing planted there is followed or overwritten,
// marked as ours with the extended attribute kReplacementMark (taken off again
// before it takes the target's name), and locked (flock) while this object
// lives, so a sweep for stale copies can tell it from a leftover and from a
// file a person named alike. It is removed when the object goes away unless
// Commit renamed it over the target. A failure is kCannotCreate (Create,
// CreateToReplace) or kShortWrite (the rest), with the errno value as its
// detail (SystemError) and the system's text as its message.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the file beside `target` with permission bits `mode`.
  Status Create(const std::string& target, unsigned mode);
  // Creates the file that is to replace `path`: a symbolic link there is
  // followed (and stays a link), a directory, FIFO or device refused (EISDIR,
  // EINVAL), and the new file gets the permission bits of the old one, or
  // `newFileMode` where there is none.
  Status CreateToReplace(const std::string& path, unsigned newFileMode);

  // REQUIRES: created and not closed.
  File& file() { return *m_file; }
  const std::string& path() const { return m_path; }

  // Closes the file without flushing it, for others to write by its path.
  Status Close();
  // Flushes the file to disk; a closed one is reopened by its path to do so.
  Status Sync();
  // Renames the file over the target and makes the rename durable. A file
  // still open is flushed and closed first; one written by its path the
  // caller flushes with Sync.
  Status Commit();
  // Like Commit, but links the file under the target's name only where no
  // file of that name exists (EEXIST otherwise); the random name goes.
  Status Publish();

 private:
  Status Finish();

  std::unique_ptr<File> m_file;
  int m_lock = -1;
  std::string m_target;
  std::string m_path;
  bool m_committed = false;
};

// The permission bits a program's new document gets: 0666 without the bits
// of the process's umask.
unsigned DocumentFileMode();

// Replaces the contents of the file at `path` with `bytes` through a
// ReplacementFile (CreateToReplace: a file that exists keeps its mode, a new
// one gets `newFileMode`): a failed write leaves the old file as it was and
// no temporary file behind. A failure is ReplacementFile's (kCannotCreate or
// kShortWrite), with the errno value as its detail.
Status ReplaceFileContents(const std::string& path, std::string_view bytes,
                           unsigned newFileMode = 0600);
// Writes a program's output to the file a user named: a regular file (or a
// new one, created with `newFileMode`) through ReplaceFileContents, so a
// failed write (a full disk) leaves the old output whole; a stream the user
// named (a pipe, a terminal, /dev/stdout) is written directly, and a FIFO that
// nobody reads fails at once (ENXIO) rather than waiting. A failure carries
// the errno value as ReplaceFileContents' does (a stream that cannot be
// opened: kCannotOpen).
Status WriteOutputFile(const std::string& path, std::string_view bytes, unsigned newFileMode);
// The name pattern of the temporary files beside `fileName`, for mkstemp: a
// dot, the name, a dot and six X.
std::string TemporaryNamePattern(const std::string& fileName);

// The extended attribute (and its value) that marks a ReplacementFile's
// temporary while it is one.
inline constexpr char kReplacementMark[] = "user.veltrix.replacement";
inline constexpr char kReplacementMarkValue[] = "temporary";

// Removes the temporaries that a ReplacementFile of `target` left behind when
// its process was stopped, and only those: names of TemporaryNamePattern whose
// six characters are of mkstemp's alphabet, regular files of this user last
// changed before `before` (seconds since the epoch), carrying kReplacementMark,
// and not locked (a live writer holds its lock). A file without the mark (a
// person's ".NAME.backup", a file system without extended attributes) stays.
// The paths removed.
std::vector<std::string> RemoveStaleReplacements(const std::string& target, std::int64_t before);

// How an archive opens its file; tests replace it to count or break reads.
using FileOpener = std::function<std::unique_ptr<File>(const std::string& path, FileMode mode)>;

}  // namespace veltrix::storage
