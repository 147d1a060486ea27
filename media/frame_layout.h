#pragma once
// Where the dictionary window's children sit on its background picture, and
// how the picture follows them when the window is resized.
//
// The background design is drawn for a client area of 588 x 397 pixels, its
// window mapped onto (12, 0)-(576, 389) of that area. Its frames (the named
// rectangles below) are where the children sit at that size. At other sizes
// the picture is not stretched uniformly: it is cut into groups that keep
// their pixel size and move as whole, and the gaps between them stretch.
//
//   x: the left group (word box, sound button, left edge of the entry view)
//      moves by dLeft, the right group (Back button, right edge of the entry
//      view) by dRight; the middle of the header band, the margins and,
//      below the band, the whole width between the entry view's edges stretch.
//   y: the top group (band, word box, Back button, top edge of the entry
//      view) moves by dTop, the bottom group (bottom edge of the entry view,
//      the title under it) by dBottom; the entry view and the margins stretch.
//
// dLeft = -cx/2, dTop = -cy/2, dRight = W - 588 + cx - cx/2 and dBottom =
// H - 397 + cy - cy/2, with cx = (W - 588) / 272 * -19 and cy = (H - 397) /
// 210 * -22 truncated toward zero: the children keep their sizes (the entry
// view takes the rest) and the margins grow by about 9.5 pixels per 272 of
// width and 11 per 210 of height. Because the children and the picture go
// through the same map, every child stays inside the frame drawn for it.

#include <vector>

namespace veltrix::media {

inline constexpr int kDesignWidth = 588;
inline constexpr int kDesignHeight = 397;

struct FrameRect {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }  // exclusive
  int bottom() const { return top + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const FrameRect&) const = default;
};

// The frames of the design, at the design size: the rectangles the children fill.
struct FrameTable {
  FrameRect wordBox;      // the closed word box (its frame is 2 pixels taller than the box)
  FrameRect soundButton;  // the children's dictionary only; empty otherwise
  FrameRect backButton;
  FrameRect entryView;
};

const FrameTable& DesignFrames(bool children);

// One axis of the map: design coordinate -> client coordinate, linear between
// breakpoints (ascending in both), moved by the nearest end's offset beyond them.
class AxisMap {
 public:
  // Adds a breakpoint after the last; a client value below the last one's is
  // raised to it, so the map never runs backwards (at sizes below the frame's
  // minimum the gaps close up).
  void Add(double design, double client);
  double Map(double design) const;
  // Client pixels per design unit at `design` (1 inside a group).
  double Slope(double design) const;

 private:
  std::vector<std::pair<double, double>> m_points;
};

class BackgroundMap {
 public:
  // The map for a client area of width x height pixels.
  BackgroundMap(int width, int height);

  // A shape whose design y range lies within the top group is mapped with the
  // header band's x map (the word box and the Back button keep their place
  // and width); any other shape with the body's.
  bool InBand(double top, double bottom) const;
  double MapX(double x, bool band) const { return (band ? m_bandX : m_bodyX).Map(x); }
  double MapY(double y) const { return m_y.Map(y); }
  double SlopeX(double x, bool band) const { return (band ? m_bandX : m_bodyX).Slope(x); }
  double SlopeY(double y) const { return m_y.Slope(y); }

  // A design rectangle on the client, rounded to whole pixels.
  FrameRect Map(const FrameRect& r) const;

 private:
  AxisMap m_bandX;
  AxisMap m_bodyX;
  AxisMap m_y;
};

// The frames at a client size: where the children go.
FrameTable LayoutFrames(bool children, int width, int height);

}  // namespace veltrix::media
