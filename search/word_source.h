#pragma once
// What the Boolean search, the query lookups and the entry navigation need from
// the word list and the occurrence index of the dictionary in use.
//
// The interface is deliberately narrow: a count, a record per position, the
// prefix search from the start of the list, and the occurrence list of a
// position. The word list itself (blocks, folding, the list control) stays
// behind it, so the search and lookup logic can be tested over a few words
// held in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/unicode_fold.h"

namespace veltrix::search {

// A word-list position that names no headword.
inline constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

// The fields of a headword's word record, with its display text (CP1252
// bytes, or UTF-8 where the word list is: see WordSource::coding).
struct WordInfo {
  std::uint8_t document = 0;
  std::uint8_t icon = 0;
  std::int16_t entry = 0;
  std::uint32_t occurrenceCount = 0;
  std::uint32_t occurrenceOffset = 0;
  std::string text;
};

class WordSource {
 public:
  virtual ~WordSource() = default;

  // Number of headwords; positions run from 0 to this value - 1.
  virtual std::uint32_t wordCount() = 0;

  // The record at `position`; nothing beyond the list or when it cannot be read.
  virtual std::optional<WordInfo> record(std::uint32_t position) = 0;

  // The first headword, from the start of the list, that begins with `query`
  // ignoring case and accents; kNoPosition when there is none.
  virtual std::uint32_t findPrefix(std::string_view query) = 0;

  // How the headwords are written: every text handed in and out is in this
  // coding (queries too).
  virtual HeadwordCoding coding() { return HeadwordCoding::kCp1252; }

  // Whether the English inflection rules apply to the headwords (see
  // TWordListHeader::English).
  virtual bool english() { return true; }

  // The occurrence list of the headword at `position`: the positions of the
  // entries whose text contains it, as stored (ascending in a sound file).
  // Empty when there is no occurrence index or the list cannot be read.
  virtual std::vector<std::uint32_t> occurrences(std::uint32_t position) = 0;
};

}  // namespace veltrix::search
