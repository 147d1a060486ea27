#include "search/word_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "search/word_list_writer.h"
#include "storage/coding.h"
#include "storage/compress.h"

namespace veltrix::search {
namespace {

std::vector<Headword> Words(const std::vector<std::string>& texts) {
  std::vector<Headword> words;
  for (const auto& t : texts) words.push_back(Headword{t, 1, 0, 0, {}});
  return words;
}

// "w0000", "w0001", ...: `count` words already in lookup order.
std::vector<std::string> Numbered(int count) {
  // Zero padding makes text order equal number order, and gives five characters a word, on which
  // the record offsets further down depend. Both hold for counts up to 10000.
  std::vector<std::string> texts;
  char buf[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "w%04d", i);
    texts.emplace_back(buf);
  }
  return texts;
}

WordListImages Write(const std::vector<Headword>& words) {
  WordListImages images;
  const storage::Status written = WriteWordList(words, images);
  EXPECT_TRUE(written.ok()) << written.message();
  return images;
}

WordListImages WriteSorted(std::vector<Headword> words) {
  SortHeadwords(words);
  return Write(words);
}

std::unique_ptr<WordList> OpenList(std::vector<std::uint8_t> bytes,
                                   std::size_t cache = kDefaultBlockCacheSize) {
  auto list = std::make_unique<WordList>(cache);
  static_cast<void>(list->Open(storage::MakeMemoryFile(std::move(bytes))));
  return list;
}

std::vector<std::string> AllTexts(WordList& list) {
  std::vector<std::string> texts;
  for (std::uint32_t p = 0; p < list.Count(); ++p) texts.push_back(list.GetText(p).value_or("?"));
  return texts;
}

int Sign(int v) {
  return (v > 0) - (v < 0);
}

// ---------------------------------------------------------------------------

TEST(FoldTables, MapEveryRowAndLeaveTheRestAlone) {
  struct Row {
    int from, to, upper, keep;  // keep -1: same as upper
  };
  const Row rows[] = {
      {0xA3, 0xA3, 'L', -1},
      {0xC0, 0xC5, 'A', -1},
      {0xC7, 0xC7, 'C', -1},
      {0xC8, 0xCB, 'E', -1},
      {0xCC, 0xCF, 'I', -1},
      {0xD0, 0xD0, 'D', -1},
      {0xD1, 0xD1, 'N', -1},
      {0xD2, 0xD6, 'O', -1},
      {0xD8, 0xD8, 'O', -1},
      {0xD9, 0xDC, 'U', -1},
      {0xDD, 0xDD, 'Y', -1},
      {0xE0, 0xE5, 'A', 'a'},
      {0xE7, 0xE7, 'C', 'c'},
      {0xE8, 0xEB, 'E', 'e'},
      {0xEC, 0xEF, 'I', 'i'},
      {0xF0, 0xF0, 'O', 'o'},
      {0xF1, 0xF1, 'N', 'n'},
      {0xF2, 0xF6, 'O', 'o'},
      {0xF8, 0xF8, 'O', 'o'},
      {0xF9, 0xFC, 'U', 'u'},
      {0xFD, 0xFD, 'Y', 'y'},
      {0xFF, 0xFF, 'Y', 'y'},
      // Small letters with a capital but no accent to drop: the capital in
      // upper case, themselves when case is kept.
      {0xE6, 0xE6, 0xC6, 0xE6},
      {0x9C, 0x9C, 0x8C, 0x9C},
      {0x9A, 0x9A, 0x8A, 0x9A},
      {0x9E, 0x9E, 0x8E, 0x9E},
      {0xFE, 0xFE, 0xDE, 0xFE},
  };
  std::vector<int> upper(256), keep(256);
  for (int b = 0; b < 256; ++b) upper[b] = keep[b] = b;
  for (int b = 'a'; b <= 'z'; ++b) upper[b] = b - 0x20;
  for (const Row& r : rows) {
    for (int b = r.from; b <= r.to; ++b) {
      upper[b] = r.upper;
      keep[b] = r.keep < 0 ? r.upper : r.keep;
    }
  }
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(FoldTableUpper[b], upper[b]) << "byte " << b;
    EXPECT_EQ(FoldTableKeepCase[b], keep[b]) << "byte " << b;
  }
  // The ligatures and signs that stay as they are, and 0xF0 folding to O, not D.
  for (int b : {0xC6, 0xD7, 0xDE, 0xDF, 0xF7}) EXPECT_EQ(FoldTableUpper[b], b);
  EXPECT_EQ(FoldTableUpper[0xF0], 'O');
}

// As signed chars 0x80 is -128 and 0xC6 is -58, both below 0x01 and below A, which is 65.
// Comparing unsigned bytes would put such words at the other end of the list.
TEST(Comparison, TreatsFoldedBytesAsSignedSoHighBytesSortBeforeAscii) {
  EXPECT_LT(CompareFolded("\x80", "A", 1, FoldTableUpper), 0);
  EXPECT_LT(CompareFolded("\xC6", "\x01", 1, FoldTableUpper), 0);
  EXPECT_GT(CompareFolded("a", "\xE6", 1, FoldTableUpper), 0);
  // The literal is split because c is a hex digit: in one piece, the escape would run on past C9.
  // Other literals here are split for the same reason.
  EXPECT_EQ(CompareFolded("\xC9"
                          "cole",
                          "ecole", 5, FoldTableUpper),
            0);
  EXPECT_EQ(CompareFolded("", "", 3, FoldTableUpper), 0);
  EXPECT_EQ(CompareFolded("", "abc", 0, FoldTableUpper), 0);
  EXPECT_LT(CompareFolded("", "abc", 3, FoldTableUpper), 0);
  // Only `n` bytes count.
  EXPECT_EQ(CompareFolded("abcx", "abcy", 3, FoldTableUpper), 0);
  EXPECT_LT(CompareFolded("abcx", "abcy", 4, FoldTableUpper), 0);
}

