/*
 * Gives file access over a POSIX descriptor or a byte vector, reads whole regular files into
 * memory, and replaces files so that the target name goes straight from its old contents to the
 * new. A replacement is written to a marked and locked temporary file beside the target, which
 * Commit renames over the target or Publish links to a name that is still free. Finish runs ahead
 * of both, removing the mark and syncing the data while the file is still open. A temporary left
 * behind by a process that died keeps its mark but loses its lock, and that is how
 * RemoveStaleReplacements recognizes it.
 */
#include "storage/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

namespace veltrix::storage {
namespace {

// Moves `count` bytes by calls of `transfer(done, chunk)` (a read or a write
// of `chunk` bytes at `done`), looping over partial transfers and EINTR until
// all are moved or a call moves none. An error gives -1, or with
// `keepPartOnError` the bytes moved before it when there are any.
template <typename Transfer>
std::int64_t TransferAll(std::size_t count, bool keepPartOnError, Transfer transfer) {
  // With count 10, a call that moves 4 bytes and then one that fails gives 4 with keepPartOnError
  // and -1 without it.
  std::size_t done = 0;
  while (done < count) {
    std::size_t chunk = count - done;
    // The result of a read or write is an ssize_t, so a larger chunk could not be reported back.
    if (chunk > SSIZE_MAX) chunk = SSIZE_MAX;
    const ssize_t n = transfer(done, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return keepPartOnError && done > 0 ? static_cast<std::int64_t>(done) : -1;
    }
    // For a read this is the end of the file; going on would loop forever.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

// A POSIX file descriptor. Bytes pass through untouched: there is no text mode.
class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : m_fd(fd) {}
  ~PosixFile() override {
    // After Release the descriptor is -1 and belongs to the caller, so there is nothing to close
    // here.
    if (m_fd >= 0) ::close(m_fd);
  }
  // A copy would close the same descriptor a second time, perhaps after the number had been reused
  // for another file.
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // Loops over partial transfers and EINTR, so a short result means end of file.
  std::int64_t Read(void* buffer, std::size_t count) override {
    auto* p = static_cast<char*>(buffer);
    return TransferAll(count, /*keepPartOnError=*/false, [&](std::size_t done, std::size_t chunk) {
      return ::read(m_fd, p + done, chunk);
    });
  }

  // An error after some bytes went out reports those bytes.
  std::int64_t Write(const void* buffer, std::size_t count) override {
    const auto* p = static_cast<const char*>(buffer);
    return TransferAll(count, /*keepPartOnError=*/true, [&](std::size_t done, std::size_t chunk) {
      return ::write(m_fd, p + done, chunk);
    });
  }

  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    int whence = 0;
    switch (origin) {
      case SeekOrigin::kStart:
        whence = SEEK_SET;
        break;
      case SeekOrigin::kCurrent:
        whence = SEEK_CUR;
        break;
      case SeekOrigin::kEnd:
        whence = SEEK_END;
        break;
      default:
        return -1;
    }
    // Positions before the start that come from the other two origins are refused by lseek itself.
    if (origin == SeekOrigin::kStart && offset < 0) return -1;
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
  }

  // Asks fstat rather than seeking to the end, so the read and write position stays where it is.
  std::int64_t Length() override {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
  }

  bool Sync() override { return ::fsync(m_fd) == 0; }

  // Gives up the descriptor, for a caller that wants to see what close says.
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

// Opens `path` without waiting and keeps the descriptor only for a regular file;
// -1 with errno set otherwise.
int OpenRegular(const std::string& path, int flags) {
  int fd = -1;
  do {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a peer. The type is then checked on the
    // descriptor, not the name, so the file checked is the file used. The 0666 matters with
    // O_CREAT alone and is reduced by the umask.
    fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int why = EINVAL;
    if (::fstat(fd, &st) != 0)
      why = errno;
    else if (S_ISDIR(st.st_mode))
      why = EISDIR;
    ::close(fd);
    // Restored after the close, which may itself change errno; callers build their message from
    // it.
    errno = why;
    return -1;
  }
  // Reads and writes of a regular file never wait anyway; clear the flag all the same.
  const int status = ::fcntl(fd, F_GETFL);
  // Skipped when the flags could not be read, since a status of -1 would ask for every flag at
  // once.
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

}  // namespace

MemoryFile::MemoryFile(std::vector<std::uint8_t> bytes)
    : m_owned(std::move(bytes)), m_bytes(m_owned) {}

// Turns writing on; `limit` is the highest end position that Write accepts.
MemoryFile::MemoryFile(std::vector<std::uint8_t>& bytes, std::size_t limit)
    : m_bytes(bytes), m_writable(true), m_limit(limit) {}

std::int64_t MemoryFile::Read(void* buffer, std::size_t count) {
  // The position may lie beyond the end after a Seek; returning here also keeps the subtraction
  // below from wrapping.
  if (m_position >= m_bytes.size()) return 0;
  const std::size_t n = std::min(count, m_bytes.size() - m_position);
  if (n > 0) std::memcpy(buffer, m_bytes.data() + m_position, n);
  m_position += n;
  return static_cast<std::int64_t>(n);
}

std::int64_t MemoryFile::Write(const void* buffer, std::size_t count) {
  // All or nothing: a write that would pass the limit stores no bytes. With limit 100 and position
  // 90, 10 bytes fit and 11 give -1. The position is compared first so that the subtraction cannot
  // wrap.
  if (!m_writable || m_position > m_limit || count > m_limit - m_position) return -1;
  // After a Seek past the end, resize fills the gap with zeros.
  if (m_position + count > m_bytes.size()) m_bytes.resize(m_position + count);
  if (count > 0) std::memcpy(m_bytes.data() + m_position, buffer, count);
  m_position += count;
  return static_cast<std::int64_t>(count);
}

std::int64_t MemoryFile::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) {
    base = static_cast<std::int64_t>(m_position);
  } else if (origin == SeekOrigin::kEnd) {
    base = static_cast<std::int64_t>(m_bytes.size());
  } else if (origin != SeekOrigin::kStart) {
    return -1;
  }
  // Tests the sum without forming it, as signed overflow is undefined. From the end of 10 bytes,
  // offset -10 gives 0 and -11 is refused. A target past the end is allowed.
  if (offset < -base || offset > std::numeric_limits<std::int64_t>::max() - base) return -1;
  const std::int64_t target = base + offset;
  m_position = static_cast<std::size_t>(target);
  return target;
}

std::unique_ptr<File> MakeMemoryFile(std::vector<std::uint8_t> bytes) {
  return std::make_unique<MemoryFile>(std::move(bytes));
}

// Null on failure, with errno left by OpenRegular. kCreate empties an existing file in place;
// ReplacementFile is the way to keep the old contents until the new ones are complete.
std::unique_ptr<File> OpenFile(const std::string& path, FileMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::kRead:
      flags |= O_RDONLY;
      break;
    case FileMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case FileMode::kCreate:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  const int fd = OpenRegular(path, flags);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

namespace {

// Shared by the string and vector forms below. `out` is empty after any failure, and the limit is
// checked before memory is taken; a file of exactly `limit` bytes passes.
template <typename Buffer>
Status ReadRegularInto(const std::string& path, std::uint64_t limit, Buffer& out) {
  out.clear();
  const int fd = OpenRegular(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {kCannotOpen, path + ": " + DescribeFileError(path, errno)};
  PosixFile file(fd);
  const std::int64_t length = file.Length();
  if (length < 0) return {kCannotOpen, path + ": " + DescribeFileError(path, errno)};
  if (static_cast<std::uint64_t>(length) > limit) {
    return {kOutOfMemory, path + ": larger than " + std::to_string(limit) + " bytes (" +
                              std::to_string(length) + " bytes)"};
  }
  // One byte more than the size says tells a file that grew since fstat.
  out.resize(static_cast<std::size_t>(length) + 1);
  const std::int64_t n = file.Read(out.data(), out.size());
  if (n < 0) {
    out.clear();
    return {kShortRead, path + ": cannot read: " + DescribeFileError(path, errno)};
  }
  // For a stated length of 100 the buffer holds 101 bytes: 101 read means the file grew and is an
  // error, while 80 means it shrank and is accepted as 80 bytes.
  if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(length)) {
    out.clear();
    return {kShortRead, path + ": changed while it was read"};
  }
  out.resize(static_cast<std::size_t>(n));
  return kOk;
}

}  // namespace

Status ReadRegularFile(const std::string& path, std::uint64_t limit, std::string& out) {
  return ReadRegularInto(path, limit, out);
}

Status ReadRegularFile(const std::string& path, std::uint64_t limit,
                       std::vector<std::uint8_t>& out) {
  return ReadRegularInto(path, limit, out);
}

Status SystemFailure(StorageCode code, int savedErrno) {
  return {code, savedErrno, std::strerror(savedErrno)};
}

// What stands at the path takes precedence over the error code, so a directory is named as such
// whatever errno said. With savedErrno 0 the reason is sought by stat and access; the result is
// empty when neither finds one.
std::string DescribeFileError(const std::string& path, int savedErrno) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "is not a regular file";
    if (savedErrno == 0 && ::access(path.c_str(), R_OK) != 0) savedErrno = errno;
  } else if (savedErrno == 0) {
    savedErrno = errno;
  }
  return savedErrno == 0 ? std::string() : std::string(std::strerror(savedErrno));
}

