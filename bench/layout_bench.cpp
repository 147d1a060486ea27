// Laying out large entries: our engine on the fixed-metric device with warm
// fonts, and (with the Qt build) the same entries through Qt's own rich-text
// layout (QTextDocument from equivalent HTML, same width) as the peer.

#include "document/layout.h"
#include "tests/document/fake_text_device.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#ifdef VELTRIX_LAYOUT_BENCH_QT
#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>
#include <QTextOption>

#include "document/qt_font_source.h"
#endif

namespace {

using namespace veltrix::document;

constexpr std::int32_t kWidthTwips = 8640;  // six inches
constexpr int kEntries = 8;
constexpr std::size_t kEntrySize = 128 * 1024;

// A long entry in the house style: numbered senses with a hanging indent, a
// bold sense number and a tab, runs of italic, small capitals (cross
// references) and superscripts every few words.
struct Entry {
  std::string text;
  std::vector<TTextRun> runs;
  std::vector<TParagraphFormat> paragraphs;
  std::string html;
};

const std::vector<TFontEntry> kFonts{{"Times New Roman", 0, 16}, {"Arial", 1, 32}};
const std::vector<TColour> kColours{{0, 0, 0}, {0, 0, 255}};

void AddRun(Entry& e, std::uint8_t style, std::uint8_t colour, std::uint8_t font,
            std::uint8_t size) {
  e.runs.push_back(TTextRun{static_cast<std::uint32_t>(e.text.size()), style, colour, font, size});
}

std::string Span(const std::string& words, std::uint8_t style, std::uint8_t colour,
                 std::uint8_t font, std::uint8_t size) {
  std::string css =
      "font-family:'" + kFonts[font].faceName + "';font-size:" + std::to_string(size / 2.0) + "pt;";
  if (style & kBold) css += "font-weight:bold;";
  if (style & kItalic) css += "font-style:italic;";
  if (style & kSmallCaps) css += "font-variant:small-caps;";
  if (colour) css += "color:#0000ff;";
  std::string open = "<span style=\"" + css + "\">";
  if (style & kSuperscript) return open + "<sup>" + words + "</sup></span>";
  return open + words + "</span>";
}

Entry MakeEntry(unsigned seed) {
  std::mt19937 random(seed);
  Entry e;
  e.html = "<html><body>";
  auto word = [&random] {
    std::string w(2 + random() % 9, 'a');
    for (char& c : w) c = static_cast<char>('a' + random() % 26);
    return w;
  };
  auto piece = [&](const std::string& words, std::uint8_t style, std::uint8_t colour,
                   std::uint8_t font, std::uint8_t size) {
    AddRun(e, style, colour, font, size);
    e.text += words;
    e.html += Span(words, style, colour, font, size);
  };
  e.paragraphs.push_back(TParagraphFormat{0, 0, 0, 0});
  piece(word(), kBold, 0, 1, 28);
  piece(" " + word() + "\n", kItalic, 0, 0, 24);
  e.html += "<p style=\"margin:0\"></p>";
  for (int sense = 1; e.text.size() < kEntrySize; ++sense) {
    e.paragraphs.push_back(
        TParagraphFormat{static_cast<std::uint32_t>(e.text.size()), -360, 360, 0});
    e.html += "<p style=\"margin:0;margin-left:18pt;text-indent:-18pt\">";
    piece(std::to_string(sense) + ".\t", kBold, 0, 0, 24);
    const int words = 40 + static_cast<int>(random() % 80);
    for (int i = 0; i < words; ++i) {
      std::string run = word();
      const int more = static_cast<int>(random() % 4);
      for (int k = 0; k < more; ++k) run += " " + word();
      run += " ";
      switch (random() % 8) {
        case 0:
          piece(run, kItalic, 0, 0, 24);
          break;
        case 1:
          piece(run, kSmallCaps, 1, 0, 24);
          break;
        case 2:
          piece("1", kSuperscript, 0, 0, 24);
          piece(run, 0, 0, 0, 24);
          break;
        default:
          piece(run, 0, 0, 0, 24);
          break;
      }
    }
    piece("\n", 0, 0, 0, 24);
    e.html += "</p>";
  }
  e.html += "</body></html>";
  e.runs.push_back(TTextRun{kSentinel, 0, 0, 0, 0});
  e.paragraphs.push_back(TParagraphFormat{kSentinel, 0, 0, 0});
  return e;
}

const std::vector<Entry>& Entries() {
  static const std::vector<Entry> entries = [] {
    std::vector<Entry> all;
    for (int i = 0; i < kEntries; ++i) all.push_back(MakeEntry(static_cast<unsigned>(i + 1)));
    return all;
  }();
  return entries;
}

std::int64_t TotalBytes() {
  std::int64_t bytes = 0;
  for (const Entry& e : Entries()) bytes += static_cast<std::int64_t>(e.text.size());
  return bytes;
}

std::size_t LayOut(FontSource& dc, TSavedFontList& cache) {
  std::size_t lines = 0;
  const TBox area{0, 0, kWidthTwips, 1 << 30};
  TTypesetOptions options;
  options.tabWidth = 720;
  for (const Entry& e : Entries()) {
    const auto* text = reinterpret_cast<const std::uint8_t*>(e.text.c_str());
    lines += buildLineTable(TTypesetContext{dc, kFonts, cache}, area,
                            TTextStart{text, 0, e.runs.data(), e.paragraphs.data()}, options)
                 .lines.size();
  }
  return lines;
}

void BM_LayoutOnFakeDevice(benchmark::State& state) {
  testing::FakeTextDevice dc;
  TSavedFontList cache;
  LayOut(dc, cache);  // warm the fonts
  std::size_t lines = 0;
  for (auto _ : state) {
    lines = LayOut(dc, cache);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LayoutOnFakeDevice)->Unit(benchmark::kMillisecond);

#ifdef VELTRIX_LAYOUT_BENCH_QT

// Our engine with real font metrics (fonts warm): the widths come from the
// cache, so this differs from the fake device only in the numbers.
void BM_LayoutOnQtFonts(benchmark::State& state) {
  QImage probe(1, 1, QImage::Format_RGB32);
  probe.setDotsPerMeterX(3780);
  probe.setDotsPerMeterY(3780);
  QtFontSource fonts(&probe, 1.0 / 15, 1.0 / 15);
  TSavedFontList cache;
  LayOut(fonts, cache);
  for (auto _ : state) benchmark::DoNotOptimize(LayOut(fonts, cache));
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_LayoutOnQtFonts)->Unit(benchmark::kMillisecond);

// Qt's rich-text layout of the same entries at the same width (six inches at
// 96 pixels per inch). The documents are parsed once; every iteration changes
// the width by one pixel and forces a complete layout.
void BM_LayoutQTextDocument(benchmark::State& state) {
  std::vector<std::unique_ptr<QTextDocument>> documents;
  for (const Entry& e : Entries()) {
    auto document = std::make_unique<QTextDocument>();
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(48);
    document->setDefaultTextOption(option);
    document->setDocumentMargin(0);
    document->setHtml(QString::fromLatin1(e.html.c_str()));
    documents.push_back(std::move(document));
  }
  int flip = 0;
  for (auto _ : state) {
    flip ^= 1;
    for (auto& document : documents) {
      document->setTextWidth(576 + flip);
      benchmark::DoNotOptimize(document->documentLayout()->documentSize());
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_LayoutQTextDocument)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef VELTRIX_LAYOUT_BENCH_QT
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
