/*
 * Exercises the archive from its on-disk bytes up to whole-archive verification. A typical test
 * builds an archive in a temporary directory, closes it so that its directory is on disk, then
 * reopens it and compares lookups, contents, status codes or raw offsets. Damage tests take the
 * bytes of a good archive, change a field or cut the end off, and write the result as a new file.
 * File openers slipped in before Open count the reads or make chosen ones fail. The literal
 * offsets pin the format: a 2096-byte header, 274-byte item headers followed by their data, then
 * 264-byte directory entries.
 */
#include "storage/archive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/archive_verify.h"
#include "storage/coding.h"
#include "storage/compress.h"
#include "storage/picture.h"
#include "tests/storage/forwarding_file.h"
#include "tests/temp_dir.h"

namespace veltrix::storage {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Builds names such as "n17" for the tests that need many items. The result is cut to 31
// characters by the buffer, far more than the one-letter prefixes used here need.
std::string Numbered(const char* prefix, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d", prefix, i);
  return buf;
}

Bytes ToBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Gives repeatable bytes, so a test can compute the expected content again instead of keeping it.
// With seed 1 the bytes start 7>>3 = 0, 138>>3 = 17, 269>>3 = 33. The length does not enter the
// formula: a shorter pattern is the beginning of a longer one with the same seed, so use different
// seeds where items must differ.
Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 131 + seed * 7) >> 3);
  return out;
}

// A file that cannot be opened gives an empty vector, not an error, so callers that index into the
// result rely on the file having been built first.
Bytes ReadFileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so a shorter version leaves no tail of the longer one behind. The
// stream is closed on return, which lets the caller open the archive straight away.
void WriteFileBytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Wraps a real file and records what the archive asks of it.
struct FileLog {
  // Byte counts in the order asked for, including reads that come back short or fail. Tests clear
  // this after Open so that what remains is the cost of the call under test.
  std::vector<std::size_t> reads;
  // Wrappers that exist now: up in the constructor, down in the destructor. Zero after a failed
  // Open means the archive let go of its file.
  int live = 0;
  // Attempts to open, counted before the outcome is known, so zero proves that the opener was
  // never called.
  int opened = 0;
};

// Holds a reference to the log, so the log has to outlive the file. The tests get this by
// declaring the FileLog before the TDataBase, which is then destroyed first.
class LoggingFile final : public testing::ForwardingFile {
 public:
  LoggingFile(std::unique_ptr<File> inner, FileLog& log)
      : ForwardingFile(std::move(inner)), m_log(log) {
    ++m_log.live;
  }
  ~LoggingFile() override { --m_log.live; }
  std::int64_t Read(void* buffer, std::size_t count) override {
    m_log.reads.push_back(count);
    return ForwardingFile::Read(buffer, count);
  }

 private:
  FileLog& m_log;
};

// The returned opener keeps a reference to `log`. A failed open is passed on as null, unwrapped,
// so the archive sees the same failure as with a plain file and `live` stays unchanged.
FileOpener LoggingOpener(FileLog& log) {
  return [&log](const std::string& path, FileMode mode) -> std::unique_ptr<File> {
    ++log.opened;
    auto inner = OpenFile(path, mode);
    if (!inner) return nullptr;
    return std::make_unique<LoggingFile>(std::move(inner), log);
  };
}

// Opens real files whose reads of exactly `count` bytes fail.
FileOpener FailingReadsOf(std::size_t count) {
  // Failure is chosen by the size of the request and not by its position or number, so a test has
  // to pick a size that the reads meant to succeed do not use.
  class FailingFile final : public testing::ForwardingFile {
   public:
    FailingFile(std::unique_ptr<File> inner, std::size_t count)
        : ForwardingFile(std::move(inner)), m_count(count) {}
    std::int64_t Read(void* buffer, std::size_t count) override {
      return count == m_count ? -1 : ForwardingFile::Read(buffer, count);
    }

   private:
    std::size_t m_count;
  };
  return [count](const std::string& path, FileMode mode) -> std::unique_ptr<File> {
    auto inner = OpenFile(path, mode);
    if (!inner) return nullptr;
    return std::make_unique<FailingFile>(std::move(inner), count);
  };
}

// Runs the begin, write, end sequence for one item and stops at the first failure. If the write
// fails, the item stays begun and is not ended. The header carries just the name; a test that
// needs a CRC or an original size fills in its own template, as the picture in the verify test
// does.
Status AddItem(TDataBase& db, const std::string& name, const Bytes& data) {
  TItemHeader templ;
  templ.SetName(name);
  if (Status code = db.BeginItem(templ); !code.ok()) return code;
  std::uint32_t done = 0;
  if (Status code = db.WriteItem(data.data(), static_cast<std::uint32_t>(data.size()), done);
      !code.ok()) {
    return code;
  }
  return db.EndItem();
}

// Reads the item in one call and expects all of it, so the item must still stand at its start:
// after an earlier read or seek, fewer bytes would arrive and the length check would fail.
Bytes ReadAll(TDataBaseItem& item) {
  Bytes out(item.GetLength());
  std::uint32_t done = 0;
  EXPECT_EQ(item.Read(out.data(), static_cast<std::uint32_t>(out.size()), done).code(), kOk);
  EXPECT_EQ(done, out.size());
  return out;
}

// The content of `name` in a closed archive, or the lookup's code as text.
std::string Lookup(const fs::path& archive, const std::string& name) {
  TDataBase db;
  if (Status code = db.Open(archive.string(), OpenMode::kRead); !code.ok())
    return "open:" + std::to_string(code.code());
  std::unique_ptr<TDataBaseItem> item;
  if (Status code = db.FindItem(name, item); !code.ok())
    return "find:" + std::to_string(code.code());
  const Bytes b = ReadAll(*item);
  return std::string(b.begin(), b.end());
}

class ArchiveTest : public ::testing::Test {
 protected:
  // Writes the items in the order given and keeps repeated names as separate items. The close is
  // explicit because it completes the archive and its code has to be checked. Failures are
  // recorded with EXPECT, so the path is returned even then.
  fs::path Build(const std::vector<std::pair<std::string, Bytes>>& items,
                 const std::string& file = "test.qvn") {
    const fs::path p = m_dir / file;
    TDataBase db;
    EXPECT_EQ(db.Open(p.string(), OpenMode::kCreate).code(), kOk);
    for (const auto& [name, data] : items) EXPECT_EQ(AddItem(db, name, data).code(), kOk);
    EXPECT_EQ(db.Close().code(), kOk);
    return p;
  }

  // Writes `bytes` with `damage` done to them as damaged.qvn: its path.
  fs::path WriteDamaged(Bytes bytes, const std::function<void(Bytes&)>& damage) {
    damage(bytes);
    const fs::path p = m_dir / "damaged.qvn";
    WriteFileBytes(p, bytes);
    return p;
  }

