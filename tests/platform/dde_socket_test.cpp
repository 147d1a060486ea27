// The DDE transport over the per-user local socket: clients of the real
// socket (in a scratch runtime directory) against a server in this process.

#include "platform/dde_socket.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde_protocol.h"
#include "storage/coding.h"
#include "tests/qt_application.h"
#include "tests/temp_dir.h"
#include "tools/veltrix-dde/dde_client.h"
#include "tools/veltrix-dde/dde_tool.h"

namespace veltrix::platform {
namespace {

namespace fs = std::filesystem;

// Runs `work` on a thread of its own while this thread serves the event loop.
void WhileServing(const std::function<void()>& work) {
  // The server is driven by this thread's event loop, so a client that blocked here would wait for
  // an answer nobody could give. The flag is set after `work` returns, also when a failed ASSERT
  // leaves it early.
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
  // One byte less than the array is copied into a zeroed address, so the path stays
  // null-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  // On a listening local socket this succeeds once the kernel has queued the connection, before
  // the server accepts it. That is why tests may connect without serving events.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Gives each test a scratch runtime directory in which the server and the clients meet, and a
// callback whose answers the test can predict. WordSearch and IndexToString are answered from the
// fixture's strings, which a test may replace before it sends a request.
class DdeSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Unset and empty are both kept as "", and TearDown then unsets the variable. The directory is
    // made private because the choice of a socket directory passes over one open to others.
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
    // The callback holds the fixture and the server by reference. A server local to a test body is
    // destroyed before the fixture, so both stay valid while it can be called.
    const bool initialised = server.Initialize(
        [this, &server](const DdeTransaction& t) -> DdeResult {
          seen.push_back(t.type);
          if (t.type == kXtypConnect) return {1, std::nullopt};
          if (t.type == kXtypExecute) return {t.data == "ok" ? kDdeFack : 0, std::nullopt};
          if (t.type == kXtypRequest) {
            const std::string item = server.QueryString(t.hsz2);
            if (item == "WordSearch") return {1, wordSearchReply};
            if (item == "IndexToString") return {1, headwordReply};
            // Five bytes: the word and its terminating null. This is also the answer for item
            // names that nobody has registered.
            return {1, std::string("TEXT", 5)};
          }
          if (t.type == kXtypPoke) return {kDdeFack, std::nullopt};
          return {};
        },
        error);
    if (!initialised) return false;
    // The names have to be created here, because names arriving over the socket are not added to
    // the table; without this the callback could not recognize WordSearch or IndexToString by
    // their text.
    m_service = server.CreateStringHandle("QMVView", kCpWinAnsi);
    server.CreateStringHandle("Viewer", kCpWinAnsi);
    server.CreateStringHandle("Formats", kCpWinAnsi);
    server.CreateStringHandle("WordSearch", kCpWinAnsi);
    server.CreateStringHandle("IndexToString", kCpWinAnsi);
    // True does not mean that this server serves: when a live reader already holds the name, the
    // result is still true and serving() tells the difference.
    return server.NameService(m_service, true);
  }

