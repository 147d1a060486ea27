#pragma once
// The reader model: the dictionary being read and the rules for moving from
// entry to entry, without windows. It owns the data directory's archives and
// the choice of dictionary, the word list and the occurrence index, the
// History lines and the Back path, and decides what is shown when a headword
// is chosen, a word is looked up, Back is pressed or another program asks.
//
// It never calls a widget: what the front end must do (show an entry, put a
// headword into the word box, set the status line, enable Back, tell the
// user something) goes to a ReaderListener. The dictionary window, the
// command-line lookup and the coming servers are such front ends; none keeps
// a copy of this state or of these rules.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/back_record.h"
#include "app/settings.h"
#include "document/document_cache.h"
#include "document/hot_spots.h"
#include "page/opened_dictionary.h"
#include "search/boolean_search.h"
#include "search/query_marking.h"
#include "search/word_list.h"
#include "search/word_list_source.h"
#include "storage/archive.h"
#include "storage/picture.h"
#include "storage/result.h"

namespace veltrix::page {

// What the front end is asked to show: entry `entry` of document item
// `itemName` of `archive`, with the picture and the recording the model chose
// for it. The front end shows what it is given and decides none of it.
struct EntryToShow {
  std::string headword;  // its display form
  std::uint8_t document = 0;
  std::int16_t entry = 0;
  std::string itemFormat;  // the document items' pattern, "vurel%d.tmz"
  std::string itemName;    // this entry's document item, "vurel3.tmz"
  storage::TDataBase* archive = nullptr;
  // Children's dictionary: the key of the entry's small picture (document in
  // the low 16 bits, entry in the high 16 bits); -1 otherwise.
  std::int32_t pictureKey = -1;
  // The small picture of `pictureKey`, decoded; none when the entry has no
  // picture or it cannot be read.
  std::optional<storage::DibImage> picture;
  // Children's dictionary: the entry's recording, relative to the data
  // directory and without its extension (the sound button plays it, or speaks
  // the headword where the file is missing); empty where entries have no
  // sound button.
  std::string recording;
};

enum class MessageKind { kWarning, kInformation };

class ReaderListener {
 public:
  virtual ~ReaderListener() = default;
  // Show an entry (nothing else changes on screen).
  virtual void ShowEntry(const EntryToShow& entry) { (void)entry; }
  // Put the headword at `position` into the word box as its selection,
  // without a notification.
  virtual void SelectHeadword(std::uint32_t position) { (void)position; }
  // The status line of the entry on display.
  virtual void StatusTextChanged(const std::string& text) { (void)text; }
  // Whether the Back path holds a record.
  virtual void BackAvailable(bool available) { (void)available; }
  // Whether the Forward path (the entries left by Back) holds a record.
  virtual void ForwardAvailable(bool available) { (void)available; }
  // Mark `query` in the entry on display.
  virtual void HighlightQuery(const std::string& query, search::MarkMode mode) {
    (void)query;
    (void)mode;
  }
  virtual void ShowMessage(const std::string& text, const std::string& caption, MessageKind kind) {
    (void)text;
    (void)caption;
    (void)kind;
  }
  // A looked-up word is not in the dictionary shown but is a headword of the
  // other installed dictionaries titled `others`: `text` says so; the front
  // end may offer to show it there. By default the message is shown.
  virtual void OfferOtherDictionaries(const std::string& text, const std::string& caption,
                                      const std::string& word,
                                      const std::vector<std::string>& others) {
    (void)word;
    (void)others;
    ShowMessage(text, caption, MessageKind::kInformation);
  }
  virtual void Beep() {}
  // The history or the Back path changed; `now` after Preferences.
  virtual void SessionChanged(bool now) { (void)now; }
  // A headword was chosen: the Auto Search list now shows the entries it
  // occurs in (empty without the occurrence index) under `caption`.
  virtual void ShowFoundInList(const std::string& caption,
                               const std::vector<std::uint32_t>& entries) {
    (void)caption;
    (void)entries;
  }
  // Put line `line` of the Auto Search list under its selection, without a
  // notification (Back and other programs return to a found-in entry).
  virtual void SelectFoundInLine(std::int32_t line) { (void)line; }
  // The headword at `position` went on top of the History lines, shown as `text`.
  virtual void HistoryLineAdded(const std::string& text, std::uint32_t position) {
    (void)text;
    (void)position;
  }
  // The outcome of a Boolean search for the results list: the entries found
  // (empty: the list is emptied) and the caption line.
  virtual void ShowSearchResults(const std::vector<std::uint32_t>& entries,
                                 const std::string& caption) {
    (void)entries;
    (void)caption;
  }
};

// The Auto Search list of a headword: its caption line and the entries whose
// text contains it.
struct FoundInList {
  std::string caption;
  std::vector<std::uint32_t> entries;
};

// What a clicked link of the entry view asks for, when it is not a lookup.
enum class HotSpotRequest {
  kNothing,
  kLookedUp,
  kPronunciationKey,
  kAbbreviationKey,
  kLargePicture,  // the large view of the picture of the entry on display
};

class Reader;

// What opening the model gives: the status of opening its dictionary and the
// model, handed out also when the status is not ok (the reader then runs
// without data, as it does when its data directory is missing).
struct ReaderOpen {
  storage::Status status;
  std::unique_ptr<Reader> reader;
};

class Reader final {
 public:
  using OccurrenceIndexUse = page::OccurrenceIndexUse;

