// RTF and plain-text export of a large entry.

#include <benchmark/benchmark.h>

#include <string>

#include "document/tmz_writer.h"
#include "export/rtf_writer.h"

namespace {

using veltrix::document::TTMZFile;
using veltrix::document::TTMZWriter;

// About 100 KB of entry text: words in a few fonts and colours, with escapes,
// accented bytes, tabs and paragraph ends, a run change every few words.
TTMZFile LargeEntry() {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddFont("Arial", 32, 1);
  writer.AddFont("QVN Pronunciation1", 80, 2);
  writer.AddColour(0, 0, 0);
  writer.AddColour(0, 0, 255);
  writer.AddColour(0, 128, 0);
  // Braces and backslashes are RTF syntax and 0xE9 lies outside ASCII, so the RTF export has to
  // escape them.
  const char* words[] = {"whale ", "caf\xE9 ", "{brace} ", "back\\slash ", "\t", "sea\n"};
  int n = 0;
  // The test comes before each word, so the entry ends at the first position at or past 102400.
  while (writer.Position() < 100 * 1024) {
    if (n % 4 == 0) {
      // Indices stay within 0 to 2, matching the three fonts and colours added above. As n
      // advances by 4 between runs, they go 0, 1, 2 and repeat; the last argument stays within 20
      // to 27.
      writer.SetRun(static_cast<std::uint8_t>(n % 3), static_cast<std::uint8_t>(n % 3),
                    static_cast<std::uint8_t>(n % 3), static_cast<std::uint8_t>(20 + n % 8));
    }
    // Reached at multiples of 40, so the first value steps 0, -40, -80 down to -360 and then
    // starts again at 0.
    if (n % 40 == 0) writer.SetParagraph(static_cast<std::int16_t>(-(n % 400)), 360, 0);
    writer.Append(words[n % 6]);
    ++n;
  }
  writer.EndEntry();
  TTMZFile document;
  (void)document.OpenImage(writer.Image());
  return document;
}

void BM_ExportRtf100KB(benchmark::State& state) {
  const TTMZFile document = LargeEntry();
  // Prepared outside the loop, so the timing covers the export alone.
  const auto entry = veltrix::exports::EntryPart(document, 0);
  for (auto _ : state) {
    auto rtf = veltrix::exports::ExportRtf(entry, nullptr);
    benchmark::DoNotOptimize(rtf);
  }
  // Throughput counts the entry's length, not the size of the RTF produced, which keeps it
  // comparable with the plain-text benchmark.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * entry.length);
}
BENCHMARK(BM_ExportRtf100KB)->Unit(benchmark::kMillisecond);

void BM_ExportText100KB(benchmark::State& state) {
  const TTMZFile document = LargeEntry();
  const auto entry = veltrix::exports::EntryPart(document, 0);
  for (auto _ : state) {
    auto text = veltrix::exports::ExportText(entry, nullptr);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * entry.length);
}
BENCHMARK(BM_ExportText100KB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