  // Connects, opens a conversation and runs one execute; its result.
  static std::optional<std::uint32_t> Execute(const std::string& text) {
    dde::DdeClient client;
    std::string error;
    if (!client.open("QMVView", error)) return std::nullopt;
    const std::optional<std::uint32_t> conversation = client.connect("QMVView", "Viewer", error);
    // Conversation 0 is a refused connect. It gives nullopt like a transport failure, so a result
    // of 0 from this function is an answer to the execute itself.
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

  // Binds the socket of a reader that died: bound, nobody listening.
  void leaveStaleSocket() const {
    // Closing a bound socket does not remove its name from the file system, so the path stays
    // behind and connecting to it is refused.
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
  }

  std::vector<std::uint16_t> seen;
  std::string wordSearchReply;
  std::string headwordReply = std::string("whale\0", 6);
  Hsz m_service = 0;

 private:
  std::string m_saved;
  // Comes before m_root, which takes its path from it on construction.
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
  // Seven bytes are the whole length field and three of the body, so the server knows how much is
  // due and is left waiting for it.
  ASSERT_EQ(::write(stalled, frame.data(), 7), 7);

  std::optional<std::uint32_t> ok, refused;
  WhileServing([&] {
    ok = Execute("ok");
    refused = Execute("[NOTHING]");
  });
  EXPECT_EQ(ok, kDdeFack);
  // Zero is a reply that says no; had the stalled client blocked this one, the value would be
  // nullopt.
  EXPECT_EQ(refused, 0u);
  ::close(stalled);
}

TEST_F(DdeSocketTest, HangsUpOnAClientThatStallsOrSaysNothing) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  // The first limit is for completing a frame once begun, the second for a connection that sends
  // nothing.
  server.setTimeouts(200, 400);
  ssize_t stalledGot = -1;
  ssize_t silentGot = -1;
  WhileServing([&] {
    const int stalled = Connect(socketPath());
    const int silent = Connect(socketPath());
    // Half of the length field, so the frame has begun but its size is still unknown. The reads
    // below block until the server closes, and 0 is the end of the stream; -1 would remain if the
    // worker never got that far.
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
      // Every second request uses a name of its own: 5000 different unknown names, which would be
      // plain to see in the string count if they were kept.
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
    // Read lowest byte first, the length is 0x7fffffff, far over the largest body. The server has
    // to hang up on the length alone, since the rest never comes.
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
  // The server learns of the hang-up only through its event loop, so events are served until the
  // connection is gone, for ten seconds at most.
  while (server.connectionCount() > 0 && guard.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(server.connectionCount(), 0u);
  // The conversation must end exactly once, and after the execute.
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
    // Joined on the worker, so this thread goes on serving until the last client has its answer.
    for (std::thread& t : clients) t.join();
  });
  EXPECT_EQ(answered, 100);
}

TEST_F(DdeSocketTest, ReplacesAStaleSocketAndLeavesALiveOneToItsReader) {
  leaveStaleSocket();

  DdeSocketServer first;
  ASSERT_TRUE(startServer(first));
  EXPECT_TRUE(first.serving());

  DdeSocketServer second;
  ASSERT_TRUE(startServer(second));
  EXPECT_FALSE(second.serving());
  std::optional<std::uint32_t> ok;
  WhileServing([&] { ok = Execute("ok"); });
  EXPECT_EQ(ok, kDdeFack);
  // Both servers record into the same list, so a count of one shows that the second never saw the
  // execute.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), kXtypExecute), 1);
}

TEST_F(DdeSocketTest, LeavesAFileInTheWayOfTheSocketAlone) {
  {
    std::FILE* f = std::fopen(socketPath().c_str(), "w");
    std::fclose(f);
  }
  DdeSocketServer server;
  // Unlike a live reader holding the name, a plain file in the socket's place makes the start
  // fail, and the file must survive it.
  EXPECT_FALSE(startServer(server));
  EXPECT_FALSE(server.serving());
  EXPECT_TRUE(fs::is_regular_file(socketPath()));
}

TEST_F(DdeSocketTest, OfReadersStartingBesideAStaleSocketExactlyOneServesUntilItGoes) {
  leaveStaleSocket();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // The first has claimed the name and not listened yet when the second
    // looks at the stale socket: the moment two readers started together
    // both replaced it and both served.
    DdeSocketServer first;
    std::string error;
    // This callback records nothing, so whatever appears in `seen` later was handled by another
    // server.
    ASSERT_TRUE(first.Initialize([](const DdeTransaction&) { return DdeResult{}; }, error));
    // Takes the name without listening on the socket, which holds the moment between the two steps
    // open for the second reader.
    ASSERT_EQ(first.Claim("QMVView", error), DdeNameClaim::Result::kClaimed) << error;
    auto second = std::make_unique<DdeSocketServer>();
    ASSERT_TRUE(startServer(*second));
    EXPECT_FALSE(second->serving());
    // Turns the claim into a listening socket, although another reader has tried for the name
    // meanwhile.
    EXPECT_TRUE(first.NameService(first.CreateStringHandle("QMVView", kCpWinAnsi), true));
    EXPECT_TRUE(first.serving());
    // Clients reach the first; the second (whose callback records) sees none.
    seen.clear();
    WhileServing([&] { (void)Execute("ok"); });
    EXPECT_TRUE(seen.empty());
    // The loser goes while the first still holds the name. The third server below goes at the end
    // of the round, which leaves the name free for the next round's claim.
    second.reset();
    // The one that serves goes: the name is free for the next reader.
    first.NameService(first.CreateStringHandle("QMVView", kCpWinAnsi), false);
    DdeSocketServer third;
    ASSERT_TRUE(startServer(third));
    EXPECT_TRUE(third.serving());
  }
}

TEST_F(DdeSocketTest, DoesNotServeWhenSomethingElseHoldsTheLockFilesPlace) {
  const std::string lock = socketPath() + ".lock";
  // Each kind could mislead a plain open: a directory cannot be opened for writing, a fifo can
  // block its opener, and a link leads to a file elsewhere, here a device that others share.
  for (const char* kind : {"directory", "fifo", "link"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(lock);
    if (std::string(kind) == "directory") {
      fs::create_directory(lock);
    } else if (std::string(kind) == "fifo") {
      ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    } else {
      fs::create_symlink("/dev/null", lock);
    }
    DdeSocketServer server;
    EXPECT_FALSE(startServer(server));
    EXPECT_FALSE(server.serving());
    // symlink_status looks at the link itself and not at its target. Whatever was in the way must
    // still be there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
  }
}

TEST_F(DdeSocketTest, TheFrameTimeRunsFromTheFramesFirstByteNotFromTheLast) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  // One byte every 100 ms would take 4 s for the frame; 300 ms are allowed.
  server.setTimeouts(300, 60000);
  const std::string frame =
      *EncodeFrame(DdeMessage{kXtypConnect, 0, 0, 0, "Viewer", "QMVView", {}});
  std::size_t sent = 0;
  ssize_t got = -1;
  WhileServing([&] {
    const int fd = Connect(socketPath());
    for (; sent < frame.size(); ++sent) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
      // end the test process.
      if (::send(fd, frame.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
      pollfd p{fd, POLLIN, 0};
      // Serves as the pause between bytes and as the lookout: a hang-up makes the socket readable,
      // so the loop ends at once and not at the next failed send.
      if (::poll(&p, 1, 100) == 1) break;
    }
    // A hang-up is the end of the stream, or a reset when the server closed
    // while a byte of ours was still unread; a reply would mean the frame was
    // kept open.
    char byte = 0;
    got = ::recv(fd, &byte, 1, 0);
    if (got < 0 && errno == ECONNRESET) got = 0;
    ::close(fd);
  });
  EXPECT_EQ(got, 0) << "the half frame was kept open";
  // Leaving at the poll skips the increment, so sent + 1 bytes may have gone out. They must be
  // fewer than the frame, or the server had all of it and did not cut it short.
  EXPECT_LT(sent + 1, frame.size());
}

TEST_F(DdeSocketTest, AClientBeyondTheLastSlotHearsTheReaderIsBusy) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  std::vector<int> held;
  for (std::size_t i = 0; i < DdeSocketServer::kMaxConnections; ++i) {
    held.push_back(Connect(socketPath()));
    ASSERT_GE(held.back(), 0);
  }
  QElapsedTimer guard;
  guard.start();
  // Connections in the kernel's queue do not count yet. The server has to accept every one of them
  // before the next client can find the slots taken.
  while (server.connectionCount() < DdeSocketServer::kMaxConnections && guard.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(server.connectionCount(), DdeSocketServer::kMaxConnections);
  int code = -1;
  std::ostringstream out, err;
  WhileServing([&] { code = dde::RunDdeTool({"topics"}, out, err); });
  EXPECT_EQ(code, dde::kBusy);
  EXPECT_NE(err.str().find("busy"), std::string::npos) << err.str();
  // Closed only now, because an earlier close would free a slot and the tool would be served.
  for (const int fd : held) ::close(fd);
}

TEST_F(DdeSocketTest, AClientGivesUpOnAReaderThatTakesOrAnswersNothing) {
  // A reader that is stopped: its socket listens, nobody accepts or answers.
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 0), 0);
  // With room in the queue the kernel completes the connection, so open succeeds and it is the
  // wait for an answer that times out. With the queue full, open itself times out.
  for (const bool queueFull : {false, true}) {
    SCOPED_TRACE(queueFull ? "its queue full" : "room in its queue");
    std::vector<int> queued;
    while (queueFull && queued.size() < 1000) {
      // Non-blocking, so that a full queue fails the connect at once, which is the sign to stop
      // filling; a blocking socket would hang here.
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        break;
      }
      queued.push_back(fd);
    }
    dde::DdeClient client;
    std::string error;
    QElapsedTimer took;
    took.start();
    const bool opened = client.open("QMVView", error, std::chrono::milliseconds(300));
    if (opened) {
      EXPECT_FALSE(client.connect("QMVView", "Viewer", error));
    }
    EXPECT_EQ(opened, !queueFull) << error;
    EXPECT_EQ(client.failure(), dde::DdeClient::Failure::kTimedOut) << error;
    // Far above the 300 ms asked for, so a slow machine passes while a client without a limit does
    // not.
    EXPECT_LT(took.elapsed(), 30000);
    for (const int fd : queued) ::close(fd);
  }
  ::close(listening);
}

