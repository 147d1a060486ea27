// The DDE transport's frames and its socket directory.

#include "platform/dde_protocol.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/dde.h"
#include "platform/dde_paths.h"
#include "storage/coding.h"
#include "tests/temp_dir.h"

namespace veltrix::platform {
namespace {

// Checks how DDE messages become frames and come back, how strings share handles, and which
// directory is chosen for the socket. A frame is a four-byte length, lowest byte first, and a
// body; FeedAll passes it to a FrameReader in the portions the reader asks for. The damage tests
// patch fixed offsets in the frame of this sample, so changing its names or data moves those
// offsets. The zero byte inside the data shows that data is counted and not ended by a null. The
// directory tests work on real directories in a scratch tree.
DdeMessage Sample() {
  DdeMessage m;
  m.type = kXtypPoke;
  m.conversation = 0x01020304;
  m.format = 1;
  m.value = 0x8000;
  m.name1 = "Viewer";
  m.name2 = "WordSearch";
  m.data = std::string("wh\0ale", 6);
  return m;
}

// Returns the status of the last portion fed, or stops at the first malformed one. Empty input
// gives kNeedMore and leaves `out` alone.
FrameReader::Status FeedAll(FrameReader& reader, std::string_view bytes, DdeMessage& out) {
  FrameReader::Status status = FrameReader::Status::kNeedMore;
  while (!bytes.empty()) {
    const std::size_t n = std::min(reader.wanted(), bytes.size());
    status = reader.feed(bytes.substr(0, n), out);
    if (status == FrameReader::Status::kMalformed) return status;
    bytes.remove_prefix(n);
  }
  return status;
}

TEST(DdeFrames, EncodeAndReadBackByteByByteAndBackToBack) {
  const std::string frame = *EncodeFrame(Sample());
  // 0x2c is 44, the size of the body without the length field: 15 bytes before the names, 1 + 6
  // for "Viewer", 1 + 10 for "WordSearch", 1 for the data flag, 4 for the data length and 6 of
  // data. The fifth byte is the version, 1.
  EXPECT_EQ(frame.substr(0, 5), std::string("\x2c\0\0\0\x01", 5));
  FrameReader reader;
  DdeMessage got;
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
    ASSERT_EQ(reader.feed(frame.substr(i, 1), got), FrameReader::Status::kNeedMore) << i;
  }
  ASSERT_EQ(reader.feed(frame.substr(frame.size() - 1), got), FrameReader::Status::kMessage);
  EXPECT_EQ(got, Sample());
  EXPECT_FALSE(reader.inFrame());

