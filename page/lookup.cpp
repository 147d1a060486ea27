/*
 * Finds the headword meant by a piece of text and builds the texts that report the result.
 * LookUpWord tries the trimmed text as given, then in the simpler forms InflectionMachine makes of
 * it, then without a leading "un" or "ex". Each form goes through FindWord, and a hit counts only
 * if the form is the headword's whole first word; PreferExactCase may then move it to a later
 * headword. The WordSource's coding decides how texts are compared. The other functions format
 * captions and status texts, recode text and parse arguments.
 */
#include "page/lookup.h"

#include "document/cp1252.h"
#include "resources/string_table.h"
#include "search/word_list.h"
#include "storage/ascii.h"

#include <algorithm>
#include <array>
#include <limits>

namespace veltrix::page {
namespace {

using storage::AsciiUpper;

std::string_view TableText(int id) {
  return resources::FindResourceString(id).value_or(std::string_view());
}

bool IsLeadingMark(char c) {
  return c == '\'' || c == '-' || c == '`';
}

bool IsVowel(char c) {
  const char u = AsciiUpper(c);
  return u == 'A' || u == 'E' || u == 'I' || u == 'O' || u == 'U';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// What each state of the inflection machine does to the word.
struct InflectionStep {
  std::uint8_t remove;  // letters dropped from the end
  bool undouble;        // then drop a doubled final consonant
  char append;          // then this letter, or none
  InflectionMachine::State next;
};

// Indexed by the state's value, so the rows must keep the order of the State enumerators. The row
// that drops three letters and undoubles takes "running" to "runn" and then "run"; from "making"
// it leaves "mak", and the step after it adds the "e".
constexpr std::array<InflectionStep, 9> kInflectionSteps = {{
    {0, false, 0, InflectionMachine::kDetect},  // kDetect: next state is the detected one
    {1, false, 0, InflectionMachine::kDetect},
    {2, false, 0, InflectionMachine::kAppendE},
    {3, false, 'y', InflectionMachine::kDetect},
    {2, false, 0, InflectionMachine::kAppendE},
    {1, false, 0, InflectionMachine::kDetect},
    {3, true, 0, InflectionMachine::kAppendE},
    {2, false, 0, InflectionMachine::kDetect},
    {0, false, 'e', InflectionMachine::kDetect},
}};

// The headword found for `form` counts when it is the form itself or the
// form as its first word.
// The found headword is the form itself: the same length, the form followed by a
// blank (a qualifier, "run (2)"), or the form followed by a full stop that
// ends the headword (an abbreviation, "etc."). A double-clicked word never
// carries its full stop, so without the last case no abbreviation in the text
// could be looked up; the Boolean search accepts abbreviations the same way.
bool IsWholeFirstWord(std::string_view headword, std::string_view form) {
  // Looks at lengths and one character only, so the caller must pass a headword that already
  // begins with the form. "etc." for "etc" is 3 + 1 long and passes; "e.g." for "e" does not.
  if (headword.size() == form.size()) return true;
  if (headword.size() <= form.size()) return false;
  const char next = headword[form.size()];
  return next == ' ' || (next == '.' && headword.size() == form.size() + 1);
}

// The same for a UTF-8 list, whose folding may change a text's length
// ("café" and "cafe"): the folded texts are compared.
bool IsWholeFirstWordFor(WordSource& words, std::string_view headword, std::string_view form) {
  if (words.coding() != search::HeadwordCoding::kUtf8) return IsWholeFirstWord(headword, form);
  const std::string h = search::FoldUnicode(headword);
  const std::string f = search::FoldUnicode(form);
  return IsWholeFirstWord(h, f);
}

// The word as given, then (in an English dictionary only) each inflected form.
std::uint32_t TryInflections(WordSource& words, std::string_view word, bool refine) {
  InflectionMachine machine;
  std::string w(word);
  const bool english = words.english();
  // The machine's first step only detects the ending, so the first search is for the word
  // unchanged. A `continue` below goes on to the loop's condition, which moves to the next form
  // or, outside English, ends after one pass.
  do {
    if (english) machine.step(w);
    const std::uint32_t position = FindWord(words, w);
    if (position == kNoPosition) continue;
    const std::optional<search::WordInfo> info = words.record(position);
    if (!info || !IsWholeFirstWordFor(words, info->text, w)) continue;
    return refine ? PreferExactCase(words, w, position) : position;
  } while (english && machine.state() != InflectionMachine::kDetect);
  return kNoPosition;
}

}  // namespace

// `size` counts a terminator that is not stored: "%lu entries" with 12 and size 5 gives "12 e",
// four characters. Inserted text is not scanned again, and any other "%" is copied as it stands.
std::string FormatText(std::string_view format, std::string_view text, std::uint64_t number,
                       std::size_t size) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const std::string_view rest = format.substr(i);
    if (rest.starts_with("%s")) {
      out += text;
      i += 1;
    } else if (rest.starts_with("%lu") || rest.starts_with("%ld")) {
      out += std::to_string(number);
      i += 2;
    } else {
      out += format[i];
    }
  }
  if (size == 0) return {};
  if (out.size() > size - 1) out.resize(size - 1);
  return out;
}