// MatchPrefix gives 0 when the word begins with the query. A leading mark counts unless both
// strings have it: "'tis" against "tis" compares the apostrophe, 0x27, with T, 0x54, and gives -1,
// while "`-x" against "-x" compares 0x60 with 0x2D and gives 1. A word that ends before the query
// does sorts before it.
TEST(Comparison, MatchesPrefixesDroppingOnlyMarksBothStringsShare) {
  struct Case {
    const char* word;
    const char* query;
    int sign;
  };
  const Case cases[] = {
      {"abbey", "Ab", 0},
      {"\xC1"
       "baco",
       "aba", 0},
      {"Ab", "abbey", -1},
      {"'tis", "'t", 0},
      {"'tis", "tis", -1},
      {"tis", "'tis", 1},
      {"-ness", "-ne", 0},
      {"-ness", "ness", -1},
      {"`a", "`a", 0},
      {"'`x", "'`x", 0},
      {"`-x", "-x", 1},
      {"", "a", -1},
      {"", "", 0},
      {"b", "a", 1},
      {"\xC6on", "A", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(MatchPrefix(c.word, c.query)), c.sign) << c.word << " / " << c.query;
  }
  // Accents still fold when case is kept, but to a letter of the same case: 0xE9 becomes e and
  // matches "ecl", 0xC9 becomes E and does not.
  EXPECT_NE(MatchPrefix("Polish", "polish", FoldTableKeepCase), 0);
  EXPECT_EQ(MatchPrefix("\xE9"
                        "clair",
                        "ecl", FoldTableKeepCase),
            0);
  EXPECT_NE(MatchPrefix("\xC9"
                        "clair",
                        "ecl", FoldTableKeepCase),
            0);
}

TEST(Comparison, BlockKeysIgnoreLeadingMarksOnEitherSide) {
  struct Case {
    const char* key;
    const char* query;
    int result;
  };
  const Case cases[] = {
      {"'tis", "tis", 0},
      {"tis", "'tis", 0},
      {"-ness", "ness", 0},
      {"`-'x", "x", 0},
      {"Abbey", "Ab", 1},
      {"Ab", "Abbey", -1},
      {"b", "A", 1},
      {"\xC6on", "A", -1},
      {"", "a", -1},
      {"--", "", 0},
      {"a", "", 1},
      {"\xE9t\xE9", "ETE", 0},
      // A word sorts before the longer words it begins, whatever follows it
      // there: its homographs and phrases before a ligature or a sign.
      {"Person (1)", "Person\xE6", -1},
      {"Person\xE6", "Person (2)", 1},
      {"An 't", "An\xE6mia", -1},
      {"An (1)", "An 't", -1},
      {"Person (1)", "Person", 1},
      {"Person", "Person (1)", -1},
      {"Person (1)", "person", 1},
      {"Bar\x9C", "Bar (3)", 1},
      // Homograph numbers by value.
      {"Lay (2)", "Lay (10)", -1},
      {"Lay (10)", "Lay (2)", 1},
      {"Lay (10)", "Lay (10)", 0},
      {"Lay (9)", "Layer", -1},
      {"Lay (02)", "Lay (2)", 0},
      {"Lead (ore)", "Lead (2)", 1},
      // Capital and small ligatures are one letter.
      {"\xE6on", "\xC6on", 0},
      {"\x9Cuvre", "\x8Cuvre", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareBlockKey(c.key, c.query), c.result) << c.key << " / " << c.query;
  }
}

TEST(Comparison, BoundaryCheckComparesAsTheListIsSorted) {
  EXPECT_EQ(CompareBlockBoundary("ABC", "ab"), 0);
  EXPECT_EQ(CompareBlockBoundary("ab", "ABCD"), 0);
  EXPECT_NE(CompareBlockBoundary("ABC", "abd"), 0);
  // Leading marks on either side and accents do not end a scan.
  EXPECT_EQ(CompareBlockBoundary("-sable", "sa"), 0);
  EXPECT_EQ(CompareBlockBoundary("'tis", "ti"), 0);
  EXPECT_EQ(CompareBlockBoundary("sable", "-sa"), 0);
  EXPECT_EQ(CompareBlockBoundary("\xC9"
                                 "cole",
                                 "eco"),
            0);
  EXPECT_GT(CompareBlockBoundary("-t", "s"), 0);
  // Folded bytes compare signed, as CompareBlockKey sorts them.
  EXPECT_LT(CompareBlockBoundary("\x80", "a"), 0);
  // A homograph number does not end a scan for the words after it.
  EXPECT_EQ(CompareBlockBoundary("Person (2)", "person\xE6"), 0);
  EXPECT_EQ(CompareBlockBoundary("Lay (10)", "layer"), 0);
  EXPECT_NE(CompareBlockBoundary("Laz (1)", "lay"), 0);
}

// ---------------------------------------------------------------------------

TEST(Writer, SortsHeadwordsTheWayTheLookupsCompareThem) {
  auto words =
      Words({"zebra", "\xC6ther", "Abby", "abbey", "-ness", "nerve", "'tis", "nest", "Abbey"});
  SortHeadwords(words);
  std::vector<std::string> texts;
  for (const auto& w : words) texts.push_back(w.text);
  // 0xC6 sorts before A; marks are ignored; equal keys keep their input order.
  EXPECT_EQ(texts, (std::vector<std::string>{"\xC6ther", "abbey", "Abbey", "Abby", "nerve", "-ness",
                                             "nest", "'tis", "zebra"}));
}

TEST(Writer, RejectsTextsAndOccurrencesItCannotStore) {
  WordListImages images;
  EXPECT_FALSE(WriteWordList(Words({""}), images).ok());
  EXPECT_FALSE(WriteWordList(Words({std::string(kMaxHeadwordLength + 1, 'a')}), images).ok());
  EXPECT_TRUE(WriteWordList(Words({std::string(kMaxHeadwordLength, 'a')}), images).ok());
  auto words = Words({"a", "b"});
  words[0].occurrences = {2};
  const storage::Status refused = WriteWordList(words, images);
  EXPECT_FALSE(refused.ok());
  EXPECT_FALSE(refused.message().empty());
}

TEST(WordListFile, ReadsBackRecordsAndOccurrenceListsExactly) {
  auto words = Words({"whale", "mammal", "fish", "krill"});
  words[0].document = 3;
  words[0].icon = 1;
  words[0].entry = -2;
  words[0].occurrences = {2, 0, 2, 3};  // fish, whale, fish, krill (input positions)
  words[1].entry = 700;
  words[1].occurrences = {0};
  SortHeadwords(words);  // fish, krill, mammal, whale
  const WordListImages images = Write(words);

  auto list = OpenList(images.list);
  OccurrenceIndex index;
  ASSERT_TRUE(index.Open(storage::MakeMemoryFile(images.index)).ok());
  ASSERT_EQ(list->Count(), 4u);
  EXPECT_EQ(AllTexts(*list), (std::vector<std::string>{"fish", "krill", "mammal", "whale"}));

  const auto whale = list->GetRecord(3);
  ASSERT_TRUE(whale);
  EXPECT_EQ(whale->document, 3);
  EXPECT_EQ(whale->icon, 1);
  EXPECT_EQ(whale->entry, -2);
  EXPECT_EQ(whale->occurrenceCount, 3u);
  EXPECT_EQ(OccurrencesOf(*list, index, 3), (std::vector<std::uint32_t>{0, 1, 3}));
  EXPECT_EQ(OccurrencesOf(*list, index, 2), (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(list->GetRecord(2)->entry, 700);
  EXPECT_TRUE(OccurrencesOf(*list, index, 0).empty());
  EXPECT_TRUE(OccurrencesOf(*list, index, 4).empty());

  const auto bytes = list->GetRecordBytes(3);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), kWordRecordFixedSize + 5 + 1);
  EXPECT_EQ((*bytes)[0], kWordRecordFixedSize + 5);
  EXPECT_EQ(bytes->back(), 0);
}