  // The same reader goes on with a second frame, so nothing of the first may linger. This message
  // has no data at all, which the data flag keeps apart from data of length zero.
  DdeMessage empty;
  empty.type = kReply;
  ASSERT_EQ(FeedAll(reader, *EncodeFrame(empty), got), FrameReader::Status::kMessage);
  EXPECT_EQ(got, empty);
  EXPECT_FALSE(got.data.has_value());
}

TEST(DdeFrames, RejectsEveryDamagedFrame) {
  const std::string good = *EncodeFrame(Sample());
  // Every shorter body, with its length field telling the truth.
  for (std::size_t cut = 0; cut < good.size() - 4; ++cut) {
    std::string body = good.substr(4, cut);
    // The body has 44 bytes, so `cut` is at most 43 and fits in the lowest length byte.
    std::string frame{static_cast<char>(cut), 0, 0, 0};
    frame += body;
    FrameReader reader;
    DdeMessage got;
    EXPECT_EQ(FeedAll(reader, frame, got), FrameReader::Status::kMalformed) << cut;
    // DecodeBody is also asked directly, because the reader refuses very short lengths before it
    // has a body to decode.
    EXPECT_FALSE(DecodeBody(body).has_value()) << cut;
  }
  struct Damage {
    const char* what;
    std::size_t at;
    char byte;
  };
  // Offsets count from the frame's start. Byte 19 (4 + 15) is the first name's length, and 127 is
  // more than the 28 bytes that follow it. Byte 37 is the data flag, which may be 0 or 1. Byte 38
  // is the low byte of the data length, where 9 claims more than the 6 bytes present.
  const Damage damages[] = {
      {"version", 4, 2},
      {"name length past the end", 19, '\x7f'},
      {"data flag", static_cast<std::size_t>(4 + 15 + 1 + 6 + 1 + 10), 2},
      {"data length", static_cast<std::size_t>(4 + 15 + 1 + 6 + 1 + 10 + 1), 9},
  };
  for (const Damage& d : damages) {
    std::string frame = good;
    frame[d.at] = d.byte;
    FrameReader reader;
    DdeMessage got;
    EXPECT_EQ(FeedAll(reader, frame, got), FrameReader::Status::kMalformed) << d.what;
  }
  // A length out of range is refused before any body is taken.
  for (const std::uint32_t length :
       {0u, 17u, static_cast<std::uint32_t>(kMaxBody + 1), 0xFFFFFFFFu}) {
    std::string frame;
    for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>(length >> shift));
    FrameReader reader;
    DdeMessage got;
    // Just the four length bytes are fed, so the verdict cannot depend on a body. 17 is one less
    // than the smallest body: 15 bytes, a length byte for each of two empty names, and the data
    // flag.
    EXPECT_EQ(reader.feed(frame, got), FrameReader::Status::kMalformed) << length;
    EXPECT_EQ(reader.wanted(), 0u);
  }
  // Extra bytes after the data, with the length counting them.
  std::string longer = good + "x";
  // 44 becomes 45 with no carry into the next byte. The length is true, so the decoder itself has
  // to notice that a byte is left over.
  longer[0] = static_cast<char>(longer[0] + 1);
  FrameReader reader;
  DdeMessage got;
  EXPECT_EQ(FeedAll(reader, longer, got), FrameReader::Status::kMalformed);
}

TEST(DdeFrames, RefusesToEncodeOversizedNamesAndData) {
  DdeMessage m = Sample();
  m.name2.assign(kMaxName + 1, 'x');
  EXPECT_FALSE(EncodeFrame(m));
  m = Sample();
  m.data = std::string(kMaxData + 1, 'x');
  EXPECT_FALSE(EncodeFrame(m));
  // Both names and the data at their limits give exactly the largest body, so the encoder's limits
  // and the reader's agree: what one may send, the other accepts.
  m.data = std::string(kMaxData, 'x');
  m.name1.assign(kMaxName, 'a');
  m.name2.assign(kMaxName, 'b');
  const std::string frame = *EncodeFrame(m);
  EXPECT_EQ(frame.size(), 4 + kMaxBody);
  FrameReader reader;
  DdeMessage got;
  EXPECT_EQ(FeedAll(reader, frame, got), FrameReader::Status::kMessage);
  EXPECT_EQ(got, m);
}