TEST_F(DdeSocketTest, AListOverTheDataLimitComesWholeInSeveralFramesAndControlsStayOffTheTerminal) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  // 22 000 entries: more than one frame's 65 536 bytes hold.
  const std::uint32_t n = 22000;
  // The reply is a 32-bit count, 24-bit values and two more 32-bit words: 4 + 22000 * 3 + 8 =
  // 66012 bytes, 476 more than one frame takes. The largest value, 65997, fits in 24 bits.
  storage::PutFixed32(wordSearchReply, n);
  for (std::uint32_t i = 0; i < n; ++i) storage::PutFixed24(wordSearchReply, i * 3);
  storage::PutFixed32(wordSearchReply, 0xFFFFFFFF);
  storage::PutFixed32(wordSearchReply, 0xFFFFFFFF);
  // Twelve bytes with the closing null. The literal is split after \x07 because a hex escape takes
  // in every hex digit that follows, and the `a` of "ale" is one.
  headwordReply = std::string("wh\x1b[2J\x07" "ale\x81\0", 12);
  int code = -1;
  std::ostringstream out, err;
  std::optional<DdeMessage> raw;
  WhileServing([&] {
    code = dde::RunDdeTool({"word-search", "whale"}, out, err);
    dde::DdeClient client;
    std::string error;
    ASSERT_TRUE(client.open("QMVView", error));
    const std::optional<std::uint32_t> conversation = client.connect("QMVView", "Viewer", error);
    ASSERT_TRUE(conversation && *conversation != 0);
    raw = client.transact(
        DdeMessage{kXtypRequest, *conversation, 1, 0, "", "WordSearch", std::nullopt}, error);
  });
  EXPECT_EQ(code, dde::kDone) << err.str();
  ASSERT_TRUE(raw && raw->data);
  // transact has joined the parts again, so the caller sees a single reply with the bytes as the
  // callback gave them.
  EXPECT_EQ(*raw->data, wordSearchReply);
  std::istringstream lines(out.str());
  std::string line;
  std::size_t count = 0;
  std::string last;
  while (std::getline(lines, line)) {
    ++count;
    // The last entry starts at byte 4 + 21999 * 3 = 66001, beyond the first frame's data, so a
    // tool that read one frame could not print it.
    last = line;
  }
  EXPECT_EQ(count, n);
  // ESC, BEL and 0x81 (a C1 control once in UTF-8) do not reach the terminal.
  EXPECT_EQ(last, std::to_string(n - 1) + "\t" + std::to_string((n - 1) * 3) + "\twh[2Jale");
}

