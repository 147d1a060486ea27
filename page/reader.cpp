/*
 * Turns words, list lines, links, search hits and Back records into word list positions, and
 * reports to a listener what should be shown. These paths meet in ShowHeadword, the one place that
 * calls ShowEntry, which also keeps the status text, the History lines and the Back path. An entry
 * opened from an occurrence list is remembered by its search word and line (m_searchPosition,
 * m_foundInIndex). Callers set m_restoring, m_noDisplay and m_fromPalette around a call to switch
 * parts of ShowHeadword off, and put them back afterwards. SwitchDictionary must run before
 * ShowDictionaryStart, which fills the state it clears.
 */
#include "page/reader.h"

#include <algorithm>
#include <utility>

#include "document/cp1252.h"
#include "document/hot_spots.h"
#include "page/lookup.h"
#include "page/picture.h"
#include "resources/string_table.h"
#include "storage/ascii.h"
#include "storage/data_files.h"

namespace veltrix::page {
namespace {

// The caption for message boxes; an empty string when the resource is not found.
std::string ProductTitle() {
  const auto title = resources::FindResourceString(resources::kStringTitle);
  return title ? std::string(*title) : std::string();
}

}  // namespace

ReaderOpen Reader::Open(std::string dataDirectory, const app::Settings& settings,
                        OccurrenceIndexUse indexUse, DictionaryNames names) {
  DictionaryOpen opened =
      OpenedDictionary::Open(std::move(dataDirectory), indexUse, std::move(names));
  // The reader is made whatever the status says, so callers must look at the status to learn
  // whether there is data behind it.
  return {std::move(opened.status), std::make_unique<Reader>(std::move(opened.dictionary), settings)};
}

Reader::Reader(std::unique_ptr<OpenedDictionary> dictionary, const app::Settings& settings)
    : m_settings(settings), m_dictionary(std::move(dictionary)) {
  m_backFlag = children() ? 1 : 0;
  // Together with setListener, which swaps null for m_silent, this keeps m_listener non-null, so
  // calls through it need no check.
  m_listener = &m_silent;
}

Reader::~Reader() = default;

// --- Start-up -------------------------------------------------------------------

bool Reader::Restore(const std::string& settingsFile) {
  // While this is set, ShowHeadword adds no Back record, leaves the Forward path alone and sends
  // no SessionChanged, so loading a session does not count as a change to it.
  m_restoring = true;
  const app::ProfileFile file(settingsFile);
  app::LoadHistory(app::HistorySectionFor(file, m_dictionary->names().name, historyOwner()), file,
                   &m_history, m_backList, historyOwner());
  // The newest record is the entry on display at the last close; Back stays
  // available only for older records that can show something.
  if (m_backList) GoBack();
  // This comes after GoBack, which has already taken the newest record off the path. Only the
  // older ones are checked here, and BackAvailable then reports what is left of them.
  DropUnusableBackRecords();
  m_listener->BackAvailable(m_backList != nullptr);
  m_restoring = false;
  return m_currentPosition != search::kNoWordPosition;
}

std::unique_ptr<OpenedDictionary> Reader::SwitchDictionary(
    std::unique_ptr<OpenedDictionary> dictionary) {
  // The session has to be collected while m_dictionary is still the old one, because its owner and
  // name are read from there. The entry on display goes in as the newest Back record, so that
  // ShowDictionaryStart can return to it with a plain GoBack.
  Session left;
  left.history = std::move(m_history);
  left.backList = BackListWithCurrentEntry();
  if (const app::HistoryOwner* owner = historyOwner()) left.owner = *owner;
  const std::string& name = m_dictionary->names().name;
  // At most one session is kept per name: an earlier one is removed before the new one is added.
  std::erase_if(m_left, [&name](const auto& kept) { return kept.first == name; });
  // A reader that ran without data until now (a dictionary compiled on its
  // first use) starts in this one as a start of the reader does.
  m_startOfRun = !m_dictionary->wordListOpen() && m_left.empty();
  // A dictionary whose word list did not open leaves no session behind.
  if (m_dictionary->wordListOpen()) m_left.emplace_back(name, std::move(left));

  std::unique_ptr<OpenedDictionary> old = std::exchange(m_dictionary, std::move(dictionary));
  m_history = app::HistoryLines();
  m_backList.reset();
  // This tells the listener itself, whereas the reset of the Back path above is silent:
  // ShowDictionaryStart reports BackAvailable on both of its branches.
  ClearForwardPath();
  // Positions are indexes into the old word list and would name unrelated headwords in the new
  // one, so they are all forgotten. ShowDictionaryStart also relies on m_currentPosition being
  // empty to tell whether an entry was shown.
  m_currentPosition = search::kNoWordPosition;
  m_searchPosition = search::kNoWordPosition;
  m_foundInIndex = -1;
  m_foundInWord = search::kNoWordPosition;
  m_foundInShown = search::kNoWordPosition;
  m_statusText.clear();
  m_currentHeadword.clear();
  m_searchQuery.clear();
  m_searchedQuery.clear();
  // children() now answers for the new dictionary, so this line must stay after the exchange.
  m_backFlag = children() ? 1 : 0;
  return old;
}

bool Reader::ShowDictionaryStart(const std::string& settingsFile) {
  const std::string& name = m_dictionary->names().name;
  const auto kept = std::find_if(m_left.begin(), m_left.end(),
                                 [&name](const auto& left) { return left.first == name; });
  bool shown = false;
  // A kept session is used up here: its lists are moved out and its slot is erased, so LeftSession
  // no longer finds the dictionary now shown.
  if (kept != m_left.end()) {
    m_restoring = true;
    m_history = std::move(kept->second.history);
    m_backList = std::move(kept->second.backList);
    m_left.erase(kept);
    if (m_backList) GoBack();
    DropUnusableBackRecords();
    m_listener->BackAvailable(m_backList != nullptr);
    m_restoring = false;
    shown = m_currentPosition != search::kNoWordPosition;
  } else {
    shown = Restore(settingsFile);
  }
  if (!shown && wordList().Count() > 0) {
    // A failed search for the starting word falls back to position 0, which the Count() test above
    // guarantees to exist.
    const std::uint32_t first = m_startOfRun ? FindWord(kFirstHeadword) : search::kNoWordPosition;
    SelectAndShow(first != search::kNoWordPosition ? first : 0);
  }
  m_startOfRun = false;
  m_listener->SessionChanged(false);
  return m_currentPosition != search::kNoWordPosition;
}

// The pointer leads into m_left and is good only until SwitchDictionary or ShowDictionaryStart
// next changes that vector.
const Reader::Session* Reader::LeftSession(const std::string& name) const {
  for (const auto& [kept, session] : m_left)
    if (kept == name) return &session;
  return nullptr;
}

std::vector<std::string> Reader::LeftDictionaries() const {
  std::vector<std::string> names;
  for (const auto& left : m_left) names.push_back(left.first);
  return names;
}

void Reader::DropUnusableBackRecords() {
  // Records that name no headword of this word list (a damaged settings
  // file, a word list rebuilt since) could only show nothing.
  const std::uint32_t count = wordList().Count();
  std::unique_ptr<app::TPrevious>* link = &m_backList;
  // `link` points at the pointer that owns the record, so the head and the middle of the list are
  // handled alike. After a removal the next record sits in the same link, which is why `link`
  // moves on only past a record that is kept. With 100 headwords, the positions 5, 900, 12 become
  // 5, 12.
  while (*link) {
    app::TPrevious& record = **link;
    if (record.position >= 0 && static_cast<std::uint32_t>(record.position) < count) {
      link = &record.next;
    } else {
      *link = std::move(record.next);
    }
  }
}

// --- Showing entries --------------------------------------------------------------

void Reader::ShowSelection(std::string_view editText, std::uint32_t position) {
  if (position == search::kNoWordPosition) return;
  const std::optional<search::WordInfo> record = GetWordRecord(position);
  if (!record) return;
  // When the text does not name the selected headword, the user is told and the entry on display,
  // the History lines and the Back path stay as they were.
  if (!EditTextNamesHeadword(editText, record->text, words().coding())) {
    m_listener->Beep();
    m_listener->ShowMessage(FormatText(kNoEntryForMessage, editText), ProductTitle(),
                            MessageKind::kWarning);
    return;
  }
  ShowHeadword(record->text, *record, position, -1);
}

void Reader::ShowPosition(std::uint32_t position) {
  const std::optional<search::WordInfo> record = GetWordRecord(position);
  if (!record) return;
  ShowSelection(record->text, position);
}

void Reader::SelectAndShow(std::uint32_t position) {
  if (position >= wordList().Count()) return;
  // The listener selects the headword without a notification, so the entry appears only through
  // the explicit ShowPosition call that follows.
  m_listener->SelectHeadword(position);
  ShowPosition(position);
}

std::optional<storage::DibImage> Reader::LargePicture(std::int32_t pictureKey) const {
  storage::DibImage picture;
  if (LoadPicture(imagesArchive(), pictureKey, true, picture) != 0) return std::nullopt;
  return picture;
}

// `foundIn` is the line of the occurrence list the entry was chosen from, or -1 when it was chosen
// directly. The order inside matters: the Back record describes the entry being left, so it is
// made before m_foundInIndex and m_currentPosition take their new values.
void Reader::ShowHeadword(const std::string& text, const search::WordInfo& record,
                          std::uint32_t position, std::int32_t foundIn) {
  const std::string shown = TrimHeadword(text);
  m_statusText = EntryStatusText(shown, record.text.size(), record.occurrenceCount);
  if (m_statusText.size() >= kStatusTextSize) m_statusText.resize(kStatusTextSize - 1);
  m_listener->StatusTextChanged(m_statusText);
  m_currentHeadword = shown.substr(0, kHeadwordSize - 1);
  // An entry chosen from the Auto Search list must not refill that list. m_foundInWord stays too,
  // so the next line selected is still looked up in the list the user sees.
  if (!m_fromPalette) {
    FoundInList list = FoundInListOf(position);
    m_foundInWord = position;
    m_listener->ShowFoundInList(list.caption, list.entries);
  }

  if (!m_noDisplay) {
    EntryToShow entry;
    entry.headword = m_currentHeadword;
    entry.document = record.document;
    entry.entry = record.entry;
    entry.itemFormat = storage::files::DocumentItemFormat(stem());
    entry.itemName = storage::files::DocumentItemName(stem(), record.document);
    entry.archive = archive();
    if (children()) {
      entry.pictureKey = PictureKey(record.document, record.entry);
      storage::DibImage picture;
      // Zero means the picture was loaded; on any other result the entry is shown without one.
      if (LoadPicture(imagesArchive(), entry.pictureKey, false, picture) == 0)
        entry.picture = std::move(picture);
      entry.recording = storage::files::EntryRecordingBase(record.document, record.entry);
    }
    m_listener->ShowEntry(entry);
    // Showing an entry makes the same list line selectable again. ShowFoundInLine therefore stores
    // its position only after this method returns.
    m_foundInShown = search::kNoWordPosition;
  }

  // Avoids two equal records in a row. With entry 7 on display, m_foundInIndex at -1 and a newest
  // record of 7 and -1, choosing entry 12 pushes nothing.
  const bool sameAsNewest = m_backList &&
                            static_cast<std::uint32_t>(m_backList->position) == m_currentPosition &&
                            m_backList->foundInIndex == m_foundInIndex;
  // Nothing was on display before the first entry: there is nothing to go back to.
  if (!m_restoring && position != m_currentPosition) ClearForwardPath();
  if (!sameAsNewest && !m_restoring && m_currentPosition != search::kNoWordPosition) {
    PushBackRecord();
    TrimBackList();
    m_listener->BackAvailable(true);
    m_foundInIndex = foundIn;
  }
  // Showing the entry already on display again adds no second History line.
  if (position != m_currentPosition) {
    m_history.addNewest(shown, position);
    m_history.truncate(m_settings.HistorySize);
    m_currentPosition = position;
    m_listener->HistoryLineAdded(shown, position);
  }
  m_backFlag = children() ? 1 : 0;
  if (!m_restoring) m_listener->SessionChanged(false);
}

bool Reader::ShowFoundIn(std::int32_t foundIn) {
  if (foundIn < 0 || m_searchPosition == search::kNoWordPosition) return false;
  // All the checks come before anything is shown, so a false result leaves the display untouched
  // and the caller can show the search word's own entry instead. Example: if the search word is at
  // 40 and its list is 3, 17, 52, `foundIn` 1 gives position 17.
  const std::vector<std::uint32_t> list = GetOccurrences(m_searchPosition);
  // A damaged list has no trustworthy line: the search word's own entry.
  if (indexDamaged() || static_cast<std::size_t>(foundIn) >= list.size()) return false;
  const std::uint32_t position = list[static_cast<std::size_t>(foundIn)];
  if (!GetWordRecord(position) || !GetWordRecord(m_searchPosition)) return false;
  // The search word's own status, list and history first, then the entry it
  // was found in, with the word marked, as if its line had been selected.
  m_noDisplay = true;
  // With m_noDisplay set this sends no ShowEntry, but it still sets m_foundInWord to the search
  // word, which ShowFoundInLine needs below to find the line.
  SelectAndShow(m_searchPosition);
  m_noDisplay = false;
  m_listener->SelectFoundInLine(foundIn);
  // The silent pass above does not clear this field. Left as it was, it could make ShowFoundInLine
  // take the entry for one already shown and ignore the line.
  m_foundInShown = search::kNoWordPosition;
  ShowFoundInLine(foundIn);
  return true;
}

std::uint32_t Reader::FoundInLinePosition(std::int32_t line) {
  // Lines are resolved against m_foundInWord and not m_currentPosition, because the latter moves
  // to the entry shown as soon as a line is selected.
  if (line < 0 || m_foundInWord == search::kNoWordPosition) return search::kNoWordPosition;
  const std::vector<std::uint32_t> list = GetOccurrences(m_foundInWord);
  if (static_cast<std::size_t>(line) >= list.size()) return search::kNoWordPosition;
  return list[static_cast<std::size_t>(line)];
}

FoundInList Reader::FoundInListOf(std::uint32_t position) {
  FoundInList list;
  const std::optional<search::WordInfo> record = GetWordRecord(position);
  if (!record) return list;
  // The caption counts what the word record says; the lines are what the
  // index holds of it.
  list.caption = FoundInCaption(TrimHeadword(record->text), record->occurrenceCount);
  list.entries = GetOccurrences(position);
  return list;
}

// --- The palettes -----------------------------------------------------------------

void Reader::ShowFoundInLine(std::int32_t line) {
  const std::uint32_t position = FoundInLinePosition(line);
  if (position == search::kNoWordPosition || position == m_foundInShown) return;
  const std::optional<search::WordInfo> record = GetWordRecord(position);
  const std::optional<search::WordInfo> followed = GetWordRecord(m_foundInWord);
  if (!record || !followed) return;
  m_fromPalette = true;
  ShowHeadword(record->text, *record, position, line);
  m_fromPalette = false;
  // The mark goes on the entry just shown, so this follows ShowHeadword; the text marked is the
  // followed headword, not the entry's own.
  m_listener->HighlightQuery(followed->text, search::MarkMode::kHeadword);
  m_foundInShown = position;
}

void Reader::ChooseFoundInLine(std::int32_t line) {
  const std::uint32_t position = FoundInLinePosition(line);
  if (position == search::kNoWordPosition) return;
  if (position == m_searchPosition && m_foundInShown == search::kNoWordPosition) return;
  SelectAndShow(position);
}

void Reader::ChoosePosition(std::uint32_t position) {
  SelectAndShow(position);
}

void Reader::ShowSearchResult(std::uint32_t position) {
  if (position >= wordList().Count()) return;
  SelectAndShow(position);
  // Marks the query as searched, not as typed: after a search for "whales" that went to "whale",
  // the entry is marked for "whale".
  m_listener->HighlightQuery(m_searchedQuery, search::MarkMode::kBooleanQuery);
}

search::SearchOutcome Reader::Search(std::string_view query) {
  // A word that is no headword goes through the inflections a clicked word
  // goes through ("whales" searches "whale").
  return search::EvaluateQuery(
      words(), query, [this](std::string_view word, std::string& form) {
        // The page:: function is meant here: the member of the same name would go on to show an
        // entry or a message in the middle of evaluating the query.
        const std::uint32_t position = page::LookUpWord(words(), word, true).position;
        if (position == kNoPosition) return position;
        const std::optional<search::WordInfo> record = GetWordRecord(position);
        if (!record) return kNoPosition;
        form = TrimHeadword(record->text);
        while (!form.empty() && form.back() == ' ') form.pop_back();
        // A headword with nothing left after trimming counts as not found.
        return form.empty() ? kNoPosition : position;
      });
}

bool Reader::RunSearch(std::string_view query) {
  search::SearchOutcome outcome = Search(query);
  // Both queries are stored and the results list is replaced even when nothing was found, so the
  // old results are gone before the message appears.
  m_searchQuery = outcome.query;
  m_searchedQuery = outcome.searched;
  m_listener->ShowSearchResults(outcome.entries, outcome.caption);
  const std::string searched = SearchedFormsText(outcome.forms);
  if (!searched.empty()) {
    m_statusText = searched;
    m_listener->StatusTextChanged(m_statusText);
  }
  if (!outcome.entries.empty()) return true;
  m_listener->Beep();
  m_listener->ShowMessage(outcome.message, ProductTitle(), MessageKind::kInformation);
  return false;
}

// --- The Back path ----------------------------------------------------------------

std::unique_ptr<app::TPrevious> Reader::CurrentEntryRecord() const {
  if (m_currentPosition == search::kNoWordPosition) return nullptr;
  if (m_foundInIndex == -1) {
    return std::make_unique<app::TPrevious>(m_backFlag,
                                            static_cast<std::int32_t>(m_currentPosition), -1);
  }
  return std::make_unique<app::TPrevious>(m_backFlag, static_cast<std::int32_t>(m_searchPosition),
                                          m_foundInIndex);
}

void Reader::PushBackRecord() {
  std::unique_ptr<app::TPrevious> record = CurrentEntryRecord();
  if (!record) return;
  if (m_foundInIndex == -1) m_searchPosition = m_currentPosition;
  app::PushBackRecord(m_backList, std::move(record));
}

std::unique_ptr<app::TPrevious> Reader::BackListWithCurrentEntry() const {
  // Works on a copy, so a session can be saved while the reader goes on using its own path.
  std::unique_ptr<app::TPrevious> list = app::CopyBackList(m_backList.get());
  if (std::unique_ptr<app::TPrevious> record = CurrentEntryRecord())
    app::PushBackRecord(list, std::move(record));
  return list;
}

void Reader::TrimBackList() {
  app::TPrevious* record = m_backList.get();
  // Walks to the last record to keep and cuts behind it. With a HistorySize of 3 and five records
  // it stops at the third and drops two; a shorter list runs out first and is left whole. The
  // newest record survives even a size of 0.
  for (std::size_t kept = 1; record && kept < m_settings.HistorySize; ++kept)
    record = record->next.get();
  if (record) record->next.reset();
}

void Reader::TrimToHistorySize() {
  m_history.truncate(m_settings.HistorySize);
  TrimBackList();
  m_listener->SessionChanged(true);
}

void Reader::ShowRecord(const app::TPrevious& record) {
  // GoBack may run inside Restore or ShowDictionaryStart with the flag already set, so the old
  // value is put back instead of false.
  const bool wasRestoring = m_restoring;
  m_restoring = true;
  const std::uint32_t position = static_cast<std::uint32_t>(record.position);
  // These are set by hand because ShowHeadword does not update them while m_restoring is set, and
  // ShowFoundIn reads m_searchPosition.
  m_foundInIndex = record.foundInIndex;
  m_searchPosition = position;
  // A record that names no headword of the list (a damaged settings file)
  // shows nothing. One reached from an occurrence list shows that entry
  // again; when the list no longer has the line, the word's own entry.
  if (!ShowFoundIn(m_foundInIndex)) SelectAndShow(position);
  m_restoring = wasRestoring;
  if (!m_restoring) m_listener->SessionChanged(false);
}

void Reader::ClearForwardPath() {
  if (!m_forwardList) return;
  m_forwardList.reset();
  m_listener->ForwardAvailable(false);
}

void Reader::GoBack() {
  if (!m_backList) {
    m_foundInIndex = -1;
    m_searchPosition = search::kNoWordPosition;
  } else {
    std::unique_ptr<app::TPrevious> record = std::move(m_backList);
    m_backList = std::move(record->next);
    // The entry being left must be recorded before ShowRecord overwrites the position fields. With
    // 9 on display and a Back path of 5, 3, Back shows 5, leaves 3 on the path and puts 9 on the
    // Forward path.
    if (std::unique_ptr<app::TPrevious> left = CurrentEntryRecord()) {
      app::PushBackRecord(m_forwardList, std::move(left));
      m_listener->ForwardAvailable(true);
    }
    ShowRecord(*record);
  }
  if (!m_backList) m_listener->BackAvailable(false);
}

void Reader::GoForward() {
  if (!m_forwardList) return;
  std::unique_ptr<app::TPrevious> record = std::move(m_forwardList);
  m_forwardList = std::move(record->next);
  if (m_currentPosition != search::kNoWordPosition) {
    PushBackRecord();
    TrimBackList();
    m_listener->BackAvailable(true);
  }
  // ShowRecord sets m_restoring, which keeps ShowHeadword from clearing the rest of the Forward
  // path.
  ShowRecord(*record);
  if (!m_forwardList) m_listener->ForwardAvailable(false);
}

// --- Lookups ------------------------------------------------------------------------

std::uint32_t Reader::FindWord(std::string_view text) {
  return page::FindWord(words(), text);
}

std::optional<search::WordInfo> Reader::GetWordRecord(std::uint32_t position) {
  return words().record(position);
}

std::vector<std::uint32_t> Reader::GetOccurrences(std::uint32_t position) {
  return words().occurrences(position);
}

std::uint32_t Reader::LookUpWord(std::string_view text, bool refine) {
  // Without a word list the lookup ends silently, with no "not found" message.
  if (!wordListOpen()) return search::kNoPosition;
  const LookupOutcome outcome = page::LookUpWord(words(), text, refine);
  if (outcome.position == kNoPosition) {
    // The other dictionaries are asked only after the lookup has failed here; with no function
    // set, the plain message is shown.
    const std::vector<std::string> others = m_others ? m_others(text) : std::vector<std::string>();
    if (others.empty()) {
      m_listener->ShowMessage(outcome.message, std::string(kWordNotFoundCaption),
                              MessageKind::kInformation);
    } else {
      std::string list;
      for (const std::string& title : others) list += (list.empty() ? "" : ", ") + title;
      m_listener->OfferOtherDictionaries(outcome.message + "\n\nIt is a headword of " + list + ".",
                                         std::string(kWordNotFoundCaption), std::string(text),
                                         others);
    }
    return search::kNoPosition;
  }
  SelectAndShow(outcome.position);
  return outcome.position;
}

HotSpotRequest Reader::HotSpotAction(document::TLinkKind linkKind, std::string_view linkText) {
  switch (linkKind) {
    case document::kWordLink:
    case document::kCrossReferenceLink: {
      std::string_view text = linkText;
      // The longer prefix has to be tested first: "see also whale" also starts with "see ", and
      // removing only that would look up "also whale".
      if (storage::AsciiStartsWithNoCase(text, "see also ")) {
        text.remove_prefix(9);
      } else if (storage::AsciiStartsWithNoCase(text, "see ")) {
        text.remove_prefix(4);
      }
      // The cast keeps a byte above 127 from comparing as a negative number where char is signed.
      if (!text.empty() && static_cast<std::uint8_t>(text[0]) == document::kAbbreviationMark)
        return HotSpotRequest::kAbbreviationKey;
      // A UTF-8 list is searched in UTF-8, whatever coding the text came in.
      if (words().coding() == search::HeadwordCoding::kUtf8) {
        LookUpWord(document::clickedTextToUtf8(text), true);
        return HotSpotRequest::kLookedUp;
      }
      LookUpWord(text, true);
      // kLookedUp is returned even if the word was not found, since LookUpWord has already told
      // the user.
      return HotSpotRequest::kLookedUp;
    }
    case document::kPronunciationLink:
      return HotSpotRequest::kPronunciationKey;
    case document::kPictureLink:
      return children() ? HotSpotRequest::kLargePicture : HotSpotRequest::kNothing;
    default:
      return HotSpotRequest::kNothing;
  }
}

void Reader::ShowByPosition(std::string_view text) {
  SelectAndShow(ShowByPositionArgument(text));
}

void Reader::ShowSearchHit(std::string_view text) {
  const std::optional<SearchHit> hit = ShowSearchHitArguments(words(), text);
  if (!hit) return;
  // Both fields are set before ShowFoundIn, which takes the search word from m_searchPosition.
  // Arguments that yield no hit change nothing and give no message.
  m_foundInIndex = hit->foundInIndex;
  m_searchPosition = hit->searchPosition;
  // The n-th entry that contains the word, with the word marked; the word's
  // own entry for -1 or a line its occurrence list does not have.
  if (!ShowFoundIn(hit->foundInIndex)) SelectAndShow(hit->searchPosition);
}

}  // namespace veltrix::page
