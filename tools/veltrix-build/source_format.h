#pragma once
// Our own dictionary source format: readable, diff-friendly UTF-8 text.
//
//   # a comment
//   %title Orvandel's Sample Dictionary       the title document
//   %copyright (C) 2026 Orvandel Press        the notice copies and prints carry
//   %copyright-page Text of the copyright page; repeat the line for more paragraphs
//   %abbreviation etc. = et cetera            one line of the abbreviation key
//
//   %entry whale                              starts an entry with its headword
//   %also whales                              a further headword for the same entry
//   %picture pictures/whale.png               children's dictionary: its picture
//   %say whale                                children's dictionary: what its recording says
//   %indent first=-360 left=360 right=0       indents (twips) of the paragraphs that follow
//   whale {pron hwāl} {i n.} A very large sea mammal.
//   Its kin: {seealso dolphin}.                (lines join; a blank line ends a paragraph)
//
// Inline markup, nestable: {b ..} bold, {i ..} italic, {u ..} underline,
// {s ..} strike-out, {sup ..}, {sub ..}, {sc ..} small capitals, {hw ..} the
// headword style, {pron ..} a pronunciation, {xref ..} a cross reference
// ({xref lead^2} adds a superscript homograph digit), {see ..} and
// {seealso ..} cross references written "See X" and "See also X",
// {font "Face" ..}, {size N ..} (half-points), {colour R,G,B ..},
// {abbr} the abbreviation-key mark, {tab}. \{ \} and \\ escape.
// An entry whose text has no {hw ..} starts with its headword in that style.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/veltrix-build/entry_model.h"

namespace veltrix::build {

struct SourceDocument {
  std::string title;
  // The headwords' language, an ISO 639 code ("rus"; %language, or a dictd
  // database's name); empty when not declared, which is English.
  std::string language;
  std::vector<Paragraph> copyrightNotice;  // copies and prints carry it
  std::vector<Paragraph> copyrightPage;
  std::vector<Paragraph> abbreviations;
  std::vector<Entry> entries;
  // The text of the dictd databases read, which entries name by byte range,
  // each as its data file holds it: the ranges [begin, end) of `latin1Text`
  // are Latin-1, read as UTF-8 through DictdRange.
  std::string dictdText;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> latin1Text;
  // The files the entries were read from (Entry::originFile).
  std::vector<std::string> originFiles;

  // "file:line" of where an entry was read, empty when it was made elsewhere.
  std::string Origin(const Entry& entry) const;
  // The index in originFiles of `file`, added when it is not the last one.
  std::uint32_t OriginFile(const std::string& file);

  // A range inside dictdText in UTF-8: a view of the text, or of `converted`
  // where it is Latin-1.
  std::string_view DictdRange(std::uint64_t offset, std::uint64_t length,
                              std::string& converted) const;
};

// Parses one source file into `out` (appending entries). False with
// "FILE:LINE: what" in `error` on the first malformed line.
bool ParseSource(std::string_view text, const std::string& fileName, SourceDocument& out,
                 std::string& error);

// Parses one line of inline markup into spans of `paragraph`.
bool ParseInlineMarkup(std::string_view text, Paragraph& paragraph, std::string& error);

}  // namespace veltrix::build