TEST_F(DdeSocketTest, AClientThatReadsNoRepliesMakesTheReaderHoldOnlyOne) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  wordSearchReply = std::string(600000, 'x');
  constexpr int kRequests = 50;  // 30 MB of replies if they piled up
  int fd = -1;
  std::uint32_t conversation = 0;
  WhileServing([&] {
    fd = Connect(socketPath());
    const std::string connect =
        *EncodeFrame(DdeMessage{kXtypConnect, 0, 0, 0, "Viewer", "QMVView", {}});
    ASSERT_EQ(::write(fd, connect.data(), connect.size()), static_cast<ssize_t>(connect.size()));
    FrameReader reader;
    DdeMessage reply;
    char byte = 0;
    // Reads single bytes up to the end of the connect reply, whose value is the conversation's
    // number. The handshake is done by hand because this client must be able to leave later
    // replies unread.
    while (::read(fd, &byte, 1) == 1 &&
           reader.feed(std::string_view(&byte, 1), reply) == FrameReader::Status::kNeedMore) {
    }
    conversation = reply.value;
  });
  ASSERT_NE(conversation, 0u);
  const std::string request =
      *EncodeFrame(DdeMessage{kXtypRequest, conversation, 1, 0, "", "WordSearch", {}});
  std::string requests;
  for (int i = 0; i < kRequests; ++i) requests += request;
  // Each request is 32 bytes, 1600 for all fifty. The kernel's buffer takes that at once, so this
  // blocking write returns although nobody is serving.
  ASSERT_EQ(::write(fd, requests.data(), requests.size()), static_cast<ssize_t>(requests.size()));
  QElapsedTimer serving;
  serving.start();
  std::size_t most = 0;
  while (serving.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Measured after each pass of the event loop, while the client reads nothing for a second; the
    // peak counts, not the final state.
    most = std::max(most, server.replyBytesWaiting());
  }
  EXPECT_LE(most, wordSearchReply.size() + 10 * 1024) << "replies piled up in the reader";
  // Read now, the client gets every reply whole.
  std::size_t got = 0;
  WhileServing([&] {
    std::vector<char> buffer(1 << 16);
    // The same encoder gives the size on the wire, frame headers included: 600000 bytes of data
    // need ten frames.
    const std::size_t expected =
        kRequests * EncodeReplyFrames(DdeMessage{kReply, conversation, 1, 1, "", "", wordSearchReply})
                        ->size();
    while (got < expected) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      // An end of stream or an error leaves the loop, and the comparison of the totals then fails;
      // waiting on would hang the test.
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, expected);
  });
  ::close(fd);
}

