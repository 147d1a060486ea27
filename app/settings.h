#pragma once
// The settings record and its persistence in one section of the settings
// file: window placement, what to remember at close, the history list and the
// Back path.
//
// Keys of the section (decimal integers unless a format is given):
//   SaveWindowPos, SaveListSizes, SaveHistory      flags, default 0
//   HistorySize                                    default 50, kept within 5..200
//   MainX MainY MainW MainH                        default 30000 30000 486 448
//   FoundX FoundY FoundW FoundH                    default 30000 30000 108 350
//   HistoryX HistoryY HistoryW HistoryH            default 30000 30000 108 98
//   ResultsX ResultsY ResultsW ResultsH            default 30000 30000 188 116
//   MainState FoundState HistoryState              default 0
//   ResultsState                                   default 4
//   History0, History1, ...                        "text,position", top line first
//   Previous0, Previous1, ...                      "position,foundInIndex,dictionary",
//                                                  oldest first
//   HistoryDictionary                              the word list the History and
//                                                  Previous lines belong to
//   Zoom                                           the entry text's scale in
//                                                  percent, default 100, kept
//                                                  within 50..400 (0 or junk:
//                                                  100); written
//                                                  whatever the flags say
//   PageColours                                    0 follow the desktop, 1 light,
//                                                  2 dark; default 0, written
//                                                  whatever the flags say
// A left or top of 30000 means the window was never placed. Other keys of the
// section are not the reader's and are kept as they are.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/back_record.h"
#include "app/environment.h"
#include "app/profile.h"

namespace veltrix::app {

inline constexpr const char* kSettingsSection = "Dictionary";
inline constexpr const char* kSettingsFileName = "veltrix.ini";
inline constexpr std::uint16_t kMinHistorySize = 5;
inline constexpr std::uint16_t kMaxHistorySize = 200;
// Longest history line text kept on load: the longest headword a word list can hold.
inline constexpr std::size_t kMaxHistoryText = 255;
inline constexpr int kMinZoomPercent = 50;
inline constexpr int kMaxZoomPercent = 400;

// A window's rectangle in screen pixels and its state word. Main window state:
// 0 normal, 1 minimised, 2 maximised. Palette state: 1 rolled up, 2 unrolled,
// plus 4 when hidden.
struct Placement {
  std::int16_t left = 30000;
  std::int16_t top = 30000;
  std::int16_t right = 30000;
  std::int16_t bottom = 30000;
  std::uint16_t state = 0;
};

// The record as the loader fills it from an empty section.
struct Settings {
  std::uint16_t HistorySize = 50;
  std::uint8_t SaveWindowPos = 0;
  std::uint8_t SaveHistory = 0;
  std::uint8_t SaveListSizes = 0;
  Placement main{30000, 30000, 30000 + 486, 30000 + 448, 0};
  Placement found{30000, 30000, 30000 + 108, 30000 + 350, 0};
  Placement history{30000, 30000, 30000 + 108, 30000 + 98, 0};
  Placement results{30000, 30000, 30000 + 188, 30000 + 116, 4};
  // The entry view's zoom in percent, for every dictionary (print and export
  // are not scaled).
  std::uint16_t Zoom = 100;
  // The entry page's colours: 0 as the desktop's, 1 light, 2 dark.
  std::uint8_t PageColours = 0;
};

// The history palette's list as the settings code sees it: lines of text, each
// with a 32-bit item (a word-list position).
class HistoryListModel {
 public:
  virtual ~HistoryListModel() = default;
  // The number of lines, or nothing when the list cannot tell.
  virtual std::optional<int> count() const = 0;
  virtual std::string text(int index) const = 0;
  virtual std::uint32_t itemData(int index) const = 0;
  // Adds a last line; its index, or -1 when the line could not be added.
  virtual int append(const std::string& text) = 0;
  virtual bool setItemData(int index, std::uint32_t data) = 0;
  // How many lines at the top this session put there; the rest were loaded.
  virtual std::size_t sessionLines() const { return static_cast<std::size_t>(count().value_or(0)); }
};

// The History palette's lines as the reader keeps them: newest first, each
// word-list position listed once. Lines that this session put on top (new
// ones, and older ones shown again) are counted, so that a save can tell
// them from the lines it loaded.
class HistoryLines final : public HistoryListModel {
 public:
  std::optional<int> count() const override { return static_cast<int>(m_lines.size()); }
  std::string text(int index) const override;
  std::uint32_t itemData(int index) const override;
  int append(const std::string& text) override;
  bool setItemData(int index, std::uint32_t data) override;
  std::size_t sessionLines() const override { return m_sessionLines; }

  // Puts (text, position) on top; a position is listed once.
  void addNewest(const std::string& text, std::uint32_t position);
  // Drops the lines beyond the first `size`.
  void truncate(std::size_t size);

