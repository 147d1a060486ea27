#pragma once
// Turns mouse-wheel deltas into whole lines to scroll. A notch of a wheel
// reports 120 (eighths of a degree); touchpads and high-resolution wheels
// report less per event, so the remainder is kept for the next event.

#include <QWheelEvent>

namespace veltrix::platform {

class WheelSteps final {
 public:
  // Lines to move for `event`, `linesPerNotch` lines per notch: positive
  // towards the end of the text, negative towards its start.
  int linesFor(const QWheelEvent& event, int linesPerNotch) {
    m_remainder += event.angleDelta().y() * linesPerNotch;
    const int lines = m_remainder / kNotch;
    m_remainder -= lines * kNotch;
    return -lines;
  }

  void reset() { m_remainder = 0; }

 private:
  static constexpr int kNotch = 120;
  int m_remainder = 0;
};

}  // namespace veltrix::platform
