#pragma once
// The entry's text colours on a dark page: every text colour of a document
// is replaced by one of the same hue that reads on the page with a contrast
// ratio of at least 4.5:1 (relative luminance and contrast ratio as WCAG 2
// defines them). The light page the documents are written for (and that
// print and export keep) takes them as they are; pictures are not text and
// keep their colours. The pages' own colours are the reader's
// (platform/reader_colours.h).

#include <cstdint>
#include <span>
#include <vector>

#include "document/tmz_file.h"

namespace veltrix::document {

// What the user chose in Preferences; the settings keep its number.
enum class PageColours : std::uint8_t { kFollowDesktop = 0, kLight = 1, kDark = 2 };

// The least contrast of text against its page.
inline constexpr double kMinimumTextContrast = 4.5;

// Relative luminance, 0 (black) to 1 (white).
double RelativeLuminance(TColour colour);
// (L1 + 0.05) / (L2 + 0.05), the lighter over the darker: 1 to 21.
double ContrastRatio(TColour a, TColour b);

// A colour of the same hue as `colour` that reads on `page` with at least
// the minimum contrast: its lightness mirrored for a page darker than mid
// grey, then moved away from the page's lightness as far as needed.
TColour ReadableOn(TColour colour, TColour page);

// A document's colour table for a dark `page`: each colour ReadableOn it.
// Black, the plain text of a document, becomes the page's `text` colour
// (which must read on it: the reader's colour sets are tested for it).
std::vector<TColour> DarkPageColours(std::span<const TColour> colours, TColour page,
                                     TColour text);

// Whether the page is dark for a choice and the desktop's own darkness.
bool PageIsDark(PageColours choice, bool desktopDark);

}  // namespace veltrix::document
