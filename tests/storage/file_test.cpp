// Opening and reading files of every kind: only regular files are read, never
// with a wait, never past a limit.

#include "storage/file.h"
#include "storage/result.h"
#include "tests/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace veltrix::storage {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so each one starts in its own empty
// directory. Tests can therefore reuse names such as "file" and "fifo", and count directory
// entries to find leftovers.
class FileTest : public ::testing::Test {
 protected:
  veltrix::testing::TempDir m_temp{"veltrix-file"};
  // Must stay below m_temp: members are initialised in declaration order, and this one calls
  // path() on it.
  fs::path m_dir = m_temp.path();
};

// Each case goes through both overloads of ReadRegularFile, text and bytes, which must agree on
// success and on the message. The cases share m_dir, so "file" is truncated and rewritten at 1000,
// 0 and 1001 bytes in turn.
TEST_F(FileTest, ReadsOnlyRegularFilesWithinTheLimitAndSaysWhyNot) {
  constexpr std::uint64_t kLimit = 1000;
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> make;
    const char* reason;  // nullptr: read
  };
  // The inner lambda takes n by value because it outlives the call to text. The unnamed stream
  // closes at the end of its statement, so the bytes are in the file before its path is returned.
  const auto text = [](std::size_t n) {
    return [n](const fs::path& dir) {
      std::ofstream(dir / "file", std::ios::binary) << std::string(n, 'x');
      return dir / "file";
    };
  };
  const std::vector<Case> cases = {
      {"a file at the limit", text(kLimit), nullptr},
      {"an empty file", text(0), nullptr},
      {"a file one byte over the limit", text(kLimit + 1), "larger than 1000 bytes"},
      {"a sparse file of 4 GiB",
       [](const fs::path& dir) {
         std::ofstream(dir / "sparse").close();
         // Extends the file without writing data. The size is 2^32, whose low 32 bits are all
         // zero, so a size cut to 32 bits would look empty and pass the limit.
         fs::resize_file(dir / "sparse", std::uint64_t{4} << 30);
         return dir / "sparse";
       },
       "larger than 1000 bytes"},
      {"a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         return dir / "sub";
       },
       "is a directory"},
      {"a FIFO without a writer",
       [](const fs::path& dir) {
         // EXPECT rather than ASSERT, because ASSERT returns void and this lambda returns a path.
         // A plain blocking open for reading would wait here for a writer and hang the test.
         EXPECT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
         return dir / "fifo";
       },
       "is not a regular file"},
      // Only read, never written: no trial is aimed at a system path.
      {"/dev/zero", [](const fs::path&) { return fs::path("/dev/zero"); }, "is not a regular file"},
      {"a missing file", [](const fs::path& dir) { return dir / "absent"; },
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = c.make(m_dir);
    // Filled beforehand so that the empty check below proves a failed read clears the output.
    std::string out = "stale";
    const Status status = ReadRegularFile(path.string(), kLimit, out);
    const bool read = status.ok();
    const std::string& error = status.message();
    std::vector<std::uint8_t> bytes;
    const Status bytesStatus = ReadRegularFile(path.string(), kLimit, bytes);
    const std::string& bytesError = bytesStatus.message();
    EXPECT_EQ(bytesStatus.ok(), read);
    if (c.reason == nullptr) {
      EXPECT_TRUE(read) << error;
      EXPECT_EQ(out.size(), fs::file_size(path));
      EXPECT_EQ(bytes.size(), fs::file_size(path));
      EXPECT_NE(OpenFile(path.string(), FileMode::kRead), nullptr);
      continue;
    }
    EXPECT_FALSE(read);
    EXPECT_TRUE(out.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the message begins with the path.
    EXPECT_EQ(error.rfind(path.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(bytesError, error);
    // The limit is an argument of ReadRegularFile and not of OpenFile, so the oversized files are
    // left out here.
    if (std::string(c.reason).find("larger") == std::string::npos) {
      // Cleared first, so a nonzero value afterwards was set during the OpenFile call and not left
      // from an earlier step.
      errno = 0;
      EXPECT_EQ(OpenFile(path.string(), FileMode::kRead), nullptr);
      EXPECT_NE(errno, 0);
      EXPECT_NE(DescribeFileError(path.string(), errno).find(c.reason), std::string::npos);
    }
  }
}

TEST_F(FileTest, OpensNoSpecialFileForWritingEither) {
  const fs::path fifo = m_dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Linux opens a FIFO for reading and writing without waiting or failing, so the refusal has to
  // come from a check of the file type.
  EXPECT_EQ(OpenFile(fifo.string(), FileMode::kReadWrite), nullptr);
  EXPECT_EQ(OpenFile(fifo.string(), FileMode::kCreate), nullptr);
  // The refused kCreate must not have replaced the FIFO with a regular file.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(OpenFile(m_dir.string(), FileMode::kCreate), nullptr);
  EXPECT_EQ(errno, EISDIR);
  // A new file is created as before.
  auto created = OpenFile((m_dir / "new").string(), FileMode::kCreate);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->Write("abc", 3), 3);
}

// With a saved error of 0 the function has to examine the path itself. A readable regular file
// gives it nothing to report, hence the empty string.
TEST_F(FileTest, FindsTheReasonAfreshWhenNoErrorWasSaved) {
  EXPECT_EQ(DescribeFileError((m_dir / "absent").string(), 0), "No such file or directory");
  EXPECT_EQ(DescribeFileError(m_dir.string(), 0), "is a directory");
  std::ofstream(m_dir / "file") << "x";
  EXPECT_EQ(DescribeFileError((m_dir / "file").string(), 0), "");
}

TEST_F(FileTest, AReplacementAppearsOnlyWhenCommittedOrPublished) {
  const fs::path target = m_dir / "archive.qvn";
  const auto contents = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::ofstream(target, std::ios::binary) << "old";
  {
    // The inner scope runs the destructor before the entries are counted; dropping the object
    // uncommitted must remove its temporary file.
    ReplacementFile dropped;
    ASSERT_EQ(dropped.Create(target.string(), 0640).code(), storage::kOk);
    EXPECT_EQ(dropped.file().Write("new", 3), 3);
    // A rename cannot cross file systems, so a temporary file beside its target can be moved over
    // it in one step.
    EXPECT_EQ(fs::path(dropped.path()).parent_path(), m_dir);
    EXPECT_EQ(contents(target), "old");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), {}), 1);  // no temporary left

  {
    // Written by its path after Close, as the archive writes it.
    ReplacementFile published;
    ASSERT_EQ(published.Create(target.string(), 0640).code(), storage::kOk);
    ASSERT_EQ(published.Close().code(), kOk);
    std::ofstream(published.path(), std::ios::binary) << "new";
    EXPECT_EQ(published.Sync().code(), storage::kOk);
    // Publish refuses a target that already exists, while Commit below replaces it.
    EXPECT_EQ(SystemError(published.Publish()), EEXIST);
  }
  EXPECT_EQ(contents(target), "old");

  ReplacementFile committed;
  ASSERT_EQ(committed.Create(target.string(), 0640).code(), storage::kOk);
  EXPECT_EQ(committed.file().Write("new", 3), 3);
  EXPECT_EQ(committed.Commit().code(), storage::kOk);
  EXPECT_EQ(contents(target), "new");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), {}), 1);
}

