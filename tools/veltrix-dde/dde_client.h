#pragma once
// The client end of the reader's DDE transport: one connection to the
// socket of the running reader's service, and the transactions of its
// conversations, one frame out and its reply frame back at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dde_protocol.h"

namespace veltrix::dde {

class DdeClient final {
 public:
  DdeClient() = default;
  ~DdeClient();
  DdeClient(const DdeClient&) = delete;
  DdeClient& operator=(const DdeClient&) = delete;

  // Connects to the socket of `service`; false with `error` when no reader
  // answers there (or the one that does runs as another user).
  bool open(std::string_view service, std::string& error);

  // Sends `request` and waits for its reply; nullopt with `error` when the
  // connection broke or the reply was malformed.
  std::optional<platform::DdeMessage> transact(const platform::DdeMessage& request,
                                               std::string& error);

  // The conversation with `topic` of the service, or 0 when refused.
  std::optional<std::uint32_t> connect(std::string_view service, std::string_view topic,
                                       std::string& error);

  // How long a reply may take: a command can wait on a message box the user
  // has to close.
  static constexpr int kReplyTimeoutSeconds = 300;

 private:
  int m_fd = -1;
};

}  // namespace veltrix::dde
