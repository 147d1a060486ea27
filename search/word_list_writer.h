#pragma once
// Writers of the word list and its occurrence index, and the check that a
// word list is in the order its lookups rely on. The byte layouts are in
// search/word_list.h.

#include <cstdint>
#include <string>
#include <vector>

#include "search/word_list.h"
#include "storage/result.h"

namespace veltrix::search {

// A headword that has occurrences of its own rather than another's.
inline constexpr std::uint32_t kOwnOccurrences = 0xFFFFFFFFu;

// One headword as the compiler hands it over.
struct Headword {
  std::string text;  // CP1252 (UTF-8 in a UTF-8 list), 1 to kMaxHeadwordLength bytes
  std::uint8_t document = 0;
  std::uint8_t icon = 0;
  std::int16_t entry = 0;
  // The headwords of the entries whose text contains this headword, as
  // positions in the vector the writer is given (any order, repeats allowed).
  std::vector<std::uint32_t> occurrences;
  // Or the position of an earlier headword whose occurrences it has
  // (homographs found in the same entries), its own then left empty, so that
  // the list is held once: kOwnOccurrences when it has its own.
  std::uint32_t sameOccurrencesAs = kOwnOccurrences;
};

struct WordListImages {
  std::vector<std::uint8_t> list;   // the .lst file
  std::vector<std::uint8_t> index;  // the .ndx file
};

// Sorts the headwords into the order the lookups assume: by CompareBlockKey
// on their texts; words that compare equal keep their relative order.
// Occurrence references are rewritten to the new positions; a reference
// outside the vector is dropped. A headword that has another's occurrences
// gets a copy of them.
void SortHeadwords(std::vector<Headword>& words,
                   HeadwordCoding coding = HeadwordCoding::kCp1252);

// How a list is written: the coding of its headwords and their declared
// language (TWordListHeader::For chooses the header from them).
struct WordListFormat {
  HeadwordCoding coding = HeadwordCoding::kCp1252;
  std::string language;  // ISO 639 code, empty when not declared
};

// Writes the headwords in the order given (position = index): the header,
// blocks of kWordsPerBlock records, the directory; and each occurrence list
// ascending and free of duplicates, written once: headwords with the same
// list (homographs found in the same entries) point at one copy, whether
// each holds the list or one names another's (sameOccurrencesAs). kBadArgument,
// with the reason as the message and `images` untouched, when a text is empty
// or too long, an occurrence is not a position of the list or does not fit 24
// bits, a headword names the occurrences of one that is not before it or has
// no list of its own, or a file would outgrow 32-bit offsets. A UTF-8 list
// refuses a text that is not well-formed UTF-8 in the same way.
storage::Status WriteWordList(const std::vector<Headword>& words, WordListImages& images,
                              const WordListFormat& format = {});

// A place where a word list's order disagrees with its lookups.
struct OrderProblem {
  enum class Kind {
    kKeyNotFirstWord,   // a block key is not the text of the block's first word
    kBoundaryOrder,     // a block's first word sorts before the last word of the block ahead
    kWithinBlockOrder,  // a word sorts before the word ahead of it in its block
    kUnreadableBlock,   // a block cannot be loaded
  };
  Kind kind;
  std::uint32_t position;  // the offending word (the first of its block for a block problem)
  std::string text;        // the offending word's text, or the block key
};

// Walks the whole list. At block boundaries CompareBlockKey(key, previous
// word) must not be negative; within blocks the same comparison of each word
// with its predecessor, which there agrees with MatchPrefix wherever the two
// words share their leading marks.
std::vector<OrderProblem> CheckWordListOrder(WordList& list);

}  // namespace veltrix::search
