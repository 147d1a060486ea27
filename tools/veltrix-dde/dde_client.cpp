/*
 * Client side of a DDE-style conversation carried over a Unix domain socket. open() must succeed
 * first: it finds the socket for a service, connects and checks who is at the other end. After
 * that transact() sends one framed request and blocks until one reply frame is complete, and
 * connect() is such a request, not a socket call.
 */
#include "tools/veltrix-dde/dde_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dde.h"
#include "platform/dde_paths.h"

namespace veltrix::dde {

DdeClient::~DdeClient() {
  if (m_fd >= 0) ::close(m_fd);
}

bool DdeClient::open(std::string_view service, std::string& error) {
  const std::optional<std::string> directory = platform::DdeSocketDirectory(error);
  if (!directory) return false;
  const std::string path = platform::DdeSocketPath(*directory, service);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= leaves room for the terminating NUL, which the copy below includes: with the 108 bytes
  // Linux has here, 107 is the longest path.
  if (path.size() >= sizeof address.sun_path) {
    error = path + ": the path is too long for a socket";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = "no reader is running (" + path + ": " + std::strerror(errno) + ")";
    return false;
  }
  // Checked before any request is sent, so nothing reaches a reader of another user.
  if (!platform::PeerIsSameUser(m_fd)) {
    error = path + ": the reader there runs as another user";
    ::close(m_fd);
    m_fd = -1;
    return false;
  }
  timeval timeout{};
  // The limit holds for each single send or recv call, not for a whole exchange.
  timeout.tv_sec = kReplyTimeoutSeconds;
  ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return true;
}

std::optional<platform::DdeMessage> DdeClient::transact(const platform::DdeMessage& request,
                                                        std::string& error) {
  if (m_fd < 0) {
    error = "not connected";
    return std::nullopt;
  }
  const std::optional<std::string> frame = platform::EncodeFrame(request);
  if (!frame) {
    error = "a name or the data is too long";
    return std::nullopt;
  }
  // A stream socket may take only part of the frame, so the loop goes on from what was sent.
  // MSG_NOSIGNAL turns a vanished reader into an error instead of a SIGPIPE that would end the
  // process.
  for (std::size_t sent = 0; sent < frame->size();) {
    const ssize_t n = ::send(m_fd, frame->data() + sent, frame->size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("the reader went away: ") + std::strerror(errno);
      return std::nullopt;
    }
    sent += static_cast<std::size_t>(n);
  }
  platform::FrameReader reader;
  platform::DdeMessage reply;
  char buffer[4096];
  for (;;) {
    // Reading no more than the frame still wants leaves later bytes in the socket; this
    // FrameReader is gone after the call and would take them with it.
    const std::size_t wanted = std::min(reader.wanted(), sizeof buffer);
    const ssize_t n = ::recv(m_fd, buffer, wanted, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means that the reader closed in an orderly way; an expired timeout arrives as -1 with
    // errno set.
    if (n <= 0) {
      error = n == 0 ? "the reader closed the connection"
                     : std::string("no reply from the reader: ") + std::strerror(errno);
      return std::nullopt;
    }
    const auto status = reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)), reply);
    if (status == platform::FrameReader::Status::kMalformed) {
      error = "the reader's reply is malformed";
      return std::nullopt;
    }
    if (status == platform::FrameReader::Status::kMessage) break;
  }
  if (reply.type != platform::kReply) {
    error = "the reader's reply is not a reply";
    return std::nullopt;
  }
  return reply;
}

std::optional<std::uint32_t> DdeClient::connect(std::string_view service, std::string_view topic,
                                                std::string& error) {
  platform::DdeMessage request;
  request.type = platform::kXtypConnect;
  // The topic goes first and the service second, the reverse of the parameters.
  request.name1 = topic;
  request.name2 = service;
  const std::optional<platform::DdeMessage> reply = transact(request, error);
  if (!reply) return std::nullopt;
  // Passed on as it is, so a value of 0 still counts as an answer here; nullopt means that the
  // exchange itself failed.
  return reply->value;
}

}  // namespace veltrix::dde
