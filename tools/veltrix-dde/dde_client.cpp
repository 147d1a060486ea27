/*
 * Carries requests and replies over a non-blocking Unix stream socket and turns each failure into
 * a Failure code plus a text. open() has to succeed first, since it sets the deadline and the
 * socket the other calls use. connect() is a transact() with a connect request; transact() sends
 * one frame and leaves the answer to readReply(). Each wait is bounded by remainingMs(), so
 * retries, interrupted calls and later transactions all draw on the one deadline and never renew
 * it.
 */
#include "tools/veltrix-dde/dde_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/dde.h"
#include "platform/dde_paths.h"

namespace veltrix::dde {
namespace {

using Clock = std::chrono::steady_clock;

// How often a connect is tried again while the reader's queue is full.
constexpr std::chrono::milliseconds kConnectRetry{20};

// Rounds to the nearest tenth and drops a zero tenth: 2350 ms gives (2350 + 50) / 100 = 24, shown
// as "2.4 s", while 300000 ms gives "300 s".
std::string Seconds(std::chrono::milliseconds limit) {
  const auto tenths = (limit.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " s";
}

}  // namespace

DdeClient::~DdeClient() {
  if (m_fd >= 0) ::close(m_fd);
}

// The lower bound matters to poll(), which would wait without end on a negative timeout; the upper
// one keeps the result within an int.
int DdeClient::remainingMs() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// Returns false so that callers can fail and return in one statement. The text is taken by value,
// which lets open() pass `error` as both target and text.
bool DdeClient::fail(Failure failure, std::string& error, std::string text) {
  m_failure = failure;
  error = std::move(text);
  return false;
}

bool DdeClient::open(std::string_view service, std::string& error,
                     std::chrono::milliseconds limit) {
  m_deadline = Clock::now() + limit;
  // Only open() clears the failure: a later successful transaction leaves the last one recorded.
  m_failure = Failure::kOk;
  const std::optional<std::string> directory = platform::DdeSocketDirectory(error);
  if (!directory) return fail(Failure::kNobody, error, error);
  m_path = platform::DdeSocketPath(*directory, service);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An equal length is refused too, because the terminating NUL copied below needs the last byte
  // of sun_path.
  if (m_path.size() >= sizeof address.sun_path)
    return fail(Failure::kNobody, error, m_path + ": the path is too long for a socket");
  std::memcpy(address.sun_path, m_path.c_str(), m_path.size() + 1);
  m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (m_fd < 0) return fail(Failure::kNobody, error, std::strerror(errno));

  // Without blocking: a stopped reader whose queue is full refuses with
  // EAGAIN, and the connect is tried again until the time runs out.
  for (;;) {
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    int why = errno;
    if (why == EINTR) continue;
    if (why == EAGAIN && remainingMs() > 0) {
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
          kConnectRetry, std::chrono::milliseconds(remainingMs())));
      continue;
    }
    if (why == EINPROGRESS) {
      pollfd p{m_fd, POLLOUT, 0};
      int result = 0;
      socklen_t length = sizeof result;
      // Writability only says that the pending connect has ended; SO_ERROR tells how. When the
      // poll runs out of time, `why` stays EINPROGRESS and is reported as a time-out below.
      if (::poll(&p, 1, remainingMs()) == 1 &&
          ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &result, &length) == 0) {
        if (result == 0) break;
        why = result;
      }
    }
    if (why == EAGAIN || why == EINPROGRESS)
      return fail(Failure::kTimedOut, error,
                  "the reader at " + m_path + " takes no connection (it may be stopped); gave up after " +
                      Seconds(limit));
    return fail(Failure::kNobody, error,
                "no reader is running (" + m_path + ": " + std::strerror(why) + ")");
  }
  // Checked before a single request is sent, so another user's process never receives the
  // commands. Resetting m_fd keeps the destructor from closing the descriptor twice and makes
  // transact() answer "not connected".
  if (!platform::PeerIsSameUser(m_fd)) {
    ::close(m_fd);
    m_fd = -1;
    return fail(Failure::kNobody, error, m_path + ": the reader there runs as another user");
  }
  return true;
}

