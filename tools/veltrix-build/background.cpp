#include "tools/veltrix-build/background.h"

#include "media/frame_layout.h"
#include "media/metafile.h"

namespace veltrix::build {
namespace {

using media::MetafileWriter;
using media::Rgb;
using media::WmfPoint;

constexpr std::uint16_t kSolid = 0;  // pen and brush style
constexpr std::uint16_t kNullPen = 5;
constexpr std::uint16_t kNullBrush = 1;
constexpr std::uint16_t kTransparent = 1;
constexpr std::uint16_t kTextCenterTop = 6;

struct Palette {
  std::uint32_t outline, panel, band, frameGold, shadow, light, plate, title;
};

constexpr Palette kMainPalette = {Rgb(0, 48, 96),    Rgb(236, 228, 204), Rgb(32, 88, 128),
                                  Rgb(200, 160, 64), Rgb(64, 64, 64),    Rgb(255, 255, 255),
                                  Rgb(24, 64, 96),   Rgb(0, 48, 96)};
constexpr Palette kChildrenPalette = {Rgb(96, 40, 0),    Rgb(255, 244, 200), Rgb(40, 140, 80),
                                      Rgb(240, 120, 40), Rgb(64, 64, 64),    Rgb(255, 255, 255),
                                      Rgb(30, 110, 60),  Rgb(150, 50, 20)};

BackgroundRect Grow(const BackgroundRect& r, std::int16_t by) {
  return {static_cast<std::int16_t>(r.left - by), static_cast<std::int16_t>(r.top - by),
          static_cast<std::int16_t>(r.right + by), static_cast<std::int16_t>(r.bottom + by)};
}

// A sunken bevel on the pixels just outside `r` (columns left - 1 and right,
// rows top - 1 and bottom): shadow above and left, light below and right.
// Line ends are not drawn, hence the ends one pixel further on.
void Bevel(MetafileWriter& w, const BackgroundRect& r, std::uint16_t shadowPen,
           std::uint16_t lightPen) {
  const auto left = static_cast<std::int16_t>(r.left - 1);
  const auto top = static_cast<std::int16_t>(r.top - 1);
  w.SelectObject(shadowPen);
  const WmfPoint topLeft[] = {
      {left, r.bottom}, {left, top}, {static_cast<std::int16_t>(r.right + 1), top}};
  w.Polyline(topLeft);
  w.SelectObject(lightPen);
  const WmfPoint bottomRight[] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, top}};
  w.Polyline(bottomRight);
}

void Diamond(MetafileWriter& w, std::int16_t x, std::int16_t y, std::int16_t r) {
  const WmfPoint points[] = {{x, static_cast<std::int16_t>(y - r)},
                             {static_cast<std::int16_t>(x + r), y},
                             {x, static_cast<std::int16_t>(y + r)},
                             {static_cast<std::int16_t>(x - r), y}};
  w.Polygon(points);
}

}  // namespace

BackgroundLayout DefaultBackgroundLayout(bool children) {
  // The frames the dictionary window puts its children in at the design size.
  const media::FrameTable& frames = media::DesignFrames(children);
  const auto rect = [](const media::FrameRect& r) {
    return BackgroundRect{static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                          static_cast<std::int16_t>(r.right()),
                          static_cast<std::int16_t>(r.bottom())};
  };
  BackgroundLayout l;
  l.wordBox = rect(frames.wordBox);
  l.soundButton = rect(frames.soundButton);
  l.backButton = rect(frames.backButton);
  l.entryView = rect(frames.entryView);
  return l;
}

std::vector<std::uint8_t> MakeBackground(bool children, bool placeable) {
  const Palette& c = children ? kChildrenPalette : kMainPalette;
  const BackgroundLayout l = DefaultBackgroundLayout(children);
  MetafileWriter w;
  w.SetWindowOrg(12, 0);
  w.SetWindowExt(kBackgroundWidth - 24, kBackgroundHeight - 8);

  const std::uint16_t outlinePen = w.CreatePen(kSolid, 2, c.outline);
  const std::uint16_t panelBrush = w.CreateBrush(kSolid, c.panel);
  const std::uint16_t bandBrush = w.CreateBrush(kSolid, c.band);
  const std::uint16_t nullPen = w.CreatePen(kNullPen, 0, 0);
  const std::uint16_t nullBrush = w.CreateBrush(kNullBrush, 0);
  const std::uint16_t goldPen = w.CreatePen(kSolid, 1, c.frameGold);
  const std::uint16_t goldBrush = w.CreateBrush(kSolid, c.frameGold);
  const std::uint16_t shadowPen = w.CreatePen(kSolid, 1, c.shadow);
  const std::uint16_t lightPen = w.CreatePen(kSolid, 1, c.light);
  const std::uint16_t plateBrush = w.CreateBrush(kSolid, c.plate);

  // The panel and the band that carries the word box and the Back button.
  w.SelectObject(outlinePen);
  w.SelectObject(panelBrush);
  w.RoundRect(14, 4, 574, 387, 28, 28);
  w.SelectObject(nullPen);
  w.SelectObject(bandBrush);
  w.RoundRect(20, 12, 568, 57, 16, 16);

  // A plate under the Back button, resting on the entry view's frame.
  w.SelectObject(plateBrush);
  w.SelectObject(goldPen);
  w.Rectangle(l.backButton.left - 4, l.backButton.top - 4, l.backButton.right + 4,
              static_cast<std::int16_t>(l.entryView.top - 3));

  // Gold outlines two pixels outside the word box (and sound button) and the entry view.
  w.SelectObject(nullBrush);
  for (const BackgroundRect& r : {l.wordBox, l.soundButton, l.entryView}) {
    if (r.empty()) continue;
    const BackgroundRect o = Grow(r, 3);
    w.Rectangle(o.left, o.top, o.right, o.bottom);
  }
  for (const BackgroundRect& r : {l.wordBox, l.soundButton, l.backButton, l.entryView}) {
    if (!r.empty()) Bevel(w, r, shadowPen, lightPen);
  }

  // Ornaments: diamonds in the panel's corners and around the title.
  w.SelectObject(goldPen);
  w.SelectObject(goldBrush);
  for (const WmfPoint& p : {WmfPoint{22, 372}, WmfPoint{566, 372}}) Diamond(w, p.x, p.y, 5);
  const std::int16_t ruleY = 372;
  w.MoveTo(34, ruleY);
  w.LineTo(170, ruleY);
  w.MoveTo(418, ruleY);
  w.LineTo(554, ruleY);
  Diamond(w, 176, ruleY, 3);
  Diamond(w, 412, ruleY, 3);

  // The title under the entry view.
  w.SetBkMode(kTransparent);
  w.SetTextAlign(kTextCenterTop);
  w.SetTextColor(c.title);
  const std::uint16_t titleFont = w.CreateFont(-14, 700, true, "Times New Roman");
  w.SelectObject(titleFont);
  w.TextOut(294, 363,
            children ? "Orvandel's Children's Dictionary" : "Orvandel's Tervane Dictionary");

  for (std::uint16_t object : {titleFont, plateBrush, lightPen, shadowPen, goldBrush, goldPen,
                               nullBrush, nullPen, bandBrush, panelBrush, outlinePen}) {
    w.DeleteObject(object);
  }
  return w.Finish(placeable);
}

}  // namespace veltrix::build
