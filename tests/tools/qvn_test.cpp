/*
 * Drives the qvn command line in-process through RunQvn with in-memory streams, then checks the
 * exit code, the two output texts and the bytes left on disk. A test typically creates an archive
 * in its scratch directory, changes it with further commands and reads it back, so the archive
 * file is the state its steps share and their order matters. Damage is patched straight into the
 * file, at offsets looked up through storage::TDataBase. Rewrites use a working copy beside the
 * archive, which is why tests count the files in the directory afterwards. The expected exit codes
 * are 0 for success, 1 for an operation that failed and 2 for a command line that is refused.
 */
#include "tools/qvn/qvn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "storage/archive.h"
#include "storage/coding.h"
#include "storage/file.h"
#include "storage/picture.h"
#include "tests/file_size_limit.h"
#include "tests/temp_dir.h"

namespace veltrix::tools {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out;
  std::string err;
};

// Runs one command to its end on fresh streams. The arguments start at the command word, with no
// program name before it, and input is what the command reads when a file is given as "-". The
// null last member of the context means no callback is set; the interrupted-rewrite test builds
// its own context to pass one.
Result Qvn(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  QvnContext context{in, out, err, nullptr};
  const int code = RunQvn(args, context);
  return {code, out.str(), err.str()};
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// catches a missing file.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed
// before a command opens the file.
void WriteText(const fs::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}

std::string Sample(std::size_t n, int seed) {
  std::string s;
  while (s.size() < n)
    s += "entry " + std::to_string(seed) + " line " + std::to_string(s.size()) + "\n";
  s.resize(n);
  return s;
}

// Runs in a scratch directory, which is also the current directory (the
// compressor keeps its temporary file there).
class QvnTest : public ::testing::Test {
 protected:
  // The old directory is saved before the change so that TearDown can leave the scratch directory
  // before m_temp is destroyed. Paths built on m_dir are used after the current directory has
  // changed, so they rely on m_dir being absolute.
  void SetUp() override {
    m_previous = fs::current_path();
    fs::current_path(m_dir);
    m_archive = (m_dir / "test.qvn").string();
  }
  void TearDown() override { fs::current_path(m_previous); }

  // Adds content under a name by way of standard input, with the options placed before the archive
  // path. The ASSERT returns only from this helper: a failed add marks the test as failed, but the
  // test goes on with its next line.
  void AddFromText(const std::string& name, const std::string& content,
                   std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {m_archive, name, "-"});
    const Result r = Qvn(args, content);
    ASSERT_EQ(r.code, 0) << r.err;
  }

  // Lists hidden files too, which matters because working copies have names starting with a dot.
  // It does not descend into folders, and the order is unspecified, so callers compare the count
  // or sort first.
  std::vector<std::string> DirectoryFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename());
    return names;
  }

  // m_dir is initialised from m_temp, so m_temp has to stay declared before it.
  veltrix::testing::TempDir m_temp{"veltrix-qvn"};
  fs::path m_dir = m_temp.path();
  fs::path m_previous;
  std::string m_archive;
};

