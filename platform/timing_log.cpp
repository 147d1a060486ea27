/*
 * Writes time-stamped lines to a file that stays open as long as the log lives, and gives the
 * helpers that callers measure with. Without an open file, write returns at once.
 */
#include "platform/timing_log.h"

#include <cstdlib>
#include <fstream>

namespace veltrix::platform {

TimingLog& TimingLog::instance() {
  // The path is read just once, when this static is built on the first call.
  static TimingLog log([] {
    const char* path = std::getenv("VELTRIX_TIMING");
    return std::string(path != nullptr ? path : "");
  }());
  return log;
}

TimingLog::TimingLog(const std::string& path) : m_start(Clock::now()) {
  if (path.empty()) return;
  m_file = std::fopen(path.c_str(), "w");
  if (m_file != nullptr) write("start epoch_ms=" + std::to_string(epochMilliseconds()));
}

TimingLog::~TimingLog() {
  if (m_file != nullptr) std::fclose(m_file);
}

void TimingLog::write(std::string_view text) {
  if (m_file == nullptr) return;
  // The precision limits the output to the view's own length, since a string_view need not end in
  // a NUL.
  std::fprintf(m_file, "%.3f %.*s\n", millisecondsSince(m_start), static_cast<int>(text.size()),
               text.data());
  std::fflush(m_file);
}

double TimingLog::millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long long TimingLog::epochMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

long TimingLog::residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = -1;
      status >> kb;
      return kb;
    }
    // Drops the rest of this line, so that the next word read is a key again.
    status.ignore(4096, '\n');
  }
  return -1;
}

}  // namespace veltrix::platform
