// The DDE transport's frames and its socket directory.

#include "platform/dde_protocol.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dde.h"
#include "platform/dde_paths.h"
#include "tests/temp_dir.h"

namespace veltrix::platform {
namespace {

DdeMessage Sample() {
  DdeMessage m;
  m.type = kXtypPoke;
  m.conversation = 0x01020304;
  m.format = 1;
  m.value = 0x8000;
  m.name1 = "Viewer";
  m.name2 = "WordSearch";
  // The length is given because the data holds a zero byte, which would otherwise cut the string
  // to "wh". Data in a frame is plain bytes, not C text.
  m.data = std::string("wh\0ale", 6);
  return m;
}

// Feeds the reader no more than it asks for at a time and returns the last status. The early
// return on a malformed frame is needed: wanted() is then 0, so the loop would take no more bytes
// and never end.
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
  // The length comes first, low byte first, and does not count itself: 15 fixed bytes, 1 + 6 and 1
  // + 10 for the names, 1 for the data flag, 4 for the data length and 6 of data make 44, or 0x2c.
  // The version byte 1 follows.
  EXPECT_EQ(frame.substr(0, 5), std::string("\x2c\0\0\0\x01", 5));
  FrameReader reader;
  DdeMessage got;
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
    ASSERT_EQ(reader.feed(frame.substr(i, 1), got), FrameReader::Status::kNeedMore) << i;
  }
  ASSERT_EQ(reader.feed(frame.substr(frame.size() - 1), got), FrameReader::Status::kMessage);
  EXPECT_EQ(got, Sample());
  EXPECT_FALSE(reader.inFrame());

  // The same reader takes the next frame without a reset. Here got still holds the first message's
  // data, so the decode must clear it: no data is a different state from empty data.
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
    // The body has 44 bytes and the loop stops short of that, so the length fits in one byte and
    // the other three are 0.
    std::string frame{static_cast<char>(cut), 0, 0, 0};
    frame += body;
    FrameReader reader;
    DdeMessage got;
    EXPECT_EQ(FeedAll(reader, frame, got), FrameReader::Status::kMalformed) << cut;
    EXPECT_FALSE(DecodeBody(body).has_value()) << cut;
  }
  // Offsets count from the start of the frame, so the 4 length bytes are included: 19 is 4 + 15,
  // the length of the first name. The data length is raised from 6 to 9, three bytes more than
  // follow.
  struct Damage {
    const char* what;
    std::size_t at;
    char byte;
  };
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
    EXPECT_EQ(reader.feed(frame, got), FrameReader::Status::kMalformed) << length;
    EXPECT_EQ(reader.wanted(), 0u);
  }
  // Extra bytes after the data, with the length counting them.
  std::string longer = good + "x";
  // The length goes from 44 to 45, so the frame is complete and only the leftover byte in its body
  // is wrong.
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
  // The limits themselves are allowed. With both names and the data at their largest, the body is
  // exactly kMaxBody bytes, so a change to one limit has to be carried into that constant.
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

TEST(DdeStrings, HandlesAreSharedAcrossCaseAndGoWithTheirLastReference) {
  DdeStringTable strings;
  const Hsz viewer = strings.create("Viewer");
  EXPECT_NE(viewer, 0u);
  // A second create() in other letters returns the same handle and adds a reference, while the
  // first spelling is kept. Two calls to free() are therefore needed; find() adds no reference, or
  // the entry would outlive the second.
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
  void SetUp() override {
    // Copied into a string, since the pointer from getenv() may not survive the setenv() calls of
    // the test. A variable that was set but empty is removed afterwards, just like one that was
    // not set.
    m_saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  }
  void TearDown() override {
    if (m_saved.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", m_saved.c_str(), 1);
    }
  }
  std::string m_saved;
  veltrix::testing::TempDir m_temp{"dde-paths"};
  std::filesystem::path m_root = m_temp.path();
};

TEST_F(DdeDirectory, UsesOnlyAPrivateDirectoryOfThisUser) {
  const std::string good = (m_root / "good").string();
  ::mkdir(good.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", good.c_str(), 1);
  std::string error;
  EXPECT_EQ(DdeSocketDirectory(error), good) << error;
  EXPECT_EQ(DdeSocketPath(good, "QMVView"), good + "/veltrix-dde-QMVView");

  // The mode is widened with chmod because the one given to mkdir is reduced by the umask. With
  // 0755 other users can read the directory, and that is enough for a refusal.
  const std::string open = (m_root / "open").string();
  ::mkdir(open.c_str(), 0700);
  ::chmod(open.c_str(), 0755);
  ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  EXPECT_FALSE(DdeSocketDirectory(error));
  EXPECT_NE(error.find("open to other users"), std::string::npos) << error;

  // The link leads to the directory accepted above, so the refusal comes from the link itself and
  // not from its target.
  const std::string link = (m_root / "link").string();
  std::filesystem::create_directory_symlink(good, link);
  ::setenv("XDG_RUNTIME_DIR", link.c_str(), 1);
  EXPECT_FALSE(DdeSocketDirectory(error));

  const std::string file = (m_root / "file").string();
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ::setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
  EXPECT_FALSE(DdeSocketDirectory(error));
  ::setenv("XDG_RUNTIME_DIR", (m_root / "missing").c_str(), 1);
  EXPECT_FALSE(DdeSocketDirectory(error));
}

}  // namespace
}  // namespace veltrix::platform
