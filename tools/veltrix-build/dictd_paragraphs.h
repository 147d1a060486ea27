#pragma once
// The line structure of a dictd definition: its hard-wrapped lines joined
// into paragraphs of the kinds the converter lays out (headword line, senses,
// sub-senses, notes, synonyms, phrases, quotations with their authors), the
// source attributions taken out. The inline markup is the converter's
// (dictd_entry.cpp).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veltrix::build::paragraphs {

enum class Kind { kHead, kBody, kSense, kSubSense, kNote, kSynonyms, kPhrase, kQuotation };

struct RawParagraph {
  Kind kind = Kind::kBody;
  std::string text;  // joined lines
  std::string author;
};

// The paragraphs of a definition's text (valid UTF-8), in order.
std::vector<RawParagraph> SplitParagraphs(std::string_view text);

// Appends a line's piece to joined text, with a blank between them unless a
// word is hyphenated across the line break.
void AppendJoined(std::string& text, std::string_view piece);

// The words of `s`, as blanks and tabs separate them.
std::size_t WordCount(std::string_view s);

}  // namespace veltrix::build::paragraphs
