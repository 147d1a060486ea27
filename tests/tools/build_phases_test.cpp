// The compiler's phases one at a time, on states built in code.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "search/word_list.h"
#include "tools/veltrix-build/build_phases.h"

namespace veltrix::build {
namespace {

// Gives each entry the same one-word text, so tests of headword choice and ordering depend on the
// headwords alone.
SourceDocument EntriesWithHeadwords(const std::vector<std::vector<std::string>>& headwords) {
  SourceDocument source;
  for (const auto& h : headwords) {
    Entry e;
    e.headwords = h;
    e.paragraphs = TextParagraphs("text");
    source.entries.push_back(std::move(e));
  }
  return source;
}

TEST(BuildPhasesTest, OccurrencesOfADocumentReadBackAsTheyWereAdded) {
  // Differences on both sides of each seven-bit boundary, and the largest group.
  const std::vector<std::vector<std::uint32_t>> entries = {
      {}, {0}, {0, 127, 128, 255, 256}, {16383, 16384, 16385}, {2097151, 2097152, 0xFFFFFFFEu},
      {}, {5},
  };
  DocumentOccurrences o;
  for (const auto& groups : entries) o.AddEntry(groups);
  std::vector<std::vector<std::uint32_t>> read(entries.size());
  // ForEach passes the entry's index along with each group. Entries without groups must still
  // count: the 5 belongs to index 6, after the empty entry at index 5. An index past the list
  // makes at() throw instead of writing outside it.
  o.ForEach([&](std::size_t k, std::uint32_t g) { read.at(k).push_back(g); });
  EXPECT_EQ(read, entries);
}

TEST(BuildPhasesTest, ImportRefusesADefinitionRangeOutsideTheTextRead) {
  struct Case {
    std::uint64_t offset, length;
    bool inside;
  };
  // An empty range may start right at the end, 10, but not beyond it. In the last case 1 + (2^64 -
  // 1) wraps to 0, so a check that simply compares the sum with the text length would accept it.
  const std::vector<Case> cases = {
      {0, 10, true},
      {4, 6, true},
      {10, 0, true},
      {0, 11, false},
      {11, 0, false},
      {9, 2, false},
      {1, ~std::uint64_t{0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    SourceDocument source = EntriesWithHeadwords({{"word"}});
    source.dictdText = "0123456789";
    // Without paragraphs of its own, the entry takes its definition from dictdText by offset and
    // length.
    source.entries[0].paragraphs.clear();
    source.entries[0].originFile = source.OriginFile("db.index");
    // File and line are there for the message: the expected error starts with "db.index:7:".
    source.entries[0].originLine = 7;
    source.entries[0].definitionOffset = c.offset;
    source.entries[0].definitionLength = c.length;
    BuildOptions options;
    BuildSummary summary;
    BuildState state(source, options, summary);
    std::string error;
    EXPECT_EQ(ImportSource(state, error), c.inside);
    EXPECT_EQ(error, c.inside ? "" : "db.index:7: the definition lies outside the text read");
  }
}

TEST(BuildPhasesTest, ChoosesHeadwordsInTheirCodingAndNumbersSharedSpellings) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> headwords;          // per entry
    std::vector<std::pair<std::string, std::size_t>> chosen;  // text, entry
    std::uint64_t skipped;
    // Counts the numbered headwords, not the spellings they share: three entries with "bow" give
    // 3.
    std::uint64_t homographs;
    search::HeadwordCoding coding = search::HeadwordCoding::kCp1252;
  };
  // The longest headword kept is four characters under kMaxHeadwordLength, as many as the suffix "
  // (1)" takes up. These two lengths lie on either side of that limit.
  const std::string tooLong(search::kMaxHeadwordLength - 3, 'a');
  const std::string longest(search::kMaxHeadwordLength - 4, 'a');
  const std::vector<Case> cases = {
      {"distinct spellings stay as they are",
       {{"ant"}, {"bee", "bees"}},
       {{"ant", 0}, {"bee", 1}, {"bees", 1}},
       0,
       0},
      {"a spelling of several entries is numbered in source order",
       {{"bow"}, {"bow"}, {"bow"}},
       {{"bow (1)", 0}, {"bow (2)", 1}, {"bow (3)", 2}},
       0,
       3},
      {"an entry's repeat is dropped, not numbered",
       {{"cat", "cat"}, {"dog"}},
       {{"cat", 0}, {"dog", 1}},
       0,
       0},
      {"letters outside the code page make every headword UTF-8",
       {{"\xce\xb1lpha", "alpha"}, {"caf\xc3\xa9"}},
       {{"\xce\xb1lpha", 0}, {"alpha", 0}, {"caf\xc3\xa9", 1}},
       0,
       0,
       search::HeadwordCoding::kUtf8},
      {"a UTF-8 list skips what is not UTF-8 and numbers shared spellings",
       {{"\xd0\xbc\xd0\xb8\xd1\x80", "bad\xff"}, {"\xd0\xbc\xd0\xb8\xd1\x80"}},
       {{"\xd0\xbc\xd0\xb8\xd1\x80 (1)", 0}, {"\xd0\xbc\xd0\xb8\xd1\x80 (2)", 1}},
       1,
       2,
       search::HeadwordCoding::kUtf8},
      {"empty and too long headwords are skipped", {{"", tooLong, longest}}, {{longest, 0}}, 2, 0},
      {"accented letters of the code page are kept", {{"caf\xc3\xa9"}}, {{"caf\xe9", 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SourceDocument source = EntriesWithHeadwords(c.headwords);
    BuildOptions options;
    BuildSummary summary;
    BuildState state(source, options, summary);
    ChooseHeadwords(state);
    std::vector<std::pair<std::string, std::size_t>> chosen;
    // Text and entry are compared together and in order, since equal spellings differ only in the
    // number that source order gives them. In code page 1252 "café" ends in the single byte E9;
    // once a letter outside the page makes the list UTF-8, it keeps its two bytes.
    for (const ChosenHeadword& h : state.chosen) chosen.emplace_back(h.text, h.entry);
    EXPECT_EQ(chosen, c.chosen);
    // An entry's own repeat is dropped without being counted here; the cases count headwords that
    // are empty, too long or not valid in UTF-8.
    EXPECT_EQ(summary.skippedHeadwords, c.skipped);
    EXPECT_EQ(summary.homographs, c.homographs);
    EXPECT_EQ(state.coding, c.coding);
  }
}

TEST(BuildPhasesTest, EachEntryStandsAtItsOwnHeadwordOrItsFirstInTheList) {
  // Entry 1's own headword is skipped (too long), so its first headword in
  // word-list order stands for it; entry 2 has none left.
  const std::string tooLong(search::kMaxHeadwordLength, 'b');
  const SourceDocument source =
      EntriesWithHeadwords({{"pear", "apple"}, {tooLong, "zebra", "mango"}, {tooLong + "c"}});
  BuildOptions options;
  BuildSummary summary;
  BuildState state(source, options, summary);
  ChooseHeadwords(state);
  std::string error;
  ASSERT_TRUE(OrderHeadwords(state, error)) << error;
  std::vector<std::string> texts;
  for (const search::Headword& w : state.words) texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"apple", "mango", "pear", "zebra"}));
  // Entry 0 stands at "pear", its own headword, although its "apple" sorts earlier. Entry 1 stands
  // at "mango", not at "zebra", which comes first in the source but later in the list.
  EXPECT_EQ(state.entryPosition, (std::vector<std::uint32_t>{2, 1, kNoPosition}));
  // Entries are ordered by that position: entry 1 at 1 comes before entry 0 at 2. Entry 2 has no
  // position and is missing here.
  EXPECT_EQ(state.entryOrder, (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(state.documentCount, 1u);
}

// Headword choice and ordering run on several threads (the sort in runs
// merged in pairs): the word list is the one one thread makes, with equal keys
// ("Bank", "bank", "BANK") in source order, for lists long enough to be split,
// in code page 1252 and (a Greek headword among them) in UTF-8.
TEST(BuildPhasesTest, OrdersTheSameWordsOnOneThreadOrMany) {
  // These spellings differ in case, accents and punctuation, so many sort keys tie or nearly tie,
  // and an unstable sort or merge would show as a changed order.
  const char* const spellings[] = {"Bank", "bank", "BANK", "b\xc3\xa1nk", "bank's", "bank-side"};
  for (const bool greek : {false, true}) {
    SCOPED_TRACE(greek ? "UTF-8" : "code page 1252");
    std::vector<std::vector<std::string>> headwords;
    // 7919 % 6 is 5, so the first headword walks through the spellings in another order than the
    // third. The three headwords of an entry always differ, so none is dropped as a repeat and 3 *
    // 70000 remain.
    for (std::size_t e = 0; e < 70000; ++e)
      headwords.push_back({spellings[(e * 7919) % 6] + std::to_string(e % 97),
                           "w" + std::to_string(e % 1013), std::string(spellings[e % 6])});
    if (greek) headwords.push_back({"\xce\xb2\xce\xb1\xce\xbd\xce\xba"});
    const SourceDocument source = EntriesWithHeadwords(headwords);
    // Runs choice and ordering on a fresh state and returns the texts with the entry positions.
    // Equal texts alone would not show that entries sharing a spelling had changed places.
    const auto order = [&](unsigned threads) {
      BuildOptions options;
      options.threads = threads;
      BuildSummary summary;
      BuildState state(source, options, summary);
      ChooseHeadwords(state);
      EXPECT_EQ(state.coding,
                greek ? search::HeadwordCoding::kUtf8 : search::HeadwordCoding::kCp1252);
      std::string error;
      EXPECT_TRUE(OrderHeadwords(state, error)) << error;
      std::vector<std::string> texts;
      for (const search::Headword& w : state.words) texts.push_back(w.text);
      return std::make_pair(texts, state.entryPosition);
    };
    // The single-threaded result is the reference that the other thread counts must match exactly.
    const auto one = order(1);
    EXPECT_EQ(one.first.size(), 3 * 70000u + (greek ? 1 : 0));
    for (const unsigned threads : {2u, 5u, 16u}) EXPECT_EQ(order(threads), one) << threads;
  }
}

TEST(BuildPhasesTest, OrdersUtf8HeadwordsByTheirFoldedText) {
  // "Élan" folds to "elan"; Greek letters follow the Latin ones by code
  // point, "Ωμέγα" after "β" however it is accented or cased.
  const SourceDocument source = EntriesWithHeadwords(
      {{"pear"}, {"\xce\xb2", "zebra"}, {"\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1"},
       {"\xc3\x89lan"}});
  BuildOptions options;
  BuildSummary summary;
  BuildState state(source, options, summary);
  ChooseHeadwords(state);
  ASSERT_EQ(state.coding, search::HeadwordCoding::kUtf8);
  std::string error;
  ASSERT_TRUE(OrderHeadwords(state, error)) << error;
  std::vector<std::string> texts;
  for (const search::Headword& w : state.words) texts.push_back(w.text);
  // Folding decides the order twice here. Capital omega (U+03A9) comes before beta (U+03B2) by
  // code point, but its small form (U+03C9) comes after it; and unfolded, "É" would follow the
  // whole Latin alphabet.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "\xc3\x89lan", "pear", "zebra", "\xce\xb2",
                       "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1"}));
}

TEST(BuildPhasesTest, PlacesConsecutiveEntriesInDocumentsOfTheChosenSize) {
  struct Case {
    std::size_t entries;
    std::uint32_t perDocument;  // asked for; 0 chooses
    bool fits;
    std::size_t documents;
  };
  // 7 entries by 3 need a third document for the last one, while 6 by 3 fill two exactly. The two
  // refused cases are one document too many and one entry per document too many; the latter fails
  // however few entries there are.
  const std::vector<Case> cases = {
      {7, 3, true, 3},
      {6, 3, true, 2},
      {1, 0, true, 1},
      {kPreferredEntriesPerDocument + 1, 0, true, 2},
      {kMaxDocuments * 2 + 1, 2, false, 0},
      {3, kMaxEntriesPerDocument + 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.perDocument << " each");
    std::vector<std::vector<std::string>> headwords;
    // The headwords are all different, so none is numbered and each entry has its own place in the
    // list.
    for (std::size_t e = 0; e < c.entries; ++e)
      headwords.push_back({"w" + std::to_string(100000 + e)});
    const SourceDocument source = EntriesWithHeadwords(headwords);
    BuildOptions options;
    options.entriesPerDocument = c.perDocument;
    BuildSummary summary;
    BuildState state(source, options, summary);
    ChooseHeadwords(state);
    std::string error;
    ASSERT_EQ(OrderHeadwords(state, error), c.fits) << error;
    if (!c.fits) {
      // A refusal must also give a reason. The state is not looked at after one.
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(state.documentCount, c.documents);
    for (std::size_t k = 0; k < state.entryOrder.size(); ++k) {
      const std::size_t e = state.entryOrder[k];
      // Place k in list order gives the document by division and the number inside it by
      // remainder: with 3 per document, k = 5 is number 2 of document 1. perDocument is read from
      // the state because a request of 0 leaves the choice to the compiler.
      EXPECT_EQ(state.entryDocument[e], k / state.perDocument);
      EXPECT_EQ(static_cast<std::size_t>(state.entryNumber[e]), k % state.perDocument);
      // The headword that an entry stands at must point back to the same document and number,
      // since the word list holds its own copy of both.
      EXPECT_EQ(state.words[state.entryPosition[e]].document, state.entryDocument[e]);
      EXPECT_EQ(state.words[state.entryPosition[e]].entry, state.entryNumber[e]);
    }
  }
}

// With a sink the documents go to it as they are taken, in the order the
// items would hold them (each restart table before its document, the small
// documents last), whatever the threads; a sink that fails stops the phase.
TEST(BuildPhasesTest, HandsTheDocumentsToTheSinkInArchiveOrder) {
  std::vector<std::vector<std::string>> headwords;
  for (int e = 0; e < 40; ++e) headwords.push_back({"w" + std::to_string(100 + e)});
  const SourceDocument source = EntriesWithHeadwords(headwords);
  // Runs the phases up to WriteDocuments, with or without a sink, and returns the items from
  // wherever they went. failAt is the number of items the sink takes before it refuses one;
  // SIZE_MAX is never reached, so the sink then takes everything.
  const auto written = [&](unsigned threads, bool sink, std::size_t failAt) {
    BuildOptions options;
    options.entriesPerDocument = 3;
    options.threads = threads;
    BuildSummary summary;
    BuildState state(source, options, summary);
    std::vector<ArchiveItem> handed;
    if (sink) {
      state.sink = [&](ArchiveItem&& item, std::string& error) {
        // The refusal comes before the item is stored, so `handed` holds exactly failAt items
        // afterwards.
        if (handed.size() == failAt) {
          error = "full";
          return false;
        }
        handed.push_back(std::move(item));
        return true;
      };
    }
    std::string error;
    EXPECT_TRUE(ImportSource(state, error)) << error;
    ChooseHeadwords(state);
    EXPECT_TRUE(OrderHeadwords(state, error)) << error;
    const bool done = WriteDocuments(state, error);
    EXPECT_EQ(done, failAt == SIZE_MAX);
    // The sink's own message has to reach the caller unchanged.
    EXPECT_EQ(error, done ? "" : "full");
    if (sink) {
      // With a sink, the state must not keep the items as well, or they would be held twice.
      EXPECT_TRUE(state.items.empty());
    }
    return sink ? handed : state.items;
  };
  const std::vector<ArchiveItem> kept = written(1, false, SIZE_MAX);
  // 40 entries by 3 make 14 documents, the last with a single entry. Each has a restart table, and
  // three small documents follow: 31 items.
  ASSERT_EQ(kept.size(), 2u * 14u + 3u);
  EXPECT_EQ(kept[0].first, "vurel0.rst");
  EXPECT_EQ(kept[1].first, "vurel0.tmz");
  for (const unsigned threads : {1u, 4u}) EXPECT_EQ(written(threads, true, SIZE_MAX), kept);
  EXPECT_EQ(written(4, true, 5).size(), 5u);
  // Here the sink refuses the very last item, so an error in the small documents at the end must
  // be reported like one in the middle.
  EXPECT_EQ(written(4, true, kept.size() - 1).size(), kept.size() - 1);
}

TEST(BuildPhasesTest, ListsTheEntriesWhoseDocumentsNameEachGroupForEveryHomograph) {
  SourceDocument source = EntriesWithHeadwords({{"bow"}, {"bow"}, {"arrow"}});
  source.entries[0].paragraphs = TextParagraphs("shoots an arrow");
  source.entries[1].paragraphs = TextParagraphs("of a ship");
  source.entries[2].paragraphs = TextParagraphs("from a bow, or a bow");
  BuildOptions options;
  // In list order the entries are arrow, bow (1) and bow (2), so the first document holds arrow
  // and bow (1), and the second holds bow (2).
  options.entriesPerDocument = 2;  // two documents
  options.threads = 2;
  BuildSummary summary;
  BuildState state(source, options, summary);
  std::string error;
  ASSERT_TRUE(ImportSource(state, error)) << error;
  ChooseHeadwords(state);
  ASSERT_TRUE(OrderHeadwords(state, error)) << error;
  ASSERT_TRUE(WriteDocuments(state, error)) << error;
  // Comes last: it needs the finished word list and what WriteDocuments gathered from the texts.
  ListOccurrences(state);
  // Word list: arrow, bow (1), bow (2); the documents with their restart tables, the small three.
  EXPECT_EQ(state.items.size(), 2u * 2u + 3u);
  ASSERT_EQ(state.words.size(), 3u);
  // A homograph names the list of the group's first headword, which holds it.
  const auto occurrences = [&](std::size_t p) {
    const search::Headword& w = state.words[p];
    return w.sameOccurrencesAs == search::kOwnOccurrences
               ? w.occurrences
               : state.words[w.sameOccurrencesAs].occurrences;
  };
  // The numbers are entries in list order, not in source order. "arrow" is named by the text of
  // bow (1), at place 1. "bow" is named by the text of arrow, at place 0, and is listed once
  // although that text has it twice.
  EXPECT_EQ(occurrences(0), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(occurrences(1), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(occurrences(2), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(state.words[2].sameOccurrencesAs, 1u);
}

}  // namespace
}  // namespace veltrix::build
