#pragma once
// The phases of a build, each a function over the one state they share:
// import (the source checked, the house style collected), headword choice,
// ordering (word-list order, the entry each position stands for, documents
// and entry numbers, the keys entries are found under), documents,
// occurrences and the word list. BuildDataDirectory runs them in this order
// between the checks of the target and the swap into place; each can be run
// alone on a state the phases before it have filled.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/word_list_writer.h"
#include "tools/veltrix-build/compiler.h"
#include "tools/veltrix-build/house_style.h"

namespace veltrix::build {

inline constexpr std::uint32_t kMaxDocuments = 255;             // document numbers are 8 bits
inline constexpr std::uint32_t kMaxEntriesPerDocument = 32767;  // entry numbers are 15 bits
inline constexpr std::uint32_t kPreferredEntriesPerDocument = 500;
// The word-list position of an entry without a headword in the list.
inline constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;
// The group of a headword whose occurrence key is empty.
inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;

// A headword chosen for the word list, before it takes its place there.
struct ChosenHeadword {
  std::string text;           // in the list's coding; "word (n)" when entries share the spelling
  std::size_t entry = 0;      // index into the source's entries
  bool primary = false;       // the entry's own headword (its first), which stands for the entry
  std::uint32_t ordinal = 0;  // 1 for the first entry with its spelling, 2 for the next ...
};

// The occurrence groups each entry of one document names, each once, entry
// after entry: `named[k]` of them belong to its k-th entry. Each goes as its
// difference from the entry's previous one (the first from 0) in seven-bit
// bytes, the last of each with its top bit clear.
struct DocumentOccurrences {
  std::vector<std::uint8_t> groups;
  std::vector<std::uint32_t> named;

  // Adds the next entry, naming `sortedGroups` (ascending, no repeats).
  void AddEntry(const std::vector<std::uint32_t>& sortedGroups);
  // Calls `each(k, g)` for every group g the k-th entry names.
  template <typename Each>
  void ForEach(const Each& each) const {
    std::size_t at = 0;
    for (std::size_t k = 0; k < named.size(); ++k) {
      std::uint32_t g = 0;
      for (std::uint32_t n = 0; n < named[k]; ++n) {
        std::uint32_t delta = 0;
        for (unsigned shift = 0;; shift += 7) {
          const std::uint8_t b = groups[at++];
          delta |= std::uint32_t{b & 0x7Fu} << shift;
          if (!(b & 0x80)) break;
        }
        g += delta;
        each(k, g);
      }
    }
  }
};

// What a document reads of an entry: its own paragraphs, or the range of its definition.
struct EntryText {
  std::vector<Paragraph> paragraphs;
  std::uint64_t definitionOffset = 0;
  std::uint64_t definitionLength = 0;
};

// What the phases hand on. `owned`, when given, is `source` itself, whose
// parts are let go of as soon as the build is done with them.
struct BuildState {
  BuildState(const SourceDocument& source, const BuildOptions& options, BuildSummary& summary,
             SourceDocument* owned = nullptr);

  const SourceDocument& source;
  const BuildOptions& options;
  BuildSummary& summary;
  SourceDocument* owned;
  std::string stem;  // of the archive and word files
  HouseStyle style;
  TextStats stats;
  std::size_t entryCount = 0;  // of the source, whose entries may be let go
  // Once an owned source's entries are let go (headword choice, but for a
  // children's dictionary): what the documents read of entry e, `texts[e]`.
  std::vector<EntryText> texts;

  // Headword choice: code page 1252 while it holds every headword, else
  // UTF-8 for them all.
  search::HeadwordCoding coding = search::HeadwordCoding::kCp1252;
  std::vector<ChosenHeadword> chosen;
  // Ordering: `order[pos]` is the chosen headword at word-list position pos;
  // each entry is represented by the position `entryPosition[e]`
  // (kNoPosition: none) and `entryOrder` lists the represented entries in the
  // order of their positions.
  std::vector<std::size_t> order;
  std::vector<std::uint32_t> entryPosition;
  std::vector<std::size_t> entryOrder;
  // Consecutive entries of `entryOrder` share a document: entry e is entry
  // `entryNumber[e]` of document `entryDocument[e]`.
  std::uint32_t perDocument = 0;
  std::size_t documentCount = 0;
  std::vector<std::uint8_t> entryDocument;
  std::vector<std::int16_t> entryNumber;
  // The word list (its occurrences filled by the occurrences phase). Headwords
  // of the same occurrence key (homographs) form a group: `groupKeys[g]`; the
  // positions of group g are `groupPositions[groupStart[g] ...
  // groupStart[g + 1]]`; `groupOf[pos]` is kNoGroup for an empty key.
  std::vector<search::Headword> words;
  std::vector<std::string> keyStorage;  // the texts `groupKeys` look at
  std::vector<std::string_view> groupKeys;
  std::vector<std::uint32_t> groupOf;
  std::vector<std::uint32_t> groupStart;
  std::vector<std::uint32_t> groupPositions;

  // Documents: the archive's items, and per document the groups its entries
  // name. With a `sink`, each item goes to it as soon as it and those before
  // it are made (false: it could not be kept, `error` says why) instead of
  // to `items`.
  std::function<bool(ArchiveItem&& item, std::string& error)> sink;
  std::vector<ArchiveItem> items;
  std::vector<DocumentOccurrences> occurrences;
  std::vector<std::uint32_t> groupEntries;  // how many entries name each group
};

// Import: every definition range lies inside the text read; the house style
// collects the faces and colours of every entry and of the small documents.
bool ImportSource(BuildState& state, std::string& error);

// Headword choice: each entry's headwords in code page 1252, or in UTF-8 when
// the code page cannot hold one of them; those too long (or not UTF-8)
// skipped (counted), an entry's repeats dropped, and spellings that several
// entries share numbered "word (n)" in source order. An owned source's
// entries then go, but for `texts` (not a children's dictionary's, whose
// pictures and recordings read them again).
void ChooseHeadwords(BuildState& state);

// Ordering: the word-list order (equal keys keep their order), the position
// each entry is represented by (its own headword, or its first one in the list
// when its own was skipped), the documents the entries go to, and the words
// with their occurrence keys grouped. Fails when the positions or documents
// cannot name them all.
bool OrderHeadwords(BuildState& state, std::string& error);

// Documents: the entry documents written, scanned for the occurrence keys and
// compressed on `options.threads` threads, taken in document order so that
// the output does not depend on the threads; then the title, copyright and
// abbreviations documents. Each goes to `sink` (or `items`) as it is taken,
// its restart table first.
bool WriteDocuments(BuildState& state, std::string& error);

// Occurrences: each group's list of entry positions in entry order, held by
// the group's first headword, which the others name (sameOccurrencesAs).
void ListOccurrences(BuildState& state);

// The word list: the list and index images of `state.words`.
bool MakeWordList(BuildState& state, search::WordListImages& images, std::string& error);

}  // namespace veltrix::build
