#pragma once
// The reader's colours: the one source every control and page takes its
// colours from. The reader keeps its own chiselled look in one of two sets,
// light (the light-grey faces and the white page) or dark (the dark page that
// Preferences choose, or a dark desktop when they follow it), never a mix of
// the desktop's palette with its own fixed faces, which would turn some text
// white on grey and some lists dark beside white ones. UseReaderColours gives
// the whole application the palette made from the set in use; widgets that
// paint themselves read the same colours here. Every text colour reads on its
// background at 4.5:1 or more in both sets.

#include <QColor>
#include <QPalette>

namespace veltrix::platform {

struct ReaderColours {
  QColor face{192, 192, 192};    // controls, dialogs, palettes
  QColor shadow{128, 128, 128};  // the dark edge of the 3D look
  QColor light{255, 255, 255};   // its light edge
  QColor frame{0, 0, 0};         // the black lines of frames and borders
  QColor text{0, 0, 0};          // text on the face
  QColor disabledText{128, 128, 128};
  QColor base{255, 255, 255};  // lists and edit boxes
  QColor baseText{0, 0, 0};
  QColor highlight{0, 0, 128};  // the selected line
  QColor highlightedText{255, 255, 255};
  QColor caption{0, 0, 128};  // the palettes' captions
  QColor captionText{255, 255, 255};
  QColor page{255, 255, 255};  // the paper of the entry page
};

// The set in use (light until UseReaderColours chooses the dark one).
const ReaderColours& Colours();
// The two sets.
const ReaderColours& LightColours();
const ReaderColours& DarkColours();
bool DarkColoursInUse();

// The colours as a palette, the same in every colour group but for the
// grey of disabled text.
QPalette ReaderPalette();

// Gives the application the palette of the light or the dark set, and makes
// that set the one in use. Needs a QApplication.
void UseReaderColours(bool dark = false);

// Whether the desktop's own palette, as the application had it before the
// first UseReaderColours, is dark.
bool DesktopIsDark();

}  // namespace veltrix::platform
