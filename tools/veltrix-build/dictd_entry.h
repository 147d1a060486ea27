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

// Converts a database information text (00-database-info and the like) into
// plain paragraphs: blank lines separate paragraphs, lines are joined.
Entry ConvertPlainText(std::string_view text);

}  // namespace veltrix::build