// Gathers frames until a kReply arrives. Each kReplyPart adds to `parts`, and the final frame's
// data is put behind them; a busy frame or one of another type ends the read with a failure.
bool DdeClient::readReply(platform::DdeMessage& reply, std::string& error) {
  platform::FrameReader reader;
  std::string parts;
  char buffer[4096];
  for (;;) {
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, remainingMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0)
      return fail(Failure::kTimedOut, error,
                  "the reader did not answer in time (it may be stopped, or wait on a message box)");
    // Reads no more than the frame reader still asks for, as `reader` and its state are gone once
    // this reply is complete.
    const std::size_t wanted = std::min(reader.wanted(), sizeof buffer);
    const ssize_t n = ::recv(m_fd, buffer, wanted, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0)
      return fail(Failure::kNobody, error,
                  n == 0 ? "the reader closed the connection"
                         : std::string("no reply from the reader: ") + std::strerror(errno));
    platform::DdeMessage frame;
    const auto status = reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)), frame);
    if (status == platform::FrameReader::Status::kMalformed)
      return fail(Failure::kMalformed, error, "the reader's reply is malformed");
    if (status != platform::FrameReader::Status::kMessage) continue;
    if (frame.type == platform::kBusy)
      return fail(Failure::kRefusedBusy, error,
                  "the reader is busy: it serves as many connections as it takes; try again later");
    if (frame.type == platform::kReplyPart) {
      const std::string& data = frame.data.value_or(std::string());
      // Since `parts` never exceeds kMaxReplyData, the subtraction cannot wrap, whereas adding the
      // two sizes first might.
      if (data.size() > platform::kMaxReplyData - parts.size())
        return fail(Failure::kMalformed, error, "the reader's reply is longer than any reply can be");
      parts += data;
      continue;
    }
    if (frame.type != platform::kReply)
      return fail(Failure::kMalformed, error, "the reader's reply is not a reply");
    // Without parts the frame's data stays untouched, so a reply with no data remains distinct
    // from one with empty data. After parts, the final frame must carry data.
    if (!parts.empty()) {
      if (!frame.data || frame.data->size() > platform::kMaxReplyData - parts.size())
        return fail(Failure::kMalformed, error, "the reader's reply is malformed");
      frame.data = parts + *frame.data;
    }
    reply = std::move(frame);
    return true;
  }
}

std::optional<platform::DdeMessage> DdeClient::transact(const platform::DdeMessage& request,
                                                        std::string& error) {
  if (m_fd < 0) {
    fail(Failure::kNobody, error, "not connected");
    return std::nullopt;
  }
  const std::optional<std::string> frame = platform::EncodeFrame(request);
  if (!frame) {
    fail(Failure::kMalformed, error, "a name or the data is too long");
    return std::nullopt;
  }
  platform::DdeMessage reply;
  for (std::size_t sent = 0; sent < frame->size();) {
    // A send may take only some of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an EPIPE error instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(m_fd, frame->data() + sent, frame->size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{m_fd, POLLOUT, 0};
      if (::poll(&p, 1, remainingMs()) == 0) {
        fail(Failure::kTimedOut, error, "the reader takes no request (it may be stopped)");
        return std::nullopt;
      }
      continue;
    }
    // Taken before readReply(), whose own system calls can overwrite errno.
    const std::string why = std::strerror(errno);
    // A busy reader says so before it hangs up.
    std::string ignored;
    // readReply() has replaced m_failure by now, so anything but a busy answer is set back to
    // kNobody with the original send error.
    if (readReply(reply, ignored) || m_failure != Failure::kRefusedBusy) {
      fail(Failure::kNobody, error, "the reader went away: " + why);
    } else {
      error = ignored;
    }
    return std::nullopt;
  }
  if (!readReply(reply, error)) return std::nullopt;
  return reply;
}

std::optional<std::uint32_t> DdeClient::connect(std::string_view service, std::string_view topic,
                                                std::string& error) {
  platform::DdeMessage request;
  request.type = platform::kXtypConnect;
  request.name1 = topic;
  request.name2 = service;
  const std::optional<platform::DdeMessage> reply = transact(request, error);
  if (!reply) return std::nullopt;
  return reply->value;
}

}  // namespace veltrix::dde