std::unique_ptr<File> CreateNewFile(const std::string& path, unsigned mode) {
  int fd = -1;
  do {
    // O_EXCL makes this fail with EEXIST when the name is taken, even by a dangling symbolic link,
    // so an existing file is never opened or truncated.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

namespace {

// Makes a rename or link in the directory of `path` durable; a failure here no
// longer endangers the old contents, so it is not reported.
void SyncDirectoryOf(const std::filesystem::path& path) {
  // A bare file name has no parent path, and an empty string cannot be opened as a directory.
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// A short write can fail without setting errno. Callers for which that can happen clear errno
// first, so that an older error is not reported in its place.
int ErrorOr(int fallback) {
  return errno != 0 ? errno : fallback;
}

Status CannotCreate(int error) {
  return SystemFailure(kCannotCreate, error);
}

Status CannotWrite(int error) {
  return SystemFailure(kShortWrite, error);
}

}  // namespace

// The lock is let go last, so a sweep cannot take the file while its name still exists. After
// Publish m_committed is still false: the temporary name goes and the target remains as the other
// link.
ReplacementFile::~ReplacementFile() {
  m_file.reset();
  if (!m_path.empty() && !m_committed) ::unlink(m_path.c_str());
  if (m_lock >= 0) ::close(m_lock);
}

Status ReplacementFile::Create(const std::string& target, unsigned mode) {
  namespace fs = std::filesystem;
  const fs::path path(target);
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // The temporary shares the target's directory because rename and link do not work across file
  // systems.
  std::string name = (directory / TemporaryNamePattern(path.filename().string())).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return CannotCreate(errno);
  // Set only once the file exists; from here on the destructor removes it if a later step fails.
  m_path = name;
  m_target = target;
  m_file = std::make_unique<PosixFile>(fd);
  // mkostemp creates the file with mode 0600. fchmod ignores the umask, so `mode` is applied
  // exactly as given.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return CannotCreate(errno);
  // Without extended attributes the file is simply never swept.
  ::fsetxattr(fd, kReplacementMark, kReplacementMarkValue, sizeof kReplacementMarkValue - 1, 0);
  // The duplicate keeps the lock after Close.
  ::flock(fd, LOCK_EX | LOCK_NB);
  // A flock lock belongs to the open file, which both descriptors share, so it lasts until the
  // last of them is closed.
  m_lock = ::dup(fd);
  return kOk;
}

Status ReplacementFile::CreateToReplace(const std::string& path, unsigned newFileMode) {
  namespace fs = std::filesystem;
  if (path.empty()) return CannotCreate(ENOENT);
  fs::path target(path);
  std::error_code ec;
  // A symbolic link is followed to its end, so the link survives and the file it points to is
  // replaced. weakly_canonical also accepts a link whose target does not exist yet.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::weakly_canonical(target, ec);
    if (ec) return CannotCreate(ec.value());
  }
  unsigned mode = newFileMode;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    // Only a regular file is replaced: a directory, FIFO or device at the
    // name stays what it is.
    if (!S_ISREG(st.st_mode)) return CannotCreate(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // An existing file keeps its permissions: over a file of mode 0640, a newFileMode of 0644
    // still gives 0640.
    mode = st.st_mode & 0777;
  }
  return Create(target.string(), mode);
}

Status ReplacementFile::Close() {
  if (!m_file) return kOk;
  // The cast holds because Create stores nothing but a PosixFile here. Releasing the descriptor
  // first lets the result of close be seen, as some file systems report a failed write only then,
  // and avoids a second close.
  const int fd = static_cast<PosixFile&>(*m_file).Release();
  m_file.reset();
  return ::close(fd) == 0 ? Status() : CannotWrite(ErrorOr(EIO));
}

Status ReplacementFile::Sync() {
  errno = 0;
  if (m_file) return m_file->Sync() ? Status() : CannotWrite(ErrorOr(EIO));
  // After Close the file is opened again by name; fsync flushes the file's data whichever
  // descriptor wrote it.
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotWrite(ErrorOr(EIO));
  const bool synced = ::fsync(fd) == 0;
  // Built before the close below, which could overwrite errno.
  const Status result = synced ? Status() : CannotWrite(ErrorOr(EIO));
  ::close(fd);
  return result;
}

Status ReplacementFile::Finish() {
  if (m_path.empty()) return CannotWrite(ENOENT);
  // The mark goes before the name does: the target never carries it. The
  // lock's descriptor is the same open file, also after Close.
  if (m_lock >= 0) ::fremovexattr(m_lock, kReplacementMark);
  // A file closed earlier is not synced here; a caller that closes it first and wants the data on
  // disk calls Sync itself.
  if (!m_file) return kOk;
  if (Status synced = Sync(); !synced.ok()) return synced;
  return Close();
}

Status ReplacementFile::Commit() {
  if (Status finished = Finish(); !finished.ok()) return finished;
  // rename swaps the name in one step, and the data was synced before it, so a crash cannot leave
  // the target naming unwritten contents. On failure the target is untouched and the destructor
  // removes the temporary.
  if (::rename(m_path.c_str(), m_target.c_str()) != 0) return CannotWrite(errno);
  // The temporary name is gone now, and the destructor must not unlink whatever may later take it.
  m_committed = true;
  SyncDirectoryOf(m_target);
  return kOk;
}

Status ReplacementFile::Publish() {
  if (Status finished = Finish(); !finished.ok()) return finished;
  // Unlike rename, link fails with EEXIST when the target exists, so Publish never overwrites.
  if (::link(m_path.c_str(), m_target.c_str()) != 0) return CannotWrite(errno);
  SyncDirectoryOf(m_target);
  return kOk;
}

// The mode a plain open would give a new file: umask 022 yields 0644. It is worked out here
// because Create sets modes with fchmod, which does not apply the umask.
unsigned DocumentFileMode() {
  // umask can only be read by setting it; it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

// On an early return the destructor removes the temporary, and the old file stays whole.
Status ReplaceFileContents(const std::string& path, std::string_view bytes, unsigned newFileMode) {
  ReplacementFile replacement;
  if (Status created = replacement.CreateToReplace(path, newFileMode); !created.ok())
    return created;
  errno = 0;
  if (replacement.file().Write(bytes.data(), bytes.size()) !=
      static_cast<std::int64_t>(bytes.size()))
    return CannotWrite(ErrorOr(EIO));
  return replacement.Commit();
}

Status WriteOutputFile(const std::string& path, std::string_view bytes, unsigned newFileMode) {
  struct stat st {};
  // A missing path, a regular file and a directory all take the replacing route, where a directory
  // is refused with EISDIR. What remains is a FIFO, device or the like, which must be written to
  // and not renamed over.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) ||
      S_ISDIR(st.st_mode))
    return ReplaceFileContents(path, bytes, newFileMode);
  // A stream: nothing of it can be kept, so it is written as it stands.
  int fd = -1;
  do {
    // Without O_NONBLOCK, opening a FIFO that has no reader would wait; with it the open fails
    // with ENXIO. The flag is cleared afterwards so that writes wait for a slow reader instead of
    // failing with EAGAIN.
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return SystemFailure(kCannotOpen, errno);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  PosixFile file(fd);
  errno = 0;
  if (file.Write(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()))
    return CannotWrite(ErrorOr(EIO));
  return kOk;
}

// "a.txt" gives ".a.txt.XXXXXX". mkostemp needs the six X at the end, and IsTemporaryName and
// RemoveStaleReplacements count on that number too.
std::string TemporaryNamePattern(const std::string& fileName) {
  return "." + fileName + ".XXXXXX";
}

namespace {

// With prefix ".a.txt." the name ".a.txt.Ab3xY9" matches, while ".a.txt.Ab3x" is too short.
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kRandom = 6;
  if (name.size() != prefix.size() + kRandom || name.substr(0, prefix.size()) != prefix)
    return false;
  // mkstemp's alphabet, independent of the locale.
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9');
                     });
}

bool CarriesReplacementMark(int fd) {
  // One byte larger than the mark, so a value that merely begins with it gives a different length
  // or an error and is refused.
  char value[sizeof kReplacementMarkValue] = {};
  const ssize_t n = ::fgetxattr(fd, kReplacementMark, value, sizeof value);
  return n == static_cast<ssize_t>(sizeof kReplacementMarkValue - 1) &&
         std::memcmp(value, kReplacementMarkValue, sizeof kReplacementMarkValue - 1) == 0;
}

}  // namespace

// Removes temporaries of `target` last modified before `before` and returns their paths. Each must
// be a regular file of the effective user, carry the mark and be unlocked; a live ReplacementFile
// holds the lock, so its file is passed over. Failures skip the entry silently.
std::vector<std::string> RemoveStaleReplacements(const std::string& target, std::int64_t before) {
  namespace fs = std::filesystem;
  const fs::path path(target);
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  std::string prefix = TemporaryNamePattern(path.filename().string());
  // Drops the six X and leaves the fixed part, ".a.txt." for "a.txt".
  prefix.resize(prefix.size() - 6);
  std::vector<std::string> removed;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return removed;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    // Opened relative to the directory being read, without following a link or waiting on a FIFO
    // that happens to have a matching name.
    const int fd =
        ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    struct stat named {};
    // The name is removed only while it still names the file examined.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        st.st_mtime < before && CarriesReplacementMark(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
        ::unlinkat(dirFd, entry->d_name, 0) == 0) {
      removed.push_back((directory / entry->d_name).string());
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace veltrix::storage