TEST_F(FileTest, OnlyTheMarkedLeftoversOfAStoppedWriterAreSwept) {
  const fs::path target = m_dir / "veltrix.ini";
  std::ofstream(target) << "[Dictionary]\n";
  // A real leftover: a writer stopped while its replacement existed.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacementFile stopped;
    // _exit runs no destructors, so the temporary file stays behind as it would after a crash. The
    // end of the process also closes its descriptors, which drops any flock held through them.
    _exit(stopped.Create(target.string(), 0600).ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string leftover;
  // The target is the only other entry, so whatever else is listed is the child's file, whose name
  // is not known in advance.
  for (const fs::directory_entry& e : fs::directory_iterator(m_dir))
    if (e.path() != target) leftover = e.path().filename().string();
  ASSERT_FALSE(leftover.empty());
  char probe[32] = {};
  if (::getxattr((m_dir / leftover).c_str(), kReplacementMark, probe, sizeof probe) < 0)
    GTEST_SKIP() << "no extended attributes on " << m_dir << ": nothing is ever swept there";

  const auto old = [](const fs::path& p) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  const auto mark = [](const fs::path& p) {
    // The value is a character array; the subtracted 1 leaves out its terminating NUL.
    ASSERT_EQ(::setxattr(p.c_str(), kReplacementMark, kReplacementMarkValue,
                         sizeof kReplacementMarkValue - 1, 0),
              0);
  };
  struct Case {
    const char* name;  // empty: the real leftover
    bool marked, aged, directory;
    bool removed;
  };
  // Each surviving row breaks one condition for removal, except the directory, which is also
  // unmarked. "backup" has six letters like a real suffix, so only the missing mark saves it.
  const Case cases[] = {
      {"", false, true, false, true},                      // ours, stopped: swept
      {".veltrix.ini.backup", false, true, false, false},  // a person's copy, same shape
      {".veltrix.ini.Ab3dE9", false, true, false, false},  // unmarked: left alone
      {".veltrix.ini.young1", true, false, false, false},  // marked but recent
      {".veltrix.ini.ab-cd1", true, true, false, false},   // not mkstemp's alphabet
      {".veltrix.ini.toolong", true, true, false, false},  // seven characters
      {".veltrix.ini.Held12", true, true, false, false},   // a live writer's lock
      {".veltrix.ini.dir123", false, true, true, false},   // a directory
  };
  for (const Case& c : cases) {
    if (c.name[0] == '\0') {
      old(m_dir / leftover);
      continue;
    }
    const fs::path p = m_dir / c.name;
    if (c.directory) {
      fs::create_directory(p);
    } else {
      std::ofstream(p) << "mine";
    }
    if (c.marked) mark(p);
    // Comes after the write, which would otherwise set the modification time back to now.
    if (c.aged) old(p);
  }
  // A flock belongs to the open file description, so a separate open of this file conflicts with
  // it even within one process. The descriptor must stay open until the sweep returns.
  const int held = ::open((m_dir / ".veltrix.ini.Held12").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // The cutoff is ten seconds ago: files aged by an hour fall before it, and the one just written
  // falls after it.
  const std::vector<std::string> removed =
      RemoveStaleReplacements(target.string(), static_cast<std::int64_t>(std::time(nullptr)) - 10);
  ::close(held);
  EXPECT_EQ(removed, std::vector<std::string>{(m_dir / leftover).string()});
  for (const Case& c : cases) {
    const std::string name = c.name[0] == '\0' ? leftover : c.name;
    EXPECT_EQ(fs::exists(fs::symlink_status(m_dir / name)), !c.removed) << name;
  }

  // A committed replacement no longer carries the mark.
  ReplacementFile committed;
  ASSERT_EQ(committed.Create(target.string(), 0600).code(), storage::kOk);
  ASSERT_EQ(committed.Commit().code(), storage::kOk);
  // A negative result means the mark is absent, since the earlier probe showed that attributes
  // work in this directory.
  EXPECT_LT(::getxattr(target.c_str(), kReplacementMark, probe, sizeof probe), 0);
}

TEST(MemoryFile, ReadsSeeksAndWritesLikeADiskFile) {
  std::unique_ptr<File> owned = MakeMemoryFile({1, 2, 3});
  std::uint8_t got[4] = {};
  EXPECT_EQ(owned->Seek(1, SeekOrigin::kStart), 1);
  // From position 1 of three bytes only two remain, so a request for four returns 2.
  EXPECT_EQ(owned->Read(got, sizeof got), 2);
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(owned->Seek(5, SeekOrigin::kEnd), 8);  // past the end, as on disk
  EXPECT_EQ(owned->Read(got, sizeof got), 0);
  // 3 - 4 is -1, before the start, so the seek is refused.
  EXPECT_EQ(owned->Seek(-4, SeekOrigin::kEnd), -1);
  EXPECT_EQ(owned->Seek(0, static_cast<SeekOrigin>(3)), -1);
  EXPECT_EQ(owned->Seek(0, SeekOrigin::kStart), 0);
  // Even a write of zero bytes fails.
  EXPECT_EQ(owned->Write(got, 0), -1);  // read only
  EXPECT_EQ(owned->Length(), 3);

  std::vector<std::uint8_t> kept = {9};
  // Writes go straight into the caller's vector, which must outlive the file; 4 is the most bytes
  // it may reach.
  MemoryFile file(kept, 4);
  EXPECT_EQ(file.Seek(2, SeekOrigin::kStart), 2);
  // Starts at 2 in a vector of one byte, so index 1 is filled with zero. The end, 2 + 2 = 4, just
  // meets the limit.
  EXPECT_EQ(file.Write("ab", 2), 2);
  EXPECT_EQ(kept, (std::vector<std::uint8_t>{9, 0, 'a', 'b'}));
  EXPECT_EQ(file.Write("c", 1), -1);  // would pass the limit
  EXPECT_EQ(file.Seek(9, SeekOrigin::kStart), 9);
  // Position 9 is already past the limit of 4, so an empty write fails too and the vector does not
  // grow.
  EXPECT_EQ(file.Write("", 0), -1);
  EXPECT_EQ(kept.size(), 4u);
}

TEST(Messages, EchoControlBytesOfAWordFromOutsideAsHex) {
  // The literal is split because a hex escape takes every hex digit that follows, and "caf" would
  // join \x7f. The byte E9 and the backslash pass through unchanged.
  EXPECT_EQ(EscapeControlBytes("a\x1b]2;x\x07\n\x7f"
                               "caf\xE9 \\"),
            "a\\x1B]2;x\\x07\\x0A\\x7F"
            "caf\xE9 \\");
  // The explicit length keeps the NUL, which would otherwise end the string at once.
  EXPECT_EQ(EscapeControlBytes(std::string("\0", 1)), "\\x00");
}

}  // namespace
}  // namespace veltrix::storage