TEST_F(QvnTest, BuildsAnArchiveAndListsItInDirectoryOrder) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  WriteText(m_dir / "a.bin", "0123456789");
  Result r = Qvn({"add", m_archive, "A", (m_dir / "a.bin").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  AddFromText("B", "abcde");
  // The sizes add up from 2096 bytes for an empty archive, 274 for each item's header and 264 for
  // each directory entry. A's item starts at 2096 and B's at 2096 + 274 + 10 = 2380; the entries
  // follow the last item at 2380 + 274 + 5 = 2659 and at 2923, and the file ends at 2923 + 264 =
  // 3187.
  EXPECT_EQ(fs::file_size(m_archive), 3187u);

  r = Qvn({"list", m_archive});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("A\t2659\t2096\t10\tA684C7C6\t10\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("B\t2923\t2380\t5\t8587D865\t5\n"), std::string::npos) << r.out;
  // Searching for a newline before each name works for A only because the listing prints a line
  // ahead of the first item.
  EXPECT_LT(r.out.find("\nA\t"), r.out.find("\nB\t"));

  // The item was added as "A", so this also shows that lookup ignores case.
  r = Qvn({"cat", m_archive, "a"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "0123456789");
  EXPECT_EQ(DirectoryFiles().size(), 2u);  // no working copies left behind
}

TEST_F(QvnTest, NeverReplacesAnExistingFileWhenCreating) {
  WriteText(m_archive, "precious");
  const Result r = Qvn({"create", m_archive});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(m_archive), "precious");
  EXPECT_EQ(DirectoryFiles().size(), 1u);
}

TEST_F(QvnTest, StoresCompressedItemsAndReadsThemBackDecompressedOrRaw) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  storage::DibImage picture;
  picture.width = 100;
  picture.height = 60;
  picture.bitCount = 24;
  picture.stride = storage::DibStride(100, 24);
  const std::string rows = Sample(picture.stride * 60, 1);
  picture.pixels.assign(rows.begin(), rows.end());
  const std::vector<std::uint8_t> dib = storage::EncodeDib(picture);
  const std::string content(dib.begin(), dib.end());
  AddFromText("pic", content, {"--compress", "6", "--kind", "2"});
  AddFromText("doc", Sample(5000, 2), {"--compress", "9"});

  Result r = Qvn({"cat", m_archive, "pic"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, content);
  r = Qvn({"cat", "--raw", m_archive, "pic"});
  ASSERT_EQ(r.code, 0);
  // The raw form is the stored bytes, which begin with the compressor's four-letter mark; the
  // sample text repeats enough for them to be shorter than the content.
  EXPECT_EQ(r.out.substr(0, 4), "QCMP");
  EXPECT_LT(r.out.size(), content.size());

  storage::TDataBase db;
  ASSERT_EQ(db.Open(m_archive, storage::OpenMode::kRead).code(), storage::kOk);
  std::unique_ptr<storage::TDataBaseItem> item;
  ASSERT_EQ(db.FindItem("pic", item).code(), storage::kOk);
  EXPECT_EQ(item->GetOriginalSize(), content.size());
  // r still holds the raw output of the last cat. The four bytes after "QCMP" must equal the
  // checksum the archive reports for the item, so another command must not reuse r before this
  // point.
  EXPECT_EQ(item->GetCrc(),
            storage::DecodeFixed32(reinterpret_cast<const std::uint8_t*>(r.out.data()) + 4));

  r = Qvn({"verify", m_archive});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("2 items checked, 0 problems"), std::string::npos) << r.out;
}

TEST_F(QvnTest, VerifyReportsEachDamagedItemAndFails) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  AddFromText("good", Sample(3000, 3), {"--compress", "5"});
  AddFromText("bad", Sample(3000, 4), {"--compress", "5"});
  AddFromText("plain", "stored as given");
  {
    storage::TDataBase db;
    ASSERT_EQ(db.Open(m_archive, storage::OpenMode::kRead).code(), storage::kOk);
    std::unique_ptr<storage::TDataBaseItem> item;
    ASSERT_EQ(db.FindItem("bad", item).code(), storage::kOk);
    std::string bytes = ReadText(m_archive);
    // Changes one byte 40 bytes into the stored data, past the item's header, so the archive still
    // opens and the item is still found by name. XOR with a non-zero value is certain to change
    // the byte.
    bytes[item->HeaderOffset() + storage::kItemHeaderSize + 40] ^= 0x55;
    WriteText(m_archive, bytes);
  }
  Result r = Qvn({"verify", m_archive});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("item 'bad'"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("item 'good'"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("3 items checked, 1 problem"), std::string::npos) << r.out;

  r = Qvn({"cat", m_archive, "bad"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("decompressing item 'bad'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(m_archive), std::string::npos) << r.err;
}

TEST_F(QvnTest, VerifyReportsAPictureLargerThanTheReaderShows) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  storage::DibImage picture;
  picture.width = 4;
  picture.height = 1;
  picture.bitCount = 24;
  picture.stride = storage::DibStride(4, 24);
  picture.pixels.assign(picture.stride, 7);
  std::vector<std::uint8_t> dib = storage::EncodeDib(picture);
  AddFromText("small", std::string(dib.begin(), dib.end()), {"--compress", "6", "--kind", "2"});
  // The same header declaring 2730 x 32767 pixels, half a gigabyte of rows.
  storage::EncodeFixed32(dib.data() + 4, 2730);
  // Only the height breaks the limit of 4096 pixels a side: 32767 is over it, while 2730 is not.
  // The pixel bytes remain those of the 4 x 1 picture, so the size being judged is the one the
  // header declares.
  storage::EncodeFixed32(dib.data() + 8, 32767);
  AddFromText("huge", std::string(dib.begin(), dib.end()), {"--compress", "6", "--kind", "2"});
  const Result r = Qvn({"verify", m_archive});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "qvn: " + m_archive +
                       ": item 'huge' (entry 1): the picture is larger than the reader shows "
                       "(4096 pixels a side)\n");
  EXPECT_NE(r.out.find("2 items checked, 1 problem"), std::string::npos) << r.out;
}

TEST_F(QvnTest, VerifyReportsEntriesThatPointAtAnotherEntrysItem) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  AddFromText("first", "one");
  AddFromText("second", "two");
  // Index 0 stands for "first" and index 1 for "second" in both arrays. The entry numbers in the
  // messages are directory positions instead, where "second" is entry 0 although it was added
  // last.
  std::uint32_t entry[2] = {};
  std::uint32_t item[2] = {};
  {
    storage::TDataBase db;
    ASSERT_EQ(db.Open(m_archive, storage::OpenMode::kRead).code(), storage::kOk);
    for (int i = 0; i < 2; ++i) {
      std::unique_ptr<storage::TDataBaseItem> found;
      ASSERT_EQ(db.FindItem(i == 0 ? "first" : "second", found).code(), storage::kOk);
      entry[i] = found->EntryOffset();
      item[i] = found->HeaderOffset();
    }
  }
  const std::string good = ReadText(m_archive);
  struct Case {
    const char* what;
    std::uint32_t firstTo, secondTo;  // the item each entry is made to point at
    std::vector<std::string> reports;
  };
  // With "swapped", each entry leads to an item of another name, giving two name mismatches. With
  // "shared", both lead to the item of "first": entry 0 is reported for the wrong name, and entry
  // 1, whose name does match, for using an item that entry 0 already points at. In both cases
  // "second" leads to the wrong item, which is why the cat at the end of the loop must fail.
  const Case cases[] = {
      {"swapped", item[1], item[0],
       {"item 'first' (entry 1): the entry points at the item 'second'",
        "item 'second' (entry 0): the entry points at the item 'first'"}},
      // Entry 0 (second, in directory order) gets the first's item.
      {"shared", item[0], item[0],
       {"item 'second' (entry 0): the entry points at the item 'first'",
        "item 'first' (entry 1): the entry points at the item of entry 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the undamaged bytes, so the damage of one does not carry over into the
    // next.
    std::string bytes = good;
    // Overwrites the four-byte item offset inside the directory entry and leaves the entry's name
    // and the items themselves alone.
    storage::EncodeFixed32(reinterpret_cast<std::uint8_t*>(&bytes[entry[0] + storage::kEntryItemOffsetAt]), c.firstTo);
    storage::EncodeFixed32(reinterpret_cast<std::uint8_t*>(&bytes[entry[1] + storage::kEntryItemOffsetAt]), c.secondTo);
    WriteText(m_archive, bytes);
    const Result r = Qvn({"verify", m_archive});
    EXPECT_EQ(r.code, 1);
    for (const std::string& report : c.reports)
      EXPECT_NE(r.err.find(report), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(std::to_string(c.reports.size()) + (c.reports.size() == 1 ? " problem" : " problems")), std::string::npos) << r.out;
    // The lookup by name refuses the item a damaged entry points at.
    EXPECT_EQ(Qvn({"cat", m_archive, "second"}).code, 1);
  }
}

TEST_F(QvnTest, DeletesAndCompactsLeavingNoUnusedBytes) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  AddFromText("one", Sample(1000, 1));
  AddFromText("two", Sample(2000, 2));
  AddFromText("three", Sample(3000, 3));
  ASSERT_EQ(Qvn({"delete", m_archive, "one"}).code, 0);
  Result r = Qvn({"cat", m_archive, "one"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("item 'one': no such item"), std::string::npos) << r.err;
  // 2096 + 548 for two item headers + 5000 of content + 528 for two directory entries = 8172
  // bytes. Deleting "one" must already reach this size, with its 274 + 1000 + 264 bytes gone,
  // before compact is run at all.
  const std::uintmax_t compact = 2096 + 2 * 274 + 2000 + 3000 + 2 * 264;
  EXPECT_EQ(fs::file_size(m_archive), compact);

  // Appends 14 bytes that belong to no item, so that compact has something to remove.
  std::ofstream(m_archive, std::ios::binary | std::ios::app) << "trailing bytes";
  ASSERT_EQ(Qvn({"compact", m_archive}).code, 0);
  EXPECT_EQ(fs::file_size(m_archive), compact);
  EXPECT_EQ(Qvn({"cat", m_archive, "two"}).out, Sample(2000, 2));
  EXPECT_EQ(Qvn({"cat", m_archive, "three"}).out, Sample(3000, 3));

  // A delete that finds nothing must fail without changing the archive's size or leaving a working
  // copy.
  r = Qvn({"delete", m_archive, "missing"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(fs::file_size(m_archive), compact);
  EXPECT_EQ(DirectoryFiles().size(), 1u);
}

TEST_F(QvnTest, AnInterruptedRewriteLeavesTheArchiveAsItWas) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  for (int i = 0; i < 6; ++i) AddFromText("item" + std::to_string(i), Sample(70000, i));
  const std::string before = ReadText(m_archive);

  // The rewrite runs in a child process so that it can be stopped dead while the parent lives on
  // to inspect the files.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Deleting the first item moves every other one down; stop in the middle.
    int calls = 0;
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    QvnContext context{in, out, err, [&calls] {
                         // _exit ends the process without running destructors or exit handlers, so
                         // the working copy stays behind as it would after a kill. Code 7 tells
                         // this stop apart from a rewrite that ran to its end.
                         if (++calls == 3) _exit(7);
                       }};
    RunQvn({"delete", m_archive, "item0"}, context);
    // Reached only if the callback was called fewer than three times; the parent then sees 0
    // instead of 7 and fails. _exit also keeps the child from going on with the rest of the test
    // and destroying the fixture whose directory the parent still uses.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 7);  // it really stopped part-way

  // The archive must match byte for byte: a rewrite that is cut off has touched only its copy. The
  // copy is the second file counted further down.
  EXPECT_EQ(ReadText(m_archive), before);
  for (int i = 0; i < 6; ++i) {
    const Result r = Qvn({"cat", m_archive, "item" + std::to_string(i)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, Sample(70000, i)) << i;
  }
  // The next run works normally and removes the abandoned copy, saying so.
  EXPECT_EQ(DirectoryFiles().size(), 2u);
  const Result next = Qvn({"delete", m_archive, "item0"});
  ASSERT_EQ(next.code, 0);
  EXPECT_NE(next.err.find("a working copy left by an earlier run that was stopped"),
            std::string::npos)
      << next.err;
  EXPECT_EQ(DirectoryFiles().size(), 1u);
  EXPECT_EQ(Qvn({"cat", m_archive, "item5"}).out, Sample(70000, 5));
}

TEST_F(QvnTest, RefusesBadCommandLines) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  // Covers missing, surplus and unknown words, options given to the wrong command, and values just
  // outside their range: level 0 and 10, kind 256, and names of 0 and 256 characters. --kind is
  // refused without --compress, even with a value that is accepted elsewhere.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frob"},
      {"list"},
      {"list", m_archive, "extra"},
      {"cat", m_archive},
      {"cat", "--bogus", m_archive, "x"},
      {"add", "--compress", "0", m_archive, "x", "-"},
      {"add", "--compress", "10", m_archive, "x", "-"},
      {"add", "--compress", m_archive},
      {"add", "--kind", "2", m_archive, "x", "-"},
      {"add", "--compress", "5", "--kind", "256", m_archive, "x", "-"},
      {"add", m_archive, std::string(256, 'n'), "-"},
      {"add", m_archive, "", "-"},
      {"extract", m_archive, "x", "-o"},
      {"list", "--raw", m_archive},
  };
  for (const auto& args : cases) {
    const Result r = Qvn(args);
    EXPECT_EQ(r.code, 2) << (args.empty() ? "(none)" : args[0]) << " " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  // 2096 bytes is the size of an archive without items, so none of the refused add commands stored
  // anything.
  EXPECT_EQ(fs::file_size(m_archive), 2096u);
}

TEST_F(QvnTest, PrintsHelpForTheToolAndEachCommand) {
  Result r = Qvn({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("usage: qvn COMMAND"), std::string::npos);
  for (const char* command :
       {"create", "list", "cat", "extract", "add", "delete", "compact", "verify"}) {
    r = Qvn({command, "--help"});
    EXPECT_EQ(r.code, 0) << command;
    // rfind with position 0 can match only at the start, so this requires the help text to begin
    // with the usage line of that command.
    EXPECT_EQ(r.out.rfind(std::string("usage: qvn ") + command, 0), 0u) << r.out;
  }
}

TEST_F(QvnTest, NamesTheArchiveAndWhatBrokeWhenItCannotBeRead) {
  // 3000 bytes is more than the 2096 of an empty archive, so the file is turned down for its first
  // bytes and not for being too short.
  WriteText(m_archive, std::string(3000, 'x'));
  for (const char* command : {"list", "verify", "compact"}) {
    const Result r = Qvn({command, m_archive});
    EXPECT_EQ(r.code, 1) << command;
    EXPECT_NE(r.err.find(m_archive + ": cannot open the archive: not an archive (wrong magic)"),
              std::string::npos)
        << r.err;
  }
  // compact is among the commands tried, and it too must leave a file it does not recognise as it
  // was.
  EXPECT_EQ(ReadText(m_archive), std::string(3000, 'x'));
  const Result r = Qvn({"list", (m_dir / "missing.qvn").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot be opened"), std::string::npos) << r.err;
}

TEST_F(QvnTest, ExtractKeepsItemNamesInsideTheCurrentDirectory) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  AddFromText("../up/evil.txt", "payload");
  fs::create_directory(m_dir / "work");
  // From here the item's name, taken as a path, would lead to "up" beside "work". The test expects
  // only the last part, "evil.txt", to be used, in the current directory.
  fs::current_path(m_dir / "work");
  Result r = Qvn({"extract", m_archive, "../up/evil.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadText(m_dir / "work" / "evil.txt"), "payload");
  EXPECT_FALSE(fs::exists(m_dir / "up"));

  r = Qvn({"extract", m_archive, "../up/evil.txt"});
  EXPECT_EQ(r.code, 1);  // an existing file is not replaced without -o
  r = Qvn({"extract", m_archive, "../up/evil.txt", "-o", "chosen.bin"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadText(m_dir / "work" / "chosen.bin"), "payload");
}

TEST_F(QvnTest, ListsControlBytesInNamesEscaped) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  // The name holds an escape byte, a bell byte and a backslash. Control bytes are listed as \x and
  // two capital hex digits, and the backslash is doubled, so that a name containing the text
  // "\x1B" cannot be confused with one containing the byte.
  AddFromText("a\x1b]2;x\x07\\", "1");
  const Result r = Qvn({"list", m_archive});
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("a\\x1B]2;x\\x07\\\\\t"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

TEST_F(QvnTest, RefusesSpecialFilesAtOnceInEveryCommand) {
  // Stand-ins in the scratch directory; /dev/zero is only read.
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  const std::string before = ReadText(m_archive);
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a command
  // that did not check the file type first would hang or go on reading here instead of failing.
  const std::string fifo = (m_dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (m_dir / "folder").string();
  fs::create_directory(folder);
  struct Case {
    std::vector<std::string> args;
    std::string named;
    const char* reason;
  };
  // Each command is given the special file as its archive, or add is given it as its source, both
  // plain and compressed. The second member is the path the message must name, which is not always
  // the archive.
  const std::vector<Case> cases = {
      {{"list", fifo}, fifo, "is not a regular file"},
      {{"list", folder}, folder, "is a directory"},
      {{"verify", fifo}, fifo, "is not a regular file"},
      {{"cat", fifo, "a"}, fifo, "is not a regular file"},
      {{"compact", fifo}, fifo, "is not a regular file"},
      {{"add", fifo, "a", "-"}, fifo, "is not a regular file"},
      {{"add", m_archive, "a", fifo}, fifo, "is not a regular file"},
      {{"add", m_archive, "a", folder}, folder, "is a directory"},
      {{"add", m_archive, "a", "/dev/zero"}, "/dev/zero", "is not a regular file"},
      {{"add", "--compress", "9", m_archive, "a", fifo}, fifo, "is not a regular file"},
      {{"add", "--compress", "9", m_archive, "a", "/dev/zero"},
       "/dev/zero",
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
    const Result r = Qvn(c.args, "content");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("qvn: " + c.named + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadText(m_archive), before);
  EXPECT_EQ(DirectoryFiles().size(), 3u);  // no working copies left behind
}

TEST_F(QvnTest, GivesTheSystemsReasonAndThePathBesideTheCode) {
  Result r = Qvn({"list", (m_dir / "missing.qvn").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find((m_dir / "missing.qvn").string() +
                       ": cannot open the archive: the file cannot be opened: No such file or"
                       " directory (code 2)"),
            std::string::npos)
      << r.err;

  // A full disk, played by a file size limit in a child process.
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  const std::string before = ReadText(m_archive);
  // The archive's 2096 bytes fit under the limit of 100000 but the 200000 bytes of content do not,
  // so the failure comes while the item is being written. The archive must afterwards be
  // unchanged.
  WriteText(m_dir / "big.bin", Sample(200000, 1));
  const veltrix::testing::LimitedRun run = veltrix::testing::RunWithFileSizeLimit(
      100000, [&] { return Qvn({"add", m_archive, "big", (m_dir / "big.bin").string()}); });
  const std::string& err = run.err;
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(err.find("qvn: " + m_archive +
                     ": writing item 'big': a write stored fewer bytes than"
                     " requested: File too large (code 6)"),
            std::string::npos)
      << err;
  EXPECT_EQ(ReadText(m_archive), before);
}

TEST_F(QvnTest, ExtractRefusesAFileNameWithControlBytes) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  for (const std::string name : {"evil\nname", "bell\x07", "esc\x1b[2J"}) {
    AddFromText(name, "payload");
    const Result r = Qvn({"extract", m_archive, name});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("has no usable file name; use -o FILE"), std::string::npos) << r.err;
    // The first control byte in the message must be its closing newline, so the item's name cannot
    // have been printed with its own control bytes in it.
    EXPECT_EQ(r.err.find_first_of("\n\x07\x1b"), r.err.size() - 1) << r.err;
  }
  EXPECT_EQ(DirectoryFiles().size(), 1u);
  // With -o the item's name is used only for the lookup, so the same item can still be extracted.
  EXPECT_EQ(Qvn({"extract", m_archive, "bell\x07", "-o", "chosen"}).code, 0);
  EXPECT_EQ(ReadText(m_dir / "chosen"), "payload");
}

TEST_F(QvnTest, TheNextRewriteRemovesOnlyOurOwnAbandonedCopies) {
  ASSERT_EQ(Qvn({"create", m_archive}).code, 0);
  AddFromText("one", "1");
  // Each name but the first fails one condition for removal: "Locked" is in use, "toolong1" has
  // eight characters after the dot instead of six, "backup" has six but will carry no mark, and
  // the others lack the suffix, the leading dot or this archive's name. "Folder", made below, fits
  // the pattern but is a directory.
  for (const char* name : {".test.qvn.aB3xYz", ".test.qvn.Locked", ".test.qvn.toolong1",
                           ".test.qvn", ".other.qvn.aB3xYz", "test.qvn.aB3xYz", ".test.qvn.backup"})
    WriteText(m_dir / name, "a copy");
  // What a stopped run leaves carries the mark; a person's ".test.qvn.backup" does not.
  for (const char* name : {".test.qvn.aB3xYz", ".test.qvn.Locked", ".test.qvn.toolong1"}) {
    // The size less one leaves out the terminating null of the mark's value. File systems without
    // extended attributes cannot hold the mark, so the test is skipped there.
    if (setxattr((m_dir / name).c_str(), storage::kReplacementMark, storage::kReplacementMarkValue,
                 sizeof storage::kReplacementMarkValue - 1, 0) != 0)
      GTEST_SKIP() << "no extended attributes on " << m_dir;
  }
  fs::create_directory(m_dir / ".test.qvn.Folder");
  // A copy another run is still working on is locked by it.
  const int held = open((m_dir / ".test.qvn.Locked").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const Result r = Qvn({"compact", m_archive});
  EXPECT_EQ(r.code, 0) << r.err;
  // Compares the whole text, so a message about any of the other files would fail the test as
  // well.
  EXPECT_EQ(r.err, "qvn: removed " + (m_dir / ".test.qvn.aB3xYz").string() +
                       ", a working copy left by an earlier run that was stopped\n");
  close(held);
  std::vector<std::string> left = DirectoryFiles();
  // Sorting makes the order fixed for the comparison; it goes by byte value, so capitals such as
  // "Folder" come before lower-case names.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".other.qvn.aB3xYz", ".test.qvn", ".test.qvn.Folder",
                                            ".test.qvn.Locked", ".test.qvn.backup",
                                            ".test.qvn.toolong1", "test.qvn", "test.qvn.aB3xYz"}));
  EXPECT_EQ(Qvn({"cat", m_archive, "one"}).out, "1");
}

}  // namespace
}  // namespace veltrix::tools