  // Has to stay above m_dir, which is initialised from it: members are constructed in order of
  // declaration.
  veltrix::testing::TempDir m_temp{"veltrix-archive"};
  fs::path m_dir = m_temp.path();
};

// Hashes and buckets are part of the file format, so a change in either would make existing
// archives unsearchable. The expected buckets agree with adding the four bytes of the hash modulo
// 256: 68739 is 0x00010C83, and 0x01 + 0x0C + 0x83 = 144; 28486098 is 0x01B2A9D2, whose bytes add
// up to 558, and 558 - 512 = 46.
TEST(NameHash, GivesTheKnownValuesAndBuckets) {
  const struct {
    const char* name;
    std::uint32_t hash;
    std::uint32_t bucket;
  } cases[] = {
      {"abc", 68739, 144}, {"ABC", 68739, 144}, {"Image - 1_2", 28486098, 46},
      {"A", 65, 65},       {"", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameHash(c.name), c.hash) << c.name;
    EXPECT_EQ(BucketOf(NameHash(c.name)), c.bucket) << c.name;
  }
  // Only ASCII letters fold: 0xE9 and 0xC9 stay different.
  EXPECT_NE(NameHash("caf\xE9"), NameHash("caf\xC9"));
}

TEST_F(ArchiveTest, LaysOutTwoItemsAndTheirDirectoryAtTheKnownOffsets) {
  const fs::path p = Build({{"A", Pattern(10, 1)}, {"B", Pattern(5, 2)}});
  const Bytes file = ReadFileBytes(p);
  // Header 2096, item A 274 + 10, item B 274 + 5, and two directory entries of 264: 2096 + 284 +
  // 279 + 528 = 3187. The directory therefore starts at 2659.
  ASSERT_EQ(file.size(), 3187u);
  EXPECT_EQ(std::memcmp(file.data(), "QARC", 4), 0);
  // After the four magic bytes come the version, the directory's offset and the number of items,
  // in 32-bit fields at 4, 8 and 12.
  EXPECT_EQ(DecodeFixed32(&file[4]), 16u);
  EXPECT_EQ(DecodeFixed32(&file[8]), 2659u);
  EXPECT_EQ(DecodeFixed32(&file[12]), 2u);
  // Two parallel tables fill the rest of the header: the file offset of each bucket's first entry
  // from 16, and its number of entries from 1056. They span 1040 bytes each, so the second ends at
  // 2096. A bucket without entries has zero in both. "A" and "B" hash to buckets 65 and 66, so the
  // entries of these two items follow each other.
  for (std::uint32_t b = 0; b < kBucketSlots; ++b) {
    const std::uint32_t first = DecodeFixed32(&file[16 + 4 * b]);
    const std::uint32_t count = DecodeFixed32(&file[1056 + 4 * b]);
    if (b == 65) {
      EXPECT_EQ(first, 2659u);
      EXPECT_EQ(count, 1u);
    } else if (b == 66) {
      EXPECT_EQ(first, 2923u);
      EXPECT_EQ(count, 1u);
    } else {
      EXPECT_EQ(first, 0u) << b;
      EXPECT_EQ(count, 0u) << b;
    }
  }
  // Item headers and data.
  EXPECT_EQ(file[2096], 'A');
  // The data length sits 262 bytes into the 274-byte item header, and the data follows the header
  // directly: 2096 + 274 = 2370.
  EXPECT_EQ(DecodeFixed32(&file[2096 + 262]), 10u);
  EXPECT_EQ(Bytes(file.begin() + 2370, file.begin() + 2380), Pattern(10, 1));
  EXPECT_EQ(file[2380], 'B');
  EXPECT_EQ(DecodeFixed32(&file[2380 + 262]), 5u);
  EXPECT_EQ(Bytes(file.begin() + 2654, file.begin() + 2659), Pattern(5, 2));
  // Directory entries.
  EXPECT_EQ(file[2659], 'A');
  // An entry holds the name in its first 256 bytes, then the hash at 256 and the offset of the
  // item header at 260.
  EXPECT_EQ(DecodeFixed32(&file[2659 + 256]), 65u);
  EXPECT_EQ(DecodeFixed32(&file[2659 + 260]), 2096u);
  EXPECT_EQ(file[2923], 'B');
  EXPECT_EQ(DecodeFixed32(&file[2923 + 260]), 2380u);

  TDataBase db;
  ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
  std::unique_ptr<TDataBaseItem> item;
  // The stored name is "B"; the lower case lookup has to land in the same bucket and still match.
  ASSERT_EQ(db.FindItem("b", item).code(), kOk);
  EXPECT_EQ(item->EntryOffset(), 2923u);
  EXPECT_EQ(item->HeaderOffset(), 2380u);
  EXPECT_EQ(ReadAll(*item), Pattern(5, 2));
}

TEST_F(ArchiveTest, AnEmptyArchiveIsAHeaderAndFindsNothingWithoutReading) {
  const fs::path p = Build({});
  EXPECT_EQ(fs::file_size(p), 2096u);
  FileLog log;
  TDataBase db;
  db.SetFileOpener(LoggingOpener(log));
  ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
  EXPECT_EQ(db.Header().directoryOffset, 2096u);
  EXPECT_EQ(db.Header().itemCount, 0u);
  // Open itself reads the header, so its reads are dropped here. The searches below have to answer
  // from the header in memory.
  log.reads.clear();
  std::unique_ptr<TDataBaseItem> item;
  EXPECT_EQ(db.FindItem("anything", item).code(), kNotFound);
  std::string match;
  EXPECT_EQ(db.FindFirstMatch("*", match).code(), kNotFound);
  EXPECT_TRUE(log.reads.empty());
}

