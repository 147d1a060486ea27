#pragma once
// A reader script: a small list of user actions that the reader performs
// after start, one per event-loop turn, so that it can be driven without a
// person (the end-to-end test, bench/reader_timing.sh). The reader runs one
// when the environment variable VELTRIX_SCRIPT names a file.
//
// One command per line; blank lines and lines starting with '#' are skipped:
//   type TEXT       types TEXT into the word box, one key press per character
//                   (each timed into the timing log)
//   input TEXT      gives the word box TEXT as an input method commits it
//                   (TEXT read as UTF-8, so any script), and writes the
//                   field's text into the timing log
//   key NAME        one key press in the word box: Return, Down, Up, PageDown,
//                   PageUp, Escape, Backspace
//   choose WORD     puts WORD into the word box and chooses it, as the word
//                   box does for a text it is sent
//   lookup WORD     looks WORD up as a clicked cross reference is
//   position N      shows the entry at word-list position N
//   press CONTROL KEYS
//                   gives CONTROL (wordbox, back, sound, entry) the focus and
//                   presses KEYS there, a key with modifiers as in
//                   "Alt+Down" or "Ctrl+End"; a control that cannot take the
//                   focus (a disabled button) is skipped
//   back            the Back command (5102)
//   forward         the Forward command (Alt+Right)
//   drag FROM TO    drags with the left button in the entry from the first
//                   letter of the first FROM in its text to the last letter
//                   of the first TO after it, as a user selects a passage
//   clipboard       writes the clipboard's forms into the timing log: its
//                   text and the sizes of its HTML and RTF
//   palette NAME    shows the palette NAME (auto, history, results) as its
//                   Tools menu command does when it is hidden
//   line NAME N     chooses line N of palette NAME as the user does from the
//                   keyboard: a committed selection in the Auto Search and
//                   Search Results lists, Enter in the History List
//   search QUERY    the Search command (Ctrl+F), QUERY typed into its dialog
//                   and Find pressed
//   command ID      any command of the menu, through the frame (disabled ones
//                   do nothing)
//   save PATH       Save Entry As, its dialog answered with PATH and the file
//                   type PATH's extension names (.txt DOS Text, else RTF)
//   print FILE      Print Entry, its print dialog answered with a PDF file
//   dictionary TITLE
//                   chooses the dictionary whose title starts with TITLE from
//                   Tools > Dictionaries; while one compiles for its first
//                   use the script waits, as the user does
//   cancel          presses Cancel in the progress dialog of a compiling
//                   dictionary
//   resize W H      sizes the frame
//   move X Y        moves the frame
//   wait MS         pauses (at most 60000 ms)
//   memory          writes the resident memory into the timing log
//   close           closes the frame as the user does (the settings are saved)
// A line that is none of these is reported on standard error and skipped.
// Words and queries are in the coding of the dictionary's word list: code
// page 1252, or UTF-8 for a dictionary whose headwords are UTF-8.
// The script only does what a user could do at the window.

#include <QObject>

#include <functional>

#include <string>
#include <string_view>
#include <vector>

class QDialog;

namespace veltrix::app {
class SDIDecFrame;
}
namespace veltrix::page {
class TDictionaryWindow;
}

namespace veltrix::reader {

struct ScriptCommand {
  std::string verb;
  std::string argument;
  int line = 0;
};

// The commands of a script text; comments and blank lines dropped.
std::vector<ScriptCommand> ParseScript(std::string_view text);

class ReaderScript final : public QObject {
  Q_OBJECT

 public:
  ReaderScript(std::vector<ScriptCommand> commands, page::TDictionaryWindow& window,
               app::SDIDecFrame& frame);

  // Runs the commands from the next event-loop turn on.
  void start();

 private:
  void runNext();
  void run(const ScriptCommand& command);
  void sendKey(int key, const QString& text, const std::string& label);
  void press(const ScriptCommand& command);
  // Routes a command whose dialog `answer` fills in and accepts.
  void answerDialog(int commandId, const std::function<void(QDialog&)>& answer);
  void showPalette(const std::string& name);
  void chooseLine(const std::string& argument);
  void search(const std::string& query);
  void drag(const std::string& argument);
  void chooseDictionary(const std::string& title);

  std::vector<ScriptCommand> m_commands;
  std::size_t m_next = 0;
  page::TDictionaryWindow& m_window;
  app::SDIDecFrame& m_frame;
};

}  // namespace veltrix::reader