// Only a bracket that ends the text is dropped, from the last "(" on. The blank before it stays,
// so "run (2)" gives "run ", and a ")" without "(" leaves the text whole.
std::string TrimHeadword(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.back() == ')') {
    const std::size_t open = text.rfind('(');
    if (open != std::string_view::npos) text = text.substr(0, open);
  }
  return std::string(text);
}

std::string FoundInCaption(std::string_view displayForm, std::uint32_t occurrenceCount) {
  return FormatText(TableText(occurrenceCount == 1 ? kFoundInOneCaption : kFoundInManyCaption),
                    displayForm, occurrenceCount);
}

std::string EntryStatusText(std::string_view displayForm, std::size_t recordTextLength,
                            std::uint32_t occurrenceCount) {
  std::string text = "'";
  text += displayForm.substr(0, recordTextLength);
  text += "' ";
  if (occurrenceCount == 0)
    text += TableText(kNotFoundInAnyEntry);
  else
    text += FormatText(TableText(kFoundInEntries), {}, occurrenceCount);
  if (text.size() > kStatusTextSize - 1) text.resize(kStatusTextSize - 1);
  return text;
}

bool EditTextNamesHeadword(std::string_view editText, std::string_view headword,
                           search::HeadwordCoding coding) {
  if (coding == search::HeadwordCoding::kUtf8)
    return search::FoldUnicode(editText) == search::FoldUnicode(headword);
  if (editText.size() != headword.size()) return false;
  for (std::size_t i = 0; i < headword.size(); ++i) {
    // Bytes above 127 are negative where char is signed, so the cast is needed for a valid index.
    if (search::FoldTableUpper[static_cast<std::uint8_t>(editText[i])] !=
        search::FoldTableUpper[static_cast<std::uint8_t>(headword[i])])
      return false;
  }
  return true;
}

std::optional<std::string> Recoded(std::string_view text, search::HeadwordCoding from,
                                   search::HeadwordCoding to) {
  if (from == to) return std::string(text);
  if (to == search::HeadwordCoding::kUtf8) return document::cp1252ToUtf8(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = document::decodeUtf8(text.substr(i), c);
    std::uint8_t byte = 0;
    // A length of 0 has to end the loop, since `i` would not advance. One character outside the
    // code page fails the whole text; it is not replaced or dropped.
    if (length == 0 || !document::unicodeToCp1252(c, byte)) return std::nullopt;
    out += static_cast<char>(byte);
    i += length;
  }
  return out;
}

std::uint32_t FindWord(WordSource& words, std::string_view text) {
  // An empty text is a prefix of every headword, so it is refused before the search.
  if (text.empty()) return kNoPosition;
  return words.findPrefix(text);
}

InflectionMachine::State InflectionMachine::DetectSuffix(std::string_view word) {
  if (word.size() < 2) return kDetect;
  const auto has = [word](std::string_view suffix) {
    // Asks for at least one letter before the suffix: "ed" alone falls to the last-letter case.
    return word.size() > suffix.size() && storage::AsciiEndsWithNoCase(word, suffix);
  };
  switch (AsciiUpper(word.back())) {
    case 'D':
      return has("ED") ? kPast : kLastLetter;
    case 'G':
      return has("ING") ? kPresentParticiple : kDetect;
    case 'S':
      // "IES" is tested first because such words end in "ES" too, and "cities" would otherwise be
      // taken for that case.
      if (has("IES")) return kPluralIes;
      return has("ES") ? kPluralEs : kPlural;
    case 'Y':
      return has("LY") ? kAdverb : kLastLetter;
    default:
      return kDetect;
  }
}

