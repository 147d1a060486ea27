// The dictionary window's background picture: the shipped picture and the
// hostile ones a playback's budget must bound (each rendered on an image of
// the window's size, as a resize renders it). Every hostile picture should
// take about as long as a few dozen coverings of the window, whatever its
// records ask for.
//
//   background_bench [benchmark options]

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <functional>
#include <vector>

#include "media/metafile.h"
#include "page/metafile_player.h"
#include "tools/veltrix-build/background.h"

namespace veltrix {
namespace {

using media::MetafileWriter;

std::vector<media::WmfRecord> Shipped() {
  media::WmfHeader header;
  std::vector<media::WmfRecord> records;
  (void)media::ParseMetafile(build::MakeBackground(false, false), header, records);
  return records;
}

// A red pen `width` wide and a red brush on a window of the reader's size.
void RedTools(MetafileWriter& w, std::int16_t width) {
  w.SetWindowExt(588, 397);
  w.SelectObject(w.CreatePen(0, width, media::Rgb(255, 0, 0)));
  w.SelectObject(w.CreateBrush(0, media::Rgb(255, 0, 0)));
}

std::vector<media::WmfRecord> Ellipses() {
  MetafileWriter w;
  RedTools(w, 32767);
  for (int i = 0; i < 100000; ++i) w.Ellipse(10, 10, 500, 300);
  return w.records();
}

std::vector<media::WmfRecord> WidePolylines() {
  MetafileWriter w;
  RedTools(w, 400);
  std::vector<media::WmfPoint> points;
  for (int i = 0; i < 2000; ++i)
    points.push_back({static_cast<std::int16_t>(i * 37 % 580), static_cast<std::int16_t>(i * 53 % 390)});
  for (int i = 0; i < 300; ++i) w.Polyline(points);
  return w.records();
}

std::vector<media::WmfRecord> HugeFont() {
  MetafileWriter w;
  RedTools(w, 1);
  w.SelectObject(w.CreateFont(32767, 400, false, "Arial"));
  for (int i = 0; i < 20000; ++i) w.TextOut(0, 0, "WWWWWWWWWWWWWWWWWWWW");
  return w.records();
}

std::vector<media::WmfRecord> SavedStates() {
  MetafileWriter w;
  RedTools(w, 1);
  for (int i = 0; i < 690000; ++i) w.SaveDc();
  return w.records();
}

void Play(benchmark::State& state, const std::function<std::vector<media::WmfRecord>()>& make) {
  const std::vector<media::WmfRecord> records = make();
  QImage image(588, 397, QImage::Format_RGB32);
  std::size_t played = 0;
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    played = page::PlayMetafile(painter, records, QRect(12, 0, 564, 389)).records;
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["records"] = static_cast<double>(records.size());
  state.counters["played"] = static_cast<double>(played);
}

BENCHMARK_CAPTURE(Play, shipped, Shipped)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Play, ellipses_wide_pen, Ellipses)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Play, wide_polylines, WidePolylines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Play, huge_font, HugeFont)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Play, saved_states, SavedStates)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrix

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
