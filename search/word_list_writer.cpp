/*
 * Puts headwords into lookup order, serialises them into a word list image and an occurrence index
 * image, and walks a loaded list to report where its order breaks. Positions are vector indexes,
 * so sorting has to come before writing: the sort rewrites the references between headwords, while
 * the writer keeps the order it is given without testing it. The writer grows records and
 * occurrence lists side by side, gathers the directory separately and fills in the header last,
 * once offsets and counts are known.
 */
#include "search/word_list_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "storage/coding.h"

namespace veltrix::search {

namespace {

constexpr std::uint32_t kMaxOccurrencePosition = 0xFFFFFFu;  // 3-byte elements

}  // namespace

// Sorts an array of old positions instead of the headwords themselves, because references can only
// be translated once the old and the new position of each headword are both known.
void SortHeadwords(std::vector<Headword>& words, HeadwordCoding coding) {
  // Positions change: a headword named by another is no longer before it.
  for (Headword& w : words) {
    if (w.sameOccurrencesAs == kOwnOccurrences) continue;
    // Going front to back resolves chains: a headword that names an earlier one finds a list
    // already filled in there, even if that one named another in turn.
    if (w.sameOccurrencesAs < words.size()) w.occurrences = words[w.sameOccurrencesAs].occurrences;
    w.sameOccurrencesAs = kOwnOccurrences;
  }
  std::vector<std::uint32_t> order(words.size());
  std::iota(order.begin(), order.end(), 0u);
  if (coding == HeadwordCoding::kUtf8) {
    std::vector<std::string> keys(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) keys[i] = Utf8SortKey(words[i].text);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  } else {
    std::stable_sort(order.begin(), order.end(), [&words](std::uint32_t a, std::uint32_t b) {
      return CompareBlockKey(words[a].text, words[b].text) < 0;
    });
  }
  // Inverts the order. For the texts c, a, b the order is {1, 2, 0} and newPosition becomes {2, 0,
  // 1}, so a reference to 0, the c, turns into 2.
  std::vector<std::uint32_t> newPosition(words.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) newPosition[order[i]] = i;

  std::vector<Headword> sorted;
  sorted.reserve(words.size());
  for (std::uint32_t old : order) {
    Headword w = std::move(words[old]);
    std::vector<std::uint32_t> refs;
    refs.reserve(w.occurrences.size());
    for (std::uint32_t r : w.occurrences) {
      // Translation can undo an ascending list: with those three texts {0, 1} becomes {2, 0}.
      // WriteWordList puts such a list back in order.
      if (r < newPosition.size()) refs.push_back(newPosition[r]);
    }
    w.occurrences = std::move(refs);
    sorted.push_back(std::move(w));
  }
  words = std::move(sorted);
}

storage::Status WriteWordList(const std::vector<Headword>& words, WordListImages& images,
                              const WordListFormat& format) {
  TWordListHeader header = TWordListHeader::For(format.coding, format.language);
  constexpr std::uint64_t kMaxFile = std::numeric_limits<std::uint32_t>::max();
  if (words.size() > kMaxFile) {
    return {storage::kBadArgument, "too many headwords"};
  }
  WordListImages out;
  // Room for the header, which can only be encoded after the loop. Record offsets taken from the
  // size of out.list therefore already count it.
  out.list.resize(header.Size());
  std::vector<std::uint8_t> directory;
  std::uint32_t blockCount = 0;
  // Every list is written once: a headword whose list has the bytes of one
  // already written (homographs found in the same entries) points at it.
  std::unordered_multimap<std::size_t, std::uint32_t> writtenLists;  // hash of bytes -> offset
  std::vector<std::uint8_t> elements;
  // Where the list of each headword that others name went, and its length.
  struct Written {
    std::uint32_t offset = 0, count = 0;
  };
  std::vector<Written> named;
  // Filled only when some headword names another, which is also the only case in which named[same]
  // is read below.
  if (std::any_of(words.begin(), words.end(),
                  [](const Headword& w) { return w.sameOccurrencesAs != kOwnOccurrences; }))
    named.resize(words.size());

  for (std::size_t i = 0; i < words.size(); ++i) {
    const Headword& w = words[i];
    if (w.text.empty() || w.text.size() > kMaxHeadwordLength) {
      return {storage::kBadArgument,
              "headword " + std::to_string(i) + " has an empty or too long text"};
    }
    if (format.coding == HeadwordCoding::kUtf8 && !IsValidUtf8(w.text)) {
      return {storage::kBadArgument, "headword " + std::to_string(i) + " is not UTF-8"};
    }
    const std::uint32_t same = w.sameOccurrencesAs;
    // The first test must come first: it keeps words[same] inside the vector and guarantees that
    // named[same] has been filled in an earlier round.
    if (same != kOwnOccurrences &&
        (same >= i || words[same].sameOccurrencesAs != kOwnOccurrences || !w.occurrences.empty())) {
      return {storage::kBadArgument,
              "headword " + std::to_string(i) +
                  " names the occurrences of a headword that has none of its own before it"};
    }
    std::vector<std::uint32_t> sorted;  // the list, when it is not ascending without repeats
    std::optional<std::uint32_t> listOffset;
    std::uint32_t count = 0;
    std::size_t hash = 0;
    elements.clear();
    // If the named list is empty, neither branch runs: count stays 0, nothing is stored and the
    // record carries an offset with no elements behind it.
    if (same != kOwnOccurrences && named[same].count != 0) {
      listOffset = named[same].offset;
      count = named[same].count;
    } else if (same == kOwnOccurrences) {
      const std::vector<std::uint32_t>* own = &w.occurrences;
      // Looks for a neighbour pair that is equal or descending. {5, 3, 5} is copied and reduced to
      // {3, 5}; a strictly ascending list is used in place.
      if (std::adjacent_find(own->begin(), own->end(), std::greater_equal<>()) != own->end()) {
        sorted = *own;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        own = &sorted;
      }
      const std::vector<std::uint32_t>& list = *own;
      // The list is ascending here, so its last element is the largest and the only one that needs
      // a range check.
      if (!list.empty() && (list.back() >= words.size() || list.back() > kMaxOccurrencePosition)) {
        return {storage::kBadArgument, "headword " + std::to_string(i) + " refers to a position outside the list"};
      }
      count = static_cast<std::uint32_t>(list.size());
      for (std::uint32_t p : list) storage::PutFixed24(elements, p);
      const std::string_view bytes(reinterpret_cast<const char*>(elements.data()), elements.size());
      hash = std::hash<std::string_view>{}(bytes);
    }
    if (!elements.empty()) {
      const auto [first, last] = writtenLists.equal_range(hash);
      for (auto it = first; it != last && !listOffset; ++it) {
        // An equal hash only nominates a candidate; the bytes decide. The size test comes first so
        // that memcmp stays inside the index.
        if (out.index.size() - it->second >= elements.size() &&
            std::memcmp(out.index.data() + it->second, elements.data(), elements.size()) == 0)
          listOffset = it->second;
      }
    }
    if (!listOffset && out.index.size() + elements.size() > kMaxFile) {
      return {storage::kBadArgument, "the occurrence index outgrows 32-bit offsets"};
    }

    // A block starts here, so its directory entry must take the current list size before the
    // record is appended. The last block counts only the words that remain.
    if (i % kWordsPerBlock == 0) {
      if (out.list.size() > kMaxFile) {
        return {storage::kBadArgument, "the word list outgrows 32-bit offsets"};
      }
      TWordBlockEntry entry;
      entry.offset = static_cast<std::uint32_t>(out.list.size());
      entry.wordCount =
          static_cast<std::uint16_t>(std::min<std::size_t>(kWordsPerBlock, words.size() - i));
      entry.key = w.text;
      entry.AppendTo(directory);
      ++blockCount;
    }

    TWordRecord record;
    record.document = w.document;
    record.icon = w.icon;
    record.entry = w.entry;
    record.occurrenceCount = count;
    record.occurrenceOffset = listOffset.value_or(static_cast<std::uint32_t>(out.index.size()));
    if (!named.empty()) named[i] = {record.occurrenceOffset, count};
    record.text = w.text;
    record.AppendTo(out.list);
    // The record already holds the index size from before this insertion, which is where the new
    // list begins. Inserting earlier would shift that offset.
    if (!listOffset && !elements.empty()) {
      writtenLists.emplace(hash, record.occurrenceOffset);
      out.index.insert(out.index.end(), elements.begin(), elements.end());
    }
  }

  if (out.list.size() + directory.size() > kMaxFile) {
    return {storage::kBadArgument, "the word list outgrows 32-bit offsets"};
  }
  // The directory follows the last record, so its offset has to be read before the directory bytes
  // are appended.
  header.directoryOffset = static_cast<std::uint32_t>(out.list.size());
  header.blockCount = blockCount;
  header.wordCount = static_cast<std::uint32_t>(words.size());
  header.directorySize = static_cast<std::uint32_t>(directory.size());
  header.Encode(out.list.data());
  out.list.insert(out.list.end(), directory.begin(), directory.end());
  images = std::move(out);
  return storage::kOk;
}

// Holds one block at a time and carries only a copy of its last word over to the next, so a long
// list is checked without keeping its blocks loaded.
std::vector<OrderProblem> CheckWordListOrder(WordList& list) {
  std::vector<OrderProblem> problems;
  std::string previous;
  bool havePrevious = false;
  for (std::uint32_t b = 0; b < list.BlockCount(); ++b) {
    const TWordBlockEntry& entry = list.BlockEntry(b);
    const std::uint32_t first = list.FirstPosition(b);
    const WordBlock* words = list.LoadBlock(b);
    if (!words) {
      problems.push_back({OrderProblem::Kind::kUnreadableBlock, first, entry.key});
      // The word ahead of the next block is now unknown, so that boundary is left unchecked
      // instead of being compared with a word further back.
      havePrevious = false;
      continue;
    }
    if (words->WordCount() > 0 && words->Text(0) != entry.key) {
      problems.push_back({OrderProblem::Kind::kKeyNotFirstWord, first, entry.key});
    }
    if (havePrevious && CompareBlockKey(entry.key, previous, list.Coding()) < 0) {
      problems.push_back({OrderProblem::Kind::kBoundaryOrder, first, entry.key});
    }
    for (std::uint32_t i = 1; i < words->WordCount(); ++i) {
      if (CompareBlockKey(words->Text(i), words->Text(i - 1), list.Coding()) < 0) {
        problems.push_back(
            {OrderProblem::Kind::kWithinBlockOrder, first + i, std::string(words->Text(i))});
      }
    }
    // An empty block leaves `previous` alone, so the next key is compared with the last word
    // before the gap.
    if (words->WordCount() > 0) {
      previous.assign(words->Text(words->WordCount() - 1));
      havePrevious = true;
    }
    list.ReleaseBlock(b);
  }
  return problems;
}

}  // namespace veltrix::search