TEST(DdeFrames, SplitsAReplyOverTheDataLimitIntoPartsThatJoinBackToIt) {
  struct Case {
    std::size_t size;
    // The count is the size divided by kMaxData, rounded up, but at least 1: an empty reply still
    // needs its closing frame. 3 * kMaxData + 5 leaves 5 bytes for a fourth.
    std::size_t frames;
  } cases[] = {{0, 1}, {kMaxData, 1}, {kMaxData + 1, 2}, {3 * kMaxData + 5, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DdeMessage reply;
    reply.type = kReply;
    reply.value = 1;
    reply.conversation = 7;
    reply.data = std::string(c.size, '\0');
    // The pattern repeats only every 251 bytes, so lost bytes or swapped parts would show in the
    // joined text.
    for (std::size_t i = 0; i < c.size; ++i) (*reply.data)[i] = static_cast<char>(i * 7 % 251);
    const std::optional<std::string> frames = EncodeReplyFrames(reply);
    ASSERT_TRUE(frames);
    std::string_view rest(*frames);
    std::string joined;
    std::size_t count = 0;
    DdeMessage last;
    // The frames lie end to end. The length field does not count its own 4 bytes, so they are
    // added to find where the next frame starts.
    while (rest.size() >= 4) {
      const std::size_t whole =
          4 + storage::DecodeFixed32(reinterpret_cast<const std::uint8_t*>(rest.data()));
      ASSERT_LE(whole, rest.size());
      FrameReader reader;
      DdeMessage frame;
      ASSERT_EQ(FeedAll(reader, rest.substr(0, whole), frame), FrameReader::Status::kMessage);
      rest.remove_prefix(whole);
      ++count;
      // Only the closing frame has the type kReply; the ones before it are kReplyPart, which tells
      // a client to go on joining.
      EXPECT_EQ(frame.type, rest.empty() ? kReply : kReplyPart);
      joined += frame.data.value_or("");
      last = frame;
    }
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(count, c.frames);
    EXPECT_EQ(joined, *reply.data);
    EXPECT_EQ(last.value, 1u);
  }
  DdeMessage huge;
  huge.type = kReply;
  huge.data = std::string(kMaxReplyData + 1, 'x');
  EXPECT_FALSE(EncodeReplyFrames(huge));
}

TEST(DdeStrings, HandlesAreSharedAcrossCaseAndGoWithTheirLastReference) {
  DdeStringTable strings;
  const Hsz viewer = strings.create("Viewer");
  EXPECT_NE(viewer, 0u);
  // Finds the same entry and takes a second reference, so two frees are needed below. The text
  // keeps its first spelling. A find takes no reference: the second free removes the entry
  // although a find came between.
  EXPECT_EQ(strings.create("VIEWER"), viewer);
  EXPECT_EQ(strings.text(viewer), "Viewer");
  EXPECT_EQ(strings.create(std::string(DdeStringTable::kMaxName + 1, 'x')), 0u);
  strings.free(viewer);
  EXPECT_EQ(strings.find("viewer"), viewer);
  strings.free(viewer);
  EXPECT_EQ(strings.find("viewer"), 0u);
  EXPECT_EQ(strings.size(), 0u);
}

class DdeDirectory : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (m_root / name).string(); }
  // Declared before m_root, which is initialized from it; members are initialized in the order of
  // their declaration.
  veltrix::testing::TempDir m_temp{"dde-paths"};
  std::filesystem::path m_root = m_temp.path();
};

