/*
 * Turns the saved main placement into the rectangle the frame opens with. FirstStartPlacement
 * comes first and enlarges only an untouched default, whose position stays at 30000.
 * InitialFramePlacement then finds that position beyond the screen's edge and centres the frame.
 */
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
    // A 486 x 448 frame on a 1920 x 1080 screen opens at left (1920 - 594) / 2 = 663 and top (1080
    // - 448) / 2 = 316.
    r.left = (screenWidth - (r.width + kPaletteStrip)) / 2;
    r.top = (screenHeight - r.height) / 2;
  }
  return r;
}

Placement FirstStartPlacement(const Placement& saved, int availableWidth, int availableHeight,
                              double logicalDpi) {
  const Placement never = Settings().main;
  if (saved.left != never.left || saved.top != never.top || saved.right != never.right ||
      saved.bottom != never.bottom)
    return saved;
  const int width = never.right - never.left;
  const int height = never.bottom - never.top;
  const double byDpi = logicalDpi > 0 ? logicalDpi / 96.0 : 1.0;
  // An available height of 1344 gives 896 / 448 = 2, so at 96 DPI the default grows to 972 x 896
  // if the width allows it.
  const double byScreen = availableHeight * 2.0 / 3.0 / height;
  const double scale = std::max({1.0, byDpi, byScreen});
  // The size is stored beside a position of 30000 in 16 bits.
  const int largest = 32767 - never.left;
  // The inner max keeps a small screen from pushing the limit below the default width.
  const int scaledWidth = std::min(
      {static_cast<int>(width * scale), std::max(width, availableWidth - kPaletteStrip), largest});
  const int scaledHeight =
      std::min({static_cast<int>(height * scale), std::max(height, availableHeight), largest});
  Placement first = saved;
  first.right = static_cast<std::int16_t>(first.left + scaledWidth);
  first.bottom = static_cast<std::int16_t>(first.top + scaledHeight);
  return first;
}

}  // namespace veltrix::app
