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

// Writes that would take the archive past 64 MiB fail, as a full disk would.
constexpr std::size_t kLimit = 64u << 20;

FileOpener Opener(std::vector<std::uint8_t>& bytes) {
  return [&bytes](const std::string&, FileMode mode) -> std::unique_ptr<File> {
    if (mode == FileMode::kCreate) bytes.clear();
    return std::make_unique<MemoryFile>(bytes, kLimit);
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
    if (!db.Open("fuzz.qvn", OpenMode::kUpdate).ok()) return 0;
    std::unique_ptr<DirectoryEntry[]> entries;
    std::uint32_t count = 2;
    if (db.ReadDirectory(entries, 0, count).ok() && count > 0) {
      std::unique_ptr<TDataBaseItem> item;
      if (db.FindItem(entries[0].Name(), item).ok()) (void)db.DeleteItem(*item);
    }
    TItemHeader templ;
    templ.SetName("fuzz.added");
    std::uint32_t done = 0, position = 0;
    bool added = db.BeginItem(templ).ok() && db.WriteItem(content.data(), 200, done).ok() &&
                 db.SeekItem(-50, SeekOrigin::kCurrent, position).ok() &&
                 db.WriteItem(content.data() + 150, 150, done).ok() && db.EndItem().ok();
    if (!db.Close().ok()) return 0;
    if (!added) return 0;
  }
  TDataBase again;
  again.SetFileOpener(Opener(bytes));
  FUZZ_CHECK(again.Open("fuzz.qvn", OpenMode::kRead).ok());
  std::unique_ptr<TDataBaseItem> item;
  FUZZ_CHECK(again.FindItem("fuzz.added", item).ok());
  FUZZ_CHECK(item->GetLength() == content.size());
  std::vector<std::uint8_t> read(content.size());
  std::uint32_t done = 0;
  FUZZ_CHECK(item->Read(read.data(), static_cast<std::uint32_t>(read.size()), done).ok());
  FUZZ_CHECK(done == content.size() && read == content);
  (void)again.Close();
  return 0;
}
