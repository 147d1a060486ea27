// Archive reader over any bytes: open, directory listing, lookups by the
// names the directory holds (each must serve an item of that name whose stated
// size its length can hold), and reads and seeks of every item found.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "storage/archive.h"
#include "storage/ascii.h"
#include "storage/compress.h"
#include "storage/file.h"

using namespace veltrix;
using namespace veltrix::storage;

namespace {

void Exercise(TDataBaseItem& item) {
  const std::uint32_t length = item.GetLength();
  std::vector<std::uint8_t> buffer(4096);
  std::uint32_t done = 0;
  std::uint32_t total = 0;
  for (int i = 0; i < 64; ++i) {
    if (!item.Read(buffer.data(), static_cast<std::uint32_t>(buffer.size()), done).ok()) break;
    FUZZ_CHECK(done <= buffer.size());
    if (done == 0) break;
    total += done;
  }
  FUZZ_CHECK(total <= length);
  std::uint32_t position = 0;
  const std::int32_t offsets[] = {0, 1, -1, 17, -300, 0x7FFFFFFF, -0x7FFFFFFF - 1};
  for (int origin = 0; origin < 4; ++origin) {
    for (std::int32_t offset : offsets) {
      // Origin 3 lies outside the enum: the item must refuse it.
      if (item.Seek(offset, static_cast<SeekOrigin>(origin), position).ok()) {
        FUZZ_CHECK(position <= length);
      }
      (void)item.Read(buffer.data(), 7, done);
      FUZZ_CHECK(done <= 7);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  TDataBase db;
  db.SetFileOpener([&bytes](const std::string&, FileMode mode) -> std::unique_ptr<File> {
    if (mode != FileMode::kRead) return nullptr;
    return MakeMemoryFile(bytes);
  });
  if (!db.Open("fuzz.qvn", OpenMode::kRead).ok()) return 0;

  std::unique_ptr<DirectoryEntry[]> entries;
  std::uint32_t count = kReadDirectoryMax;
  std::vector<std::string> names;
  if (db.ReadDirectory(entries, 0, count).ok()) {
    FUZZ_CHECK(count <= kReadDirectoryMax);
    for (std::uint32_t i = 0; i < count && i < 32; ++i) names.push_back(entries[i].Name());
  }
  count = 3;
  (void)db.ReadDirectory(entries, db.Header().itemCount > 0 ? db.Header().itemCount - 1 : 0, count);
  count = 5;
  (void)db.ReadDirectory(entries, 0xFFFFFFF0u, count);

  names.push_back("vurel1.tmz");
  names.push_back("Image - 1_0");
  for (const std::string& name : names) {
    std::unique_ptr<TDataBaseItem> item;
    if (db.FindItem(name, item).ok()) {
      FUZZ_CHECK(item != nullptr);
      // What a lookup serves is the item of that name, of a size its length can hold.
      FUZZ_CHECK(AsciiEqualNoCase(item->Header().Name(), name));
      FUZZ_CHECK(item->GetOriginalSize() <= MaxInflatedSize(item->GetLength()));
      Exercise(*item);
    }
  }
  for (std::uint32_t index = 0; index < db.Header().itemCount && index < 40; ++index) {
    std::unique_ptr<TDataBaseItem> item;
    if (db.GetItem(index, item).ok()) Exercise(*item);
  }
  std::unique_ptr<TDataBaseItem> none;
  (void)db.GetItem(0xFFFFFFFFu, none);

  std::string found;
  for (const char* pattern : {"*.tmz", "Image*", "?????*.*", "*"})
    (void)db.FindFirstMatch(pattern, found);
  (void)db.Close();
  return 0;
}