TEST_F(ArchiveTest, ScansABucketOf500EntriesInThreeReads) {
  // Names that all fall into one bucket; the first one written is the last
  // entry of the bucket, so it is found only in the third read.
  std::vector<std::pair<std::string, Bytes>> items;
  // Whatever bucket "n0" falls into becomes the target, so the test does not depend on a
  // particular bucket number. The loop below tries n0, n1, n2 and so on until 500 names have
  // landed there.
  const std::uint32_t bucket = BucketOf(NameHash("n0"));
  for (int i = 0; items.size() < 500; ++i) {
    std::string name = Numbered("n", i);
    if (BucketOf(NameHash(name.c_str())) == bucket) items.emplace_back(name, ToBytes(name));
  }
  const fs::path p = Build(items);
  FileLog log;
  TDataBase db;
  db.SetFileOpener(LoggingOpener(log));
  ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
  EXPECT_EQ(db.Header().bucketCount[bucket], 500u);

  log.reads.clear();
  std::unique_ptr<TDataBaseItem> item;
  ASSERT_EQ(db.FindItem(items.front().first, item).code(), kOk);
  // The scan takes 232 entries at a time: 232 + 232 + 36 = 500. The final read of 274 bytes is the
  // header of the item found; its data is not read until asked for.
  EXPECT_EQ(log.reads, (std::vector<std::size_t>{232 * 264, 232 * 264, 36 * 264, 274}));
  EXPECT_EQ(ReadAll(*item), items.front().second);

  log.reads.clear();
  ASSERT_EQ(db.FindItem(items.back().first, item).code(), kOk);
  // The item written last is the first entry of its bucket, so the first block is enough and the
  // scan stops there.
  EXPECT_EQ(log.reads, (std::vector<std::size_t>{232 * 264, 274}));

  log.reads.clear();
  // A name of another bucket whose bucket is empty costs no read.
  EXPECT_EQ(db.Header().bucketFirst[(bucket + 1) % 256], 0u);
  std::string other;
  for (int i = 0; other.empty(); ++i) {
    // Looks for a name that really hashes to the neighbouring empty bucket. A name from any other
    // bucket would not show that the zero count alone ends the search.
    std::string name = Numbered("m", i);
    if (BucketOf(NameHash(name.c_str())) == (bucket + 1) % 256) other = name;
  }
  EXPECT_EQ(db.FindItem(other, item).code(), kNotFound);
  EXPECT_TRUE(log.reads.empty());

  // One directory read hands out at most 248 entries.
  std::unique_ptr<DirectoryEntry[]> entries;
  // From entry 100 there are 400 left, so neither the request for 300 nor the end of the directory
  // explains the answer of 248; the limit on a single read does. 248 * 264 = 65472 bytes.
  std::uint32_t count = 300;
  ASSERT_EQ(db.ReadDirectory(entries, 100, count).code(), kOk);
  EXPECT_EQ(count, 248u);
  EXPECT_EQ(entries[247].hash, NameHash(entries[247].Name().c_str()));
}

TEST_F(ArchiveTest, FindsNamesIgnoringAsciiCaseAndReturnsTheNewestOfTwo) {
  // "ABC" and "abc" share a hash and a bucket, and both stay in the archive; the lookup returns
  // the one written later. Bytes above 0x7F are not folded, so 0xC9 is found only by 0xC9.
  const fs::path p = Build({{"ABC", ToBytes("first")},
                            {"other", ToBytes("x")},
                            {"abc", ToBytes("second")},
                            {"caf\xC9", ToBytes("upper")}});
  EXPECT_EQ(Lookup(p, "abc"), "second");
  EXPECT_EQ(Lookup(p, "Abc"), "second");
  EXPECT_EQ(Lookup(p, "OTHER"), "x");
  EXPECT_EQ(Lookup(p, "caf\xC9"), "upper");
  EXPECT_EQ(Lookup(p, "caf\xE9"), "find:14");
  EXPECT_EQ(Lookup(p, "abcd"), "find:14");
}

TEST_F(ArchiveTest, SkipsAnEntryMarkedDeletedEvenWhenItsNameStillMatches) {
  const fs::path p = Build({{"x", ToBytes("old")}, {"x", ToBytes("new")}});
  Bytes file = ReadFileBytes(p);
  // The bucket table leads to the newest entry of the bucket, here the second "x". Its item offset
  // alone is changed, so the lookup must test the deletion mark as well as name and hash, and then
  // carry on to the older entry.
  const std::uint32_t first = DecodeFixed32(&file[16 + 4 * BucketOf(NameHash("x"))]);
  EncodeFixed32(&file[first + 260], kDeletedOffset);  // the newer entry; name and hash stay
  WriteFileBytes(p, file);
  EXPECT_EQ(Lookup(p, "x"), "old");
}

TEST_F(ArchiveTest, RefusesFilesThatAreNotArchivesAndLeavesThemClosed) {
  const fs::path good = Build({{"a", ToBytes("1")}});
  const Bytes bytes = ReadFileBytes(good);
  struct Case {
    const char* what;
    Bytes file;
    std::uint16_t code;
  };
  std::vector<Case> cases;
  // One byte less than the 2096-byte header, the longest file that still cannot hold one.
  cases.push_back({"short file", Bytes(bytes.begin(), bytes.begin() + 2095), kShortRead});
  cases.push_back({"empty file", Bytes{}, kShortRead});
  Bytes magic = bytes;
  magic[3] = 'X';
  cases.push_back({"bad magic", magic, kWrongMagic});
  Bytes version = bytes;
  EncodeFixed32(&version[4], 15);
  cases.push_back({"version 15", version, kWrongVersion});
  for (const auto& c : cases) {
    const fs::path p = m_dir / "bad.qvn";
    WriteFileBytes(p, c.file);
    // Update mode goes through the same checks as read mode, so both have to refuse each file with
    // the same code.
    for (const OpenMode mode : {OpenMode::kRead, OpenMode::kUpdate}) {
      FileLog log;
      TDataBase db;
      db.SetFileOpener(LoggingOpener(log));
      EXPECT_EQ(db.Open(p.string(), mode).code(), c.code) << c.what;
      // Checked while `db` still exists, so the file was released by the failed Open and not by
      // the destructor.
      EXPECT_EQ(log.live, 0) << c.what;
      EXPECT_EQ(db.Mode(), OpenMode::kClosed) << c.what;
      EXPECT_FALSE(db.IsOpen()) << c.what;
    }
  }
  TDataBase db;
  EXPECT_EQ(db.Open((m_dir / "missing.qvn").string(), OpenMode::kRead).code(), kCannotOpen);
  // Creating makes the file but not the directory above it. The same object is used again right
  // after a failed Open, which must leave it ready for another try.
  EXPECT_EQ(db.Open((m_dir / "no-such-dir" / "x.qvn").string(), OpenMode::kCreate).code(),
            kCannotCreate);
}

TEST_F(ArchiveTest, RefusesUnknownOpenModesWithoutTouchingTheFile) {
  FileLog log;
  TDataBase db;
  db.SetFileOpener(LoggingOpener(log));
  // Values cast in from outside the named modes. They must be refused before the opener is called,
  // since opening for creation could already leave a file behind.
  for (int mode : {0, 4, -1}) {
    EXPECT_EQ(db.Open((m_dir / "x.qvn").string(), static_cast<OpenMode>(mode)).code(),
              kBadArgument);
  }
  EXPECT_EQ(log.opened, 0);
  EXPECT_FALSE(fs::exists(m_dir / "x.qvn"));
}

