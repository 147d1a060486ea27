// Prefix search over a word list the size of a full dictionary.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "search/word_list.h"
#include "search/word_list_writer.h"

namespace veltrix::search {
namespace {

constexpr int kHeadwords = 200000;

struct Fixture {
  WordList list;
  std::vector<std::string> hits;    // prefixes of headwords in the list
  std::vector<std::string> misses;  // texts that begin no headword

  Fixture() {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(3, 12);
    std::vector<Headword> words;
    words.reserve(kHeadwords);
    for (int i = 0; i < kHeadwords; ++i) {
      // Every 50th headword is a suffix such as "-ness".
      std::string text(i % 50 == 0 ? 1 : 0, '-');
      const int n = length(random);
      for (int j = 0; j < n; ++j) text.push_back(static_cast<char>(letter(random)));
      words.push_back(Headword{text, 1, 0, static_cast<std::int16_t>(i % 1000), {}});
    }
    SortHeadwords(words);
    WordListImages images;
    if (!WriteWordList(words, images).ok()) std::abort();
    list.Open(storage::MakeMemoryFile(std::move(images.list)));
    for (int i = 0; i < 1024; ++i) {
      const std::string& w = words[static_cast<std::size_t>(random()) % words.size()].text;
      hits.push_back(w.substr(0, std::min<std::size_t>(w.size(), 2 + random() % 5)));
      misses.push_back(w + "zzq");
    }
  }
};

Fixture& Shared() {
  static Fixture fixture;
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

}  // namespace
}  // namespace veltrix::search

BENCHMARK_MAIN();