  // Opens the dictionary of `dataDirectory` (OpenedDictionary::Open) and
  // makes the model over it. `settings` (its HistorySize) must outlive the model.
  static ReaderOpen Open(std::string dataDirectory, const app::Settings& settings,
                         OccurrenceIndexUse indexUse = OccurrenceIndexUse::kOpen,
                         DictionaryNames names = {});
  // The model over a dictionary already opened; does no I/O.
  Reader(std::unique_ptr<OpenedDictionary> dictionary, const app::Settings& settings);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  void setListener(ReaderListener* listener) { m_listener = listener ? listener : &m_silent; }
  // The titles of the other installed dictionaries that have `word` as a
  // headword, asked when a lookup finds nothing here.
  using OtherDictionariesHaving = std::function<std::vector<std::string>(std::string_view word)>;
  void setOtherDictionaries(OtherDictionariesHaving others) { m_others = std::move(others); }

  // --- The dictionary ---------------------------------------------------------
  OpenedDictionary& dictionary() const { return *m_dictionary; }
  const std::string& dataDirectory() const { return m_dictionary->dataDirectory(); }
  bool children() const { return m_dictionary->children(); }
  bool hasDictionary() const { return m_dictionary->hasDictionary(); }
  // "vurel" or "child".
  const std::string& stem() const { return m_dictionary->stem(); }
  // The dictionary's archive, or null when it did not open.
  storage::TDataBase* archive() const { return m_dictionary->archive(); }
  storage::TDataBase* mainArchive() const { return m_dictionary->mainArchive(); }
  storage::TDataBase* childArchive() const { return m_dictionary->childArchive(); }
  storage::TDataBase* imagesArchive() const { return m_dictionary->imagesArchive(); }
  // The large picture of `pictureKey` (EntryToShow::pictureKey), decoded;
  // none when it is missing or cannot be read.
  std::optional<storage::DibImage> LargePicture(std::int32_t pictureKey) const;
  search::WordList& wordList() { return m_dictionary->wordList(); }
  search::WordSource& words() { return m_dictionary->words(); }
  bool wordListOpen() const { return m_dictionary->wordListOpen(); }
  document::DocumentCache& documents() { return m_dictionary->documents(); }
  bool indexAvailable() const { return m_dictionary->indexAvailable(); }
  bool indexDamaged() const { return m_dictionary->indexDamaged(); }
  const std::string& indexPath() const { return m_dictionary->indexPath(); }

