#pragma once
// Turns the plain-text definitions of dictd databases into entries: GCIDE
// (the 1913 Webster notation: \Head"word\ forms, [e^]-style accent codes,
// {cross references}, numbered senses, indented quotations with --Authors)
// and WordNet ("n 1:" senses, [syn: {...}] lists). Hard-wrapped source lines
// are joined into paragraphs so that entries reflow to the window's width.

#include <string>
#include <string_view>

#include "tools/veltrix-build/entry_model.h"

namespace veltrix::build {

// The Unicode text of a GCIDE accent code such as "e^", "=a", "\"u", "ae",
// "deg"; empty for codes we do not know (the caller keeps "[code]" as text).
std::string GcideCode(std::string_view code);

// Replaces every known [code] in UTF-8 text by its letters.
std::string ReplaceGcideCodes(std::string_view text);

// Converts one definition (the bytes the index names; UTF-8, with stray
// code-page-1252 bytes tolerated) into paragraphs. Headwords are left to the caller.
Entry ConvertDictdDefinition(std::string_view definition);

// Converts a database information text (00-database-info and the like) into
// plain paragraphs: blank lines separate paragraphs, lines are joined.
Entry ConvertPlainText(std::string_view text);

}  // namespace veltrix::build
