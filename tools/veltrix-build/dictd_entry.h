#pragma once
// Turns the plain-text definitions of dictd databases into entries: GCIDE
// (the 1913 Webster notation: \Head"word\ forms, [e^]-style accent codes,
// {cross references}, numbered senses, indented quotations with --Authors)
// and WordNet ("n 1:" senses, [syn: {...}] lists). Hard-wrapped source lines
// are joined into paragraphs so that entries reflow to the window's width.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/veltrix-build/entry_model.h"

namespace veltrix::build {

// The Unicode text of a GCIDE accent code such as "e^", "=a", "\"u", "ae",
// "deg"; empty for codes we do not know (the caller keeps "[code]" as text).
std::string GcideCode(std::string_view code);

// Replaces every known [code] in UTF-8 text by its letters.
std::string ReplaceGcideCodes(std::string_view text);

// The spellings a definition gives for itself, in real letters and without
// stress or syllable marks ("Café" for "\\Ca`f['e]\"\\").
struct DictdForms {
  std::vector<std::string> heads;        // the headword line's forms, the entry's own first
  std::vector<std::string> inflections;  // forms the headword line names: {Ran}, {Running}
  std::vector<std::string> phrases;      // phrases and run-in entries the entry defines
  std::vector<std::string> mentioned;    // the index keys its text names (DictdMentionedKeys)
};

// Converts one definition (the bytes the index names; UTF-8, with stray
// code-page-1252 bytes tolerated) into paragraphs, and collects its forms
// into `forms` when given. Headwords are left to the caller.
Entry ConvertDictdDefinition(std::string_view definition, DictdForms* forms = nullptr);

// A spelling reduced for matching index keys to forms: capitals, accents and
// ligatures to plain letters, without apostrophes and the stress and syllable
// marks, blanks collapsed. "Caf'e", "Café" and "CAFE" give the same key.
std::string DictdMatchKey(std::string_view utf8);

// The keys of `keys` that the definition's text names as words (compared as
// DictdMatchKey folds them, punctuation read as a blank).
std::vector<std::string> DictdMentionedKeys(std::string_view definition,
                                            const std::vector<std::string>& keys);

// What became of the index keys (see ChooseDictdHeadwords).
struct DictdHeadwordCounts {
  std::uint64_t keys = 0;            // index keys of definitions, repeats included
  std::uint64_t information = 0;     // about the database: title and copyright only
  std::uint64_t ownForms = 0;        // the entry's headword proper
  std::uint64_t alternates = 0;      // another spelling on its headword line
  std::uint64_t inflections = 0;     // a form its headword line names
  std::uint64_t phrases = 0;         // a phrase or run-in entry the entry defines
  std::uint64_t mentions = 0;        // a word its text names, and nobody's headword
  std::uint64_t unmatched = 0;       // found nowhere in the entry: dropped
  std::uint64_t sole = 0;            // not a form, kept as the entry's only way in
  std::uint64_t dropped = 0;         // not its headword proper, and another entry's headword
  std::uint64_t plainSpellings = 0;  // index spellings kept beside a headword in real letters
  std::uint64_t fragments = 0;       // definitions without a headword, joined to the one before
  std::uint64_t skippedKeys = 0;     // index lines left out: a key without a word
};

// Replaces the index keys held in `entries[first...].headwords` by the
// entries' headwords: the headword proper (the first form of the headword
// line) in real letters, then the line's other forms; then every key that is
// an inflection or a phrase of its entry or a word its text names. An
// alternate, an inflection, a phrase or a mention that another entry has on
// its headword line is dropped, so the word opens that entry (and stays
// findable here through the occurrence index); a key its entry does not name
// at all is dropped. An entry is never left without a way in.
// `forms[i]` belongs to `entries[first + i]`.
void ChooseDictdHeadwords(std::vector<Entry>& entries, std::size_t first,
                          const std::vector<DictdForms>& forms, DictdHeadwordCounts& counts);

// Markup of the source notation that must not reach the page.
enum class Leftover : std::uint8_t {
  kSourceTag,         // "[1913 Webster]", "[PJC]" ...
  kNotationMark,      // '"', '`' or '*' inside a word ("Beau\"ti*ful")
  kBrace,             // '{' or '}'
  kAccentCode,        // an accent code left in brackets ("[=e]", "[\"i]")
  kGreek,             // a transliteration mark inside a word ("kh^tos"), a breathing ("'a")
  kRepeatedHeadword,  // a bare spelling before its own marked form ("naive na·ive")
  kEntityCode,        // the name of a sign in brackets ("[frac43]", "[rarr]", "[ldqo]")
  kBackslashForm,     // a headword form in its backslashes ("\\Rule\\")
  kDoubleHyphen,      // "--" that should have become a dash
  kWebMarkup,         // an HTML anchor ("<a href=...>")
};
inline constexpr int kLeftoverKinds = 10;
const char* LeftoverName(Leftover kind);

// Scans one paragraph of written entry text (code page 1252; bytes of the
// phonetic faces given as 0x01, the headword marks as 0x95 and 0xBF) and
// returns every leftover with its offset, in text order.
struct LeftoverAt {
  Leftover kind;
  std::size_t offset;
};
std::vector<LeftoverAt> FindLeftovers(std::string_view paragraph);

// Converts a database information text (00-database-info and the like) into
// plain paragraphs: blank lines separate paragraphs, lines are joined.
Entry ConvertPlainText(std::string_view text);

}  // namespace veltrix::build
