#pragma once
// The reader's colours: the one source every control and page takes its
// colours from. The reader keeps its own light-grey, chiselled look whatever
// the desktop's theme: a dark desktop palette would otherwise turn some text
// white on the fixed grey faces and some lists dark beside white ones.
// UseReaderColours gives the whole application the palette made from them;
// widgets that paint themselves read the same colours here.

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

const ReaderColours& Colours();

// The colours as a palette, the same in every colour group but for the
// grey of disabled text.
QPalette ReaderPalette();

// Gives the application the reader's palette. Needs a QApplication.
void UseReaderColours();

}  // namespace veltrix::platform
