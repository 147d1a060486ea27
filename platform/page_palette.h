#pragma once
// The desktop palette the reader's windows take when the user chose a dark
// page on a light desktop (Preferences), and the light one back. One place
// for both, so that the controls and the entry page agree on what dark is.

#include <QPalette>

namespace veltrix::platform {

// A dark palette whose text roles read on their backgrounds with a contrast
// of at least 4.5:1 in every colour group.
QPalette DarkPalette();

// Whether a palette is dark: its base (the background of text) is.
bool IsDarkPalette(const QPalette& palette);

}  // namespace veltrix::platform
