#pragma once
// Where the main frame opens, from the saved main-window placement.

#include "app/settings.h"

namespace veltrix::app {

struct FrameRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Width of the strip kept free at the frame's right for the Auto Search palette.
inline constexpr int kPaletteStrip = 108;
// Within this many pixels of the screen's edge a saved position counts as unset.
inline constexpr int kEdgeMargin = 20;
// The frame cannot be made smaller than this.
inline constexpr int kMinFrameWidth = 415;
inline constexpr int kMinFrameHeight = 306;

// The saved rectangle (a size below the minimum raised to it, as the frame
// cannot be smaller), unless its left or top lies within kEdgeMargin pixels
// of the screen's right or bottom edge or beyond (the settings default of
// 30000 always does) or the whole rectangle lies within kEdgeMargin pixels of
// the left or top edge or beyond: then the saved size centred in the part of
// the screen left of the palette strip (divisions truncate toward zero).
FrameRect InitialFramePlacement(const Placement& saved, int screenWidth, int screenHeight);

// The main placement to open with. A placement that was never saved (the
// load defaults: position unset, 486 x 448) gets the default size scaled with
// the screen: by its logical DPI over 96, and further so that the frame takes
// two thirds of the available height, but never below the default size nor
// beyond the available area left of the palette strip. Any other placement
// is returned as it is. The position stays unset, so the frame is centred.
Placement FirstStartPlacement(const Placement& saved, int availableWidth, int availableHeight,
                              double logicalDpi);

}  // namespace veltrix::app
