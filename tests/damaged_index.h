/*
 * Damages the word index of a data directory on disk, so that tests can open the result and see
 * how its readers cope. IndexDamages lists the cases to loop over; DamageIndex reads the whole
 * index into memory, changes it and writes it back. Two kinds of damage need a real word, which
 * FirstWordListedAtLeast looks up in the word list, so that list must still be readable when
 * DamageIndex is called.
 */
#pragma once
// Ways to damage the occurrence index of a data directory, for the tests of
// everything that reads it. Only the offset damage touches the word list: it
// points a record's list past the end of the index.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "search/word_list.h"
#include "storage/coding.h"

namespace veltrix::testing {

enum class IndexDamage { kTruncated, kZeroed, kRandom, kOffsetPastEnd, kDescending };

struct IndexDamageCase {
  const char* name;
  IndexDamage damage;
};

inline const std::vector<IndexDamageCase>& IndexDamages() {
  static const std::vector<IndexDamageCase> cases = {
      {"index cut to half its length", IndexDamage::kTruncated},
      {"index zeroed", IndexDamage::kZeroed},
      {"index of random bytes", IndexDamage::kRandom},
      {"list offset past the end of the index", IndexDamage::kOffsetPastEnd},
      {"list in descending order", IndexDamage::kDescending},
  };
  return cases;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, just as an empty file does.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// The first word whose list holds at least `elements` elements, with the file
// offset of its record in the word list.
struct ListedWord {
  // Keeps this value when no word was found, so callers test it before using the other fields.
  std::uint32_t position = search::kNoWordPosition;
  search::TWordRecord record;
  std::uint64_t recordOffset = 0;
};

inline ListedWord FirstWordListedAtLeast(const std::filesystem::path& listPath,
                                         std::uint32_t elements) {
  search::WordList list;
  if (!list.Open(listPath.string()).ok()) return {};
  for (std::uint32_t b = 0; b < list.BlockCount(); ++b) {
    const search::WordBlock* block = list.LoadBlock(b);
    if (!block) continue;
    for (std::uint32_t i = 0; i < block->WordCount(); ++i) {
      const search::TWordRecord record = block->Record(i);
      if (record.occurrenceCount < elements) continue;
      ListedWord found;
      found.position = list.FirstPosition(b) + i;
      found.record = record;
      // The distance of record i from record 0 in memory is added to the block's place in the
      // file: a block at 4096 whose record i starts 50 bytes in gives 4146. This has to be worked
      // out before the block is released.
      found.recordOffset =
          list.BlockEntry(b).offset +
          static_cast<std::uint64_t>(block->RecordBytes(i).data() - block->RecordBytes(0).data());
      list.ReleaseBlock(b);
      return found;
    }
    list.ReleaseBlock(b);
  }
  return {};
}

// Damages `stem`wds.ndx (or the word list's record of a listed word) in `dir`.
inline void DamageIndex(const std::filesystem::path& dir, const std::string& stem,
                        IndexDamage damage) {
  const std::filesystem::path indexPath = dir / (stem + "wds.ndx");
  const std::filesystem::path listPath = dir / (stem + "wds.lst");
  std::vector<std::uint8_t> index = ReadBytes(indexPath);
  // A failed ASSERT leaves this function only, with both files unchanged; the calling test runs
  // on.
  ASSERT_FALSE(index.empty());
  switch (damage) {
    case IndexDamage::kTruncated:
      index.resize(index.size() / 2);
      break;
    case IndexDamage::kZeroed:
      std::fill(index.begin(), index.end(), 0);
      break;
    case IndexDamage::kRandom: {
      // The fixed seed gives the same bytes on every run, so a failure can be repeated.
      std::mt19937 random(12);
      for (std::uint8_t& byte : index) byte = static_cast<std::uint8_t>(random());
      break;
    }
    case IndexDamage::kOffsetPastEnd: {
      const ListedWord word = FirstWordListedAtLeast(listPath, 1);
      ASSERT_NE(word.position, search::kNoWordPosition);
      std::vector<std::uint8_t> list = ReadBytes(listPath);
      storage::EncodeFixed32(list.data() + word.recordOffset + 10, 0xFFFFFFF0u);
      WriteBytes(listPath, list);
      // Only the word list has changed, so the index is not written back.
      return;
    }
    case IndexDamage::kDescending: {
      const ListedWord word = FirstWordListedAtLeast(listPath, 2);
      ASSERT_NE(word.position, search::kNoWordPosition);
      const std::size_t at = word.record.occurrenceOffset;
      const std::size_t count = word.record.occurrenceCount;
      ASSERT_LE(at + count * 3, index.size());
      // Elements are three bytes long and change places from the ends inwards: of five, 0 and 4
      // swap, then 1 and 3, and 2 stays.
      for (std::size_t i = 0; i < count / 2; ++i)
        std::swap_ranges(index.begin() + static_cast<std::ptrdiff_t>(at + i * 3),
                         index.begin() + static_cast<std::ptrdiff_t>(at + i * 3 + 3),
                         index.begin() + static_cast<std::ptrdiff_t>(at + (count - 1 - i) * 3));
      break;
    }
  }
  WriteBytes(indexPath, index);
}

}  // namespace veltrix::testing
