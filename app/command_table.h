#pragma once
// The reader's commands as one table: the menu bar (its items in order,
// separators included) and the keyboard accelerators are both built from it.
// A command's status-bar hint is the string of the same number.

#include <span>
#include <string_view>

namespace veltrix::app {

enum class MenuPopup { kNone, kFile, kEdit, kTools, kHelp };

struct CommandEntry {
  int id;                     // command id; 0 for a separator
  MenuPopup popup;            // kNone: not on the menu (accelerator or DDE only)
  std::string_view text;      // menu item text; after a tab, the accelerator as shown
  std::string_view shortcut;  // the accelerator in portable key-sequence form, or empty
};

// Every command and separator, in menu order within each popup.
std::span<const CommandEntry> CommandTable();

// The title of a popup of the menu bar.
std::string_view PopupTitle(MenuPopup popup);

// The table row of command `id`, or null.
const CommandEntry* FindCommand(int id);

}  // namespace veltrix::app
