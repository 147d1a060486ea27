/*
 * Chooses the directory for the DDE sockets, builds a socket's path in it and checks who is at the
 * other end of a connection. Both candidate directories go through PrivateDirectory before they
 * are returned.
 */
#include "platform/dde_paths.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace veltrix::platform {
namespace {

// A directory this user owns and nobody else may enter.
bool PrivateDirectory(const std::string& path, std::string& error) {
  struct stat st {};
  // lstat does not follow a link, so a link to a directory fails the S_ISDIR test below.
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
  // No group or other bit may be set: 0700 passes, 0750 leaves 050 and is refused.
  if ((st.st_mode & 077) != 0) {
    error = path + " is open to other users (mode " + std::to_string(st.st_mode & 0777) + ")";
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> DdeSocketDirectory(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls through to /tmp; an absolute one that fails the check
  // ends the search.
  if (runtime != nullptr && runtime[0] == '/') {
    std::string path(runtime);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!PrivateDirectory(path, error)) return std::nullopt;
    return path;
  }
  const std::string path = "/tmp/veltrix-" + std::to_string(::geteuid());
  // An existing directory is accepted here, and the check below decides on its owner and mode.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!PrivateDirectory(path, error)) return std::nullopt;
  return path;
}

std::string DdeSocketPath(const std::string& directory, std::string_view service) {
  return directory + "/veltrix-dde-" + std::string(service);
}

bool PeerIsSameUser(int fd) {
#ifdef SO_PEERCRED
  struct ucred credentials {};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return length == sizeof credentials && credentials.uid == ::geteuid();
#else
  (void)fd;
  return false;
#endif
}

}  // namespace veltrix::platform
