#include "media/frame_layout.h"

#include <algorithm>
#include <cmath>

namespace veltrix::media {

namespace {

// Where the design's groups end, in design units. The grey margins outside
// the picture (12 at the left and right, 8 at the bottom) give up their width
// when the window is made smaller; the panel grows just inside its border
// (clear of the corner ornaments) when the window is made larger.
constexpr double kLeftMargin = 12, kLeftGrowFrom = 16, kLeftGrowTo = 17;
constexpr double kRightGrowFrom = 571, kRightGrowTo = 572, kRightMargin = 576;
constexpr double kTopMargin = 12, kTopGrowFrom = 6, kTopGrowTo = 11;
constexpr double kBottomGrowFrom = 381, kBottomGrowTo = 385, kBottomMargin = 389;
// The gold outline and the bevel around a frame, and the plate under the Back button.
constexpr int kFrameOutline = 4;
constexpr int kBackPlate = 8;

FrameTable MakeDesignFrames(bool children) {
  // The entry view at (29, 59), 527 x 294; the word box 2 pixels right of its
  // left edge (30 with the sound button before it), the Back button at its
  // right edge, both in the header band.
  FrameTable t;
  t.entryView = {29, 59, 527, 294};
  if (children) {
    t.soundButton = {31, 28, 23, 20};
    t.wordBox = {59, 28, 180, 22};
  } else {
    t.wordBox = {31, 28, 180, 22};
  }
  t.backButton = {526, 24, 30, 30};
  return t;
}

// The low end of an axis: the margin shrinks, or the panel grows, by `offset`.
void AddLowEnd(AxisMap& map, double offset, double margin, double growFrom, double growTo) {
  map.Add(0, 0);
  if (offset < 0) {
    map.Add(margin, margin + offset);
  } else {
    map.Add(growFrom, growFrom);
    map.Add(growTo, growTo + offset);
  }
}

// The high end: from the last group (moved by `offset`) to the client's edge
// (moved by `edgeOffset`, the size's difference from the design's).
void AddHighEnd(AxisMap& map, double offset, double edgeOffset, double growFrom, double growTo,
                double margin, double designSize) {
  if (edgeOffset < offset) {
    map.Add(margin, margin + offset);
  } else {
    map.Add(growFrom, growFrom + offset);
    map.Add(growTo, growTo + edgeOffset);
  }
  map.Add(designSize, designSize + edgeOffset);
}

}  // namespace

const FrameTable& DesignFrames(bool children) {
  static const FrameTable kMain = MakeDesignFrames(false);
  static const FrameTable kChildren = MakeDesignFrames(true);
  return children ? kChildren : kMain;
}

void AxisMap::Add(double design, double client) {
  if (!m_points.empty()) client = std::max(client, m_points.back().second);
  m_points.emplace_back(design, client);
}

double AxisMap::Map(double design) const {
  if (m_points.empty()) return design;
  if (design <= m_points.front().first)
    return design - m_points.front().first + m_points.front().second;
  for (std::size_t i = 1; i < m_points.size(); ++i) {
    const auto& [d0, c0] = m_points[i - 1];
    const auto& [d1, c1] = m_points[i];
    if (design <= d1) return d1 > d0 ? c0 + (design - d0) * (c1 - c0) / (d1 - d0) : c1;
  }
  return design - m_points.back().first + m_points.back().second;
}

double AxisMap::Slope(double design) const {
  for (std::size_t i = 1; i < m_points.size(); ++i) {
    const auto& [d0, c0] = m_points[i - 1];
    const auto& [d1, c1] = m_points[i];
    if (design < d1 && d1 > d0) return design < d0 ? 1.0 : (c1 - c0) / (d1 - d0);
  }
  return 1.0;
}

BackgroundMap::BackgroundMap(int width, int height) {
  const int cx = static_cast<int>((width - kDesignWidth) / 272.0 * -19.0);
  const int cy = static_cast<int>((height - kDesignHeight) / 210.0 * -22.0);
  const double left = -(cx / 2);
  const double top = -(cy / 2);
  const double right = width - kDesignWidth + cx - cx / 2;
  const double bottom = height - kDesignHeight + cy - cy / 2;

  // The header band's groups hold the word box (and sound button) of either
  // dictionary and the Back button with its plate.
  const FrameTable& main = DesignFrames(false);
  const FrameTable& children = DesignFrames(true);
  const double bandLeftEnd =
      std::max({main.wordBox.right(), children.wordBox.right(), children.soundButton.right()}) +
      kFrameOutline;
  const double bandRightStart = main.backButton.left - kBackPlate;
  const FrameRect& view = main.entryView;

  for (const bool band : {true, false}) {
    AxisMap& x = band ? m_bandX : m_bodyX;
    AddLowEnd(x, left, kLeftMargin, kLeftGrowFrom, kLeftGrowTo);
    x.Add(view.left, view.left + left);
    if (band) {
      x.Add(bandLeftEnd, bandLeftEnd + left);
      x.Add(bandRightStart, bandRightStart + right);
    }
    x.Add(view.right(), view.right() + right);
    AddHighEnd(x, right, width - kDesignWidth, kRightGrowFrom, kRightGrowTo, kRightMargin,
               kDesignWidth);
  }
  AddLowEnd(m_y, top, kTopMargin, kTopGrowFrom, kTopGrowTo);
  m_y.Add(view.top, view.top + top);
  m_y.Add(view.bottom(), view.bottom() + bottom);
  AddHighEnd(m_y, bottom, height - kDesignHeight, kBottomGrowFrom, kBottomGrowTo, kBottomMargin,
             kDesignHeight);
}

bool BackgroundMap::InBand(double top, double bottom) const {
  return top >= 0 && bottom <= DesignFrames(false).entryView.top;
}

FrameRect BackgroundMap::Map(const FrameRect& r) const {
  const bool band = InBand(r.top, r.bottom());
  const int left = static_cast<int>(std::lround(MapX(r.left, band)));
  const int top = static_cast<int>(std::lround(MapY(r.top)));
  const int right = static_cast<int>(std::lround(MapX(r.right(), band)));
  const int bottom = static_cast<int>(std::lround(MapY(r.bottom())));
  return {left, top, right - left, bottom - top};
}

FrameTable LayoutFrames(bool children, int width, int height) {
  const BackgroundMap map(width, height);
  const FrameTable& design = DesignFrames(children);
  FrameTable t;
  t.wordBox = map.Map(design.wordBox);
  if (!design.soundButton.empty()) t.soundButton = map.Map(design.soundButton);
  t.backButton = map.Map(design.backButton);
  t.entryView = map.Map(design.entryView);
  return t;
}

}  // namespace veltrix::media
