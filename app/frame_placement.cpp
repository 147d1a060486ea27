#include "app/frame_placement.h"

#include <algorithm>

namespace veltrix::app {

FrameRect InitialFramePlacement(const Placement& saved, int screenWidth, int screenHeight) {
  FrameRect r;
  r.left = saved.left;
  r.top = saved.top;
  r.width = std::max(int{saved.right} - int{saved.left}, kMinFrameWidth);
  r.height = std::max(int{saved.bottom} - int{saved.top}, kMinFrameHeight);
  const bool pastRightOrBottom =
      r.left >= screenWidth - kEdgeMargin || r.top >= screenHeight - kEdgeMargin;
  // A rectangle saved on a screen that has since gone away at the left or top
  // would open out of reach as well.
  const bool pastLeftOrTop = r.left + r.width < kEdgeMargin || r.top + r.height < kEdgeMargin;
  if (pastRightOrBottom || pastLeftOrTop) {
    r.left = (screenWidth - (r.width + kPaletteStrip)) / 2;
    r.top = (screenHeight - r.height) / 2;
  }
  return r;
}

}  // namespace veltrix::app
