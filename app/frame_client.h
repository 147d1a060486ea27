#pragma once
// What the main frame asks of its client window (the dictionary window), and
// what the client may ask of the frame. Commands are the numeric ids of the
// menu, the accelerators and the status-bar hints.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/back_record.h"
#include "app/settings.h"

namespace veltrix::app {

// Command ids of menu 200 and accelerators 100.
enum Command : int {
  kCmdLinkFollowed = 5000,  // a link of the entry view, sent to its owner
  kCmdPronunciationKey = 5101,
  kCmdBack = 5102,
  kCmdExit = 5104,
  kCmdHelpContents = 5106,
  kCmdCopyPicture = 5107,
  kCmdAbbreviationKey = 5108,
  kCmdPreferences = 5109,
  kCmdSaveEntry = 5110,
  kCmdCopyright = 5111,
  kCmdAbout = 5112,
  kCmdHistoryPalette = 5113,
  kCmdAutoSearchPalette = 5114,
  kCmdNextDictionary = 5116,  // the next installed dictionary, in the chooser's order
  // The reader's own commands beyond the original table; their keys are none
  // the table above uses.
  kCmdForward = 5130,
  kCmdCopySelection = 5131,
  kCmdZoomIn = 5132,
  kCmdZoomOut = 5133,
  kCmdZoomNormal = 5134,
  kCmdFindInEntry = 5135,
  kCmdFindNext = 5136,
  kCmdFindPrevious = 5137,
  kCmdSpeak = 5138,
  kCmdCopyEntry = 24323,
  kCmdPrintEntry = 24337,
  kCmdPrintPreview = 24338,
  kCmdSearch = 24351,
};

// The frame's side, handed to the client when the frame is built.
class FrameServices {
 public:
  virtual ~FrameServices() = default;
  // Shows `text` in the status bar and keeps it as the text that comes back
  // after a menu or control hint.
  virtual void SetStatusText(const std::string& text) = 0;
  // The coding of the status texts from now on: code page 1252, or UTF-8
  // while the dictionary shown has a UTF-8 word list (its status line quotes
  // headwords).
  virtual void SetStatusTextCoding(bool utf8) { (void)utf8; }
  // Shows a hint without replacing the kept text; an empty hint shows the kept text again.
  virtual void SetHintText(const std::string& hint) = 0;
  // The history, the Back path or the settings record changed: they are
  // saved at once (`now`, after Preferences) or a little later, so that a
  // session that ends without closing loses little of them.
  virtual void SessionChanged(bool now) { (void)now; }
  // The title of the dictionary shown, for the window title.
  virtual void SetDictionaryTitle(const std::string& title) { (void)title; }
};

// The installed dictionaries as the Dictionaries menu lists them, and the
// choice of one; the program that knows them supplies it.
struct DictionaryMenuItem {
  std::string title;
  bool current = false;   // the one shown: checked
  bool compiled = true;   // false: compiled when chosen, marked in the menu
};
class DictionaryChoices {
 public:
  virtual ~DictionaryChoices() = default;
  virtual std::vector<DictionaryMenuItem> Items() const = 0;
  // Shows item `index`; compiling it first may take a while.
  virtual void Choose(std::size_t index) = 0;
};

class FrameClient {
 public:
  virtual ~FrameClient() = default;

  virtual void AttachFrame(FrameServices& frame) = 0;
  // A command from the menu or an accelerator; false when the client does not handle it.
  virtual bool HandleCommand(int id) = 0;
  // Whether a command is enabled and checked; nothing when the client does not handle it.
  virtual std::optional<bool> CommandEnabled(int id) const = 0;
  virtual std::optional<bool> CommandChecked(int id) const = 0;

  // At close, in this order: the palettes' placement into the settings, the
  // entry on display pushed as the newest Back record; then the frame saves
  // the settings with the history list and the Back path below.
  virtual void CollectPalettePlacement(Settings& settings) = 0;
  virtual void PushCurrentEntry() = 0;
  virtual const HistoryListModel* HistoryList() const = 0;
  virtual const TPrevious* BackList() const = 0;
  // The Back path as PushCurrentEntry would leave it, without changing it:
  // what a save during the session writes.
  virtual std::unique_ptr<TPrevious> BackListWithCurrentEntry() const {
    return CopyBackList(BackList());
  }
  // The dictionary the history and the Back path belong to, or null.
  virtual const HistoryOwner* HistoryDictionary() const { return nullptr; }
  // Its stable name (empty: the record's section holds its records), and the
  // records of the other dictionaries shown during the session, each saved
  // into its own section (HistorySectionFor).
  virtual std::string DictionaryName() const { return {}; }
  virtual std::vector<DictionarySession> OtherDictionarySessions() const { return {}; }
};

}  // namespace veltrix::app
