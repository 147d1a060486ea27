/*
 * Checks the byte streams of the storage layer: BUFFile, which buffers text and expands line
 * feeds, and the TVirtual streams over memory, a plain file and an archive item. The BUFFile tests
 * mostly write text and read it back through the same object. ExpectTenByteItemBehaviour runs one
 * script of seeks and reads over two of the TVirtual kinds, so that they stay interchangeable.
 * Tests that need files on disk use the StreamFileTest fixture, which supplies a scratch
 * directory.
 */
#include "storage/streams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/archive.h"
#include "storage/archive_items.h"
#include "tests/temp_dir.h"

namespace veltrix::storage {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string Held(const BUFFile& file) {
  const auto held = file.Contents();
  return std::string(held.begin(), held.end());
}

// Returns what Write reports: the number of characters stored, including inserted carriage
// returns, and not the length of the text passed in.
std::uint32_t WriteText(BUFFile& file, const std::string& text) {
  return file.Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

TEST(BUFFile, InsertsCarriageReturnsBeforeLoneLineFeeds) {
  struct Case {
    std::vector<std::string> writes;
    std::string held;
    std::vector<std::uint32_t> returned;
  };
  const Case cases[] = {
      {{"a\nb"}, "a\r\nb", {4}},
      {{"a\r\nb"}, "a\r\nb", {4}},
      {{"a\r", "\nb"}, "a\r\nb", {2, 2}},
      {{"a", "\nb"}, "a\r\nb", {1, 3}},
      {{"\n\n"}, "\r\n\r\n", {4}},
      {{"\r", "x", "\n"}, "\rx\r\n", {1, 1, 2}},
      {{""}, "", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    // One object takes the whole series of writes, because a carriage return that ends one write
    // must be remembered by the next: "a\r" then "\nb" stores 2 and 2 characters. After "\r" and
    // "x" the pair is broken, so "\n" stores 2.
    BUFFile file;
    std::vector<std::uint32_t> returned;
    for (const std::string& w : c.writes) returned.push_back(WriteText(file, w));
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(Held(file), c.held);
    EXPECT_EQ(file.count, c.held.size());
  }
}

TEST(BUFFile, ReadsBackWhatWasWrittenAndEndsRightAfterTheLastCharacter) {
  BUFFile file;
  // A new object is not at its end although it holds nothing, unlike an empty file opened from
  // disk.
  EXPECT_FALSE(file.AtEnd());
  ASSERT_EQ(WriteText(file, "abc"), 3u);
  EXPECT_EQ(file.ReadChar(), 'a');
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(file.ReadChar(), 'b');
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(file.ReadChar(), 'c');
  EXPECT_TRUE(file.AtEnd());
  // Reading past the end gives 0, so a zero byte in the data cannot be told from the end by
  // ReadChar alone.
  EXPECT_EQ(file.ReadChar(), 0);
  EXPECT_TRUE(file.AtEnd());
}

TEST(BUFFile, UnreadCharacterComesBackFirst) {
  BUFFile file;
  WriteText(file, "xy");
  EXPECT_EQ(file.ReadChar(), 'x');
  // The character put back differs from the one read, which shows that the next read returns the
  // given character and not the earlier one again.
  file.UnreadChar('q');
  EXPECT_EQ(file.ReadChar(), 'q');
  EXPECT_EQ(file.ReadChar(), 'y');
  EXPECT_EQ(file.ReadChar(), 0);
}

TEST(BUFFile, ReadNumberConsumesOneTrailingSpaceOnly) {
  BUFFile file;
  WriteText(file, "123 45x  7");
  EXPECT_EQ(file.ReadNumber(), 123u);
  // 45 is ended by 'x', which is not a space and so stays for the next ReadChar. After it come two
  // spaces, and each of them ends one empty number.
  EXPECT_EQ(file.ReadNumber(), 45u);
  EXPECT_EQ(file.ReadChar(), 'x');
  EXPECT_EQ(file.ReadNumber(), 0u) << "the first space ends an empty number";
  EXPECT_EQ(file.ReadNumber(), 0u);
  EXPECT_EQ(file.ReadChar(), '7');
  EXPECT_EQ(file.ReadChar(), 0);
}

TEST(BUFFile, GrowsInStepsPastSixtyFourKilobytes) {
  BUFFile file;
  EXPECT_EQ(file.buffer.size(), 61440u);
  const std::string block(10000, 'z');
  for (int i = 0; i < 7; ++i) ASSERT_EQ(WriteText(file, block), 10000u);
  EXPECT_EQ(file.count, 70000u);
  // 70000 - 61440 = 8560 characters did not fit at first. Two steps of 4096 give 8192, so a third
  // is needed.
  EXPECT_EQ(file.buffer.size(), 61440u + 3 * 4096u);
  // Two lone line feeds need two more characters than the data.
  const std::string lines(20000, '\n');
  ASSERT_EQ(WriteText(file, lines), 40000u);
  EXPECT_EQ(file.count, 110000u);
  EXPECT_EQ(file.buffer.size() % 4096u, 61440u % 4096u);
  // The loop can stop at the first 0 because the text written holds no zero character.
  std::uint32_t read = 0;
  while (file.ReadChar() != 0) ++read;
  EXPECT_EQ(read, 110000u);
  EXPECT_TRUE(file.AtEnd());
}

class StreamFileTest : public ::testing::Test {
 protected:
  // The stream is closed when this function returns, so the bytes are on disk before a test opens
  // the path.
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const std::string path = (m_dir / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // An archive holding one item of `data`, reopened read-only.
  void OpenArchiveWith(const Bytes& data, TDataBase& archive,
                       std::unique_ptr<TDataBaseItem>& item) {
    // A failed ASSERT ends this helper but not the test that called it, so callers check `item`
    // before using it.
    const std::string path = (m_dir / "test.qvn").string();
    {
      TDataBase writer;
      ASSERT_EQ(writer.Open(path, OpenMode::kCreate).code(), kOk);
      ASSERT_EQ(AddItem(writer, "item", data).code(), kOk);
      ASSERT_EQ(writer.Close().code(), kOk);
    }
    ASSERT_EQ(archive.Open(path, OpenMode::kRead).code(), kOk);
    ASSERT_EQ(archive.FindItem("item", item).code(), kOk);
  }

  // Must stay declared before m_dir, which is initialised from it. Its destructor removes the
  // directory, and each test gets its own fixture and so its own directory.
  veltrix::testing::TempDir m_temp{"veltrix-streams"};
  std::filesystem::path m_dir = m_temp.path();
};

// The byte at offset i is the digit i % 10, so the text read shows where the stream stood.
Bytes Sequence(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>('0' + i % 10);
  return bytes;
}

// The walk over a 10-byte stream that every TVirtual over an item gives.
void ExpectTenByteItemBehaviour(TVirtual& stream) {
  EXPECT_EQ(stream.Length(), 10);
  EXPECT_EQ(stream.Seek(4, SeekOrigin::kStart), 4);
  std::uint8_t buffer[100];
  std::memset(buffer, 0, sizeof buffer);
  EXPECT_EQ(stream.Read(buffer, 100), 6);
  EXPECT_EQ(0, std::memcmp(buffer, "456789", 6));
  EXPECT_EQ(stream.Read(buffer, 100), 0);
  EXPECT_EQ(stream.Seek(0, static_cast<SeekOrigin>(3)), -1);
  // Targets outside the stream are clamped, not refused: -5 becomes 0, and 10 past the end becomes
  // 10. An unknown origin is an error and gives -1.
  EXPECT_EQ(stream.Seek(-5, SeekOrigin::kStart), 0);
  EXPECT_EQ(stream.Seek(10, SeekOrigin::kEnd), 10);
  EXPECT_EQ(stream.Seek(-3, SeekOrigin::kEnd), 7);
  EXPECT_EQ(stream.Seek(2, SeekOrigin::kCurrent), 9);
  // One byte is left at position 9. Position plus count would overflow 32 bits, so the count has
  // to be cut to what remains; that is also why the 100-byte buffer is enough.
  EXPECT_EQ(stream.Read(buffer, 0xFFFFFFFFu), 1);
  EXPECT_EQ(buffer[0], '9');
}

TEST_F(StreamFileTest, DatabaseFileReadsAnArchiveItem) {
  TDataBase archive;
  std::unique_ptr<TDataBaseItem> item;
  OpenArchiveWith(Sequence(10), archive, item);
  ASSERT_TRUE(item);
  TVirtualDatabaseFile stream(*item);
  ExpectTenByteItemBehaviour(stream);
  stream.Close();
  EXPECT_EQ(item->GetLength(), 10u) << "Close leaves the item usable";
}

TEST(TVirtualMemory, BehavesLikeAnArchiveItem) {
  TVirtualMemory stream(Sequence(10));
  ExpectTenByteItemBehaviour(stream);
}

TEST_F(StreamFileTest, VirtualFileReadsAPlainFile) {
  const std::string path = WriteFile("plain.bin", Sequence(10));
  TVirtualFile stream(path, FileMode::kRead);
  ASSERT_TRUE(stream.IsOpen());
  EXPECT_EQ(stream.Length(), 10);
  EXPECT_EQ(stream.Seek(4, SeekOrigin::kStart), 4);
  std::uint8_t buffer[100];
  EXPECT_EQ(stream.Read(buffer, 100), 6);
  EXPECT_EQ(0, std::memcmp(buffer, "456789", 6));
  EXPECT_EQ(stream.Read(buffer, 100), 0);
  EXPECT_EQ(stream.Seek(0, static_cast<SeekOrigin>(3)), -1);
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  // A closed stream reports an error, -1, which a caller can tell from the 0 that marks the end of
  // the data.
  EXPECT_EQ(stream.Read(buffer, 100), -1);

  TVirtualFile missing((m_dir / "missing").string(), FileMode::kRead);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Length(), 0);
  EXPECT_EQ(missing.Seek(0, SeekOrigin::kStart), -1);
}

TEST_F(StreamFileTest, BufferedFileRefillsAcrossBlocks) {
  Bytes content(61440 + 1000);
  // The values run from 1 to 200, so no byte is 0. They include lone line feeds (10), which must
  // come back without an added carriage return: the expansion belongs to Write.
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<std::uint8_t>(1 + i % 200);
  const std::string path = WriteFile("big.txt", content);
  BUFFile file;
  ASSERT_TRUE(file.Open(path, FileMode::kRead));
  // Open has already loaded the first full block. The other 1000 bytes have to come from a refill
  // while the loop reads, and AtEnd must not report the end between the two blocks.
  EXPECT_EQ(file.count, 61440u);
  Bytes read;
  while (!file.AtEnd()) read.push_back(file.ReadChar());
  EXPECT_EQ(read, content);
  EXPECT_EQ(file.ReadChar(), 0);
  file.Close();

  BUFFile empty;
  ASSERT_TRUE(empty.Open(WriteFile("empty.txt", {}), FileMode::kRead));
  EXPECT_TRUE(empty.AtEnd());
  BUFFile missing;
  EXPECT_FALSE(missing.Open((m_dir / "missing").string(), FileMode::kRead));
}

}  // namespace
}  // namespace veltrix::storage
