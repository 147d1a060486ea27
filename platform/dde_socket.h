#pragma once
// The DDE service over a per-user local socket: the reader's server end.
// Initialize finds the socket directory (platform/dde_paths.h); registering a
// service name first claims the name with its lock file, and only the holder
// of the claim listens on the socket (replacing one a reader that died left
// behind); a reader that finds the name claimed does not serve and says so on
// standard error. Each client connection carries the frames of
// platform/dde_protocol.h; the transport turns them into transactions for the
// server's callback and writes back the reply frames for each.
//
// A connection is closed when a frame is malformed, when a frame is not
// complete kFrameTimeoutMs after its first byte came, after kIdleTimeoutMs
// without a frame, or when its peer runs as another user. A connection beyond
// kMaxConnections gets a kBusy frame and is closed; conversations beyond
// kMaxConversations per connection are refused, and so are pokes beyond
// kMaxPendingPokes waiting in all the conversations of one connection. A
// connection's next frame is read only when its last reply has gone out, so
// a client that reads no replies holds at most one.

#include <QObject>

#include <map>
#include <memory>
#include <string>

#include "platform/dde.h"
#include "platform/dde_paths.h"

class QLocalServer;
class QLocalSocket;

namespace veltrix::platform {

struct DdeMessage;

class DdeSocketServer final : public QObject, public DdeService {
  Q_OBJECT

 public:
  explicit DdeSocketServer(QObject* parent = nullptr);
  ~DdeSocketServer() override;

  // Takes the server's callback and finds the socket directory; false (with
  // `error`) when there is no usable one.
  bool Initialize(DdeCallback callback, std::string& error);

  // DdeService
  Hsz CreateStringHandle(std::string_view name, int codePage) override;
  void FreeStringHandle(Hsz hsz) override;
  std::string QueryString(Hsz hsz) const override;
  bool NameService(Hsz service, bool registerName) override;

  // Claims `service` for this reader (NameService does it when it has not
  // been done); kHeldByAnother while another reader holds it. Needs Initialize.
  DdeNameClaim::Result Claim(std::string_view service, std::string& error);

  // Whether this reader answers on the service's socket.
  bool serving() const { return m_server != nullptr; }
  const std::string& socketPath() const { return m_socketPath; }
  const std::string& directory() const { return m_directory; }
  std::size_t connectionCount() const { return m_connections.size(); }
  // The reply bytes written and not yet taken by the clients.
  std::size_t replyBytesWaiting() const;
  std::size_t stringCount() const { return m_strings.size(); }

  static constexpr int kFrameTimeoutMs = 5000;
  static constexpr int kIdleTimeoutMs = 300000;
  // For tests: other limits than kFrameTimeoutMs and kIdleTimeoutMs.
  void setTimeouts(int frameMs, int idleMs) {
    m_frameTimeoutMs = frameMs;
    m_idleTimeoutMs = idleMs;
  }
  static constexpr std::size_t kMaxConnections = 128;
  static constexpr std::size_t kMaxConversations = 16;
  // Pokes not yet answered by a request, over all conversations of a connection.
  static constexpr std::size_t kMaxPendingPokes = 64;

 private:
  struct Connection;

  void acceptConnections();
  // Answers a connection beyond the limit with kBusy and closes it.
  static void refuseBusy(QLocalSocket* socket);
  // Keeps the count of pokes waiting in the connection up to date.
  void countPokes(Connection& connection, const DdeMessage& request, const DdeMessage& reply);
  void readFrames(QLocalSocket* socket);
  void dropConnection(QLocalSocket* socket);
  // Ends the connection's conversations and forgets it, unless a transaction
  // of it is running (then it goes when that returns).
  void finishConnection(Connection& connection);
  DdeMessage answer(Connection& connection, const DdeMessage& request);
  DdeResult call(DdeTransaction transaction);

  DdeCallback m_callback;
  DdeStringTable m_strings;
  std::string m_directory;
  std::string m_socketPath;
  QLocalServer* m_server = nullptr;
  DdeNameClaim m_claim;
  std::map<QLocalSocket*, std::unique_ptr<Connection>> m_connections;
  Hconv m_lastConversation = 0;
  int m_frameTimeoutMs = kFrameTimeoutMs;
  int m_idleTimeoutMs = kIdleTimeoutMs;
};

}  // namespace veltrix::platform
