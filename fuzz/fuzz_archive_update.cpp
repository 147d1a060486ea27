// An archive opened for update over any bytes: delete an item, add one,
// close (which compacts and rebuilds the directory). When the close reports
// success the result must open again and hold the new item as written.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "storage/archive.h"

using namespace veltrix;
using namespace veltrix::storage;

namespace {

// A read-write file over a buffer the test keeps; writes past the end grow it.
class BufferFile final : public File {
 public:
  explicit BufferFile(std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
  std::int64_t Read(void* buffer, std::size_t count) override {
    if (m_position >= m_bytes.size()) return 0;
    const std::size_t n = std::min(count, m_bytes.size() - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Write(const void* buffer, std::size_t count) override {
    if (m_position + count > kLimit) return -1;
    if (m_position + count > m_bytes.size()) m_bytes.resize(m_position + count);
    std::memcpy(m_bytes.data() + m_position, buffer, count);
    m_position += count;
    return static_cast<std::int64_t>(count);
  }
  std::int64_t Seek(std::int64_t offset, int origin) override {
    const std::int64_t base = origin == 0   ? 0
                              : origin == 1 ? static_cast<std::int64_t>(m_position)
                              : origin == 2 ? static_cast<std::int64_t>(m_bytes.size())
                                            : -1;
    if (base < 0 || base + offset < 0) return -1;
    m_position = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
  std::int64_t Length() override { return static_cast<std::int64_t>(m_bytes.size()); }
  bool Sync() override { return true; }

 private:
  static constexpr std::size_t kLimit = 64u << 20;
  std::vector<std::uint8_t>& m_bytes;
  std::size_t m_position = 0;
};

FileOpener Opener(std::vector<std::uint8_t>& bytes) {
  return [&bytes](const std::string&, FileMode mode) -> std::unique_ptr<File> {
    if (mode == FileMode::kCreate) bytes.clear();
    return std::make_unique<BufferFile>(bytes);
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  std::vector<std::uint8_t> content(300);
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<std::uint8_t>(i * 31 + 7);
  {
    TDataBase db;
    db.SetFileOpener(Opener(bytes));
    if (db.Open("fuzz.qvn", OpenMode::kUpdate) != 0) return 0;
    std::unique_ptr<DirectoryEntry[]> entries;
    std::uint32_t count = 2;
    if (db.ReadDirectory(entries, 0, count) == 0 && count > 0) {
      std::unique_ptr<TDataBaseItem> item;
      if (db.FindItem(entries[0].Name(), item) == 0) (void)db.DeleteItem(*item);
    }
    TItemHeader templ;
    templ.SetName("fuzz.added");
    std::uint32_t done = 0, position = 0;
    bool added = db.BeginItem(templ) == 0 && db.WriteItem(content.data(), 200, done) == 0 &&
                 db.SeekItem(-50, SeekOrigin::kCurrent, position) == 0 &&
                 db.WriteItem(content.data() + 150, 150, done) == 0 && db.EndItem() == 0;
    if (db.Close() != 0) return 0;
    if (!added) return 0;
  }
  TDataBase again;
  again.SetFileOpener(Opener(bytes));
  FUZZ_CHECK(again.Open("fuzz.qvn", OpenMode::kRead) == 0);
  std::unique_ptr<TDataBaseItem> item;
  FUZZ_CHECK(again.FindItem("fuzz.added", item) == 0);
  FUZZ_CHECK(item->GetLength() == content.size());
  std::vector<std::uint8_t> read(content.size());
  std::uint32_t done = 0;
  FUZZ_CHECK(item->Read(read.data(), static_cast<std::uint32_t>(read.size()), done) == 0);
  FUZZ_CHECK(done == content.size() && read == content);
  (void)again.Close();
  return 0;
}
