/*
 * Adjusts text colours so that they stay legible on a given page colour. Legibility is judged by a
 * contrast ratio computed from linearised channels, while the adjustment is made in HSL, so
 * lightness can move while hue and saturation stay put. A whole colour table is converted entry by
 * entry through the single-colour routine. Nothing here keeps state between calls.
 */
#include "document/page_colours.h"

#include <algorithm>
#include <cmath>

namespace veltrix::document {
namespace {

// Undoes the sRGB transfer curve, because luminance weights apply to linear light: channel 128
// gives about 0.216, not 0.5.
double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t Channel(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

struct Hsl {
  double h = 0, s = 0, l = 0;
};

Hsl ToHsl(TColour c) {
  const double r = c.red / 255.0, g = c.green / 255.0, b = c.blue / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  Hsl out;
  out.l = (high + low) / 2;
  const double d = high - low;
  // Greys leave with hue and saturation 0; going on would divide by a zero spread.
  if (d <= 0) return out;
  out.s = out.l > 0.5 ? d / (2 - high - low) : d / (high + low);
  if (high == r) {
    // Adding 6 when green is below blue keeps the hue from going negative before it is scaled to a
    // fraction of one turn.
    out.h = (g - b) / d + (g < b ? 6 : 0);
  } else if (high == g) {
    out.h = (b - r) / d + 2;
  } else {
    out.h = (r - g) / d + 4;
  }
  out.h /= 6;
  return out;
}

double HueChannel(double p, double q, double t) {
  // Callers pass the hue shifted by a third of a turn either way, so one wrap is enough.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

TColour FromHsl(const Hsl& c) {
  if (c.s <= 0) return TColour{Channel(c.l), Channel(c.l), Channel(c.l)};
  const double q = c.l < 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
  const double p = 2 * c.l - q;
  return TColour{Channel(HueChannel(p, q, c.h + 1.0 / 3)), Channel(HueChannel(p, q, c.h)),
                 Channel(HueChannel(p, q, c.h - 1.0 / 3))};
}

}  // namespace

double RelativeLuminance(TColour c) {
  return 0.2126 * Linear(c.red) + 0.7152 * Linear(c.green) + 0.0722 * Linear(c.blue);
}

double ContrastRatio(TColour a, TColour b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  // The 0.05 terms keep the divisor above zero for black; argument order does not matter.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColour ReadableOn(TColour colour, TColour page) {
  // Near luminance 0.18 black and white contrast about equally with the page (0.23 / 0.05 = 4.6
  // against 1.05 / 0.23 = 4.57).
  const bool darkPage = RelativeLuminance(page) < 0.18;
  Hsl hsl = ToHsl(colour);
  // Mirrors lightness first, so a dark blue at 0.25 starts from 0.75.
  if (darkPage) hsl.l = 1 - hsl.l;
  // Lighter on a dark page, darker on a light one, in small steps; white or
  // black at the end always reach the contrast on the pages we draw.
  const double step = darkPage ? 0.02 : -0.02;
  TColour out = FromHsl(hsl);
  // Sixty steps of 0.02 cover 1.2, more than the full lightness range.
  for (int i = 0; i < 60 && ContrastRatio(out, page) < kMinimumTextContrast; ++i) {
    hsl.l = std::clamp(hsl.l + step, 0.0, 1.0);
    out = FromHsl(hsl);
  }
  if (ContrastRatio(out, page) < kMinimumTextContrast)
    out = darkPage ? TColour{255, 255, 255} : TColour{0, 0, 0};
  return out;
}

// The result keeps the input's order and size, so colour indexes held by runs still fit.
std::vector<TColour> DarkPageColours(std::span<const TColour> colours, TColour page,
                                     TColour text) {
  std::vector<TColour> mapped;
  mapped.reserve(colours.size());
  for (const TColour& colour : colours) {
    if (colour.red == 0 && colour.green == 0 && colour.blue == 0) {
      mapped.push_back(text);  // the page's own text colour reads on it already
    } else {
      mapped.push_back(ReadableOn(colour, page));
    }
  }
  return mapped;
}

bool PageIsDark(PageColours choice, bool desktopDark) {
  switch (choice) {
    case PageColours::kLight:
      return false;
    case PageColours::kDark:
      return true;
    case PageColours::kFollowDesktop:
      break;
  }
  return desktopDark;
}

}  // namespace veltrix::document
