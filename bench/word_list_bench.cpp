// Prefix search over a word list the size of a full dictionary, of code-page
// headwords and of Greek ones in a UTF-8 list (folded through ICU).

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "search/word_list.h"
#include "search/word_list_writer.h"

namespace veltrix::search {
namespace {

constexpr int kHeadwords = 200000;

// `count` random headwords, sorted as the writer sorts them; Greek ones (α to
// ω, an accented letter now and then) for a UTF-8 list.
std::vector<Headword> RandomHeadwords(int count, std::mt19937& random, bool greek = false) {
  std::uniform_int_distribution<int> letter(greek ? 0x3B1 : 'a', greek ? 0x3C9 : 'z');
  std::uniform_int_distribution<int> length(3, 12);
  std::vector<Headword> words;
  words.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Every 50th headword is a suffix such as "-ness".
    std::string text(i % 50 == 0 ? 1 : 0, '-');
    const int n = length(random);
    for (int j = 0; j < n; ++j) {
      const int c = letter(random);
      if (!greek) {
        text.push_back(static_cast<char>(c));
      } else if (j == 1 && i % 3 == 0) {
        text += "\xCE\xAC";  // ά
      } else {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    words.push_back(Headword{text, 1, 0, static_cast<std::int16_t>(i % 1000), {}});
  }
  SortHeadwords(words, greek ? HeadwordCoding::kUtf8 : HeadwordCoding::kCp1252);
  return words;
}

struct Fixture {
  WordList list;
  std::vector<std::string> hits;    // prefixes of headwords in the list
  std::vector<std::string> misses;  // texts that begin no headword

  explicit Fixture(bool greek = false) {
    std::mt19937 random(42);
    std::vector<Headword> words = RandomHeadwords(kHeadwords, random, greek);
    WordListImages images;
    if (!WriteWordList(words, images,
                       {greek ? HeadwordCoding::kUtf8 : HeadwordCoding::kCp1252, greek ? "ell" : ""})
             .ok())
      std::abort();
    static_cast<void>(list.Open(storage::MakeMemoryFile(std::move(images.list))));
    for (int i = 0; i < 1024; ++i) {
      const std::string& w = words[static_cast<std::size_t>(random()) % words.size()].text;
      // Whole characters: a Greek one is two bytes.
      const std::size_t cut = (2 + random() % 5) * (greek ? 2 : 1) + (w[0] == '-' ? 1 : 0);
      hits.push_back(w.substr(0, std::min<std::size_t>(w.size(), cut)));
      misses.push_back(w + "zzq");
    }
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

Fixture& SharedGreek() {
  static Fixture fixture(true);
  return fixture;
}

void BM_FindPrefixHit(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.list.FindPrefix(f.hits[i++ % f.hits.size()]));
}
BENCHMARK(BM_FindPrefixHit);

void BM_FindPrefixMiss(benchmark::State& state) {
  Fixture& f = Shared();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.list.FindPrefix(f.misses[i++ % f.misses.size()]));
}
BENCHMARK(BM_FindPrefixMiss);

// One query again and again: its blocks stay in the cache.
void BM_FindPrefixRepeated(benchmark::State& state) {
  Fixture& f = Shared();
  const std::string query = f.hits[7];
  for (auto _ : state) benchmark::DoNotOptimize(f.list.FindPrefix(query));
}
BENCHMARK(BM_FindPrefixRepeated);

void BM_FindPrefixHitUtf8(benchmark::State& state) {
  Fixture& f = SharedGreek();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.list.FindPrefix(f.hits[i++ % f.hits.size()]));
}
BENCHMARK(BM_FindPrefixHitUtf8);

void BM_FindPrefixMissUtf8(benchmark::State& state) {
  Fixture& f = SharedGreek();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.list.FindPrefix(f.misses[i++ % f.misses.size()]));
}
BENCHMARK(BM_FindPrefixMissUtf8);

// What a headless lookup pays in the word list: open the file on disk, find
// a headword, read its record. The argument is the list's length in
// headwords, GCIDE's and eight times it: the figure should not grow with it.
void BM_OpenAndLookUp(benchmark::State& state) {
  struct OnDisk {
    std::string path;
    std::string query;
    ~OnDisk() { std::remove(path.c_str()); }
  };
  static std::map<int, OnDisk> files;
  const int count = static_cast<int>(state.range(0));
  OnDisk& file = files[count];
  if (file.path.empty()) {
    std::mt19937 random(42);
    const std::vector<Headword> words = RandomHeadwords(count, random);
    WordListImages images;
    if (!WriteWordList(words, images).ok()) {
      state.SkipWithError("cannot make the word list");
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/word-list-bench-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0 || write(fd, images.list.data(), images.list.size()) !=
                      static_cast<ssize_t>(images.list.size())) {
      state.SkipWithError("cannot write the word list");
      return;
    }
    close(fd);
    file.path = pattern;
    file.query = words[words.size() * 7 / 10].text;
  }
  for (auto _ : state) {
    WordList list;
    static_cast<void>(list.Open(file.path));
    const std::uint32_t found = list.FindPrefix(file.query);
    benchmark::DoNotOptimize(list.GetRecord(found));
  }
}
BENCHMARK(BM_OpenAndLookUp)->Arg(200000)->Arg(1600000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltrix::search

BENCHMARK_MAIN();
