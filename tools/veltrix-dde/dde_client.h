#pragma once
// The client end of the reader's DDE transport: one connection to the
// socket of the running reader's service, and the transactions of its
// conversations, one frame out and its reply frames back at a time.
//
// Everything a client does, from the connect to its last reply, runs against
// one time limit, set when it opens: a reader that is stopped, or that
// accepts and never answers, holds a client no longer than that.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dde_protocol.h"

namespace veltrix::dde {

class DdeClient final {
 public:
  // Why a transaction or the connect failed.
  enum class Failure {
    kOk,
    kNobody,       // nobody serves the socket, or the reader went away
    kRefusedBusy,  // the reader serves as many connections as it takes
    kTimedOut,     // the time limit ran out
    kMalformed,    // a malformed reply, or a request too long to send
  };

  DdeClient() = default;
  ~DdeClient();
  DdeClient(const DdeClient&) = delete;
  DdeClient& operator=(const DdeClient&) = delete;

  // Connects to the socket of `service`, the time limit `limit` starting
  // now; false with `error` (and failure()) when no reader answers there, or
  // the one that does runs as another user.
  bool open(std::string_view service, std::string& error,
            std::chrono::milliseconds limit = kDefaultLimit);

  // Sends `request` and waits for its reply; nullopt with `error` (and
  // failure()) when the connection broke, the reply was malformed or the
  // time ran out.
  std::optional<platform::DdeMessage> transact(const platform::DdeMessage& request,
                                               std::string& error);

  // The conversation with `topic` of the service, or 0 when refused.
  std::optional<std::uint32_t> connect(std::string_view service, std::string_view topic,
                                       std::string& error);

  Failure failure() const { return m_failure; }

  // How long the whole exchange may take by default: a command can wait on a
  // message box the user has to close.
  static constexpr std::chrono::milliseconds kDefaultLimit = std::chrono::seconds(300);

 private:
  // Milliseconds left before the deadline (0 when it has passed).
  int remainingMs() const;
  bool fail(Failure failure, std::string& error, std::string text);
  // Reads one reply (its parts joined) into `reply`.
  bool readReply(platform::DdeMessage& reply, std::string& error);

  int m_fd = -1;
  std::chrono::steady_clock::time_point m_deadline;
  Failure m_failure = Failure::kOk;
  std::string m_path;
};

}  // namespace veltrix::dde