TEST_F(DdeSocketTest, OneConnectionKeepsOnlySoManyPokesWaitingOverAllItsConversations) {
  DdeSocketServer server;
  ASSERT_TRUE(startServer(server));
  std::size_t accepted = 0;
  std::optional<std::uint32_t> afterRequest;
  WhileServing([&] {
    dde::DdeClient client;
    std::string error;
    ASSERT_TRUE(client.open("QMVView", error));
    // All conversations belong to one connection, so a limit kept for each of them alone would let
    // far more pokes through in total.
    std::vector<std::uint32_t> conversations;
    for (std::size_t i = 0; i < DdeSocketServer::kMaxConversations; ++i)
      conversations.push_back(client.connect("QMVView", "Viewer", error).value_or(0));
    for (const std::uint32_t conversation : conversations) {
      for (int i = 0; i < 64; ++i) {
        const auto reply = client.transact(
            DdeMessage{kXtypPoke, conversation, 1, 0, "", "WordSearch", std::string(1000, 'w')},
            error);
        // Pokes over the limit still get a reply, only not DDE_FACK, so the count ends at the
        // number the server kept.
        if (reply && reply->value == kDdeFack) ++accepted;
      }
    }
    // A request uses one up: one more fits.
    client.transact(DdeMessage{kXtypRequest, conversations[0], 1, 0, "", "WordSearch", {}}, error);
    // The request used up a poke of the first conversation, and the new one goes to another: the
    // freed place belongs to the connection as a whole.
    const auto reply = client.transact(
        DdeMessage{kXtypPoke, conversations[5], 1, 0, "", "WordSearch", std::string("w")}, error);
    if (reply) afterRequest = reply->value;
  });
  EXPECT_EQ(accepted, DdeSocketServer::kMaxPendingPokes);
  EXPECT_EQ(afterRequest, kDdeFack);
}

}  // namespace
}  // namespace veltrix::platform
