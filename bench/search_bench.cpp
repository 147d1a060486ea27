// Boolean search over long occurrence lists, and query marking over a long entry.

#include "search/boolean_search.h"
#include "search/query_marking.h"
#include "tests/search/fake_word_source.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using veltrix::search::testing::FakeWordSource;

constexpr std::uint32_t kWords = 200000;
constexpr std::size_t kListLength = 50000;

// Draws kListLength different numbers below kWords by shuffling them all and keeping the first
// 50,000, then sorts them into ascending order. The generator is passed by reference, so
// successive calls give different lists.
std::vector<std::uint32_t> RandomList(std::mt19937& random) {
  std::vector<std::uint32_t> all(kWords);
  for (std::uint32_t i = 0; i < kWords; ++i) all[i] = i;
  std::shuffle(all.begin(), all.end(), random);
  all.resize(kListLength);
  std::sort(all.begin(), all.end());
  return all;
}

FakeWordSource& ThreeLongLists() {
  // Built once and kept until the process ends, so the setup is shared by both query benchmarks.
  static FakeWordSource* words = [] {
    auto* w = new FakeWordSource;
    std::mt19937 random(7);
    w->add("a", RandomList(random));
    w->add("b", RandomList(random));
    w->add("c", RandomList(random));
    // Starts at 3 because "a", "b" and "c" are already in. The source ends up with kWords words,
    // so each number in the lists stays below the word count.
    for (std::uint32_t i = 3; i < kWords; ++i) {
      std::string filler = "w";
      filler += std::to_string(i);
      w->add(filler);
    }
    return w;
  }();
  return *words;
}

void RunQuery(benchmark::State& state, const char* query) {
  FakeWordSource& words = ThreeLongLists();
  for (auto _ : state) {
    auto outcome = veltrix::search::EvaluateQuery(words, query);
    benchmark::DoNotOptimize(outcome.entries.data());
  }
}

// Each list holds a quarter of the numbers, so about 37/64 of them, some 115,600, are expected in
// at least one list.
void BM_UnionOfThreeLists(benchmark::State& state) {
  RunQuery(state, "a or b or c");
}
// About a quarter of "a", some 12,500 numbers, is expected to be in "b" too.
void BM_AndThenNot(benchmark::State& state) {
  RunQuery(state, "a and b not c");
}

std::string LongEntry() {
  // The literal is split after \x95 because a hex escape takes in every hex digit that follows,
  // and the "e" of "ers" is one.
  const std::string sentence =
      "The whale is a very large marine mammal; unlike a fish it breathes air, and "
      "ice cream is not its food. Whal\x95"
      "ers hunted it for oil and whalebone. ";
  std::string text;
  while (text.size() < 20 * 1024) text += sentence;
  // Cuts the text to exactly 20,480 bytes, wherever in a sentence that falls.
  text.resize(20 * 1024);
  return text;
}

void MarkLongEntry(benchmark::State& state, const char* query, veltrix::search::MarkMode mode) {
  const std::string text = LongEntry();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (auto _ : state) {
    auto ranges = veltrix::search::MarkQuery({bytes, text.size()}, 0, query, mode);
    benchmark::DoNotOptimize(ranges.data());
  }
}

void BM_MarkBooleanQuery(benchmark::State& state) {
  MarkLongEntry(state, "whale and mammal not fish", veltrix::search::MarkMode::kBooleanQuery);
}
// Looks for a two-word phrase, which occurs once in each full sentence of the text.
void BM_MarkHeadwordPhrase(benchmark::State& state) {
  MarkLongEntry(state, "ice cream", veltrix::search::MarkMode::kHeadword);
}

}  // namespace

BENCHMARK(BM_UnionOfThreeLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AndThenNot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkBooleanQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MarkHeadwordPhrase)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