TEST_F(ArchiveTest, ClampsReadsAndSeeksToTheItem) {
  const Bytes data = Pattern(50, 3);
  const fs::path p = Build({{"item", data}});
  TDataBase db;
  ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
  std::unique_ptr<TDataBaseItem> item;
  ASSERT_EQ(db.FindItem("item", item).code(), kOk);
  std::uint32_t pos = 99;
  const struct {
    std::int32_t offset;
    SeekOrigin origin;
    std::uint32_t expected;
  } seeks[] = {{-5, SeekOrigin::kStart, 0},   {20, SeekOrigin::kStart, 20},
               {500, SeekOrigin::kStart, 50}, {10, SeekOrigin::kEnd, 50},
               {-60, SeekOrigin::kEnd, 0},    {-10, SeekOrigin::kEnd, 40},
               {5, SeekOrigin::kCurrent, 45}, {-100, SeekOrigin::kCurrent, 0},
               {30, SeekOrigin::kCurrent, 30}};
  for (const auto& s : seeks) {
    EXPECT_EQ(item->Seek(s.offset, s.origin, pos).code(), kOk);
    EXPECT_EQ(pos, s.expected) << s.offset << "/" << static_cast<int>(s.origin);
  }
  // An unknown origin is an error when reading and leaves the position at 30. SeekItem on the
  // writing side differs: it returns kOk and does not move.
  EXPECT_EQ(item->Seek(0, static_cast<SeekOrigin>(3), pos).code(), kSeekFailed);
  EXPECT_EQ(item->Position(), 30u);

  ASSERT_EQ(item->Seek(-10, SeekOrigin::kEnd, pos).code(), kOk);
  Bytes buf(100, 0);
  std::uint32_t done = 0;
  // From position 40 there are 10 bytes left, so a request for 100 is shortened. Reading at the
  // end is not an error either: it returns kOk with a count of 0, so callers must look at `done`.
  EXPECT_EQ(item->Read(buf.data(), 100, done).code(), kOk);
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 10), Bytes(data.end() - 10, data.end()));
  EXPECT_EQ(item->Read(buf.data(), 100, done).code(), kOk);
  EXPECT_EQ(done, 0u);
}

TEST_F(ArchiveTest, DeletesAndCompactsKeepingTheOtherItemsByteForByte) {
  // The big item spans several copy blocks and moves down over the deleted one.
  const Bytes big = Pattern(150000, 4);
  const fs::path p = Build({{"keep1", Pattern(300, 5)},
                            {"gone", Pattern(1000, 6)},
                            {"big", big},
                            {"keep2", Pattern(7, 7)}});
  {
    // The block ends the life of this TDataBase before the file is opened again for checking.
    TDataBase db;
    ASSERT_EQ(db.Open(p.string(), OpenMode::kUpdate).code(), kOk);
    std::unique_ptr<TDataBaseItem> item;
    ASSERT_EQ(db.FindItem("gone", item).code(), kOk);
    ASSERT_EQ(db.DeleteItem(*item).code(), kOk);
    EXPECT_EQ(db.FindItem("gone", item).code(), kNotFound);  // at once, before the close
    int calls = 0;
    // Set after the deletion, so the count covers just the work done by Close. "keep1" lies before
    // the gap and stays where it is; "big" and "keep2" move down, and the three remaining items
    // each get a directory entry.
    db.SetProgressCallback([&calls] { ++calls; });
    ASSERT_EQ(db.Close().code(), kOk);
    EXPECT_EQ(calls, 2 + 3);  // two items moved, three directory entries made
  }
  EXPECT_EQ(Lookup(p, "gone"), "find:14");
  TDataBase db;
  ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
  EXPECT_EQ(db.Header().itemCount, 3u);
  // The items run from the header to the directory without a gap.
  EXPECT_EQ(db.Header().directoryOffset, 2096u + 3 * 274 + 300 + 150000 + 7);
  const std::pair<const char*, Bytes> expected[] = {
      {"keep1", Pattern(300, 5)}, {"big", big}, {"keep2", Pattern(7, 7)}};
  for (const auto& [name, data] : expected) {
    std::unique_ptr<TDataBaseItem> item;
    ASSERT_EQ(db.FindItem(name, item).code(), kOk) << name;
    EXPECT_EQ(ReadAll(*item), data) << name;
  }
}

TEST_F(ArchiveTest, AddsToAnArchiveThatWasCompactedBefore) {
  const fs::path p = Build({{"a", Pattern(40, 1)}, {"b", Pattern(50, 2)}, {"c", Pattern(60, 3)}});
  // The two victims cover both ends: "c" is the last item, so nothing has to move, while removing
  // "a" makes "b" slide down to the start. Each round opens and closes the archive, so the second
  // compaction works on the output of the first.
  for (const char* victim : {"c", "a"}) {
    TDataBase db;
    ASSERT_EQ(db.Open(p.string(), OpenMode::kUpdate).code(), kOk);
    std::unique_ptr<TDataBaseItem> item;
    ASSERT_EQ(db.FindItem(victim, item).code(), kOk);
    ASSERT_EQ(db.DeleteItem(*item).code(), kOk);
    ASSERT_EQ(db.Close().code(), kOk);
  }
  {
    TDataBase db;
    ASSERT_EQ(db.Open(p.string(), OpenMode::kUpdate).code(), kOk);
    ASSERT_EQ(AddItem(db, "d", Pattern(70, 4)).code(), kOk);
    // A second "b" next to the one that survived. Adding does not replace, so the archive ends
    // with three items and a lookup of "b" gives the new 80 bytes.
    ASSERT_EQ(AddItem(db, "b", Pattern(80, 5)).code(), kOk);
    ASSERT_EQ(db.Close().code(), kOk);
  }
  TDataBase db;
  ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
  EXPECT_EQ(db.Header().itemCount, 3u);
  const std::pair<const char*, Bytes> expected[] = {{"d", Pattern(70, 4)}, {"b", Pattern(80, 5)}};
  for (const auto& [name, data] : expected) {
    std::unique_ptr<TDataBaseItem> item;
    ASSERT_EQ(db.FindItem(name, item).code(), kOk) << name;
    EXPECT_EQ(ReadAll(*item), data) << name;
  }
  // The older "b" is hidden from lookups by name, so walking by index is what shows that its entry
  // still leads to a readable item.
  for (std::uint32_t i = 0; i < db.Header().itemCount; ++i) {
    std::unique_ptr<TDataBaseItem> item;
    EXPECT_EQ(db.GetItem(i, item).code(), kOk) << i;
  }
}

