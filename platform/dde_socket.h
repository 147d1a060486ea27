#pragma once
// The DDE service over a per-user local socket: the reader's server end.
// Initialize checks the socket directory; registering a service name listens
// on its socket there (a stale socket of a reader that died is replaced; while
// another reader serves the name, this one does not and says so on standard
// error). Each client connection carries the frames of
// platform/dde_protocol.h; the transport turns them into transactions for the
// server's callback and writes back one reply frame for each.
//
// A connection is closed when a frame is malformed, when a started frame does
// not complete within kFrameTimeoutMs, after kIdleTimeoutMs without a frame,
// or when its peer runs as another user. Connections beyond kMaxConnections
// and conversations beyond kMaxConversations per connection are refused.

#include <QObject>

#include <map>
#include <memory>
#include <string>

#include "platform/dde.h"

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

  // Whether this reader answers on the service's socket.
  bool serving() const { return m_server != nullptr; }
  const std::string& socketPath() const { return m_socketPath; }
  std::size_t connectionCount() const { return m_connections.size(); }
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

 private:
  struct Connection;

  void acceptConnections();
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
  std::map<QLocalSocket*, std::unique_ptr<Connection>> m_connections;
  Hconv m_lastConversation = 0;
  int m_frameTimeoutMs = kFrameTimeoutMs;
  int m_idleTimeoutMs = kIdleTimeoutMs;
};

}  // namespace veltrix::platform
