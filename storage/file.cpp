#include "storage/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>

namespace veltrix::storage {
namespace {

// A POSIX file descriptor. Bytes pass through untouched: there is no text mode.
class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : m_fd(fd) {}
  ~PosixFile() override { ::close(m_fd); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // Loops over partial transfers and EINTR, so a short result means end of file.
  std::int64_t Read(void* buffer, std::size_t count) override {
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      std::size_t chunk = count - done;
      if (chunk > SSIZE_MAX) chunk = SSIZE_MAX;
      const ssize_t n = ::read(m_fd, p + done, chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t Write(const void* buffer, std::size_t count) override {
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      std::size_t chunk = count - done;
      if (chunk > SSIZE_MAX) chunk = SSIZE_MAX;
      const ssize_t n = ::write(m_fd, p + done, chunk);
      if (n < 0) {
        if (errno == EINTR) continue;
        return done > 0 ? static_cast<std::int64_t>(done) : -1;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
  }

  std::int64_t Seek(std::int64_t offset, int origin) override {
    int whence = 0;
    switch (origin) {
      case 0:
        whence = SEEK_SET;
        break;
      case 1:
        whence = SEEK_CUR;
        break;
      case 2:
        whence = SEEK_END;
        break;
      default:
        return -1;
    }
    if (origin == 0 && offset < 0) return -1;
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
  }

  std::int64_t Length() override {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
  }

  bool Sync() override { return ::fsync(m_fd) == 0; }

 private:
  int m_fd;
};

}  // namespace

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
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixFile>(fd);
}

ReadFileStatus ReadRegularFile(const std::string& path, std::size_t limit, std::string& out) {
  out.clear();
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? ReadFileStatus::kMissing : ReadFileStatus::kError;
  }
  PosixFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return ReadFileStatus::kError;
  if (!S_ISREG(st.st_mode)) return ReadFileStatus::kNotRegular;
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
    return ReadFileStatus::kTooLarge;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[61440];
  for (;;) {
    const std::int64_t n = file.Read(chunk, sizeof chunk);
    if (n < 0 || out.size() + static_cast<std::size_t>(n) > limit) {
      out.clear();
      return n < 0 ? ReadFileStatus::kError : ReadFileStatus::kTooLarge;
    }
    if (n == 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return ReadFileStatus::kOk;
}

}  // namespace veltrix::storage