  // --- Navigation state -------------------------------------------------------
  std::uint32_t currentPosition() const { return m_currentPosition; }
  std::uint32_t searchPosition() const { return m_searchPosition; }
  std::int32_t foundInIndex() const { return m_foundInIndex; }
  const std::string& statusText() const { return m_statusText; }
  const std::string& currentHeadword() const { return m_currentHeadword; }
  // The headword whose occurrences the Auto Search list shows, or kNoWordPosition.
  std::uint32_t foundInWord() const { return m_foundInWord; }
  // The query of the last Boolean search, as typed and as searched (its
  // inflected words as the headwords searched for them).
  const std::string& searchQuery() const { return m_searchQuery; }
  const std::string& searchedQuery() const { return m_searchedQuery; }
  const app::HistoryLines& history() const { return m_history; }
  const app::TPrevious* backList() const { return m_backList.get(); }
  // The entries Back left, the next one Forward shows first. Only in memory:
  // it is not saved with the Back path.
  const app::TPrevious* forwardList() const { return m_forwardList.get(); }
  // The Back path as PushBackRecord would leave it, without changing it.
  std::unique_ptr<app::TPrevious> BackListWithCurrentEntry() const;
  // The dictionary the history belongs to; null without a word list.
  const app::HistoryOwner* historyOwner() const { return m_dictionary->historyOwner(); }

  // --- Start-up ---------------------------------------------------------------
  // Loads the History lines and the Back path from `settingsFile` (only
  // records of this dictionary, from its section: app::HistorySectionFor) and goes back to the newest record, the
  // entry on display at the last close. Older records that name no headword
  // are dropped. True when an entry was shown; otherwise the front end shows
  // the entry for "dictionary" (kFirstHeadword) as its word box finds it.
  bool Restore(const std::string& settingsFile);
  static constexpr std::string_view kFirstHeadword = "dictionary";

  // --- Another dictionary -------------------------------------------------------
  // Shows `dictionary` in place of the one shown, which is handed back (the
  // front end lets go of what it took from it, then of it). The History
  // lines and the Back path of the one left, with its entry on display as
  // the newest record, are kept for this run; those of the new one are the
  // ones kept when it was left before, else loaded from `settingsFile` as
  // Restore loads them. Its start entry is its newest Back record, else its
  // first headword; else, when the reader had shown no dictionary before (it
  // started without data), the entry for "dictionary" as at a start. True when
  // an entry was shown.
  std::unique_ptr<OpenedDictionary> SwitchDictionary(std::unique_ptr<OpenedDictionary> dictionary);
  bool ShowDictionaryStart(const std::string& settingsFile);
  // The History lines and Back path of a dictionary left during this run, by
  // its name; null for one not left (or the one shown).
  struct Session {
    app::HistoryLines history;
    std::unique_ptr<app::TPrevious> backList;
    app::HistoryOwner owner;
  };
  const Session* LeftSession(const std::string& name) const;
  // The names of the dictionaries left during this run.
  std::vector<std::string> LeftDictionaries() const;

  // --- Navigation -------------------------------------------------------------
  // The word box's edit text and its selected position: shows the selected
  // headword when the text names it, else beeps and says so.
  void ShowSelection(std::string_view editText, std::uint32_t position);
  // Shows the headword at `position` as if the word box had selected it.
  void ShowPosition(std::uint32_t position);
  // A typed, linked or DDE word, tried as written and then inflected; the
  // position shown, or kNoPosition after the "not found" message.
  std::uint32_t LookUpWord(std::string_view text, bool refine);
  // The Back command. The entry it leaves goes onto the Forward path.
  void GoBack();
  // Returns along the path Back took: the entry on display goes onto the
  // Back path and the newest Forward record is shown. Any other new entry
  // clears the Forward path.
  void GoForward();
  // DDE "[INDEXED_LOOKUP " and "[INDEXED_SEARCH(" arguments.
  void ShowByPosition(std::string_view text);
  void ShowSearchHit(std::string_view text);
  // A link of the entry view was clicked: its kind as the view reports it, with its text.
  HotSpotRequest HotSpotAction(document::TLinkKind linkKind, std::string_view linkText);
  // The word box's prefix search from the start of the list.
  std::uint32_t FindWord(std::string_view text);
  std::optional<search::WordInfo> GetWordRecord(std::uint32_t position);
  // The headword's occurrence list; empty without the occurrence index.
  std::vector<std::uint32_t> GetOccurrences(std::uint32_t position);
  // The caption line and the occurrence list the Auto Search list shows for
  // the headword at `position`.
  FoundInList FoundInListOf(std::uint32_t position);