TEST_F(DdeDirectory, TakesTheFirstPrivateDirectoryOfThisUserAndSaysWhyNotTheOthers) {
  const std::string good = path("good");
  ::mkdir(good.c_str(), 0700);
  const std::string open = path("open");
  ::mkdir(open.c_str(), 0755);
  ::chmod(open.c_str(), 0755);
  const std::string link = path("link");
  // The target would pass by itself, so a refusal is due to the link.
  std::filesystem::create_directory_symlink(good, link);
  const std::string file = path("file");
  std::fclose(std::fopen(file.c_str(), "w"));
  const std::string made = path("state/deep/veltrix");
  // mkdir cuts its mode by the umask, so chmod sets the exact one: under a umask of 022, 0777
  // would become 0755.
  const std::string shared = path("shared");
  ::mkdir(shared.c_str(), 0700);
  ::chmod(shared.c_str(), 0777);
  // A socket address holds a path of 108 bytes on Linux, so 100 characters plus the root before
  // them and the socket's name after them do not fit.
  const std::string tooLong = path(std::string(100, 'x').c_str());

  // `existing` is tried in order and `made` is the last resort, created with its parents. The
  // cases share one tree: the third one creates `made`, whose mode is checked after the loop.
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    std::string made;
    std::optional<std::string> chosen;
    std::vector<std::string> reasons;
  } cases[] = {
      {"the first place when it is private", {good, open}, made, good, {}},
      {"past one open to others", {open, good}, made, good, {}},
      {"past a link, a file and a missing one to the made one",
       {link, file, path("missing")},
       made,
       made,
       {}},
      {"nothing usable",
       {open, file},
       "",
       std::nullopt,
       {"open to other users", "is not a directory", "neither XDG_STATE_HOME nor HOME"}},
      {"a made place that cannot be made", {}, file + "/veltrix", std::nullopt, {"Not a directory"}},
      {"a path too long for a socket", {}, tooLong, std::nullopt, {"too long"}},
      {"made in a directory others may write to", {}, shared + "/veltrix", std::nullopt,
       {"open to other users for writing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const std::optional<std::string> chosen = DdeSocketDirectoryIn({c.existing, c.made}, error);
    EXPECT_EQ(chosen, c.chosen) << error;
    for (const std::string& reason : c.reasons)
      EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
  struct stat st {};
  ASSERT_EQ(::lstat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(DdeSocketPath(good, "QMVView"), good + "/veltrix-dde-QMVView");
}

// Another user's directory in every place the service looks: made by that
// user when the test runs as root, else not possible.
TEST_F(DdeDirectory, NeverUsesADirectoryOfAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a directory of another user";
  const passwd* other = ::getpwnam("nobody");
  if (other == nullptr) GTEST_SKIP() << "there is no user 'nobody' to own the directory";
  const std::string theirs = path("theirs");
  ::mkdir(theirs.c_str(), 0700);
  ASSERT_EQ(::chown(theirs.c_str(), other->pw_uid, other->pw_gid), 0);
  std::string error;
  EXPECT_FALSE(DdeSocketDirectoryIn({{theirs}, ""}, error));
  EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
  EXPECT_EQ(DdeSocketDirectoryIn({{theirs}, path("mine")}, error), path("mine")) << error;
  // Root may make a directory inside theirs; its owner could swap it.
  EXPECT_FALSE(DdeSocketDirectoryIn({{}, theirs + "/veltrix"}, error));
  EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
  // The refusal has to come before anything is created in the other user's directory.
  EXPECT_FALSE(std::filesystem::exists(theirs + "/veltrix"));
}

TEST_F(DdeDirectory, PlacesFollowTheEnvironment) {
  // The expected places show the rules: a trailing slash is dropped, a relative value is ignored,
  // and /run/user with the user's id is always looked at. Without a usable XDG_STATE_HOME the made
  // place falls back to .local/state under HOME, and without either it is empty.
  struct Case {
    std::vector<std::pair<const char*, const char*>> environment;
    std::vector<std::string> existing;
    std::string made;
  } cases[] = {
      {{{"XDG_RUNTIME_DIR", "/r/"}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}},
       {"/r", "/run/user/" + std::to_string(::geteuid())},
       "/s/veltrix"},
      {{{"XDG_RUNTIME_DIR", "relative"}, {"XDG_STATE_HOME", "rel"}, {"HOME", "/h/"}},
       {"/run/user/" + std::to_string(::geteuid())},
       "/h/.local/state/veltrix"},
      {{}, {"/run/user/" + std::to_string(::geteuid())}, ""},
  };
  const char* names[] = {"XDG_RUNTIME_DIR", "XDG_STATE_HOME", "HOME"};
  // Copies, since setenv may invalidate what getenv returned. An optional keeps an unset variable
  // apart from an empty one, so each can be put back as it was.
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names)
    saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
  for (const Case& c : cases) {
    for (const char* name : names) ::unsetenv(name);
    for (const auto& [name, value] : c.environment) ::setenv(name, value, 1);
    const DdePlaces places = DdeSocketPlaces();
    EXPECT_EQ(places.existing, c.existing);
    EXPECT_EQ(places.made, c.made);
  }
  for (std::size_t i = 0; i < saved.size(); ++i) {
    if (saved[i]) {
      ::setenv(names[i], saved[i]->c_str(), 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
}

}  // namespace
}  // namespace veltrix::platform
