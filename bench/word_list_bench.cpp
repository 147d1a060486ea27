// Prefix search over a word list the size of a full dictionary, of code-page
// headwords and of Greek ones in a UTF-8 list (folded through ICU).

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

  explicit Fixture(bool greek = false) {
    std::mt19937 random(42);
    // Greek: α to ω, with an accented letter now and then.
    std::uniform_int_distribution<int> letter(greek ? 0x3B1 : 'a', greek ? 0x3C9 : 'z');
    std::uniform_int_distribution<int> length(3, 12);
    std::vector<Headword> words;
    words.reserve(kHeadwords);
    for (int i = 0; i < kHeadwords; ++i) {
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
    const HeadwordCoding coding = greek ? HeadwordCoding::kUtf8 : HeadwordCoding::kCp1252;
    SortHeadwords(words, coding);
    auto images = WriteWordList(words, nullptr, {coding, greek ? "ell" : ""});
    list.Open(storage::MakeMemoryFile(std::move(images->list)));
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

}  // namespace
}  // namespace veltrix::search

BENCHMARK_MAIN();