void InflectionMachine::step(std::string& word) {
  const InflectionStep& action = kInflectionSteps[static_cast<std::size_t>(m_state)];
  if (m_state == kDetect) {
    m_state = DetectSuffix(word);
    return;
  }
  word.resize(word.size() - std::min<std::size_t>(action.remove, word.size()));
  if (action.undouble && word.size() >= 2 && !IsVowel(word.back()) &&
      word.back() == word[word.size() - 2])
    word.pop_back();
  if (action.append) word += action.append;
  m_state = action.next;
}

LookupOutcome LookUpWord(WordSource& words, std::string_view text, bool refine) {
  LookupOutcome outcome;
  const std::string_view trimmed = TrimBlanks(text);
  outcome.position = TryInflections(words, trimmed, refine);
  // Tried last, so that a listed word such as "under" is found as it stands, while "unhappy" can
  // fall back to "happy". The text "un" itself leaves nothing, which FindWord refuses.
  if (outcome.position == kNoPosition && trimmed.size() > 1 && words.english()) {
    const char first = AsciiUpper(trimmed[0]);
    const char second = AsciiUpper(trimmed[1]);
    // Without a prefix to drop, a second pass would only repeat the first.
    if ((first == 'U' && second == 'N') || (first == 'E' && second == 'X'))
      outcome.position = TryInflections(words, trimmed.substr(2), refine);
  }
  if (outcome.position == kNoPosition) outcome.message = FormatText(kNoDefinitionMessage, text);
  return outcome;
}

// Walks on from `accepted` through the headwords that still match the query and returns the first
// that passes the comparison with the last argument true. If none does, `accepted` stands. The
// walk relies on matching headwords standing next to each other in the list.
std::uint32_t PreferExactCase(WordSource& words, std::string_view query, std::uint32_t accepted) {
  const bool queryMarked = !query.empty() && IsLeadingMark(query.front());
  const std::optional<search::WordInfo> first = words.record(accepted);
  const bool acceptedMarked = first && !first->text.empty() && IsLeadingMark(first->text.front());
  const std::uint32_t count = words.wordCount();
  for (std::uint32_t position = accepted; position < count; ++position) {
    const std::optional<search::WordInfo> info = words.record(position);
    if (!info) break;
    std::string_view headword = info->text;
    bool marked = false;
    if (!queryMarked)
      while (!headword.empty() && IsLeadingMark(headword.front())) {
        headword.remove_prefix(1);
        marked = true;
      }
    // A headword of marks alone equals nothing: stop rather than accept it.
    if (headword.empty()) break;
    // A suffix or prefix ("-our") is passed over, never taken for the word
    // ("our") found without marks.
    if (!(marked && !acceptedMarked) &&
        search::MatchPrefixFor(words.coding(), query, headword, true) == 0)
      return position;
    if (search::MatchPrefixFor(words.coding(), query, headword) != 0) break;
  }
  return accepted;
}

// Text without digits gives 0, and whatever follows the digits is ignored, so "12abc" is 12. A
// number out of range stops at the nearer limit: 99999999999 gives 2147483647, and with a minus
// sign -2147483648.
std::int32_t ParseDecimalLong(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // One above the largest value, 2147483648, so that the smallest negative number can be reached.
  // Capping at each digit keeps the product far inside 64 bits.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min(value, kLimit - 1));
}

std::string SearchedFormsText(const std::vector<search::SearchedForm>& forms) {
  std::string text;
  for (const search::SearchedForm& searched : forms) {
    if (!text.empty()) text += "; ";
    text += "'" + searched.word + "' was searched as '" + searched.form + "'";
  }
  if (!text.empty()) text += '.';
  // A long list is cut here, so the text may end without its full stop.
  if (text.size() > kStatusTextSize - 1) text.resize(kStatusTextSize - 1);
  return text;
}

std::uint32_t ShowByPositionArgument(std::string_view text) {
  // A negative number wraps round: "-1" becomes 4294967295.
  return static_cast<std::uint32_t>(ParseDecimalLong(text));
}

std::optional<SearchHit> ShowSearchHitArguments(WordSource& words, std::string_view text) {
  // Splits at the first comma; a later one belongs to the word. The word is looked up as it
  // stands, without trimming or inflections, and one that is not found still gives a hit, with
  // kNoPosition in it.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  return SearchHit{ParseDecimalLong(text.substr(0, comma)),
                   FindWord(words, text.substr(comma + 1))};
}

}  // namespace veltrix::page
