#pragma once
// The reader's timing log, for measuring it from outside (bench/reader_timing.sh).
// When the environment variable VELTRIX_TIMING names a file, the reader
// writes one line per measured step into it (the file is replaced at start):
//
//   <ms since start> start epoch_ms=<wall clock>
//   <ms> first-paint epoch_ms=<wall clock>     the first entry has been painted
//   <ms> entry <headword> document=<d> loaded=<0|1> show_ms=<x> paint_ms=<y> lines=<n>
//   <ms> key <key> text=<word box text> ms=<x>  (keys sent by a reader script)
//   <ms> memory rss_kb=<n>
//
// show_ms is the entry view's work for the entry: the document's load from
// its archive when the document number changes (loaded=1) and the layout;
// paint_ms one synchronous paint of the view. Without VELTRIX_TIMING nothing
// is measured and nothing written.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace veltrix::platform {

class TimingLog final {
 public:
  using Clock = std::chrono::steady_clock;

  // The process-wide log, opened from VELTRIX_TIMING on first use; its clock
  // starts then, so the first call belongs at the top of main.
  static TimingLog& instance();

  explicit TimingLog(const std::string& path);
  ~TimingLog();
  TimingLog(const TimingLog&) = delete;
  TimingLog& operator=(const TimingLog&) = delete;

  bool enabled() const { return m_file != nullptr; }
  // Writes "<ms since start> <text>" and flushes, so a killed reader keeps its lines.
  void write(std::string_view text);

  static double millisecondsSince(Clock::time_point start);
  static long long epochMilliseconds();
  // The resident set size of this process in kB (VmRSS), or -1.
  static long residentKilobytes();

 private:
  std::FILE* m_file = nullptr;
  Clock::time_point m_start;
};

}  // namespace veltrix::platform
