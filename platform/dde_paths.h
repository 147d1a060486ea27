#pragma once
// Where the reader's DDE socket lives and who may talk through it. The socket
// sits in the user's runtime directory ($XDG_RUNTIME_DIR), or, where that is
// not set, in a directory of our own, /tmp/veltrix-UID, made with mode 0700.
// Either directory is used only when it is a real directory (not a link)
// owned by this user that nobody else can enter; both ends check the user of
// the other end of every connection.

#include <optional>
#include <string>
#include <string_view>

namespace veltrix::platform {

// The checked directory for the DDE sockets; nullopt with `error` saying why
// there is none.
std::optional<std::string> DdeSocketDirectory(std::string& error);

// The socket of `service` in `directory`.
std::string DdeSocketPath(const std::string& directory, std::string_view service);

// Whether the process at the other end of the connected local socket `fd`
// runs as this process's user; false where the platform cannot tell.
bool PeerIsSameUser(int fd);

}  // namespace veltrix::platform
