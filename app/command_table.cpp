/*
 * Keeps the commands in one constant array and hands out views and pointers into it, so a span or
 * a row pointer stays valid for the whole run. Row order matters twice: each popup's items keep
 * the order they have here, and an id is found by scanning from the top, so the first of two rows
 * with the same id would win.
 */
#include "app/command_table.h"

#include "app/frame_client.h"

namespace veltrix::app {
namespace {

// The text after a tab is only what the menu shows; the last column is spelled separately and may
// differ, as Ctrl+Insert and Ctrl+Ins do for copying an entry. Change both together.
constexpr CommandEntry kCommands[] = {
    {kCmdSaveEntry, MenuPopup::kFile, "Save Entry &As...\tCtrl+A", "Ctrl+A"},
    {kCmdPrintEntry, MenuPopup::kFile, "&Print Entry...\tCtrl+P", "Ctrl+P"},
    {kCmdPrintPreview, MenuPopup::kFile, "Print Pre&view...", ""},
    {0, MenuPopup::kFile, "", ""},
    {kCmdPreferences, MenuPopup::kFile, "Pre&ferences...", ""},
    {0, MenuPopup::kFile, "", ""},
    {kCmdExit, MenuPopup::kFile, "E&xit\tAlt+X", "Alt+X"},
    {kCmdCopyEntry, MenuPopup::kEdit, "&Copy Entry\tCtrl+Insert", "Ctrl+Ins"},
    {kCmdCopySelection, MenuPopup::kEdit, "Cop&y Selection\tCtrl+C", "Ctrl+C"},
    {0, MenuPopup::kEdit, "", ""},
    {kCmdFindInEntry, MenuPopup::kEdit, "&Find in Entry...\tCtrl+Shift+F", "Ctrl+Shift+F"},
    {kCmdFindNext, MenuPopup::kEdit, "Find &Next\tF3", "F3"},
    {kCmdFindPrevious, MenuPopup::kEdit, "Find Pre&vious\tShift+F3", "Shift+F3"},
    {0, MenuPopup::kEdit, "", ""},
    {kCmdZoomIn, MenuPopup::kEdit, "Zoom &In\tCtrl++", "Ctrl++"},
    {kCmdZoomOut, MenuPopup::kEdit, "Zoom &Out\tCtrl+-", "Ctrl+-"},
    {kCmdZoomNormal, MenuPopup::kEdit, "No&rmal Size\tCtrl+0", "Ctrl+0"},
    // The hints of the key promise Alt+K.
    {kCmdPronunciationKey, MenuPopup::kTools, "Pronunciation &Key\tAlt+K", "Alt+K"},
    {kCmdAbbreviationKey, MenuPopup::kTools, "&Abbreviation Key", ""},
    {0, MenuPopup::kTools, "", ""},
    {kCmdHistoryPalette, MenuPopup::kTools, "&History List", ""},
    {kCmdAutoSearchPalette, MenuPopup::kTools, "&Auto Search", ""},
    {kCmdSearch, MenuPopup::kTools, "&Search\tCtrl+F", "Ctrl+F"},
    {kCmdSpeak, MenuPopup::kTools, "S&peak\tCtrl+Shift+S", "Ctrl+Shift+S"},
    {0, MenuPopup::kTools, "", ""},
    {kCmdNextDictionary, MenuPopup::kTools, "&Next Dictionary\tCtrl+D", "Ctrl+D"},
    {kCmdHelpContents, MenuPopup::kHelp, "&Contents\tF1", "F1"},
    {0, MenuPopup::kHelp, "", ""},
    {kCmdCopyright, MenuPopup::kHelp, "&Copyright...", ""},
    {kCmdAbout, MenuPopup::kHelp, "&About...", ""},
    {kCmdBack, MenuPopup::kNone, "", "Alt+Backspace"},
    {kCmdForward, MenuPopup::kNone, "", "Alt+Right"},
    {kCmdCopyPicture, MenuPopup::kNone, "", ""},
};

}  // namespace

std::span<const CommandEntry> CommandTable() {
  return kCommands;
}

std::string_view PopupTitle(MenuPopup popup) {
  // With no default label, a compiler can warn when a new popup lacks its case.
  switch (popup) {
    case MenuPopup::kFile:
      return "&File";
    case MenuPopup::kEdit:
      return "&Edit";
    case MenuPopup::kTools:
      return "&Tools";
    case MenuPopup::kHelp:
      return "&Help";
    case MenuPopup::kNone:
      break;
  }
  return "";
}

const CommandEntry* FindCommand(int id) {
  // Separators share id 0; without this test a lookup of 0 would return the separator after Print
  // Preview.
  if (id == 0) return nullptr;
  for (const CommandEntry& entry : kCommands) {
    // The address is that of the array's row because the loop variable is a reference; a copy
    // would leave a dangling pointer.
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

}  // namespace veltrix::app
