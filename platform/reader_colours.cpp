#include "platform/reader_colours.h"

#include <QApplication>

namespace veltrix::platform {

const ReaderColours& Colours() {
  static const ReaderColours colours;
  return colours;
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
      {QPalette::BrightText, c.light},
      {QPalette::Light, c.light},
      {QPalette::Midlight, c.face},
      {QPalette::Mid, c.shadow},
      {QPalette::Dark, c.shadow},
      {QPalette::Shadow, c.frame},
      {QPalette::Highlight, c.highlight},
      {QPalette::HighlightedText, c.highlightedText},
      {QPalette::ToolTipBase, QColor(255, 255, 225)},
      {QPalette::ToolTipText, c.text},
      {QPalette::PlaceholderText, c.disabledText},
      {QPalette::Link, QColor(0, 0, 255)},
      {QPalette::LinkVisited, QColor(128, 0, 128)},
  };
  for (const auto& r : roles) palette.setColor(r.role, r.colour);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(QPalette::Disabled, role, c.disabledText);
  return palette;
}

void UseReaderColours() {
  QApplication::setPalette(ReaderPalette());
}

}  // namespace veltrix::platform
