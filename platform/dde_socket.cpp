#include "platform/dde_socket.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "platform/dde_paths.h"
#include "platform/dde_protocol.h"
#include "storage/coding.h"

namespace veltrix::platform {

struct DdeSocketServer::Connection {
  explicit Connection(QLocalSocket* s) : socket(s) { timer.setSingleShot(true); }
  QLocalSocket* socket;
  FrameReader reader;
  QTimer timer;
  // The connection's conversations and the topic each was opened on (the
  // string table holds one reference for each).
  std::map<Hconv, Hsz> conversations;
  // Pokes accepted and not yet answered, by conversation and item, and in all.
  std::map<std::pair<Hconv, Hsz>, std::size_t> pokesWaiting;
  std::size_t pokes = 0;
  bool frameStarted = false;  // the frame timer runs for the frame in progress
  bool busy = false;    // a transaction of this connection is running
  bool closed = false;  // the socket is gone; the record goes when not busy
};

DdeSocketServer::DdeSocketServer(QObject* parent) : QObject(parent) {}

DdeSocketServer::~DdeSocketServer() {
  // The server behind the callback may be gone already.
  m_callback = nullptr;
  while (!m_connections.empty()) dropConnection(m_connections.begin()->first);
  // The server object is a child of this one and is deleted with it.
  if (m_server != nullptr) m_server->close();
}

// Keeps the callback and the directory only when a directory was found; after a failure the
// directory stays empty, which makes NameService refuse to register.
bool DdeSocketServer::Initialize(DdeCallback callback, std::string& error) {
  const std::optional<std::string> directory = DdeSocketDirectory(error);
  if (!directory) return false;
  m_directory = *directory;
  m_callback = std::move(callback);
  return true;
}

DdeNameClaim::Result DdeSocketServer::Claim(std::string_view service, std::string& error) {
  if (m_directory.empty()) {
    error = "the DDE service is not initialised";
    return DdeNameClaim::Result::kFailed;
  }
  return m_claim.take(m_directory, service, error);
}

Hsz DdeSocketServer::CreateStringHandle(std::string_view name, int codePage) {
  (void)codePage;
  return m_strings.create(name);
}

void DdeSocketServer::FreeStringHandle(Hsz hsz) {
  m_strings.free(hsz);
}

std::string DdeSocketServer::QueryString(Hsz hsz) const {
  return m_strings.text(hsz);
}

bool DdeSocketServer::NameService(Hsz service, bool registerName) {
  if (!registerName) {
    while (!m_connections.empty()) dropConnection(m_connections.begin()->first);
    if (m_server != nullptr) {
      m_server->close();
      delete m_server;
      m_server = nullptr;
    }
    m_claim.release();
    return true;
  }
  if (m_server != nullptr || m_directory.empty()) return m_server != nullptr;
  const std::string name = QueryString(service);
  if (name.empty()) return false;
  m_socketPath = DdeSocketPath(m_directory, name);
  const QString path = QString::fromLocal8Bit(m_socketPath.c_str());

  // The claim comes before the socket is looked at: of two readers starting
  // together only its holder may probe, replace and listen.
  std::string error;
  switch (Claim(name, error)) {
    case DdeNameClaim::Result::kClaimed:
      break;
    case DdeNameClaim::Result::kHeldByAnother:
      std::fprintf(stderr, "veltrix: another reader serves %s; this one does not\n", name.c_str());
      return true;
    case DdeNameClaim::Result::kFailed:
      std::fprintf(stderr, "veltrix: %s\n", error.c_str());
      return false;
  }

  struct stat st {};
  if (::lstat(m_socketPath.c_str(), &st) == 0) {
    // Only a socket is ours to replace.
    if (!S_ISSOCK(st.st_mode)) {
      std::fprintf(stderr, "veltrix: %s is in the way of the DDE socket\n", m_socketPath.c_str());
      m_claim.release();
      return false;
    }
    // A reader that takes no claim (an older one) may still serve here.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(1000)) {
      probe.abort();
      m_claim.release();
      std::fprintf(stderr, "veltrix: another reader serves %s; this one does not\n", name.c_str());
      return true;
    }
    // A reader that died left its socket behind.
    QLocalServer::removeServer(path);
  }

  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  server->setMaxPendingConnections(static_cast<int>(kMaxConnections));
  server->setListenBacklogSize(static_cast<int>(kMaxConnections));
  if (!server->listen(path)) {
    const bool taken = server->serverError() == QAbstractSocket::AddressInUseError;
    std::fprintf(stderr, "veltrix: %s: %s\n", m_socketPath.c_str(),
                 taken ? "another reader serves it; this one does not"
                       : server->errorString().toLocal8Bit().constData());
    delete server;
    m_claim.release();
    return taken;
  }
  m_server = server;
  connect(m_server, &QLocalServer::newConnection, this, &DdeSocketServer::acceptConnections);
  return true;
}

