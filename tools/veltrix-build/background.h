#pragma once
// The background picture "quorvane.wmf" of a data directory: a frame design
// drawn at the dictionary window's default client size, 588 x 397 pixels,
// with a frame around each place where the window puts a child there (the
// word box, the Back button, the entry view and, for the children's
// dictionary, the sound button). The window plays the picture onto that
// area less 12 pixels left and right and 8 at the bottom, so the picture's
// window is set to that area (origin 12, 0; extent 564 x 389) and its logical
// units are client pixels at the default size; at other sizes the window
// moves the picture's parts with its children (media/frame_layout.h).

#include <cstdint>
#include <vector>

#include "media/frame_layout.h"

namespace veltrix::build {

constexpr int kBackgroundWidth = media::kDesignWidth;
constexpr int kBackgroundHeight = media::kDesignHeight;

struct BackgroundRect {
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool empty() const { return right <= left || bottom <= top; }
  bool operator==(const BackgroundRect&) const = default;
};

// Where the children sit at the default client size.
struct BackgroundLayout {
  BackgroundRect wordBox;      // the closed word box
  BackgroundRect soundButton;  // empty for the main dictionary
  BackgroundRect backButton;
  BackgroundRect entryView;
};

BackgroundLayout DefaultBackgroundLayout(bool children);

// The metafile, with the 22-byte placeable header when `placeable`.
std::vector<std::uint8_t> MakeBackground(bool children, bool placeable = true);

}  // namespace veltrix::build