  // --- The palettes -------------------------------------------------------------
  // A line of the Auto Search list was selected: its entry is shown with the
  // followed headword marked; the list keeps its lines.
  void ShowFoundInLine(std::int32_t line);
  // A line of the Auto Search list was double-clicked: its headword becomes
  // the current one and the list is filled for it.
  void ChooseFoundInLine(std::int32_t line);
  // A History line was chosen: the headword at `position` as if the word box
  // had selected it.
  void ChoosePosition(std::uint32_t position);
  // A result of the Boolean search was selected: its entry with the query marked.
  void ShowSearchResult(std::uint32_t position);
  // The Boolean search of `query` over the word list and the occurrence index.
  search::SearchOutcome Search(std::string_view query);
  // The search command: runs `query`, keeps it as the search query and hands
  // the results to the front end; with none, beeps and says so. True when
  // something was found.
  bool RunSearch(std::string_view query);
  // Pushes the entry on display onto the Back path (at close).
  void PushBackRecord();
  // After Preferences OK: the history and the Back path cut to HistorySize.
  void TrimToHistorySize();

 private:
  void ShowHeadword(const std::string& text, const search::WordInfo& record, std::uint32_t position,
                    std::int32_t foundIn);
  // Shows line `foundIn` of the occurrence list of searchPosition, with the
  // search word marked; false when the list has no such line.
  bool ShowFoundIn(std::int32_t foundIn);
  // The position on line `line` of the Auto Search list, or kNoWordPosition.
  std::uint32_t FoundInLinePosition(std::int32_t line);
  std::unique_ptr<app::TPrevious> CurrentEntryRecord() const;
  void TrimBackList();
  void DropUnusableBackRecords();
  void SelectAndShow(std::uint32_t position);
  // Shows a Back or Forward record without pushing the entry on display.
  void ShowRecord(const app::TPrevious& record);
  void ClearForwardPath();

  const app::Settings& m_settings;
  std::unique_ptr<OpenedDictionary> m_dictionary;

  ReaderListener* m_listener = nullptr;
  ReaderListener m_silent;

  std::uint32_t m_currentPosition = search::kNoWordPosition;
  std::uint32_t m_searchPosition = search::kNoWordPosition;
  std::int32_t m_foundInIndex = -1;
  std::string m_statusText;
  std::string m_currentHeadword;
  std::unique_ptr<app::TPrevious> m_backList;
  std::unique_ptr<app::TPrevious> m_forwardList;
  std::uint8_t m_backFlag = 0;
  app::HistoryLines m_history;
  bool m_restoring = false;
  // Set while a found-in entry replaces the search word's own: the search
  // word's status and history are taken, its entry is not shown.
  bool m_noDisplay = false;
  // Set while an entry is shown from the Auto Search list: the list keeps
  // its lines and caption.
  bool m_fromPalette = false;
  std::uint32_t m_foundInWord = search::kNoWordPosition;
  // The position last shown from the Auto Search list; a repeated selection
  // of it does nothing.
  std::uint32_t m_foundInShown = search::kNoWordPosition;
  std::string m_searchQuery;
  std::vector<std::pair<std::string, Session>> m_left;
  // The dictionary switched to is the first of the run (ShowDictionaryStart).
  bool m_startOfRun = false;
  OtherDictionariesHaving m_others;
  std::string m_searchedQuery;
};

}  // namespace veltrix::page