void DdeSocketServer::acceptConnections() {
  while (m_server != nullptr && m_server->hasPendingConnections()) {
    QLocalSocket* socket = m_server->nextPendingConnection();
    if (socket == nullptr) break;
    if (!PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (m_connections.size() >= kMaxConnections) {
      refuseBusy(socket);
      continue;
    }
    auto connection = std::make_unique<Connection>(socket);
    connect(&connection->timer, &QTimer::timeout, this, [this, socket] { dropConnection(socket); });
    connection->timer.start(m_idleTimeoutMs);
    m_connections.emplace(socket, std::move(connection));
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
    // Frames that waited for the last reply to go out are read once it has.
    connect(socket, &QLocalSocket::bytesWritten, this, [this, socket] { readFrames(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { dropConnection(socket); });
    // Bytes that came with the connection.
    if (socket->bytesAvailable() > 0) readFrames(socket);
  }
}

std::size_t DdeSocketServer::replyBytesWaiting() const {
  std::size_t bytes = 0;
  for (const auto& [socket, connection] : m_connections)
    bytes += static_cast<std::size_t>(std::max<qint64>(socket->bytesToWrite(), 0));
  return bytes;
}

void DdeSocketServer::refuseBusy(QLocalSocket* socket) {
  DdeMessage busy;
  busy.type = kBusy;
  const std::string frame = *EncodeFrame(busy);
  // The frame goes out before the close; the socket goes when it is closed.
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  socket->write(frame.data(), static_cast<qint64>(frame.size()));
  socket->disconnectFromServer();
  if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
}

void DdeSocketServer::readFrames(QLocalSocket* socket) {
  const auto it = m_connections.find(socket);
  if (it == m_connections.end()) return;
  Connection& connection = *it->second;
  if (connection.busy || connection.closed) return;
  // A client that sends frames and reads no replies would pile replies up
  // here: the next frame waits until the last reply has gone out.
  while (!connection.closed && socket->bytesAvailable() > 0 && socket->bytesToWrite() == 0) {
    const std::size_t wanted = connection.reader.wanted();
    std::string chunk(
        std::min<std::size_t>(wanted, static_cast<std::size_t>(socket->bytesAvailable())), '\0');
    const qint64 got = socket->read(chunk.data(), static_cast<qint64>(chunk.size()));
    if (got <= 0) break;
    chunk.resize(static_cast<std::size_t>(got));
    DdeMessage request;
    const FrameReader::Status status = connection.reader.feed(chunk, request);
    if (status == FrameReader::Status::kMalformed) {
      dropConnection(socket);
      return;
    }
    if (status == FrameReader::Status::kNeedMore) continue;
    connection.frameStarted = false;
    // The transaction may open a message box whose event loop delivers other
    // clients' frames, and this client's disconnect; this connection waits.
    connection.busy = true;
    connection.timer.stop();
    std::optional<std::string> frame;
    if (!connection.closed) {
      const DdeMessage reply = answer(connection, request);
      if (!connection.closed) countPokes(connection, request, reply);
      frame = EncodeReplyFrames(reply);
    }
    // Writing may find the peer gone as well.
    if (frame && !connection.closed) {
      socket->write(frame->data(), static_cast<qint64>(frame->size()));
      socket->flush();
    }
    connection.busy = false;
    if (connection.closed || !frame) {
      if (connection.closed) {
        finishConnection(connection);
      } else {
        dropConnection(socket);
      }
      return;
    }
  }
  // The frame timer runs from a frame's first byte to its last: bytes that
  // trickle in do not start it again.
  if (!connection.reader.inFrame()) {
    connection.frameStarted = false;
    connection.timer.start(m_idleTimeoutMs);
  } else if (!connection.frameStarted) {
    connection.frameStarted = true;
    connection.timer.start(m_frameTimeoutMs);
  }
}

void DdeSocketServer::countPokes(Connection& connection, const DdeMessage& request,
                                 const DdeMessage& reply) {
  const auto key = std::make_pair(request.conversation, m_strings.find(request.name2));
  if (request.type == kXtypPoke && reply.value == kDdeFack) {
    ++connection.pokesWaiting[key];
    ++connection.pokes;
  } else if (request.type == kXtypRequest) {
    // A request uses up the oldest poke of its item, answered or not.
    const auto it = connection.pokesWaiting.find(key);
    if (it == connection.pokesWaiting.end()) return;
    --connection.pokes;
    if (--it->second == 0) connection.pokesWaiting.erase(it);
  } else if (request.type == kXtypDisconnect && reply.value != 0) {
    // The conversation's pokes went with it.
    for (auto it = connection.pokesWaiting.begin(); it != connection.pokesWaiting.end();) {
      if (it->first.first != request.conversation) {
        ++it;
        continue;
      }
      connection.pokes -= it->second;
      it = connection.pokesWaiting.erase(it);
    }
  }
}

void DdeSocketServer::dropConnection(QLocalSocket* socket) {
  const auto it = m_connections.find(socket);
  if (it == m_connections.end() || it->second->closed) return;
  Connection& connection = *it->second;
  connection.closed = true;
  connection.timer.stop();
  // Cut off before abort, whose disconnected signal would otherwise come back into this method.
  QObject::disconnect(socket, nullptr, this, nullptr);
  socket->abort();
  finishConnection(connection);
}

void DdeSocketServer::finishConnection(Connection& connection) {
  if (connection.busy) return;
  // The callback hears the end of each conversation the client left open. The topic's reference is
  // released after that call, so its handle stays valid during it.
  for (const auto& [conversation, topic] : connection.conversations) {
    DdeTransaction t;
    t.type = kXtypDisconnect;
    t.conversation = conversation;
    call(t);
    m_strings.free(topic);
  }
  connection.conversations.clear();
  // Copied out because the erase destroys the record that the reference names.
  QLocalSocket* socket = connection.socket;
  m_connections.erase(socket);
  // Deleted later because this can run inside a signal that the socket itself is emitting.
  socket->deleteLater();
}

DdeResult DdeSocketServer::call(DdeTransaction transaction) {
  if (!m_callback) return {};
  return m_callback(transaction);
}

DdeMessage DdeSocketServer::answer(Connection& connection, const DdeMessage& request) {
  DdeMessage reply;
  reply.type = kReply;
  reply.conversation = request.conversation;
  reply.format = request.format;
  // Names from the wire are looked up, never added: a name the server never
  // made cannot match anything.
  const auto handle = [this](const std::string& name) { return m_strings.find(name); };

  switch (request.type) {
    case kXtypConnect: {
      const Hsz service = handle(request.name2);
      const Hsz topic = handle(request.name1);
      if (service == 0 || topic == 0 || connection.conversations.size() >= kMaxConversations)
        return reply;
      DdeTransaction t;
      t.type = kXtypConnect;
      t.hsz1 = topic;
      t.hsz2 = service;
      if (call(t).value == 0) return reply;
      Hconv conversation = ++m_lastConversation;
      if (conversation == 0) conversation = ++m_lastConversation;
      connection.conversations[conversation] = m_strings.create(request.name1);
      t.type = kXtypConnectConfirm;
      t.conversation = conversation;
      call(t);
      reply.conversation = conversation;
      reply.value = conversation;
      return reply;
    }
    case kXtypWildConnect: {
      DdeTransaction t;
      t.type = kXtypWildConnect;
      t.hsz2 = request.name2.empty() ? 0 : handle(request.name2);
      t.hsz1 = request.name1.empty() ? 0 : handle(request.name1);
      if ((!request.name2.empty() && t.hsz2 == 0) || (!request.name1.empty() && t.hsz1 == 0))
        return reply;
      const DdeResult result = call(t);
      if (!result.data) return reply;
      // The pairs of handles become lines of names: service TAB topic LF.
      std::string lines;
      const std::string& pairs = *result.data;
      for (std::size_t at = 0; at + 8 <= pairs.size(); at += 8) {
        const auto* pair = reinterpret_cast<const std::uint8_t*>(pairs.data() + at);
        const Hsz hsz[2] = {storage::DecodeFixed32(pair), storage::DecodeFixed32(pair + 4)};
        if (hsz[0] == 0 && hsz[1] == 0) break;
        lines += m_strings.text(hsz[0]) + '\t' + m_strings.text(hsz[1]) + '\n';
      }
      reply.value = 1;
      reply.data = lines;
      return reply;
    }
    case kXtypDisconnect: {
      const auto it = connection.conversations.find(request.conversation);
      if (it == connection.conversations.end()) return reply;
      const Hsz topic = it->second;
      connection.conversations.erase(it);
      DdeTransaction t;
      t.type = kXtypDisconnect;
      t.conversation = request.conversation;
      call(t);
      m_strings.free(topic);
      reply.value = 1;
      return reply;
    }
    case kXtypRequest:
    case kXtypPoke:
    case kXtypExecute:
    case kXtypAdvStart:
    case kXtypAdvReq:
    case kXtypAdvStop: {
      // Only the connection's own conversations.
      const auto it = connection.conversations.find(request.conversation);
      if (it == connection.conversations.end()) return reply;
      DdeTransaction t;
      t.type = request.type;
      t.format = request.format;
      t.conversation = request.conversation;
      t.hsz1 = it->second;
      t.hsz2 = request.type == kXtypExecute ? 0 : handle(request.name2);
      if (request.type == kXtypPoke || request.type == kXtypExecute) t.data = request.data;
      // One connection keeps only so many pokes waiting, whatever the
      // number of its conversations.
      if (request.type == kXtypPoke && connection.pokes >= kMaxPendingPokes) return reply;
      DdeResult result = call(std::move(t));
      reply.value = result.value;
      reply.data = std::move(result.data);
      // What no client takes is no answer.
      if (reply.data && reply.data->size() > kMaxReplyData) {
        reply.value = 0;
        reply.data.reset();
      }
      return reply;
    }
    default:
      return reply;
  }
}

}  // namespace veltrix::platform