 private:
  std::vector<std::pair<std::string, std::uint32_t>> m_lines;
  std::size_t m_sessionLines = 0;
};

// The dictionary that History and Back records belong to. Both hold
// word-list positions, which mean nothing in another word list.
struct HistoryOwner {
  std::string key;        // the HistoryDictionary value, see HistoryOwnerKey
  std::uint8_t flag = 0;  // the Back records' dictionary flag: 1 children's
};
// The HistoryDictionary value of a word list: its file name, its word count
// and a signature of its header and block directory, as "name count XXXXXXXX".
std::string HistoryOwnerKey(std::string_view listFileName, std::uint32_t wordCount,
                            std::uint32_t signature);

// Fills `record` from `section`. Flags read as 0 or 1; coordinates and sizes are
// clamped into 16 bits (right = left + width, bottom = top + height), states
// into 0..65535, HistorySize into 5..200.
void LoadSettings(Settings& record, std::string_view section, const ProfileFile& file);
void LoadSettings(Settings& record, std::string_view section, const std::string& file);

// Rewrites `section` from the record: the reader's keys are deleted, then,
// unless all three flags are clear, the placements (SaveWindowPos),
// HistorySize (SaveListSizes), the history lines and the Back path
// (SaveHistory, with HistoryDictionary when `owner` is given) are written.
// `historyList`, `backList` (the newest record) and `owner` may be null.
void SaveSettings(const Settings& record, std::string_view section, ProfileFile& file,
                  const HistoryListModel* historyList, const TPrevious* backList,
                  const HistoryOwner* owner = nullptr);

// The History and Back records of one dictionary, for a save.
struct DictionarySession {
  std::string name;  // the dictionary's stable name; empty: the record's section
  const HistoryListModel* historyList = nullptr;
  const TPrevious* backList = nullptr;
  const HistoryOwner* owner = nullptr;
};

// The section that holds the History and Back records of dictionary `name`
// (`owner`, its word list): its own section "Dictionary NAME" when the file
// has one; else the record's section (kSettingsSection) when that holds no
// records of another word list, so that a file written before there were
// several dictionaries keeps its meaning; else "Dictionary NAME". Without a
// name, the record's section.
std::string HistorySectionFor(const ProfileFile& file, std::string_view name,
                              const HistoryOwner* owner);
std::string HistorySectionFor(const std::string& file, std::string_view name,
                              const HistoryOwner* owner);

// What a save on a file path writes besides the record.
struct SaveRequest {
  const HistoryListModel* historyList = nullptr;
  const TPrevious* backList = nullptr;
  const HistoryOwner* owner = nullptr;
  // When given: set to why the save went on without the lock (another reader
  // kept it, or no file there can be locked), empty when it held the lock.
  std::string* lockProblem = nullptr;
  // The name of the dictionary shown (see HistorySectionFor); empty: the
  // record's section holds its records, as before there were several.
  std::string name{};
  // The other dictionaries shown during the session, each saved into its section.
  std::vector<DictionarySession> others{};
};
// The same on a file path, safe against another reader saving at the same
// time: under an advisory lock on "<file>.lock" (SaveLockFallbackPath when
// that is not a lockable file of this user) the file is read again, the
// history lines another session saved since are merged in, section by
// section (this session's own lines first, then theirs, then the rest; each
// position once; cut to HistorySize; only lines of the same dictionary),
// each dictionary's records go to its section, and the file is saved
// once, atomically; its directory is created when needed. A failure is the
// step's that failed, its errno value the detail (storage::SystemError), and
// the old file is then left as it was. It also refuses (kCorrupt with the
// detail kSettingsDoNotReadBack, the old file kept) a text that would read
// back with fewer history lines than were merged into it.
storage::Status SaveSettingsFile(const Settings& record, std::string_view section,
                                 const std::string& file, const SaveRequest& request);
inline constexpr int kSettingsDoNotReadBack = EILSEQ;
// The lock file the save takes when "<file>.lock" is a directory, FIFO,
// symbolic link or another user's: ".<name>.savelock" beside the file.
std::string SaveLockFallbackPath(const std::string& file);
// SaveSettingsFile without a dictionary; false when the file could not be written.
bool SaveSettings(const Settings& record, std::string_view section, const std::string& file,
                  const HistoryListModel* historyList, const TPrevious* backList);

// Removes the temporary files that a save killed half-way left beside
// `file`, and nothing a person could have put there: see
// storage::RemoveStaleReplacements (`before` is the start of the running
// session). The number removed.
int RemoveStaleTemporaries(const std::string& file, std::int64_t before);

// Appends the saved history lines to `historyList` and puts the saved Back
// records in front of `backList`, so the highest-numbered record is the newest.
// Each list stops at the first missing or empty key, and after kMaxHistorySize
// records (no more can be kept). Nothing is loaded without a history list.
// With `owner`, nothing is loaded when HistoryDictionary names another word
// list, and Back records whose dictionary flag is not the owner's are left out.
void LoadHistory(std::string_view section, const ProfileFile& file, HistoryListModel* historyList,
                 std::unique_ptr<TPrevious>& backList, const HistoryOwner* owner = nullptr);
void LoadHistory(std::string_view section, const std::string& file, HistoryListModel* historyList,
                 std::unique_ptr<TPrevious>& backList, const HistoryOwner* owner = nullptr);

// The Preferences dialog's two check boxes: 9501 "&Window Size and Position"
// and 9502 "&History".
struct PreferencesChoices {
  bool SaveWindowPos = false;
  bool SaveHistory = false;
  std::uint8_t PageColours = 0;
};
// The check boxes as the dialog opens on `record`.
PreferencesChoices PreferencesSetup(const Settings& record);
// Closing the dialog: OK takes the check boxes and clears SaveListSizes (the
// dialog has no control for it); Cancel leaves the record as it was.
void PreferencesClose(Settings& record, bool ok, const PreferencesChoices& choices);

// Where the settings file lives: $XDG_CONFIG_HOME/veltrix.ini when that is an
// absolute path, else $HOME/.config/veltrix.ini (the password database's home
// directory when HOME is unset). Empty when no home directory is known.
std::string SettingsFilePath(const Environment& environment);

}  // namespace veltrix::app