TEST_F(ArchiveTest, OverwritesInsideTheItemBeingWritten) {
  const fs::path p = m_dir / "w.qvn";
  TDataBase db;
  ASSERT_EQ(db.Open(p.string(), OpenMode::kCreate).code(), kOk);
  TItemHeader templ;
  templ.SetName("w");
  // Values set in the template are kept as given; the overwriting below does not recompute them,
  // as the last two checks show.
  templ.crc = 0x12345678;
  templ.originalSize = 99;
  ASSERT_EQ(db.BeginItem(templ).code(), kOk);
  std::uint32_t done = 0;
  std::uint32_t pos = 0;
  ASSERT_EQ(db.WriteItem("0123456789", 10, done).code(), kOk);
  ASSERT_EQ(db.SeekItem(4, SeekOrigin::kStart, pos).code(), kOk);
  EXPECT_EQ(pos, 4u);
  ASSERT_EQ(db.WriteItem("ab", 2, done).code(), kOk);
  // Writing "ab" at 4 gives 0123ab6789. The bytes replaced existing ones, so the length stays at
  // 10; it grows only when a write passes the end.
  EXPECT_EQ(db.WriteHeader()->length, 10u);
  // Seeks are held between 0 and the 10 bytes written so far, so no gap can be made: -3 from the
  // end is 7, +50 from there stops at 10, -50 from the start stops at 0.
  EXPECT_EQ(db.SeekItem(-3, SeekOrigin::kEnd, pos).code(), kOk);
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(db.SeekItem(50, SeekOrigin::kCurrent, pos).code(), kOk);
  EXPECT_EQ(pos, 10u);
  EXPECT_EQ(db.SeekItem(-50, SeekOrigin::kStart, pos).code(), kOk);
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(db.SeekItem(5, SeekOrigin::kEnd, pos).code(), kOk);
  EXPECT_EQ(pos, 10u);
  EXPECT_EQ(db.SeekItem(3, static_cast<SeekOrigin>(9), pos).code(),
            kOk);  // an unknown origin moves nothing
  EXPECT_EQ(pos, 10u);
  // The position is back at the end, so this appends and the length becomes 12.
  ASSERT_EQ(db.WriteItem("XY", 2, done).code(), kOk);
  ASSERT_EQ(db.EndItem().code(), kOk);
  ASSERT_EQ(db.Close().code(), kOk);
  EXPECT_EQ(Lookup(p, "w"), "0123ab6789XY");
  TDataBase reader;
  ASSERT_EQ(reader.Open(p.string(), OpenMode::kRead).code(), kOk);
  std::unique_ptr<TDataBaseItem> item;
  ASSERT_EQ(reader.FindItem("w", item).code(), kOk);
  EXPECT_EQ(item->GetCrc(), 0x12345678u);
  EXPECT_EQ(item->GetOriginalSize(), 99u);
}

TEST_F(ArchiveTest, EnforcesOneItemAtATime) {
  TDataBase db;
  ASSERT_EQ(db.Open((m_dir / "x.qvn").string(), OpenMode::kCreate).code(), kOk);
  // Receives a position from SeekItem and a byte count from WriteItem; neither is looked at, as
  // the codes are what matters here.
  std::uint32_t n = 0;
  EXPECT_EQ(db.EndItem().code(), kNoItemWritten);
  EXPECT_EQ(db.SeekItem(0, SeekOrigin::kStart, n).code(), kNoItemWritten);
  EXPECT_EQ(db.WriteItem("a", 1, n).code(), kNoItemWritten);
  TItemHeader templ;
  templ.SetName("x");
  EXPECT_EQ(db.BeginItem(templ).code(), kOk);
  // The refused second begin must not disturb the item already begun, which is why the EndItem
  // that follows succeeds.
  EXPECT_EQ(db.BeginItem(templ).code(), kCannotCreate);
  EXPECT_EQ(db.EndItem().code(), kOk);
  EXPECT_EQ(db.EndItem().code(), kNoItemWritten);
  // An item begun and never ended is dropped at the close.
  EXPECT_EQ(db.BeginItem(templ).code(), kOk);
  EXPECT_EQ(db.WriteItem("lost", 4, n).code(), kOk);
  ASSERT_EQ(db.Close().code(), kOk);
  TDataBase reader;
  ASSERT_EQ(reader.Open((m_dir / "x.qvn").string(), OpenMode::kRead).code(), kOk);
  // The one item is the empty "x" that was ended; an item needs no data to count.
  EXPECT_EQ(reader.Header().itemCount, 1u);
}

TEST_F(ArchiveTest, GetsItemsByIndexAndRefusesBadIndexesAndDeletedEntries) {
  const fs::path p = Build({{"a", ToBytes("1")}, {"b", ToBytes("22")}});
  TDataBase db;
  ASSERT_EQ(db.Open(p.string(), OpenMode::kUpdate).code(), kOk);
  std::unique_ptr<TDataBaseItem> item;
  // Indexes run from 0 to itemCount - 1 in directory order. "a" and "b" fall into buckets 65 and
  // 66, so "b" is index 1 and its entry lies 264 bytes after the start of the directory.
  EXPECT_EQ(db.GetItem(2, item).code(), kBadArgument);
  ASSERT_EQ(db.GetItem(1, item).code(), kOk);
  EXPECT_EQ(item->Header().Name(), "b");
  EXPECT_EQ(item->EntryOffset(), db.Header().directoryOffset + 264);
  ASSERT_EQ(db.DeleteItem(*item).code(), kOk);
  // Until the close compacts the archive, a deleted entry keeps its index: asking for it fails
  // with kSeekFailed, not the kBadArgument of an index out of range, and index 0 still means "a".
  EXPECT_EQ(db.GetItem(1, item).code(), kSeekFailed);
  ASSERT_EQ(db.GetItem(0, item).code(), kOk);
  EXPECT_EQ(ReadAll(*item), ToBytes("1"));
}

TEST_F(ArchiveTest, ReadsDirectorySlicesClippedToTheDirectory) {
  std::vector<std::pair<std::string, Bytes>> items;
  for (int i = 0; i < 8; ++i) items.emplace_back(Numbered("e", i), ToBytes("x"));
  const fs::path p = Build(items);
  TDataBase db;
  ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
  std::unique_ptr<DirectoryEntry[]> entries;
  // In and out: the number wanted goes in, the number delivered comes out. Entries 5, 6 and 7 are
  // all that is left of 8, so 10 becomes 3.
  std::uint32_t count = 10;
  ASSERT_EQ(db.ReadDirectory(entries, 5, count).code(), kOk);
  ASSERT_EQ(count, 3u);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<TDataBaseItem> item;
    // Slice position i is directory index 5 + i, so both ways of reaching an entry have to agree
    // on the item's offset and name.
    ASSERT_EQ(db.GetItem(5 + i, item).code(), kOk);
    EXPECT_EQ(entries[i].itemOffset, item->HeaderOffset());
    EXPECT_EQ(entries[i].Name(), item->Header().Name());
    EXPECT_EQ(entries[i].hash, NameHash(entries[i].Name().c_str()));
  }
  std::uint32_t all = 8;
  std::unique_ptr<DirectoryEntry[]> whole;
  ASSERT_EQ(db.ReadDirectory(whole, 0, all).code(), kOk);
  for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(entries[i].Name(), whole[5 + i].Name());
  count = 4;
  // A start beyond the end is not an error: the count becomes 0 and the array from the earlier
  // call is released, leaving null. Callers must check the count before touching the entries.
  EXPECT_EQ(db.ReadDirectory(entries, 9, count).code(), kOk);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(entries, nullptr);
}

