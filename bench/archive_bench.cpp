// Lookup cost in a large archive: reads per FindItem and time per warm lookup.
// The archive (100 000 items) is built once with the writer in a scratch
// directory and removed at exit.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "storage/archive.h"
#include "tests/storage/forwarding_file.h"

namespace {

using namespace veltrix::storage;

constexpr int kItems = 100000;

// Gives names such as vurel0.tmz and vurel99999.tmz. The lookups must build names through here
// too, or they would not match what was stored.
std::string ItemName(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "vurel%d.tmz", i);
  return buf;
}

struct ReadCounter {
  std::int64_t reads = 0;
};

// Adds one to the shared counter for each Read call, whatever its size or outcome, then forwards
// it. The counter is held by reference and must outlive the file.
class CountingFile final : public veltrix::storage::testing::ForwardingFile {
 public:
  CountingFile(std::unique_ptr<File> inner, ReadCounter& counter)
      : ForwardingFile(std::move(inner)), m_counter(counter) {}
  std::int64_t Read(void* buffer, std::size_t count) override {
    ++m_counter.reads;
    return ForwardingFile::Read(buffer, count);
  }

 private:
  ReadCounter& m_counter;
};

class BigArchive {
 public:
  BigArchive() {
    // mkdtemp writes the chosen name over the six X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/veltrix-archive-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    m_dir = tmpl;
    m_path = (m_dir / "big.qvn").string();
    TDataBase db;
    if (!db.Open(m_path, OpenMode::kCreate).ok()) std::abort();
    const std::string data(32, 'x');
    for (int i = 0; i < kItems; ++i) {
      TItemHeader templ;
      templ.SetName(ItemName(i));
      std::uint32_t done = 0;
      if (!db.BeginItem(templ).ok() || !db.WriteItem(data.data(), 32, done).ok() ||
          !db.EndItem().ok()) {
        std::abort();
      }
    }
    if (!db.Close().ok()) std::abort();
  }
  ~BigArchive() { std::filesystem::remove_all(m_dir); }
  const std::string& path() const { return m_path; }

 private:
  std::filesystem::path m_dir;
  std::string m_path;
};

// The local static is built on the first call and shared by both benchmarks, so the 100000 writes
// happen once. Its destructor removes the directory at normal exit.
const BigArchive& Archive() {
  static BigArchive archive;
  return archive;
}

void BM_FindItemWarm(benchmark::State& state) {
  // Declared before db so that it is destroyed after it, since the files db opens refer to this
  // counter.
  ReadCounter counter;
  TDataBase db;
  // Installed before Open, so that the archive file is opened through the counting wrapper. A
  // failed open is passed on as null and not wrapped.
  db.SetFileOpener([&counter](const std::string& path, FileMode mode) -> std::unique_ptr<File> {
    auto inner = OpenFile(path, mode);
    if (!inner) return nullptr;
    return std::make_unique<CountingFile>(std::move(inner), counter);
  });
  if (!db.Open(Archive().path(), OpenMode::kRead).ok()) {
    state.SkipWithError("cannot open the archive");
    return;
  }
  std::uint32_t largestBucket = 0;
  for (std::uint32_t b = 0; b < 256; ++b) {
    largestBucket = std::max(largestBucket, db.Header().bucketCount[b]);
  }
  std::vector<std::string> names;
  // A stride of 97 takes items 0, 97, 194 up to 99910, which makes 1031 names spread over the
  // whole archive.
  for (int i = 0; i < kItems; i += 97) names.push_back(ItemName(i));
  // Warm the page cache over the whole directory once.
  for (const auto& name : names) {
    std::unique_ptr<TDataBaseItem> item;
    (void)db.FindItem(name, item);
  }

  // Drops the reads made by Open and the warming pass, leaving those of the timed lookups.
  counter.reads = 0;
  std::size_t next = 0;
  std::int64_t lookups = 0;
  for (auto _ : state) {
    std::unique_ptr<TDataBaseItem> item;
    if (!db.FindItem(names[next], item).ok()) {
      state.SkipWithError("item not found");
      break;
    }
    benchmark::DoNotOptimize(item.get());
    next = (next + 1) % names.size();
    ++lookups;
  }
  // lookups is still zero when the very first lookup fails, hence the guard against dividing by
  // zero.
  state.counters["reads_per_lookup"] =
      lookups > 0 ? static_cast<double>(counter.reads) / static_cast<double>(lookups) : 0.0;
  state.counters["largest_bucket"] = largestBucket;
  // Rounds the division up, then adds one read. With a batch of 64, a bucket of 400 would give 463
  // / 64 = 7, plus 1, so 8.
  state.counters["worst_case_reads"] = (largestBucket + kScanBatch - 1) / kScanBatch + 1;
}
BENCHMARK(BM_FindItemWarm)->Unit(benchmark::kMicrosecond);

void BM_FindItemMissing(benchmark::State& state) {
  TDataBase db;
  if (!db.Open(Archive().path(), OpenMode::kRead).ok()) {
    state.SkipWithError("cannot open the archive");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    std::unique_ptr<TDataBaseItem> item;
    // Cycles through absent0 to absent999, none of which has the form ItemName produces. Building
    // the string falls inside the timed loop and is part of the result.
    benchmark::DoNotOptimize(db.FindItem("absent" + std::to_string(i++ % 1000), item));
  }
}
BENCHMARK(BM_FindItemMissing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
