// The Auto Search list over a real data directory: filling it with the
// longest occurrence list and painting it, a page of scrolling, and a Boolean
// search of three frequent headwords joined by "or".
//
//   palette_bench DATADIR [benchmark options]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings.h"
#include "page/reader.h"
#include "search/indexed_list_box.h"

#include <memory>

namespace veltrix {
namespace {

// Must be set before the first call of Shared(), whose Fixture opens the reader from it.
std::string g_dataDirectory;

// The members depend on their order: `opened` uses the settings, and `reader` refers to what
// `opened` owns. The constructor then scans the word list for the headword with the most
// occurrences.
struct Fixture {
  app::Settings settings;
  std::unique_ptr<page::Reader> opened = page::Reader::Open(g_dataDirectory, settings).reader;
  page::Reader& reader = *opened;
  std::uint32_t longest = search::kNoWordPosition;
  std::uint32_t longestCount = 0;
  search::TIndexedListBox list{nullptr};
  QImage canvas{188, 350, QImage::Format_RGB32};

  Fixture() {
    const std::uint32_t count = reader.wordList().Count();
    for (std::uint32_t p = 0; p < count; ++p) {
      const auto record = reader.GetWordRecord(p);
      // The strict comparison keeps the first of several equally long lists and passes over words
      // without occurrences.
      if (record && record->occurrenceCount > longestCount) {
        longestCount = record->occurrenceCount;
        longest = p;
      }
    }
    list.SetWordList(&reader.wordList());
    // The list gets the size of the image, so a render fills the canvas exactly.
    list.resize(canvas.size());
    std::fprintf(stderr, "longest occurrence list: position %u, %u entries\n", longest,
                 longestCount);
  }
  void paint() {
    QPainter painter(&canvas);
    list.render(&painter);
  }
};

// Built on first use, not at program start, because the list box needs the QApplication that main
// creates first.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Times the whole path: fetching the occurrences, handing them to the list and painting.
void BM_FillLongestList(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    const page::FoundInList found = f.reader.FoundInListOf(f.longest);
    f.list.SetEntries(found.entries);
    f.paint();
  }
}
BENCHMARK(BM_FillLongestList)->Unit(benchmark::kMillisecond);

void BM_PageDownLongestList(benchmark::State& state) {
  Fixture& f = Shared();
  f.list.SetEntries(f.reader.GetOccurrences(f.longest));
  // One row less than rows(), so successive pages share a row. With 20 rows and 50 entries the top
  // goes 19, 38, then back to 0, as 57 is past the end.
  const std::uint32_t page = static_cast<std::uint32_t>(f.list.rows() - 1);
  std::uint32_t top = 0;
  for (auto _ : state) {
    top = top + page < f.list.count() ? top + page : 0;
    f.list.SetTopIndex(top);
    f.paint();
  }
}
BENCHMARK(BM_PageDownLongestList)->Unit(benchmark::kMillisecond);

void BM_SearchThreeFrequentWords(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    const search::SearchOutcome outcome = f.reader.Search("the or of or a");
    f.list.SetEntries(outcome.entries);
    f.paint();
  }
}
BENCHMARK(BM_SearchThreeFrequentWords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrix

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: palette_bench DATADIR [benchmark options]\n");
    return 2;
  }
  veltrix::g_dataDirectory = argv[1];
  if (veltrix::g_dataDirectory.back() != '/') veltrix::g_dataDirectory += '/';
  // Moves the directory out of argv so that the benchmark library sees only its own options:
  // "bench data --x" becomes "bench --x".
  for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
  --argc;
  // Has to come before the QApplication, which picks its platform when constructed. A platform set
  // by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
