// The DDE transport over the per-user local socket: clients of the real
// socket (in a scratch runtime directory) against a server in this process.

#include "platform/dde_socket.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde_protocol.h"
#include "tests/qt_application.h"
#include "tests/temp_dir.h"
#include "tools/veltrix-dde/dde_client.h"

namespace veltrix::platform {
namespace {

namespace fs = std::filesystem;

// Runs `work` on a thread of its own while this thread serves the event loop.
void WhileServing(const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  QElapsedTimer guard;
  guard.start();
  while (!done && guard.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
}

// A raw client connection to `path`.
int Connect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class DdeSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    m_saved = saved != nullptr ? saved : "";
    ::chmod(m_root.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
  }
  void TearDown() override {
    if (m_saved.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", m_saved.c_str(), 1);
    }
  }

  // A server whose topic "Viewer" takes every connection and whose execute
  // answers DDE_FACK for "ok"; it records the transactions it saw.
  bool startServer(DdeSocketServer& server) {
    std::string error;
    const bool initialised = server.Initialize(
        [this](const DdeTransaction& t) -> DdeResult {
          seen.push_back(t.type);
          if (t.type == kXtypConnect) return {1, std::nullopt};
          if (t.type == kXtypExecute) return {t.data == "ok" ? kDdeFack : 0, std::nullopt};
          if (t.type == kXtypRequest) return {1, std::string("TEXT", 5)};
          return {};
        },
        error);
    if (!initialised) return false;
    m_service = server.CreateStringHandle("QMVView", kCpWinAnsi);
    server.CreateStringHandle("Viewer", kCpWinAnsi);
    server.CreateStringHandle("Formats", kCpWinAnsi);
    return server.NameService(m_service, true);
  }

  // Connects, opens a conversation and runs one execute; its result.
  static std::optional<std::uint32_t> Execute(const std::string& text) {
    dde::DdeClient client;
    std::string error;
    if (!client.open("QMVView", error)) return std::nullopt;
    const std::optional<std::uint32_t> conversation = client.connect("QMVView", "Viewer", error);
    if (!conversation || *conversation == 0) return std::nullopt;
    DdeMessage request;
    request.type = kXtypExecute;
    request.conversation = *conversation;
    request.data = text;
    const std::optional<DdeMessage> reply = client.transact(request, error);
    if (!reply) return std::nullopt;
    return reply->value;
  }

  std::string socketPath() const { return (m_root / "veltrix-dde-QMVView").string(); }

  std::vector<std::uint16_t> seen;
  Hsz m_service = 0;

 private:
  std::string m_saved;
  veltrix::testing::TempDir m_temp{"dde-socket"};
  fs::path m_root = m_temp.path();
};

TEST_F(DdeSocketTest, AnswersAClientWhileAnotherStallsHalfWayThroughAFrame) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  ASSERT_TRUE(server.serving());
  struct stat st {};
  ASSERT_EQ(::lstat(socketPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  const int stalled = Connect(socketPath());
  ASSERT_GE(stalled, 0);
  const std::string frame =
      *EncodeFrame(DdeMessage{kXtypConnect, 0, 0, 0, "Viewer", "QMVView", {}});
  ASSERT_EQ(::write(stalled, frame.data(), 7), 7);

  std::optional<std::uint32_t> ok, refused;
  WhileServing([&] {
    ok = Execute("ok");
    refused = Execute("[NOTHING]");
  });
  EXPECT_EQ(ok, kDdeFack);
  EXPECT_EQ(refused, 0u);
  ::close(stalled);
}

TEST_F(DdeSocketTest, HangsUpOnAClientThatStallsOrSaysNothing) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  server.setTimeouts(200, 400);
  ssize_t stalledGot = -1;
  ssize_t silentGot = -1;
  WhileServing([&] {
    const int stalled = Connect(socketPath());
    const int silent = Connect(socketPath());
    ASSERT_EQ(::write(stalled, "\x20\0", 2), 2);
    char byte = 0;
    stalledGot = ::read(stalled, &byte, 1);
    silentGot = ::read(silent, &byte, 1);
    ::close(stalled);
    ::close(silent);
  });
  EXPECT_EQ(stalledGot, 0);
  EXPECT_EQ(silentGot, 0);
}

TEST_F(DdeSocketTest, TenThousandRequestsLeaveNothingBehind) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  const std::size_t strings = server.stringCount();
  int answered = 0;
  WhileServing([&] {
    dde::DdeClient client;
    std::string error;
    ASSERT_TRUE(client.open("QMVView", error)) << error;
    const std::optional<std::uint32_t> conversation = client.connect("QMVView", "Viewer", error);
    ASSERT_TRUE(conversation && *conversation != 0);
    for (int i = 0; i < 10000; ++i) {
      DdeMessage request;
      request.type = kXtypRequest;
      request.conversation = *conversation;
      request.name2 = i % 2 == 0 ? "Formats" : "NoSuchItem" + std::to_string(i);
      const std::optional<DdeMessage> reply = client.transact(request, error);
      ASSERT_TRUE(reply) << error;
      if (reply->data == std::string("TEXT", 5)) ++answered;
    }
  });
  EXPECT_EQ(answered, 10000);
  // Names from the wire are never added to the reader's strings.
  EXPECT_EQ(server.stringCount(), strings);
}

TEST_F(DdeSocketTest, ClosesAConnectionWithAMalformedFrameAndServesTheOthers) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  std::optional<std::uint32_t> ok;
  ssize_t got = -1;
  WhileServing([&] {
    const int bad = Connect(socketPath());
    const char oversized[] = {'\xff', '\xff', '\xff', '\x7f', 1, 2, 3};
    const ssize_t sent = ::write(bad, oversized, sizeof oversized);
    EXPECT_EQ(sent, static_cast<ssize_t>(sizeof oversized));
    char byte = 0;
    got = ::read(bad, &byte, 1);  // the reader hangs up without a reply
    ::close(bad);
    ok = Execute("ok");
  });
  EXPECT_EQ(got, 0);
  EXPECT_EQ(ok, kDdeFack);
}