TEST_F(ArchiveTest, FindsTheSmallestMatchingName) {
  const fs::path p = Build({{"zeta.tmz", ToBytes("1")},
                            {"Beta.tmz", ToBytes("2")},
                            {"alpha.tmz", ToBytes("3")},
                            {"image", ToBytes("4")},
                            {"gone.tmz", ToBytes("5")}});
  TDataBase db;
  ASSERT_EQ(db.Open(p.string(), OpenMode::kUpdate).code(), kOk);
  std::unique_ptr<TDataBaseItem> item;
  ASSERT_EQ(db.FindItem("gone.tmz", item).code(), kOk);
  ASSERT_EQ(db.DeleteItem(*item).code(), kOk);
  std::string name;
  // "Beta", "alpha" and "zeta" match; "gone" was deleted a moment ago and must not turn up
  // although its entry is still in the directory until the close.
  ASSERT_EQ(db.FindFirstMatch("*.tmz", name).code(), kOk);
  EXPECT_EQ(name, "Beta.tmz");  // case-sensitive order: upper case first
  // The part up to the backslash is dropped from the pattern, letters match in either case, and ?
  // stands for the first letter, so "Beta" and "zeta" both match and the smaller is returned.
  ASSERT_EQ(db.FindFirstMatch("data\\?eta.TMZ", name).code(), kOk);
  EXPECT_EQ(name, "Beta.tmz");
  // A lone * does not reach past a dot, so the .tmz names are out and "image" is the one match.
  ASSERT_EQ(db.FindFirstMatch("*", name).code(), kOk);
  EXPECT_EQ(name, "image");
  EXPECT_EQ(db.FindFirstMatch("*.wav", name).code(), kNotFound);
  EXPECT_EQ(db.FindFirstMatch("", name).code(), kNotFound);  // deleted entries name nothing
}

TEST(WildcardMatch, FollowsTheDirectoryPatternRules) {
  // In these rules * stays within one side of a dot: "*" does not match "abc.def", and "*.*" needs
  // a dot in the name. ? takes exactly one character. A leading directory or drive part, ended by
  // a backslash or a colon, is ignored in the pattern and in the name. Case folds for ASCII
  // letters alone, as it does for hashes.
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "abc.def", true},
      {"*", "abc.def", false},
      {"*", "abc", true},
      {"*.*", "abc", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"ABC.DEF", "abc.def", true},
      {"*.d*", "abc.def", true},
      {"a*.def", "abc.def", true},
      {"?", "", false},
      {"", "", true},
      {"abc", "abcd", false},
      {"dir\\*.x", "c:y.x", true},
      {"x", "dir:x", true},
      {"caf\xE9", "caf\xC9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST_F(ArchiveTest, ReportsDamagedArchivesWithACodeAndNeverReadsOutside) {
  const fs::path good = Build({{"one", Pattern(100, 1)},
                               {"two", Pattern(200, 2)},
                               {"target", Pattern(300, 3)},
                               {"four", Pattern(50, 4)}});
  const Bytes bytes = ReadFileBytes(good);
  // Positions are taken from the good archive itself, so the cases keep aiming at the right fields
  // if the items above change.
  const std::uint32_t directoryOffset = DecodeFixed32(&bytes[8]);
  const std::uint32_t bucket = BucketOf(NameHash("target"));
  const std::uint32_t bucketFirstAt = 16 + 4 * bucket;
  const std::uint32_t bucketCountAt = 1056 + 4 * bucket;
  const std::uint32_t targetEntry = DecodeFixed32(&bytes[bucketFirstAt]);
  const std::uint32_t targetItem = DecodeFixed32(&bytes[targetEntry + 260]);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    // The code expected from Open, and then from looking up "target". Where Open already fails,
    // the lookup is never made and findCode is a filler.
    std::uint16_t openCode;
    std::uint16_t findCode;
  };
  const auto put = [](std::uint32_t at, std::uint32_t v) {
    return [at, v](Bytes& b) { EncodeFixed32(&b[at], v); };
  };
  // For lookups, a start that cannot be right gives kSeekFailed and a range that is too long gives
  // kShortRead. The huge values aim at wrap-around: in 32 bits, 0xFFFFFFFF entries of 264 bytes
  // come to -264, which would put a bucket's end just before its start and make it look harmless;
  // a length of 0xFFFFFFF0 would likewise end 16 bytes before the data begins.
  const std::vector<Case> cases = {
      {"truncated in the directory", [](Bytes& b) { b.resize(b.size() - 10); }, kShortRead, 0},
      {"truncated in the items", [&](Bytes& b) { b.resize(targetItem + 100); }, kShortRead, 0},
      {"directory offset past the end", put(8, static_cast<std::uint32_t>(bytes.size() + 1)),
       kShortRead, 0},
      {"directory offset moved up", put(8, directoryOffset + 1), kShortRead, 0},
      {"directory offset inside the header", put(8, 100), kSeekFailed, 0},
      {"item count too large", put(12, 5), kShortRead, 0},
      {"item count that overflows 32 bits", put(12, 0x10000000u), kShortRead, 0},
      {"bucket start in the middle of an entry", put(bucketFirstAt, targetEntry + 10), kOk,
       kSeekFailed},
      {"bucket start before the directory", put(bucketFirstAt, 2096), kOk, kSeekFailed},
      {"bucket start past the end", put(bucketFirstAt, 0xFFFFFF00u), kOk, kSeekFailed},
      {"bucket count past the directory", put(bucketCountAt, 5), kOk, kShortRead},
      {"bucket count that overflows", put(bucketCountAt, 0xFFFFFFFFu), kOk, kShortRead},
      {"item offset past the end", put(targetEntry + 260, 0x7FFFFFF0u), kOk, kSeekFailed},
      {"item offset inside the header", put(targetEntry + 260, 10), kOk, kSeekFailed},
      {"item length past the end", put(targetItem + 262, 0xFFFFFFF0u), kOk, kShortRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = WriteDamaged(bytes, c.damage);
    {
      TDataBase db;
      ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), c.openCode);
      // Leaves the whole case, the rewrite below included, so that part runs for archives that
      // open.
      if (c.openCode != kOk) continue;
      std::unique_ptr<TDataBaseItem> item;
      EXPECT_EQ(db.FindItem("target", item).code(), c.findCode);
      // Nothing else may crash or read outside a buffer either.
      for (std::uint32_t i = 0; i < db.Header().itemCount; ++i) {
        // Other items may be intact, so either outcome of GetItem is accepted; once it succeeds,
        // though, ReadAll insists on the full length.
        if (db.GetItem(i, item).ok()) ReadAll(*item);
      }
      std::unique_ptr<DirectoryEntry[]> entries;
      std::uint32_t count = 100;
      (void)db.ReadDirectory(entries, 0, count);
      std::string name;
      (void)db.FindFirstMatch("*", name);
    }
    // A rewrite of the damaged archive ends with a code or a readable archive.
    TDataBase db;
    ASSERT_EQ(db.Open(p.string(), OpenMode::kUpdate).code(), kOk);
    // Nothing was added or deleted in this session, so the rewrite has to be asked for.
    db.RequestRewrite();
    if (db.Close().ok()) {
      TDataBase again;
      EXPECT_EQ(again.Open(p.string(), OpenMode::kRead).code(), kOk);
    }
  }
}

