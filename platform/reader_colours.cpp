/*
 * Holds the choice between the light and the dark colour set and makes the application's palette
 * from the one in use. UseReaderColours notes whether the desktop was dark, switches g_dark and
 * installs what ReaderPalette builds; Colours() then hands the same set to widgets that paint
 * themselves. DesktopIsDark answers from the note once it has been taken.
 */
#include "platform/reader_colours.h"

#include <QApplication>

namespace veltrix::platform {

namespace {

bool g_dark = false;
// The desktop's palette before the reader's replaced it.
bool g_desktopKnown = false;
bool g_desktopDark = false;

bool PaletteIsDark(const QPalette& palette) {
  // Lightness runs from 0 to 255: the dark set's base gives 30, the light set's white 255.
  return palette.color(QPalette::Active, QPalette::Base).lightness() < 110;
}

}  // namespace

const ReaderColours& LightColours() {
  static const ReaderColours colours;
  return colours;
}

const ReaderColours& DarkColours() {
  // Every field is named here: one left out would take the light default from the header.
  static const ReaderColours colours{
      .face{45, 45, 45},
      .shadow{20, 20, 20},
      .light{90, 90, 90},
      .frame{0, 0, 0},
      .text{230, 230, 230},
      .disabledText{150, 150, 150},
      .base{30, 30, 30},
      .baseText{230, 230, 230},
      .highlight{38, 79, 120},
      .highlightedText{255, 255, 255},
      .caption{38, 79, 120},
      .captionText{255, 255, 255},
      .page{30, 30, 30},
  };
  return colours;
}

const ReaderColours& Colours() {
  // A reference kept across UseReaderColours stays with its old set, so call this again after a
  // switch.
  return g_dark ? DarkColours() : LightColours();
}

bool DarkColoursInUse() {
  return g_dark;
}

QPalette ReaderPalette() {
  const ReaderColours& c = Colours();
  QPalette palette(c.face);
  const struct {
    QPalette::ColorRole role;
    QColor colour;
  } roles[] = {
      {QPalette::Window, c.face},
      {QPalette::WindowText, c.text},
      {QPalette::Button, c.face},
      {QPalette::ButtonText, c.text},
      {QPalette::Base, c.base},
      {QPalette::AlternateBase, c.base},
      {QPalette::Text, c.baseText},
      {QPalette::BrightText, g_dark ? QColor(255, 120, 120) : c.light},
      {QPalette::Light, c.light},
      {QPalette::Midlight, c.face},
      {QPalette::Mid, c.shadow},
      {QPalette::Dark, c.shadow},
      {QPalette::Shadow, c.frame},
      {QPalette::Highlight, c.highlight},
      {QPalette::HighlightedText, c.highlightedText},
      {QPalette::ToolTipBase, g_dark ? c.face : QColor(255, 255, 225)},
      {QPalette::ToolTipText, c.text},
      {QPalette::PlaceholderText, c.disabledText},
      {QPalette::Link, g_dark ? QColor(120, 170, 255) : QColor(0, 0, 255)},
      {QPalette::LinkVisited, g_dark ? QColor(190, 150, 255) : QColor(128, 0, 128)},
  };
  // setColor without a group writes all the groups, so the disabled greys must come after this
  // loop.
  for (const auto& r : roles) palette.setColor(r.role, r.colour);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(QPalette::Disabled, role, c.disabledText);
  return palette;
}

void UseReaderColours(bool dark) {
  if (!g_desktopKnown) {
    // Read before the first setPalette below; a later reading would find the reader's own palette
    // instead of the desktop's.
    g_desktopDark = PaletteIsDark(QApplication::palette());
    g_desktopKnown = true;
  }
  // Set first, because ReaderPalette() picks its colours by this flag.
  g_dark = dark;
  QApplication::setPalette(ReaderPalette());
}

bool DesktopIsDark() {
  return g_desktopKnown ? g_desktopDark : PaletteIsDark(QApplication::palette());
}

}  // namespace veltrix::platform
