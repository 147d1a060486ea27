/*
 * Picks the directory that holds the DDE sockets, checks who is at the other end of a connection,
 * and claims a service name with a file lock. Candidates come from the environment and are tried
 * in order; each must pass the same privacy check, and only the last may be created first. The
 * reasons for refusal are gathered into one error, which is set only when no candidate passes. A
 * claim needs the chosen directory, since the lock file's name is built from the socket's path.
 */
#include "platform/dde_paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace veltrix::platform {
namespace {

// Room a socket's own name needs after its directory ("/veltrix-dde-"
// and the service name): a directory longer than this leaves for it cannot
// hold a socket.
constexpr std::size_t kSocketNameRoom = 40;

// A directory this user owns and nobody else may enter.
bool PrivateDirectory(const std::string& path, std::string& error) {
  struct stat st {};
  // lstat looks at the path itself, so a symbolic link fails the directory test below even when it
  // leads to a directory of ours.
  if (::lstat(path.c_str(), &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = path + " is not a directory";
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    error = path + " belongs to another user";
    return false;
  }
  // Any permission bit for group or others refuses the directory: 0700 passes, 0750 does not.
  if ((st.st_mode & 077) != 0) {
    error = path + " is open to other users (mode " + std::to_string(st.st_mode & 0777) + ")";
    return false;
  }
  // With the 108-byte sun_path of Linux, a directory of 67 bytes passes (107) and one of 68 is
  // refused.
  if (path.size() + kSocketNameRoom >= sizeof(sockaddr_un{}.sun_path)) {
    error = path + " is too long a path for a socket";
    return false;
  }
  return true;
}

// A directory that only this user (or root) may change: another user who
// could rename what is in it could swap our directory for one of theirs.
bool SafeParent(const std::string& path, std::string& error) {
  const std::size_t slash = path.rfind('/');
  // For "/a" the slash is at 0 and the substring would be empty, so the root is named outright.
  // The path must be absolute and without a trailing slash.
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st {};
  // Unlike lstat, stat follows a link, so the owner and mode judged are those of the directory it
  // leads to.
  if (::stat(parent.c_str(), &st) != 0) {
    error = parent + ": " + std::strerror(errno);
    return false;
  }
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    error = parent + " belongs to another user";
    return false;
  }
  // The sticky bit earns no exception: a parent of mode 1777 is refused.
  if ((st.st_mode & 022) != 0) {
    error = parent + " is open to other users for writing";
    return false;
  }
  return true;
}

// Makes `path` and its missing parents, each with mode 0700, each only in a
// directory nobody else may change.
bool MakeDirectories(const std::string& path, std::string& error) {
  // The search starts at 1 to skip the root slash, so "/home/a/x" gives "/home", "/home/a" and
  // then, when no slash is left, the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat st {};
    if (::lstat(part.c_str(), &st) != 0) {
      if (!SafeParent(part, error)) return false;
      // EEXIST means another process made the directory after the lstat above; the caller's
      // PrivateDirectory then judges the final one whoever made it.
      if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
        error = part + ": " + std::strerror(errno);
        return false;
      }
    }
    // Reached for the full path even when nothing had to be made, so the parent of an existing
    // directory is checked too.
    if (slash == std::string::npos) return SafeParent(path, error);
  }
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool Absolute(const char* value) {
  return value != nullptr && value[0] == '/';
}

}  // namespace

DdePlaces DdeSocketPlaces() {
  DdePlaces places;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); Absolute(runtime))
    places.existing.push_back(WithoutTrailingSlashes(runtime));
  const std::string runUser = "/run/user/" + std::to_string(::geteuid());
  // XDG_RUNTIME_DIR often is this very directory; the comparison, made after trailing slashes are
  // trimmed, keeps it from being tried and reported twice.
  if (places.existing.empty() || places.existing.front() != runUser)
    places.existing.push_back(runUser);
  if (const char* state = std::getenv("XDG_STATE_HOME"); Absolute(state)) {
    places.made = WithoutTrailingSlashes(state) + "/veltrix";
  } else if (const char* home = std::getenv("HOME"); Absolute(home)) {
    places.made = WithoutTrailingSlashes(home) + "/.local/state/veltrix";
  }
  return places;
}

std::optional<std::string> DdeSocketDirectoryIn(const DdePlaces& places, std::string& error) {
  std::string reasons;
  const auto failed = [&reasons](const std::string& why) {
    reasons += (reasons.empty() ? "" : "; ") + why;
  };
  std::string why;
  for (const std::string& path : places.existing) {
    if (PrivateDirectory(path, why)) return path;
    failed(why);
  }
  if (places.made.empty()) {
    failed("neither XDG_STATE_HOME nor HOME is set");
  } else if (MakeDirectories(places.made, why) && PrivateDirectory(places.made, why)) {
    return places.made;
  } else {
    failed(why);
  }
  error = "no private directory for the DDE socket: " + reasons;
  return std::nullopt;
}

std::optional<std::string> DdeSocketDirectory(std::string& error) {
  return DdeSocketDirectoryIn(DdeSocketPlaces(), error);
}

std::string DdeSocketPath(const std::string& directory, std::string_view service) {
  return directory + "/veltrix-dde-" + std::string(service);
}

bool PeerIsSameUser(int fd) {
#ifdef SO_PEERCRED
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  // The kernel supplies these credentials, not the peer's messages. A failed call counts as a
  // different user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof credentials && credentials.uid == ::geteuid();
#else
  (void)fd;
  return false;
#endif
}

DdeNameClaim::~DdeNameClaim() {
  release();
}

void DdeNameClaim::release() {
  if (m_fd >= 0) ::close(m_fd);  // closing the file drops the lock
  // Resetting to -1 makes held() false and a second release, such as the destructor's, do nothing.
  m_fd = -1;
}

DdeNameClaim::Result DdeNameClaim::take(const std::string& directory, std::string_view service,
                                        std::string& error) {
  // An object holds one claim at a time: while held, it answers without comparing directory or
  // service, so release() must come before claiming another name.
  if (held()) return Result::kClaimed;
  const std::string path = DdeSocketPath(directory, service) + ".lock";
  // O_NONBLOCK: a FIFO in the way must not hold the open.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return Result::kFailed;
  }
  struct stat st {};
  // The check uses the open descriptor rather than the path, so the file examined is the very one
  // locked below.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    error = path + " is in the way of the DDE lock (not a file of ours)";
    return Result::kFailed;
  }
  // The lock belongs to this opening of the file, so a second DdeNameClaim in the same process is
  // turned away as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may overwrite errno, which tells a lock held elsewhere from a real
    // failure.
    const int why = errno;
    ::close(fd);
    if (why == EWOULDBLOCK) return Result::kHeldByAnother;
    error = path + ": " + std::strerror(why);
    return Result::kFailed;
  }
  // Stored only once the lock is taken, so held() never reports a file that is merely open.
  m_fd = fd;
  return Result::kClaimed;
}

}  // namespace veltrix::platform