TEST_F(ArchiveTest, StopsACompactionOnADamagedItemChainWithTheFileUntouched) {
  const fs::path p = Build({{"a", Pattern(100, 1)}, {"b", Pattern(200, 2)}, {"c", Pattern(10, 3)}});
  Bytes bytes = ReadFileBytes(p);
  // b's length now runs into the directory: the file still holds it, the chain does not.
  EncodeFixed32(&bytes[2096 + 274 + 100 + 262], 200 + 300);
  WriteFileBytes(p, bytes);
  {
    TDataBase db;
    ASSERT_EQ(db.Open(p.string(), OpenMode::kUpdate).code(), kOk);
    std::unique_ptr<TDataBaseItem> item;
    ASSERT_EQ(db.FindItem("a", item).code(), kOk);
    ASSERT_EQ(db.DeleteItem(*item).code(), kOk);
    // The snapshot has to be taken after DeleteItem and before Close, or the comparison would
    // report the deletion mark as a change.
    bytes = ReadFileBytes(p);  // the deletion itself is written at once
    EXPECT_EQ(db.Close().code(), kShortRead);
    EXPECT_EQ(db.Mode(), OpenMode::kUpdate);  // still open for update, nothing moved
    EXPECT_EQ(ReadFileBytes(p), bytes);
  }
  // Checked again after the destructor ran on the database that was still open, which must not
  // start moving items either.
  EXPECT_EQ(ReadFileBytes(p), bytes);
  const Bytes c = Pattern(10, 3);
  EXPECT_EQ(Lookup(p, "c"), std::string(c.begin(), c.end()));
}