TEST_F(DdeSocketTest, EndsTheConversationsOfAClientThatGoesAway) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  WhileServing([&] { (void)Execute("ok"); });
  QElapsedTimer guard;
  guard.start();
  while (server.connectionCount() > 0 && guard.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(server.connectionCount(), 0u);
  EXPECT_EQ(seen, (std::vector<std::uint16_t>{kXtypConnect, kXtypConnectConfirm, kXtypExecute,
                                              kXtypDisconnect}));
}

TEST_F(DdeSocketTest, ServesAHundredClientsAtOnce) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  std::atomic<int> answered{0};
  WhileServing([&] {
    std::vector<std::thread> clients;
    for (int i = 0; i < 100; ++i) {
      clients.emplace_back([&] {
        if (Execute("ok") == kDdeFack) ++answered;
      });
    }
    for (std::thread& t : clients) t.join();
  });
  EXPECT_EQ(answered, 100);
}

TEST_F(DdeSocketTest, ReplacesAStaleSocketAndLeavesALiveOneToItsReader) {
  // The socket of a reader that died: bound, nobody listening.
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(dead);

  DdeSocketServer first;
  ASSERT_TRUE(startServer(first));
  EXPECT_TRUE(first.serving());

  DdeSocketServer second;
  ASSERT_TRUE(startServer(second));
  EXPECT_FALSE(second.serving());
  std::optional<std::uint32_t> ok;
  WhileServing([&] { ok = Execute("ok"); });
  EXPECT_EQ(ok, kDdeFack);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), kXtypExecute), 1);
}

TEST_F(DdeSocketTest, LeavesAFileInTheWayOfTheSocketAlone) {
  {
    std::FILE* f = std::fopen(socketPath().c_str(), "w");
    std::fclose(f);
  }
  DdeSocketServer server;
  EXPECT_FALSE(startServer(server));
  EXPECT_FALSE(server.serving());
  EXPECT_TRUE(fs::is_regular_file(socketPath()));
}

}  // namespace
}  // namespace veltrix::platform
