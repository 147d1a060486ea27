#pragma once
// The walk over one part of an exported entry that every converter shares:
// byte by byte, with the run and paragraph records that cover each byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/cp1252.h"

#include "document/tmz_file.h"
#include "export/rtf_writer.h"

namespace veltrix::exports::detail {

// A part checked against its document: the bytes to convert and the index of
// the run and paragraph record that cover the first of them (-1: none).
struct Walk {
  const document::TTMZFile* document = nullptr;
  std::uint32_t position = 0;
  std::uint32_t end = 0;
  std::ptrdiff_t run = -1;
  std::ptrdiff_t paragraph = -1;
};

inline Walk StartWalk(const ExportPart& part) {
  Walk walk;
  if (!part.document || !part.document->IsLoaded()) return walk;
  const document::TTMZFile& document = *part.document;
  walk.document = &document;
  walk.position = std::min(part.position, document.TextLength());
  walk.end = walk.position + std::min(part.length, document.TextLength() - walk.position);
  if (const document::TTextRun* run = document::RunAt(document, walk.position)) {
    walk.run = run - document.Runs().data();
  }
  if (const auto* paragraph = document::ParagraphAt(document, walk.position)) {
    walk.paragraph = paragraph - document.Paragraphs().data();
  }
  return walk;
}

// Moves to the records that start at or before the walk's position; the
// sentinel ends both tables, so neither index leaves its table.
inline bool NextRun(Walk& walk) {
  const auto runs = walk.document->Runs();
  if (walk.run < 0 || runs[walk.run + 1].start > walk.position) return false;
  while (runs[walk.run + 1].start <= walk.position) ++walk.run;
  return true;
}

inline bool NextParagraph(Walk& walk) {
  const auto paragraphs = walk.document->Paragraphs();
  if (walk.paragraph < 0 || paragraphs[walk.paragraph + 1].start > walk.position) return false;
  while (paragraphs[walk.paragraph + 1].start <= walk.position) ++walk.paragraph;
  return true;
}

// Whether the run at the walk's position holds UTF-8 text.
inline bool InUtf8Run(const Walk& walk) {
  return walk.run >= 0 && document::IsUtf8Run(walk.document->Runs()[walk.run]);
}

// The character of a UTF-8 run at the walk's position: its length in bytes
// (at least 1), never reading past the run or the part; damage is U+FFFD.
inline std::size_t Utf8CharacterAt(const Walk& walk, char32_t& c) {
  const std::uint32_t runEnd = walk.document->Runs()[walk.run + 1].start;
  const std::uint32_t limit = std::min(walk.end, runEnd);
  const std::string_view bytes(reinterpret_cast<const char*>(walk.document->Text()) + walk.position,
                               limit > walk.position ? limit - walk.position : 0);
  const std::size_t length = document::decodeRunCharacter(bytes, c);
  return length > 0 ? length : 1;
}

}  // namespace veltrix::exports::detail