// Plants one kind of damage at a time in an archive with a plain, a compressed and a picture item,
// and compares the complete list of faults in order. One change can break several rules, so some
// cases expect more than one fault.
TEST_F(ArchiveTest, VerifyFindsEachPlantedFaultAndNothingInAGoodArchive) {
  Bytes doc;
  Bytes picture;
  ASSERT_EQ(MakeCompressedItem(6, Pattern(3000, 2), 0, doc).code(), kOk);
  DibImage dib;
  dib.width = 20;
  dib.height = 10;
  dib.bitCount = 24;
  // A row of 20 pixels at 24 bits takes 60 bytes, which is already a multiple of four, the row
  // alignment of a DIB; the pixels are 600 bytes in all.
  dib.stride = DibStride(20, 24);
  dib.pixels = Pattern(dib.stride * 10, 3);
  ASSERT_EQ(MakeCompressedItem(6, EncodeDib(dib), kKindPicture, picture).code(), kOk);
  CompressedHeader pictureHeader;
  ASSERT_TRUE(CompressedHeader::Decode(picture, pictureHeader));
  const fs::path good = m_dir / "good.qvn";
  {
    TDataBase db;
    ASSERT_EQ(db.Open(good.string(), OpenMode::kCreate).code(), kOk);
    ASSERT_EQ(AddItem(db, "plain", Pattern(100, 1)).code(), kOk);
    ASSERT_EQ(AddItem(db, "doc", doc).code(), kOk);
    TItemHeader templ;
    templ.SetName("pic");
    // A picture's item header has to repeat the CRC and original size of its compressed header, or
    // verification reports kPictureHeader. "doc" goes in through AddItem without them and still
    // counts as sound.
    templ.crc = pictureHeader.crc;
    templ.originalSize = pictureHeader.originalSize;
    ASSERT_EQ(db.BeginItem(templ).code(), kOk);
    std::uint32_t done = 0;
    ASSERT_EQ(db.WriteItem(picture.data(), static_cast<std::uint32_t>(picture.size()), done).code(),
              kOk);
    ASSERT_EQ(db.EndItem().code(), kOk);
    ASSERT_EQ(db.Close().code(), kOk);
  }
  // Both arrays are indexed in the order of `names`: 0 is "plain", 1 is "doc", 2 is "pic". The
  // damage functions below rely on these positions.
  std::uint32_t entryAt[3] = {};
  std::uint32_t itemAt[3] = {};
  const char* const names[3] = {"plain", "doc", "pic"};
  {
    TDataBase db;
    ASSERT_EQ(db.Open(good.string(), OpenMode::kRead).code(), kOk);
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<TDataBaseItem> item;
      ASSERT_EQ(db.FindItem(names[i], item).code(), kOk);
      entryAt[i] = item->EntryOffset();
      itemAt[i] = item->HeaderOffset();
    }
  }
  const std::uint32_t plainBucket = BucketOf(NameHash("plain"));
  // Emptying the bucket of "plain" must affect that item alone. If another name shared the bucket,
  // it would be reported too and the expected list would be wrong.
  ASSERT_NE(plainBucket, BucketOf(NameHash("doc")));
  ASSERT_NE(plainBucket, BucketOf(NameHash("pic")));
  const Bytes bytes = ReadFileBytes(good);

  using F = ArchiveFault;
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<std::pair<ArchiveFault, std::string>> expected;  // fault, entry name
    // Live entries are those not marked deleted. itemsRead can be lower, as an unreadable item is
    // not counted, while one that is read but fails to decompress is.
    std::uint32_t liveEntries;
    std::uint32_t itemsRead;
    // What a lookup by name gives afterwards, where the damage changes it.
    std::vector<std::pair<std::string, StorageCode>> lookups = {};
  };
  // Faults are listed in directory order, "doc", "pic", "plain", and not in the order of writing.
  // With all entries pointing at one item, "doc" comes first and has just the wrong name, "pic" is
  // both sharing and misnamed, and "plain" shares but is named correctly. Changing a stored hash
  // by one also puts the entry outside its bucket and out of reach of a lookup, which gives three
  // faults.
  const std::vector<Case> cases = {
      {"nothing", [](Bytes&) {}, {}, 3, 3},
      {"stored hash changed",
       [&](Bytes& b) { EncodeFixed32(&b[entryAt[0] + kEntryHashAt], NameHash("plain") + 1); },
       {{F::kHashMismatch, "plain"}, {F::kOutsideBucket, "plain"}, {F::kHiddenByName, "plain"}},
       3,
       3},
      {"bucket count one short",
       [&](Bytes& b) { EncodeFixed32(&b[kHeaderBucketCountAt + 4 * plainBucket], 0); },
       {{F::kBucketTotal, ""}, {F::kOutsideBucket, "plain"}, {F::kHiddenByName, "plain"}},
       3,
       3},
      {"item length past the end",
       [&](Bytes& b) { EncodeFixed32(&b[itemAt[1] + kItemLengthAt], 0xFFFFFFF0u); },
       {{F::kUnreadableItem, "doc"}},
       3,
       2},
      {"compressed stream damaged",
       [&](Bytes& b) { b[itemAt[1] + kItemHeaderSize + kCompressedHeaderSize + 10] ^= 0x55; },
       {{F::kBadCompressed, "doc"}},
       3,
       3},
      {"picture's item header CRC changed",
       [&](Bytes& b) { EncodeFixed32(&b[itemAt[2] + kItemCrcAt], pictureHeader.crc ^ 1); },
       {{F::kPictureHeader, "pic"}},
       3,
       3},
      {"item header renamed to another item's name",
       [&](Bytes& b) { std::memcpy(&b[itemAt[0]], "doc", 4); },
       {{F::kNameMismatch, "plain"}},
       3,
       3,
       {{"plain", kCorrupt}, {"doc", kOk}}},
      {"two entries' item offsets swapped",
       [&](Bytes& b) {
         EncodeFixed32(&b[entryAt[0] + kEntryItemOffsetAt], itemAt[1]);
         EncodeFixed32(&b[entryAt[1] + kEntryItemOffsetAt], itemAt[0]);
       },
       {{F::kNameMismatch, "doc"}, {F::kNameMismatch, "plain"}},  // directory order
       3,
       3,
       {{"plain", kCorrupt}, {"doc", kCorrupt}, {"pic", kOk}}},
      {"every entry points at one item",
       [&](Bytes& b) {
         for (const std::uint32_t at : entryAt) EncodeFixed32(&b[at + kEntryItemOffsetAt], itemAt[0]);
       },
       {{F::kNameMismatch, "doc"},
        {F::kSharedItem, "pic"},
        {F::kNameMismatch, "pic"},
        {F::kSharedItem, "plain"}},
       3,
       3,
       {{"plain", kOk}, {"doc", kCorrupt}, {"pic", kCorrupt}}},
      {"original size no item of its length can have",
       [&](Bytes& b) { EncodeFixed32(&b[itemAt[1] + kItemOriginalSizeAt], 0xFFFFFFF0u); },
       {{F::kUnreadableItem, "doc"}},
       3,
       2,
       {{"doc", kCorrupt}}},
      {"entry marked deleted",
       [&](Bytes& b) {
         DirectoryEntry deleted;
         deleted.itemOffset = kDeletedOffset;
         deleted.Encode(&b[entryAt[0]]);
       },
       {{F::kDeletedEntry, ""}},
       2,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path p = WriteDamaged(bytes, c.damage);
    TDataBase db;
    ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
    const ArchiveVerification result = VerifyArchive(db);
    EXPECT_EQ(result.directoryCode, kOk);
    std::vector<std::pair<ArchiveFault, std::string>> found;
    for (const ArchiveProblem& problem : result.problems) {
      found.emplace_back(problem.fault, problem.entryName);
      // These faults come with the code that caused them or that a lookup would give; the
      // remaining ones, apart from kHiddenByName, are plain contradictions between fields and must
      // carry kOk.
      const bool coded = problem.fault == F::kDeletedEntry || problem.fault == F::kUnreadableItem ||
                         problem.fault == F::kUnreadableData || problem.fault == F::kBadCompressed ||
                         problem.fault == F::kBadPicture ||
                         problem.fault == F::kNameMismatch;
      // A lookup that finds another item has no code to give.
      if (problem.fault != F::kHiddenByName) {
        EXPECT_EQ(problem.code != kOk, coded) << static_cast<int>(problem.fault);
      }
    }
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(result.liveEntries, c.liveEntries);
    EXPECT_EQ(result.itemsRead, c.itemsRead);
    for (const auto& [name, code] : c.lookups) {
      std::unique_ptr<TDataBaseItem> item;
      EXPECT_EQ(db.FindItem(name, item).code(), code) << name;
      // A failed lookup must hand back no item, so callers cannot go on with the wrong content.
      EXPECT_EQ(item != nullptr, code == kOk) << name;
    }
    if (c.what == std::string("every entry points at one item")) {
      EXPECT_EQ(result.problems[0].itemName, "plain");
      // Sharing is reported on the later entry and points back to the first one that used the
      // item, here "doc".
      EXPECT_EQ(result.problems[1].sharedWith, result.problems[0].entry);
    }
    if (c.what == std::string("item header renamed to another item's name")) {
      ASSERT_EQ(result.problems.size(), 1u);
      EXPECT_EQ(result.problems[0].itemName, "doc");
    }
  }
}

TEST_F(ArchiveTest, VerifyStopsWhereTheDirectoryCannotBeReadAfterCheckingTheEntriesBefore) {
  std::vector<std::pair<std::string, Bytes>> items;
  for (int i = 0; i < 300; ++i) items.emplace_back(Numbered("e", i), ToBytes("x"));
  const fs::path p = Build(items);
  // The directory is read in slices of kReadDirectoryMax entries: the second,
  // of the last 52 entries, fails.
  TDataBase db;
  // The size that fails is that of the second slice, 300 - 248 = 52 entries. The first slice is
  // larger and the one-byte items are smaller, so those reads go through.
  db.SetFileOpener(FailingReadsOf(std::size_t{300 - kReadDirectoryMax} * kDirectoryEntrySize));
  ASSERT_EQ(db.Open(p.string(), OpenMode::kRead).code(), kOk);
  const ArchiveVerification result = VerifyArchive(db);
  EXPECT_EQ(result.directoryCode, kShortRead);
  // The index of the first entry that could not be read. The 248 entries before it are still
  // checked in full, and the read failure shows up in directoryCode, not as a problem of some
  // entry.
  EXPECT_EQ(result.directoryStop, kReadDirectoryMax);
  EXPECT_EQ(result.liveEntries, kReadDirectoryMax);
  EXPECT_EQ(result.itemsRead, kReadDirectoryMax);
  EXPECT_TRUE(result.problems.empty());
}

}  // namespace
}  // namespace veltrix::storage