TEST(WordListFile, HeadwordsWithTheSameListShareOneCopyOfIt) {
  // Two homographs found in the same entries, a third word with a list of
  // the same length but other elements, and one with no list.
  auto words = Words({"bass (1)", "bass (2)", "cod", "eel"});
  words[0].occurrences = {2, 0};
  words[1].occurrences = {0, 2, 2};
  words[2].occurrences = {1, 3};
  const WordListImages images = Write(words);
  EXPECT_EQ(images.index.size(), 4u * kOccurrenceElementSize);

  auto list = OpenList(images.list);
  OccurrenceIndex index;
  ASSERT_TRUE(index.Open(storage::MakeMemoryFile(images.index)).ok());
  EXPECT_TRUE(index.CheckAgainst(*list));
  EXPECT_EQ(list->GetRecord(0)->occurrenceOffset, list->GetRecord(1)->occurrenceOffset);
  EXPECT_EQ(OccurrencesOf(*list, index, 0), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(OccurrencesOf(*list, index, 1), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(OccurrencesOf(*list, index, 2), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_TRUE(OccurrencesOf(*list, index, 3).empty());
}

TEST(WordListFile, AHeadwordThatNamesAnothersListWritesWhatACopyWould) {
  // Copies: bass (2) and bass (3) hold bass (1)'s list; skate (2) an empty one.
  auto copies = Words({"bass (1)", "bass (2)", "cod", "bass (3)", "skate (1)", "skate (2)"});
  copies[0].occurrences = {2, 0};
  copies[1].occurrences = {2, 0};
  copies[2].occurrences = {1, 3};
  copies[3].occurrences = {2, 0};
  auto named = copies;
  named[1].occurrences.clear();
  named[1].sameOccurrencesAs = 0;
  named[3].occurrences.clear();
  named[3].sameOccurrencesAs = 0;
  named[5].sameOccurrencesAs = 4;
  const WordListImages expected = Write(copies);
  const WordListImages images = Write(named);
  EXPECT_EQ(images.list, expected.list);
  EXPECT_EQ(images.index, expected.index);
  // Sorting gives each a copy, as positions move.
  std::vector<Headword> sorted = named;
  SortHeadwords(sorted);
  for (const Headword& w : sorted) EXPECT_EQ(w.sameOccurrencesAs, kOwnOccurrences) << w.text;
  EXPECT_EQ(Write(sorted).index, WriteSorted(copies).index);

  // Only an earlier headword with a list of its own can be named, by one without.
  struct Case {
    const char* what;
    std::size_t word;
    std::uint32_t same;
    bool ownToo;
  };
  for (const Case& c :
       {Case{"itself", 1, 1, false}, Case{"a later one", 1, 2, false},
        Case{"one outside the list", 1, 99, false}, Case{"one that names another", 3, 1, false},
        Case{"with a list of its own", 3, 0, true}}) {
    auto bad = named;
    bad[c.word].sameOccurrencesAs = c.same;
    if (c.ownToo) bad[c.word].occurrences = {2};
    WordListImages refusedImages;
    const storage::Status refused = WriteWordList(bad, refusedImages);
    EXPECT_FALSE(refused.ok()) << c.what;
    EXPECT_FALSE(refused.message().empty()) << c.what;
  }
}

// Blocks hold 100 words, so 250 words fill two and leave 50 for the third. The positions tried lie
// on both sides of each boundary: 199 is in block 1, 200 starts block 2.
TEST(WordListFile, LocatesAndFetchesWordsAtBlockBoundaries) {
  const auto texts = Numbered(250);
  auto list = OpenList(Write(Words(texts)).list);
  ASSERT_EQ(list->Count(), 250u);
  ASSERT_EQ(list->BlockCount(), 3u);
  EXPECT_EQ(list->BlockEntry(1).key, "w0100");
  EXPECT_EQ(list->BlockEntry(2).wordCount, 50);
  for (std::uint32_t p : {0u, 99u, 100u, 199u, 200u, 249u}) {
    EXPECT_EQ(list->GetText(p), texts[p]);
    EXPECT_EQ(list->LocateBlock(p)->block, p / 100);
    EXPECT_EQ(list->LocateBlock(p)->firstPosition, p / 100 * 100);
    EXPECT_EQ(list->FindPrefix(texts[p]), p) << texts[p];
  }
  EXPECT_FALSE(list->LocateBlock(250));
  EXPECT_FALSE(list->GetRecord(250));
  EXPECT_FALSE(list->GetText(kNoWordPosition));
  // The scan starts a block early and crosses the boundary while the next key shares the query.
  EXPECT_EQ(list->FindPrefix("w01"), 100u);
  EXPECT_EQ(list->FindPrefix("W02"), 200u);
  EXPECT_EQ(list->FindPrefix("w"), 0u);
}

TEST(FindPrefix, FindsTheFirstMatchInFileOrderIgnoringCaseAndAccents) {
  auto list = OpenList(WriteSorted(Words({"Abby", "abbey", "aardvark",
                                          "\xC9"
                                          "cole",
                                          "eclair"}))
                           .list);
  ASSERT_EQ(AllTexts(*list), (std::vector<std::string>{"aardvark", "abbey", "Abby", "eclair",
                                                       "\xC9"
                                                       "cole"}));
  EXPECT_EQ(list->FindPrefix("Ab"), 1u);
  EXPECT_EQ(list->FindPrefix("ABBY"), 2u);
  EXPECT_EQ(list->FindPrefix("eco"), 4u);  // the accented word
  EXPECT_EQ(list->FindPrefix("abc"), kNoWordPosition);
  EXPECT_EQ(list->FindPrefix("ecl", 0, FoldTableKeepCase), 3u);
  EXPECT_EQ(list->FindPrefix("Eco", 0, FoldTableKeepCase), 4u);
  EXPECT_EQ(list->FindPrefix("eco", 0, FoldTableKeepCase), kNoWordPosition);
}

// Every headword of a sorted list is found by its own text, the homograph
// qualifier left off, at the first of its homographs, wherever blocks end:
// a ligature, a sign or a blank after the text never sorts between them.
TEST(FindPrefix, FindsEveryHeadwordByItsOwnTextInTheOrderTheWriterSorts) {
  std::vector<std::string> texts = Numbered(180);
  for (const char* t : {"Person (1)",  "Person (2)",      "Person\xE6", "person to person",
                        "Personable",  "An (1)",          "An (2)",     "An 't",
                        "An\xE6mia",   "an\xE6sthetic",   "ex (1)",     "ex (2)",
                        "Ex cathedra", "Ex\xE6resis",     "Bar (1)",    "Bar\xE6sthesiometer",
                        "\x8Cuvre",    "\x9Cil-de-boeuf", "Stra\xDF",   "Strass",
                        "\xC6on",      "\xE6on",          "-ias",       "-i\xE6",
                        "O (1)",       "O\x9C",           "Lip (1)",    "Lip\xE6mia"})
    texts.emplace_back(t);
  for (int n = 12; n >= 1; --n) texts.push_back("Lay (" + std::to_string(n) + ")");
  auto list = OpenList(WriteSorted(Words(texts)).list);
  ASSERT_EQ(list->Count(), texts.size());
  ASSERT_GT(list->BlockCount(), 2u);
  EXPECT_TRUE(CheckWordListOrder(*list).empty());
  const auto base = [](std::string_view t) {
    const std::size_t open =
        t.size() > 2 && t.back() == ')' ? t.rfind(" (") : std::string_view::npos;
    return std::string(open == std::string_view::npos ? t : t.substr(0, open));
  };
  for (std::uint32_t p = 0; p < list->Count(); ++p) {
    const std::string text = *list->GetText(p);
    const std::uint32_t found = list->FindPrefix(base(text));
    ASSERT_NE(found, kNoWordPosition) << text;
    EXPECT_EQ(CompareFolded(base(*list->GetText(found)), base(text), 255, FoldTableUpper), 0)
        << text << " found " << *list->GetText(found);
    EXPECT_LE(found, p) << text;
  }
  // Homograph numbers ascend by value; the small ligature completes the capital one.
  const std::uint32_t lay = list->FindPrefix("lay");
  for (int n = 1; n <= 12; ++n)
    EXPECT_EQ(list->GetText(lay + n - 1), "Lay (" + std::to_string(n) + ")");
  EXPECT_EQ(list->FindPrefix("\xE6"), list->FindPrefix("\xC6"));
  EXPECT_EQ(list->FindPrefix("\x9C"), list->FindPrefix("\x8C"));
}

// Equal sort keys keep input order, so "-ness" stands directly before "ness". A search for "ne"
// has to step over position 0, and "tis" has to pass "'tis" at 3 to reach "tissue" at 4.
TEST(FindPrefix, MatchesLeadingApostrophesAndHyphensOnlyWhenTheQueryHasThem) {
  auto list = OpenList(WriteSorted(Words({"tin", "'tis", "tissue", "tit", "-ness", "ness"})).list);
  ASSERT_EQ(AllTexts(*list),
            (std::vector<std::string>{"-ness", "ness", "tin", "'tis", "tissue", "tit"}));
  EXPECT_EQ(list->FindPrefix("'tis"), 3u);
  EXPECT_EQ(list->FindPrefix("'t"), 3u);
  EXPECT_EQ(list->FindPrefix("tis"), 4u);
  EXPECT_EQ(list->FindPrefix("-ne"), 0u);
  EXPECT_EQ(list->FindPrefix("ne"), 1u);
}

// The last key, "w0200", sorts before all three queries, so no later key bounds the scan. "w0249"
// is missing because "x-ray" took its place.
TEST(FindPrefix, ScansTheLastBlockForAQueryPastTheLastKey) {
  auto texts = Numbered(250);
  texts.back() = "x-ray";
  auto list = OpenList(Write(Words(texts)).list);
  EXPECT_EQ(list->FindPrefix("x-r"), 249u);
  EXPECT_EQ(list->FindPrefix("zzz"), kNoWordPosition);
  EXPECT_EQ(list->FindPrefix("w0249"), kNoWordPosition);
}

// The start position is inclusive: "w012" gives 120 from 120 and 121 from 121. A start equal to
// Count, 250, is allowed and finds nothing.
TEST(FindPrefix, StartsAtTheSelectionAndNeverLooksBeforeIt) {
  auto texts = Numbered(250);
  texts[120] = "w0120a";
  auto list = OpenList(Write(Words(texts)).list);
  EXPECT_EQ(list->FindPrefix("w012", 120), 120u);  // the selection itself matches
  EXPECT_EQ(list->FindPrefix("w012", 121), 121u);
  EXPECT_EQ(list->FindPrefix("w0120", 121), kNoWordPosition);
  // The selection's block key sorts after the query, so the scan would begin
  // in the block ahead: it still starts at the selection.
  EXPECT_EQ(list->FindPrefix("w0", 150), 150u);
  EXPECT_EQ(list->FindPrefix("w", 0), 0u);
  EXPECT_EQ(list->FindPrefix("w", 250), kNoWordPosition);
}

TEST(FindPrefix, WalksKeysThatAreNotInOrder) {
  // Keys that do not ascend where the bisection compares them (block 1's,
  // its first probe) make the search walk the directory instead.
  auto texts = Numbered(300);
  // The keys become "w0000", "a0100" and "w0200". From position 0 the walk for "a0150" ends at the
  // first key; started at 100 it begins in block 1 and reaches 150.
  for (int i = 100; i < 200; ++i) texts[i][0] = 'a';  // block 1 sorts before block 0
  auto list = OpenList(Write(Words(texts)).list);
  EXPECT_EQ(list->FindPrefix("a0150"), kNoWordPosition);  // block 0's key already sorts after it
  EXPECT_EQ(list->FindPrefix("w0250"), 250u);
  EXPECT_EQ(list->FindPrefix("a0150", 100), 150u);
}

TEST(FindPrefix, FindsEveryWordOutsideABlockWhoseKeysAreOutOfPlace) {
  // 20 blocks; the words of one block renamed so that it sorts before or
  // after all the others. The search checks order only around the keys it
  // compares, and walks the keys when it sees the damage there. Either way a
  // word is found where it is or not at all, never somewhere else, and the
  // words on the side the damage does not mislead a walk (after a block that
  // sorts first, before one that sorts last) are always found.
  struct Damage {
    const char* what;
    std::uint32_t block;
    char letter;
  };
  const Damage damages[] = {
      {"the second block sorts first", 1, 'a'}, {"a middle block sorts first", 10, 'a'},
      {"a late block sorts first", 17, 'a'},    {"the last block sorts first", 19, 'a'},
      {"the first block sorts last", 0, 'z'},   {"a middle block sorts last", 9, 'z'},
      {"the last but one sorts last", 18, 'z'},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    auto texts = Numbered(2000);
    for (std::uint32_t i = d.block * 100; i < (d.block + 1) * 100; ++i) texts[i][0] = d.letter;
    auto list = OpenList(Write(Words(texts)).list);
    ASSERT_TRUE(list->IsOpen());
    for (std::uint32_t p = 0; p < texts.size(); p += 7) {
      const std::uint32_t found = list->FindPrefix(texts[p]);
      const std::uint32_t fromHalfway = list->FindPrefix(texts[p], p / 2);
      const std::uint32_t block = p / 100;
      if (d.letter == 'a' ? block > d.block : block < d.block) {
        EXPECT_EQ(found, p) << texts[p];
        EXPECT_EQ(fromHalfway, p) << texts[p];
      } else {
        EXPECT_TRUE(found == p || found == kNoWordPosition) << texts[p] << " " << found;
        EXPECT_TRUE(fromHalfway == p || fromHalfway == kNoWordPosition) << texts[p];
      }
      EXPECT_EQ(list->FindPrefix(texts[p] + "q"), kNoWordPosition) << texts[p];
    }
  }
}

TEST(WordListFile, TheSignatureCoversTheHeaderAndTheWholeDirectory) {
  const auto bytes = Write(Words(Numbered(250))).list;
  auto list = OpenList(bytes);
  ASSERT_TRUE(list->IsOpen());
  const TWordListHeader& header = list->Header();
  const std::uint32_t expected =
      storage::Crc32(storage::Crc32(0, bytes.data(), kWordListHeaderSize),
                     bytes.data() + header.directoryOffset, header.directorySize);
  EXPECT_EQ(list->Signature(), expected);
  EXPECT_EQ(OpenList(bytes)->Signature(), expected);
  auto changed = bytes;
  changed.back() ^= 1;  // the last key's last byte
  EXPECT_NE(OpenList(changed)->Signature(), expected);
  list->Close();
  EXPECT_EQ(list->Signature(), 0u);
  EXPECT_EQ(OpenList({})->Signature(), 0u);
}

// Headwords as GCIDE spells them, in list order, with the block boundaries
// where they hurt: block 1 begins with a hyphenated suffix, block 2 with a
// word that equals the last word of block 1 apart from case, block 3 with an
// accented capital.
std::vector<std::string> MarkedHeadwords() {
  std::vector<std::string> texts = {"S", "-s", "'s", "S'eance", "Sa-lubriously"};
  char buf[16];
  // The loops run on the size of the vector, not on i, so the block boundaries stay in place. Here
  // i goes from 0 to 94 and fills positions 5 to 99.
  for (int i = 0; texts.size() < 100; ++i) {
    std::snprintf(buf, sizeof buf, "sab%03d", i);
    texts.emplace_back(buf);
  }
  texts.emplace_back("-sabz");  // 100
  texts.emplace_back("Sabz");
  for (int i = 0; texts.size() < 199; ++i) {
    std::snprintf(buf, sizeof buf, "sac%03d", i);
    texts.emplace_back(buf);
  }
  // "sad" closes block 1, and its equal apart from case is the key of block 2. A search that went
  // straight to the block with the equal key would miss position 199.
  texts.emplace_back("sad");  // 199
  texts.emplace_back("Sad");  // 200
  texts.emplace_back("'sad");
  for (int i = 0; texts.size() < 299; ++i) {
    std::snprintf(buf, sizeof buf, "sae%03d", i);
    texts.emplace_back(buf);
  }
  texts.emplace_back("se");  // 299
  texts.emplace_back(
      "S\xE9"
      "ance");  // 300
  texts.emplace_back("seance");
  texts.emplace_back("-ties");
  texts.emplace_back("ties");
  return texts;
}

// What repeated searches from the word after each match give: the walk of
// the word box and of the completion listing.
std::vector<std::uint32_t> Walk(WordList& list, const std::string& query) {
  // FindPrefix may return its own start, so the next search begins at p + 1; from p it would find
  // the same word again and the loop would not end.
  std::vector<std::uint32_t> found;
  for (std::uint32_t p = list.FindPrefix(query); p != kNoWordPosition;
       p = list.FindPrefix(query, p + 1))
    found.push_back(p);
  return found;
}

TEST(FindPrefix, WalksEveryMatchInListOrderPastWordsWithLeadingMarks) {
  const auto texts = MarkedHeadwords();
  std::vector<Headword> words = Words(texts);
  SortHeadwords(words);
  // Sorting must leave the texts where they are; otherwise the positions noted in MarkedHeadwords
  // would not be those of the written list.
  for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(words[i].text, texts[i]) << i;
  auto list = OpenList(Write(words).list);
  ASSERT_EQ(list->BlockEntry(1).key, "-sabz");
  ASSERT_EQ(list->BlockEntry(2).key, "Sad");
  ASSERT_EQ(list->BlockEntry(3).key,
            "S\xE9"
            "ance");

  struct Case {
    const char* query;
    std::vector<std::uint32_t> first;  // the first matches, in order
    std::size_t count;
  };
  // The six words left out for "s" are "-s", "'s", "-sabz", "'sad", "-ties" and "ties". For "sab"
  // the 96 are the 95 numbered words at 5 to 99 and "Sabz" at 101.
  const Case cases[] = {
      {"s", {0, 3, 4, 5}, texts.size() - 6},  // all but the six marked words
      {"-s", {1, 100}, 2},
      {"'s", {2, 201}, 2},
      {"sad", {199, 200}, 2},  // the word ending block 1 comes first
      {"SAD", {199, 200}, 2},
      {"sab", {5, 6}, 96},  // "-sabz" heads block 1 but is not offered
      {"se", {299, 300, 301}, 3},
      {"s\xE9", {299, 300, 301}, 3},
      {"-t", {302}, 1},
      {"t", {303}, 1},
      {"sa-", {4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::vector<std::uint32_t> walked = Walk(*list, c.query);
    EXPECT_EQ(walked.size(), c.count);
    ASSERT_GE(walked.size(), c.first.size());
    EXPECT_EQ(std::vector<std::uint32_t>(walked.begin(), walked.begin() + c.first.size()), c.first);
  }

  // Every beginning of every headword: the walk lists exactly the words that
  // begin with it, as a scan of the whole list in order finds them.
  for (const std::string& text : texts) {
    // A query may end right after a mark, as in "-" or "S'". The expected list comes from
    // MatchPrefix on each word, so the block directory plays no part in it.
    for (std::size_t n = 1; n <= text.size(); ++n) {
      const std::string query = text.substr(0, n);
      std::vector<std::uint32_t> expected;
      for (std::uint32_t p = 0; p < texts.size(); ++p)
        if (MatchPrefix(texts[p], query) == 0) expected.push_back(p);
      EXPECT_EQ(Walk(*list, query), expected) << query;
    }
  }
}

// ---------------------------------------------------------------------------

TEST(BlockCache, KeepsPinnedBlocksValidWhileEvictingOthers) {
  const auto texts = Numbered(500);
  // The cache is bounded to two of the five blocks. Block 0 stays pinned, so blocks 1 to 4 take
  // turns in the one place left, each evicted when the next is loaded.
  auto list = OpenList(Write(Words(texts)).list, 2);
  const WordBlock* pinned = list->LoadBlock(0);
  ASSERT_NE(pinned, nullptr);
  for (std::uint32_t b = 1; b < 5; ++b) {
    ASSERT_NE(list->LoadBlock(b), nullptr);
    list->ReleaseBlock(b);
    EXPECT_LE(list->LoadedBlockCount(), 2u);
  }
  EXPECT_EQ(pinned->Text(99), "w0099");  // still the same, unfreed block
  // Loading a cached block returns the same pointer and adds a pin, hence the two releases that
  // follow.
  EXPECT_EQ(list->LoadBlock(0), pinned);
  list->ReleaseBlock(0);
  list->ReleaseBlock(0);

  const auto reads = list->BlockReads();
  EXPECT_EQ(list->GetText(450), "w0450");  // block 4 is still cached
  EXPECT_EQ(list->BlockReads(), reads);
  EXPECT_EQ(list->GetText(150), "w0150");  // block 1 was evicted: read again
  EXPECT_EQ(list->BlockReads(), reads + 1);
}

TEST(BlockCache, GrowsPastItsBoundOnlyWhileEverythingIsPinned) {
  // With a bound of 1, the second load finds nothing it may evict, so both blocks stay loaded and
  // both pointers stay readable.
  auto list = OpenList(Write(Words(Numbered(300))).list, 1);
  const WordBlock* a = list->LoadBlock(0);
  const WordBlock* b = list->LoadBlock(1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(list->LoadedBlockCount(), 2u);
  EXPECT_EQ(a->Text(0), "w0000");
  EXPECT_EQ(b->Text(0), "w0100");
  list->ReleaseBlock(0);
  list->ReleaseBlock(1);
  ASSERT_NE(list->LoadBlock(2), nullptr);
  EXPECT_LE(list->LoadedBlockCount(), 2u);
  list->ReleaseBlock(2);
}

// ---------------------------------------------------------------------------

TEST(OccurrenceIndexFile, LeavesOutElementsPastTheFileOrTheListOrOutOfOrder) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t p : {1u, 4u, 9u, 3u, 4u, 12u, 20u}) storage::PutFixed24(bytes, p);
  bytes.push_back(7);  // a partial element at the end
  OccurrenceIndex index;
  ASSERT_TRUE(index.Open(storage::MakeMemoryFile(bytes)).ok());
  EXPECT_EQ(index.ReadOccurrences(0, 3, 100), (std::vector<std::uint32_t>{1, 4, 9}));
  EXPECT_EQ(index.ReadOccurrences(0, 7, 100), (std::vector<std::uint32_t>{1, 4, 9, 12, 20}));
  EXPECT_EQ(index.ReadOccurrences(0, 7, 10), (std::vector<std::uint32_t>{1, 4, 9}));
  EXPECT_EQ(index.ReadOccurrences(15, 0xFFFFFFFFu, 100), (std::vector<std::uint32_t>{12, 20}));
  EXPECT_TRUE(index.ReadOccurrences(21, 1, 100).empty());
  EXPECT_TRUE(index.ReadOccurrences(0xFFFFFFF0u, 5, 100).empty());
  EXPECT_TRUE(index.ReadOccurrences(0, 0, 100).empty());
  OccurrenceIndex closed;
  EXPECT_TRUE(closed.ReadOccurrences(0, 3, 100).empty());
}

// 2000 words in 20 blocks; word p occurs in the entries of p + 1 and p + 2.
WordListImages ListedWords() {
  auto words = Words(Numbered(2000));
  // Each list takes two elements of three bytes. The last two words get none, because p + 2 would
  // name a position past the end of the list.
  for (std::uint32_t p = 0; p + 2 < words.size(); ++p) words[p].occurrences = {p + 1, p + 2};
  return Write(words);
}

TEST(OccurrenceIndexFile, TheCheckAtOpenFindsDamageInTheBlocksItLooksAt) {
  const WordListImages good = ListedWords();
  auto list = OpenList(good.list);
  ASSERT_EQ(list->BlockCount(), 20u);
  {
    OccurrenceIndex index;
    ASSERT_TRUE(index.Open(storage::MakeMemoryFile(good.index)).ok());
    EXPECT_TRUE(index.CheckAgainst(*list));
    EXPECT_TRUE(index.IsOpen());
    EXPECT_FALSE(index.Damaged());
  }
  // The list of word p starts at p * 6.
  struct Damage {
    const char* what;
    void (*apply)(std::vector<std::uint8_t>&);
  };
  const Damage damages[] = {
      {"cut short", [](auto& b) { b.resize(b.size() - 1); }},
      {"last block's list zeroed", [](auto& b) { std::fill(b.begin() + 1995 * 6, b.end(), 0); }},
      {"first list descending", [](auto& b) { std::swap_ranges(&b[0], &b[3], &b[3]); }},
      {"position past the list", [](auto& b) { storage::EncodeFixed24(&b[100 * 6], 2000); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<std::uint8_t> bytes = good.index;
    d.apply(bytes);
    OccurrenceIndex index;
    ASSERT_TRUE(index.Open(storage::MakeMemoryFile(bytes)).ok());
    EXPECT_FALSE(index.CheckAgainst(*list));
    // Closed: it answers as a missing index does.
    EXPECT_FALSE(index.IsOpen());
    EXPECT_TRUE(index.Damaged());
    EXPECT_TRUE(OccurrencesOf(*list, index, 0).empty());
  }
}

TEST(OccurrenceIndexFile, AListThatDoesNotReadWholeMarksTheIndexDamaged) {
  const WordListImages good = ListedWords();
  auto list = OpenList(good.list);
  // Block 4 is not among the blocks the check at open looks at.
  std::vector<std::uint8_t> bytes = good.index;
  std::swap_ranges(&bytes[450 * 6], &bytes[450 * 6 + 3], &bytes[450 * 6 + 3]);
  OccurrenceIndex index;
  ASSERT_TRUE(index.Open(storage::MakeMemoryFile(bytes)).ok());
  ASSERT_TRUE(index.CheckAgainst(*list));
  EXPECT_EQ(OccurrencesOf(*list, index, 449), (std::vector<std::uint32_t>{450, 451}));
  EXPECT_FALSE(index.Damaged());
  EXPECT_EQ(OccurrencesOf(*list, index, 450), (std::vector<std::uint32_t>{452}));
  EXPECT_TRUE(index.Damaged());
  EXPECT_FALSE(index.ListIsSound(450 * 6, 2, 2000));
  EXPECT_TRUE(index.ListIsSound(449 * 6, 2, 2000));
  EXPECT_FALSE(index.ListIsSound(449 * 6, 2, 451));
  EXPECT_FALSE(index.ListIsSound(0xFFFFFFF0u, 0xFFFFFFFFu, 2000));
}

// ---------------------------------------------------------------------------

// Offsets in the image of Numbered(250): records of 20 bytes, directory
// records of 13 bytes, blocks at 20, 2020 and 4020, directory at 5020.
constexpr std::size_t kDir = 20 + 250 * 20;
constexpr std::size_t kBlock1 = 20 + 100 * 20;

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  storage::EncodeFixed32(b.data() + at, v);
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  storage::EncodeFixed16(b.data() + at, v);
}

TEST(DamagedWordList, BehavesAsAnEmptyListWhenHeaderOrDirectoryAreDamaged) {
  const auto good = Write(Words(Numbered(250))).list;
  ASSERT_EQ(good.size(), kDir + 3 * 13);
  ASSERT_EQ(storage::DecodeFixed32(good.data() + kDir + 13), kBlock1);
  struct Damage {
    const char* what;
    void (*apply)(std::vector<std::uint8_t>&);
    storage::StorageCode code;  // what the open answers
  };
  const Damage damages[] = {
      // "QLSX" is the extended header's signature, whose flags then read as
      // ones this reader does not know.
      {"wrong signature", [](auto& b) { b[3] = 'X'; }, storage::kWrongVersion},
      {"no word list", [](auto& b) { b[0] = 'X'; }, storage::kWrongMagic},
      {"empty file", [](auto& b) { b.clear(); }, storage::kShortRead},
      {"short header", [](auto& b) { b.resize(12); }, storage::kShortRead},
      {"directory offset past the file", [](auto& b) { Put32(b, 4, 0xFFFFFFF0u); },
       storage::kCorrupt},
      {"directory offset inside the header", [](auto& b) { Put32(b, 4, 4); }, storage::kCorrupt},
      {"directory size past the file", [](auto& b) { Put32(b, 16, 40); }, storage::kCorrupt},
      {"directory cut short", [](auto& b) { b.resize(b.size() - 1); }, storage::kCorrupt},
      {"more blocks than the directory holds", [](auto& b) { Put32(b, 8, 0xFFFFFFFFu); },
       storage::kCorrupt},
      {"one block more than written", [](auto& b) { Put32(b, 8, 4); }, storage::kCorrupt},
      {"key length past the directory", [](auto& b) { b[kDir + 26 + 6] = 200; }, storage::kCorrupt},
      {"word counts above the total", [](auto& b) { Put16(b, kDir + 26 + 4, 51); },
       storage::kCorrupt},
      {"total above the word counts", [](auto& b) { Put32(b, 12, 251); }, storage::kCorrupt},
      {"block offsets not ascending", [](auto& b) { Put32(b, kDir + 26, kBlock1); },
       storage::kCorrupt},
      {"block offset past the directory", [](auto& b) { Put32(b, kDir + 26, kDir + 1); },
       storage::kCorrupt},
      {"block offset inside the header", [](auto& b) { Put32(b, kDir, 0); }, storage::kCorrupt},
  };
  for (const Damage& d : damages) {
    auto bytes = good;
    d.apply(bytes);
    WordList opened;
    EXPECT_EQ(opened.Open(storage::MakeMemoryFile(bytes)).code(), d.code) << d.what;
    auto list = OpenList(bytes);
    EXPECT_FALSE(list->IsOpen()) << d.what;
    EXPECT_EQ(list->Count(), 0u) << d.what;
    EXPECT_EQ(list->BlockCount(), 0u) << d.what;
    EXPECT_FALSE(list->GetRecord(0)) << d.what;
    EXPECT_EQ(list->LoadBlock(0), nullptr) << d.what;
    EXPECT_EQ(list->FindPrefix("w0"), kNoWordPosition) << d.what;
  }
}

TEST(DamagedWordList, FailsFetchesFromADamagedBlockOnly) {
  const auto good = Write(Words(Numbered(250))).list;
  struct Damage {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  // All four changes are in block 1. 20 * 30 is the record of word 130, and 20 * 99 that of word
  // 199, the last, where a length of 21 ends one byte past the block. Byte 14 of a record is its
  // text length, 5 as written.
  const Damage damages[] = {
      {"record length 0", kBlock1 + 20 * 30, 0},
      {"record length below the fixed fields", kBlock1 + 20 * 30, 14},
      {"record length past the block", kBlock1 + 20 * 99, 21},
      {"text past the record", kBlock1 + 20 * 30 + 14, 6},
  };
  for (const Damage& d : damages) {
    auto bytes = good;
    bytes[d.at] = d.value;
    auto list = OpenList(bytes);
    ASSERT_TRUE(list->IsOpen()) << d.what;
    EXPECT_EQ(list->GetText(50), "w0050") << d.what;
    EXPECT_EQ(list->GetText(220), "w0220") << d.what;
    // Word 100 lies ahead of each damaged record and its own bytes are intact, yet it is refused:
    // a block is accepted or rejected whole.
    EXPECT_FALSE(list->GetRecord(100)) << d.what;
    EXPECT_FALSE(list->GetRecordBytes(150)) << d.what;
    EXPECT_EQ(list->FindPrefix("w015"), kNoWordPosition) << d.what;
    EXPECT_EQ(list->FindPrefix("w0220"), 220u) << d.what;
  }
}

TEST(DamagedWordList, SurvivesEveryTruncationAndByteFlip) {
  auto words = Words({"'tis", "abbey", "Abby", "-ness", "\xC6ther", "whale", "zebra"});
  SortHeadwords(words);
  const auto good = Write(words).list;
  // Beyond not crashing, a damaged list keeps what the word list promises: a
  // list that does not open is empty; an open one has blocks inside the file
  // whose counts add up to its own, and every record and search result lies
  // inside the list.
  auto probe = [](const std::vector<std::uint8_t>& bytes) {
    auto list = OpenList(bytes, 1);
    const std::uint32_t count = list->Count();
    if (!list->IsOpen()) {
      EXPECT_EQ(count, 0u);
      EXPECT_EQ(list->BlockCount(), 0u);
    }
    std::uint64_t inBlocks = 0;
    for (std::uint32_t b = 0; b < list->BlockCount(); ++b) {
      const TWordBlockEntry& entry = list->BlockEntry(b);
      EXPECT_GE(entry.offset, kWordListHeaderSize);
      EXPECT_LT(entry.offset, list->Header().directoryOffset);
      if (b > 0) {
        EXPECT_GT(entry.offset, list->BlockEntry(b - 1).offset);
      }
      EXPECT_EQ(list->FirstPosition(b), inBlocks);
      inBlocks += entry.wordCount;
    }
    EXPECT_EQ(inBlocks, count);
    EXPECT_LE(std::uint64_t{list->Header().directoryOffset} + list->Header().directorySize,
              bytes.size());
    for (std::uint32_t p = 0; p <= count && p < 20; ++p) {
      const auto record = list->GetRecord(p);
      const auto text = list->GetText(p);
      EXPECT_EQ(record.has_value(), text.has_value()) << p;
      if (!record) continue;
      EXPECT_LT(p, count);
      EXPECT_EQ(record->text, *text);
      EXPECT_LE(record->text.size(), kMaxHeadwordLength);
      const auto where = list->LocateBlock(p);
      ASSERT_TRUE(where.has_value()) << p;
      EXPECT_LE(where->firstPosition, p);
      EXPECT_LT(p, where->firstPosition + where->wordCount);
    }
    EXPECT_FALSE(list->GetRecord(count).has_value());
    for (const auto& [query, start] :
         {std::pair<std::string, std::uint32_t>{"ab", 0}, {"zz", 3}, {"w", 2}}) {
      const std::uint32_t found = list->FindPrefix(query, start);
      if (found == kNoWordPosition) continue;
      EXPECT_GE(found, start) << query;
      EXPECT_LT(found, count) << query;
      const auto text = list->GetText(found);
      ASSERT_TRUE(text.has_value()) << query;
      EXPECT_EQ(MatchPrefix(*text, query), 0) << *text << " for " << query;
    }
  };
  probe(good);
  {
    // The undamaged list finds what it holds.
    auto list = OpenList(good);
    ASSERT_EQ(list->Count(), words.size());
    EXPECT_NE(list->FindPrefix("ab"), kNoWordPosition);
    EXPECT_NE(list->FindPrefix("w", 2), kNoWordPosition);
  }
  for (std::size_t n = 0; n < good.size(); ++n)
    probe({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)});
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (std::uint8_t x : {0x01, 0x10, 0x80, 0xFF}) {
      auto bytes = good;
      bytes[i] ^= x;
      probe(bytes);
    }
  }
}

TEST(DamagedWordList, StaysEmptyWhenTheFileCannotBeOpened) {
  WordList list;
  const storage::FileOpener none = [](const std::string&, storage::FileMode) {
    return std::unique_ptr<storage::File>();
  };
  EXPECT_EQ(list.Open("missing.lst", none).code(), storage::kCannotOpen);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.FindPrefix("a"), kNoWordPosition);
  OccurrenceIndex index;
  EXPECT_EQ(index.Open(std::unique_ptr<storage::File>()).code(), storage::kCannotOpen);
}

// ---------------------------------------------------------------------------

TEST(OrderCheck, FindsNothingInAListTheWriterSorted) {
  // The three words added last all belong ahead of the numbered ones: 0xC6 first, then NESS, then
  // TIS. With 233 words there are three blocks, so two boundaries are checked as well.
  auto words = Words(Numbered(230));
  words.push_back(Headword{"-ness", 0, 0, 0, {}});
  words.push_back(Headword{"\xC6ther", 0, 0, 0, {}});
  words.push_back(Headword{"'tis", 0, 0, 0, {}});
  auto list = OpenList(WriteSorted(words).list);
  EXPECT_TRUE(CheckWordListOrder(*list).empty());
}

TEST(OrderCheck, ReportsEveryMisorderedPlace) {
  auto texts = Numbered(250);
  // The pair now reads "w0011", "w0010", and the problem is reported at the second of the two,
  // position 11.
  std::swap(texts[10], texts[11]);  // within block 0
  texts[100] = "a0100";             // block 1 starts before the end of block 0
  auto bytes = Write(Words(texts)).list;
  // Offset 7 of a directory record is the first byte of its key. The patch has to follow the
  // writing, since the writer takes the keys from the words: "w0200" turns into "x0200" while word
  // 200 keeps its text.
  bytes[kDir + 26 + 7] = 'x';  // block 2's key is no longer its first word
  auto list = OpenList(bytes);
  const auto problems = CheckWordListOrder(*list);
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].kind, OrderProblem::Kind::kWithinBlockOrder);
  EXPECT_EQ(problems[0].position, 11u);
  EXPECT_EQ(problems[1].kind, OrderProblem::Kind::kBoundaryOrder);
  EXPECT_EQ(problems[1].position, 100u);
  EXPECT_EQ(problems[2].kind, OrderProblem::Kind::kKeyNotFirstWord);
  EXPECT_EQ(problems[2].position, 200u);
  // The text reported is the key from the directory, not the word at position 200.
  EXPECT_EQ(problems[2].text, "x0200");
}

}  // namespace
}  // namespace veltrix::search
