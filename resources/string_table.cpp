/*
 * Keeps the reader's texts in a table built at compile time and finds them by binary search.
 * FindResourceString returns a view of the stored text itself, while LoadResourceString goes
 * through it and copies the result into a shared buffer for callers that need a terminated C
 * string. Marks such as %s and %lu come back as they stand, so filling them in is left to the
 * caller.
 */
#include "resources/string_table.h"

#include <algorithm>
#include <array>

namespace veltrix::resources {
namespace {

// The text views a string literal, so it stays valid for the whole run of the program. In a
// literal a hex escape swallows every hex digit behind it, so \xAE has to be followed by some
// other character, as it is by a blank in the entries here.
struct StringEntry {
  int id;
  std::string_view text;
};

// Sorted by number. Byte 0xAE is the registered sign in code page 1252.
constexpr StringEntry kStrings[] = {
    {5001, "Show pronunciation key (Alt+\"K\")"},
    {5002, "Select to enlarge image."},
    {5003, "Select to go to reference."},
    {5004, "Display a list of entries in the Dictionary (Alt+[DOWN ARROW])"},
    {5101, "Display the pronunciation key (Alt+\"K\")"},
    {5102, "Go back to previous entry (Alt+[BACKSPACE] or 'click Right Mouse Button')"},
    {5104, "Exit Orvandel's Tervane Dictionary\xAE on Veltrix\xAE (Alt+\"X\")"},
    {5106, "Display help contents"},
    {5107, "Copy the entry's photograph to the clipboard"},
    {5108, "Display the abbreviation key for the dictionary."},
    {5109, "Change preferences..."},
    {5110, "Save current Entry to file"},
    {5111, "Display copyright information"},
    {5112, "Display version information"},
    {5113, "Display history palette"},
    {5114, "Display Auto Search palette"},
    {5116, "Show the next installed dictionary (Ctrl+\"D\")"},
    {5130, "Go forward to the entry Back left (Alt+[RIGHT ARROW] or the mouse's forward button)"},
    {5131, "Copy the text selected in the entry (Ctrl+\"C\"); in the word box, its selected text"},
    {5132, "Make the entry's text and picture larger (Ctrl+\"+\" or Ctrl+wheel)"},
    {5133, "Make the entry's text and picture smaller (Ctrl+\"-\" or Ctrl+wheel)"},
    {5134, "Show the entry's text and picture at their normal size (Ctrl+\"0\")"},
    {5135, "Find text in the entry shown (Ctrl+Shift+\"F\")"},
    {5136, "Find the next place of the text in the entry (F3)"},
    {5137, "Find the previous place of the text in the entry (Shift+F3)"},
    {5138, "Speak the headword, or the text selected in the entry; again to stop (Ctrl+Shift+\"S\")"},
    {5500, "Orvandel's Tervane Dictionary on Veltrix"},
    {5501, "is not found in any entry."},
    {5502, " is found in %lu entries."},
    {5504, "'%s' is found in %lu entries."},
    {5505, "'%s' is found in %lu entries."},
    // The sound device's errors, 10000 + the error number.
    {10261, "The sound device does not know this command."},
    {10262, "The sound device reports a hardware error."},
    {10263, "No sound is open under this name."},
    {10273, "A sound command lacks an argument."},
    {10275, "Cannot find the file '%s'."},
    {10282, "The play position lies outside the recording."},
    {10289, "A sound is already open under this name."},
    {10296,
     "The file '%s' cannot be played on the specified MCI device. The file may be corrupt, or not "
     "in the correct format."},
    {10320, "No sound output is available to play the recording."},
    {10322, "No sound output plays the recording's format."},
    {24323, "Copy current entry to the clipboard"},
    {24337, "Print the current entry (Ctrl+\"P\")"},
    {24338, "Preview the pages of the current entry before printing"},
    {24351, "Perform a Boolean Search"},
};

}  // namespace

std::optional<std::string_view> FindResourceString(int id) {
  // This finds the first entry whose number is not below `id`, which works only while kStrings
  // stays ascending; an entry added out of order could make itself or its neighbours unfindable.
  const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                   [](const StringEntry& e, int key) { return e.id < key; });
  // A gap in the numbers lands on the next entry: 5103 stops at 5104 and gives nothing. The end is
  // tested first because it must not be dereferenced.
  if (it == std::end(kStrings) || it->id != id) return std::nullopt;
  return it->text;
}

const char* LoadResourceString(int id) {
  static std::array<char, kResourceBufferSize> buffer{};
  // An empty view of "" rather than a null one: copying from a null pointer is
  // undefined even for no bytes.
  const std::string_view text = FindResourceString(id).value_or(std::string_view(""));
  // One byte is held back for the terminator, so a text of 4001 bytes or more is cut to 4000.
  const std::size_t n = std::min(text.size(), buffer.size() - 1);
  std::copy_n(text.begin(), n, buffer.begin());
  // The buffer is not cleared between calls, so without this NUL a short text would run on into
  // the rest of a longer one loaded before it.
  buffer[n] = '\0';
  return buffer.data();
}

}  // namespace veltrix::resources
