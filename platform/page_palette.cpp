/*
 * Builds a dark palette as a plain value for the caller to apply, and tells whether a palette is
 * dark by its Base colour.
 */
#include "platform/page_palette.h"

namespace veltrix::platform {

QPalette DarkPalette() {
  const QColor window(45, 45, 45);
  const QColor base(30, 30, 30);
  const QColor text(230, 230, 230);
  const QColor disabled(150, 150, 150);
  // This constructor derives the other roles from the one colour, so a role the loop does not set
  // still has a colour derived from window.
  QPalette palette(window);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // Disabled differs from the other two groups in WindowText, Text and ButtonText; the remaining
    // roles are the same in all three.
    const bool off = group == QPalette::Disabled;
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, off ? disabled : text);
    palette.setColor(group, QPalette::Base, base);
    palette.setColor(group, QPalette::AlternateBase, QColor(40, 40, 40));
    palette.setColor(group, QPalette::Text, off ? disabled : text);
    palette.setColor(group, QPalette::PlaceholderText, disabled);
    palette.setColor(group, QPalette::Button, QColor(55, 55, 55));
    palette.setColor(group, QPalette::ButtonText, off ? disabled : text);
    palette.setColor(group, QPalette::BrightText, QColor(255, 120, 120));
    palette.setColor(group, QPalette::Highlight, QColor(38, 79, 120));
    palette.setColor(group, QPalette::HighlightedText, QColor(255, 255, 255));
    palette.setColor(group, QPalette::ToolTipBase, QColor(60, 60, 60));
    palette.setColor(group, QPalette::ToolTipText, text);
    palette.setColor(group, QPalette::Link, QColor(120, 170, 255));
    palette.setColor(group, QPalette::LinkVisited, QColor(190, 150, 255));
    palette.setColor(group, QPalette::Light, QColor(80, 80, 80));
    palette.setColor(group, QPalette::Midlight, QColor(65, 65, 65));
    palette.setColor(group, QPalette::Mid, QColor(40, 40, 40));
    palette.setColor(group, QPalette::Dark, QColor(20, 20, 20));
    palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
  }
  return palette;
}

bool IsDarkPalette(const QPalette& palette) {
  // lightness() is the mean of the largest and the smallest channel, 0 to 255: a base of 30, 30,
  // 30 gives 30 and counts as dark, white gives 255 and does not.
  return palette.color(QPalette::Active, QPalette::Base).lightness() < 110;
}

}  // namespace veltrix::platform
