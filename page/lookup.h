#pragma once
// The window-free part of moving from entry to entry: how a typed, linked or
// DDE word finds its headword (trying inflected forms), the check that the
// word box's text names its selection, the texts shown for an entry, and the
// arguments of the DDE lookups.
//
// Everything here works on a search::WordSource, the word list and
// occurrence index of the dictionary in use; the dictionary window selects,
// shows and reports what these functions decide.

#include "search/boolean_search.h"
#include "search/word_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrix::page {

using search::kNoPosition;
using search::WordSource;

// Numbers of the string-table texts that these operations format.
inline constexpr int kNotFoundInAnyEntry = 5501;
inline constexpr int kFoundInEntries = 5502;
inline constexpr int kFoundInManyCaption = 5504;
inline constexpr int kFoundInOneCaption = 5505;
// Message texts and the caption of the lookup failure; the entry check's
// message is captioned with the product title.
inline constexpr std::string_view kNoEntryForMessage = "Could not find an entry for '%s'.";
inline constexpr std::string_view kNoDefinitionMessage =
    "Could not find the definition for the word '%s'.";
inline constexpr std::string_view kWordNotFoundCaption = "Word not Found!";
// An occurrence index that fails its check at open is not used, as a missing one.
inline constexpr std::string_view kDamagedIndexMessage =
    "The occurrence index '%s' is damaged; Auto Search and Search are not available.";
// Said once, in the status line, when the dictionary has no occurrence index.
inline constexpr std::string_view kMissingIndexMessage =
    "The occurrence index '%s' is missing; Auto Search and Search are not available.";

// The window's text buffers: status line and current headword hold 200
// characters with the terminator, a message 1000.
inline constexpr std::size_t kStatusTextSize = 200;
inline constexpr std::size_t kHeadwordSize = 200;
inline constexpr std::size_t kMessageSize = 1000;

// Replaces "%s" by `text` and "%lu" or "%ld" by `number` in `format`; the
// result is cut to `size` - 1 bytes.
std::string FormatText(std::string_view format, std::string_view text, std::uint64_t number = 0,
                       std::size_t size = kMessageSize);

// --- Showing an entry -------------------------------------------------------

// The display form of a headword: trailing blanks removed, then a trailing
// qualifier in parentheses cut at its "(" ("lead (2)" becomes "lead ").
std::string TrimHeadword(std::string_view text);

// Caption line of the Auto Search palette for the headword shown.
std::string FoundInCaption(std::string_view displayForm, std::uint32_t occurrenceCount);

// Status line for the headword shown: "'lead'  is found in 12 entries.",
// "'word' is not found in any entry.". The display form is taken to at most
// `recordTextLength` bytes.
std::string EntryStatusText(std::string_view displayForm, std::size_t recordTextLength,
                            std::uint32_t occurrenceCount);

// --- ShowSelection ----------------------------------------------------------

// True when the word box's edit text names the headword selected: equal to
// its text under FoldTableUpper, byte for byte, and no longer (in a UTF-8
// list: equal under FoldUnicode).
bool EditTextNamesHeadword(std::string_view editText, std::string_view headword,
                           search::HeadwordCoding coding = search::HeadwordCoding::kCp1252);

// --- Lookups ----------------------------------------------------------------

// `text`, in the coding of one word list, in that of another (a word offered
// in another dictionary); nothing when the other's code page cannot hold it.
std::optional<std::string> Recoded(std::string_view text, search::HeadwordCoding from,
                                   search::HeadwordCoding to);

// The word box's prefix search from the start of the list.
std::uint32_t FindWord(WordSource& words, std::string_view text);

// Strips one inflection at a time from a word, as a small state machine.
// State 0 detects the suffix without changing the word (so the word as given
// is always tried first); each later step removes it, or undoes a removal
// that left a word without its final "e". The machine is done when its
// state is 0 again.
class InflectionMachine final {
 public:
  enum State : int {
    kDetect = 0,
    kPlural = 1,             // ...s: drop the s
    kPluralEs = 2,           // ...es: drop es, then try with e
    kPluralIes = 3,          // ...ies: y for ies
    kPast = 4,               // ...ed: drop ed, then try with e
    kLastLetter = 5,         // ...d, ...y: drop the last letter
    kPresentParticiple = 6,  // ...ing: drop ing and a doubled consonant, then try with e
    kAdverb = 7,             // ...ly: drop ly
    kAppendE = 8,
  };

  // The suffix code of `word`: letters compared ignoring ASCII case, and a
  // suffix never begins at the first letter.
  static State DetectSuffix(std::string_view word);

  // Applies the step of the current state to `word` and moves on.
  void step(std::string& word);
  State state() const { return m_state; }

 private:
  State m_state = kDetect;
};

struct LookupOutcome {
  // The headword found, or kNoPosition.
  std::uint32_t position = kNoPosition;
  // When nothing was found: the message, captioned kWordNotFoundCaption.
  std::string message;
};

// Finds the headword for `text` (in the list's coding): trimmed of blanks,
// then, in an English dictionary (WordSource::english), each inflected form
// in turn, then the same without a leading "un" or "ex". A form is accepted
// when the first headword beginning with it is the form itself or the form
// followed by a blank ("run" accepts "run" and "run (2)", not "runner").
// With `refine`, a headword equal to the form in case too is preferred.
LookupOutcome LookUpWord(WordSource& words, std::string_view text, bool refine);

// From `accepted` on, the first headword that equals `query` with its case
// (accents folded), looked for only while the headwords equal it apart from
// case and leading marks; a headword with leading marks that neither the
// query nor the accepted headword has ("-our" after "Our") is passed over.
// `accepted` when there is none.
std::uint32_t PreferExactCase(WordSource& words, std::string_view query, std::uint32_t accepted);

// --- Boolean search ---------------------------------------------------------

// The status line after a search whose words were searched in other forms:
// "'whales' was searched as 'whale'." (several joined by "; "), cut to the
// status line's size; empty without such words.
std::string SearchedFormsText(const std::vector<search::SearchedForm>& forms);

// --- DDE arguments ----------------------------------------------------------

// A decimal long as the C library reads one: leading white space, a sign,
// digits up to the first other byte; 0 without digits. Values beyond 32 bits
// are held at the nearest limit.
std::int32_t ParseDecimalLong(std::string_view text);

// The word-list position that "[INDEXED_LOOKUP " names.
std::uint32_t ShowByPositionArgument(std::string_view text);

struct SearchHit {
  std::int32_t foundInIndex;     // the index in the Auto Search list, -1 for the word's own entry
  std::uint32_t searchPosition;  // the search word's position (what the word box selects)
};

// The text "n,word" of "[INDEXED_SEARCH(": nothing without a comma.
std::optional<SearchHit> ShowSearchHitArguments(WordSource& words, std::string_view text);

}  // namespace veltrix::page
