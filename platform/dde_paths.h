#pragma once
// Where the reader's DDE socket lives and who may talk through it. The socket
// sits in the first of these places that is a real directory (not a link)
// owned by this user that nobody else can enter:
//   1. $XDG_RUNTIME_DIR (when it is an absolute path);
//   2. /run/user/UID (UID the numeric user id), when it is ours;
//   3. $XDG_STATE_HOME/veltrix, or ~/.local/state/veltrix without it, made
//      with mode 0700 when missing, in a directory nobody else may change.
// No other user can make any of them, so nobody can take the service away
// from its user. Both ends check the user of the other end of every
// connection.
//
// The name of a service is claimed with a lock file beside its socket
// (veltrix-dde-NAME.lock), held by the serving reader for its life: whoever
// holds it owns the socket, so two readers starting together never both serve.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrix::platform {

// The candidate directories for the sockets, in the order they are tried.
struct DdePlaces {
  std::vector<std::string> existing;  // used only when they already exist
  std::string made;                   // made (with its parents) when missing; may be empty
};

// The places of this process's environment.
DdePlaces DdeSocketPlaces();

// The first usable place of `places`; nullopt with `error` naming why each
// one failed.
std::optional<std::string> DdeSocketDirectoryIn(const DdePlaces& places, std::string& error);

// The checked directory of this process (DdeSocketDirectoryIn of
// DdeSocketPlaces()).
std::optional<std::string> DdeSocketDirectory(std::string& error);

// The socket of `service` in `directory`.
std::string DdeSocketPath(const std::string& directory, std::string_view service);

// Whether the process at the other end of the connected local socket `fd`
// runs as this process's user; false where the platform cannot tell.
bool PeerIsSameUser(int fd);

// The exclusive claim on a service name: an advisory lock (flock) on the
// lock file beside its socket, held while the object lives. The lock file is
// never removed, so a claim cannot be split between two files.
class DdeNameClaim final {
 public:
  enum class Result { kClaimed, kHeldByAnother, kFailed };

  DdeNameClaim() = default;
  ~DdeNameClaim();
  DdeNameClaim(const DdeNameClaim&) = delete;
  DdeNameClaim& operator=(const DdeNameClaim&) = delete;

  // Takes the claim on `service` in `directory` without waiting. kFailed
  // (with `error`) when the lock file cannot be used: something other than a
  // regular file of ours is in its place.
  Result take(const std::string& directory, std::string_view service, std::string& error);
  void release();
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace veltrix::platform
