/*
 * Checks, over short byte strings, which half-open ranges MarkQuery and FindInText report and what
 * the folding table maps chosen bytes to. Mark hands a text to MarkQuery with a base position,
 * while At works out the expected range independently from std::string::find, so both sides count
 * from the same base. A MarkQuery result with matches closes with an end pair, and one without
 * matches is an empty vector with no end pair. FindInText returns its matches without such a pair.
 */
#include "search/query_marking.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrix::search {
namespace {

using Ranges = std::vector<HighlightRange>;

// Away from zero, so that a range returned without the base added cannot compare equal.
constexpr std::uint32_t kBase = 1000;
constexpr HighlightRange kEnd{kHighlightEnd, kHighlightEnd};

Ranges Mark(const std::string& text, const std::string& query, int mode,
            std::uint32_t base = kBase) {
  // The length comes from text.size(), so a zero byte inside the text is handed over and not cut
  // off here.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return MarkQuery({bytes, text.size()}, base, query, mode);
}

// The range of the `nth` occurrence of `part` in `text`, with kBase added.
HighlightRange At(const std::string& text, const std::string& part, int nth = 0) {
  // Occurrences count from zero and include those inside longer words: for "ness" in "kind-ness
  // and -ness", nth 1 is the one at the end.
  std::size_t at = text.find(part);
  for (int i = 0; i < nth; ++i) at = text.find(part, at + 1);
  return {kBase + static_cast<std::uint32_t>(at),
          kBase + static_cast<std::uint32_t>(at + part.size())};
}

TEST(FindInText, FindsEveryPlaceFoldingCaseAndAccentsAsTheWordBoxDoes) {
  const std::string text = "Caf\xE9 and cafe, CAFE; caf\xC9s. A cafeteria";
  const struct {
    const char* query;
    std::vector<const char*> found;  // the parts of the text matched, in order
  } cases[] = {
      {"cafe", {"Caf\xE9", "cafe", "CAFE", "caf\xC9", "cafe"}},
      {"CAF\xC9", {"Caf\xE9", "cafe", "CAFE", "caf\xC9", "cafe"}},
      {"e, c", {"e, C"}},
      {"cafeteria", {"cafeteria"}},
      {"cafeterias", {}},  // longer than what is left
      {"tea", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const Ranges found = FindInText({bytes, text.size()}, kBase, c.query);
    // Stops here on a wrong count, because the loop below indexes c.found by the size of the
    // result.
    ASSERT_EQ(found.size(), c.found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
      EXPECT_EQ(text.substr(found[i].start - kBase, found[i].end - found[i].start), c.found[i]);
  }
  // Matches do not overlap, and a zero byte ends the text.
  const std::string repeated("aaaa\0aa", 7);
  // After the match at 0 the search resumes at 2, so {1, 3} is not reported; the pair at 5 lies
  // behind the zero byte at 4.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(repeated.data());
  EXPECT_EQ(FindInText({bytes, repeated.size()}, 0, "aa"), (Ranges{{0, 2}, {2, 4}}));
}

TEST(FoldTableSearch, FoldsLettersAndPhoneticCharactersToPlainCapitals) {
  const struct {
    std::uint8_t byte;
    char folded;
  } cases[] = {
      {'a', 'A'},  {'z', 'Z'},  {'A', 'A'},  {0x80, 'E'}, {0x89, 'C'}, {0x9B, 'J'},
      {0xA3, 'N'}, {0xA5, 'N'}, {0xB3, 'V'}, {0xB8, 'X'}, {0xC0, 'A'}, {0xE9, 'E'},
      {0xD0, 'D'}, {0xF0, 'D'}, {0xF1, 'N'}, {0xF8, 'O'}, {0xFD, 'Y'}, {0xFF, 'Y'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FoldTableSearch[c.byte], static_cast<std::uint8_t>(c.folded)) << int(c.byte);
  // 0xC6 and 0xE6 each keep their own value, so this table alone does not make the two equal.
  for (std::uint8_t unchanged : {0x95, 0x96, 0x97, 0xA4, 0xAF, 0xB4, 0xB7, 0xB9, 0xBF, 0xC6, 0xD7,
                                 0xDE, 0xDF, 0xE6, 0xF7, 0xFE, 0x2D, 0x27, 0x00})
    EXPECT_EQ(FoldTableSearch[unchanged], unchanged) << int(unchanged);
}

TEST(MarkQuery, MarksAHeadwordPhraseFromItsFirstWordToItsLast) {
  // A phrase is one range with its space included: the first is 1004 to 1013. The last "ice" and
  // "cream" have words between them and stay unmarked.
  const std::string text = "Try ice cream, or ice\x95 cream; not ice alone nor cream.";
  EXPECT_EQ(Mark(text, "ice cream", kMarkHeadword),
            (Ranges{At(text, "ice cream"), At(text, "ice\x95 cream"), kEnd}));
}

TEST(MarkQuery, StepsOverSyllableAndStressMarksInsideWords) {
  // The literal is split because a hex escape swallows every hex digit after it, and the "a" of
  // "ale" is one.
  const std::string text =
      "a \xBFwha\x95le b wh\xBF"
      "ale";
  // Marks inside the word or just ahead of it belong to its range: the first runs from 1002, at
  // the 0xBF, to 1009.
  EXPECT_EQ(Mark(text, "whale", kMarkHeadword), (Ranges{At(text, "\xBFwha\x95le"),
                                                        At(text,
                                                           "wh\xBF"
                                                           "ale"),
                                                        kEnd}));
}

TEST(MarkQuery, MarksEveryWordOfABooleanQueryExceptNegatedOnes) {
  const std::string text = "fish whale Fish, whales FISH. shellfish";
  // The stop after "FISH" is in the range, the comma after "Fish" is not. "shellfish" ends in the
  // word but is a different word.
  EXPECT_EQ(Mark(text, "fish not whale", kMarkBooleanQuery),
            (Ranges{At(text, "fish"), At(text, "Fish"), At(text, "FISH."), kEnd}));
  // Each word on its own: phrases never match in a Boolean query.
  EXPECT_EQ(Mark("ice cream", "ice and cream", kMarkBooleanQuery),
            (Ranges{{kBase, kBase + 3}, {kBase + 4, kBase + 9}, kEnd}));
  EXPECT_EQ(Mark("ice cream", "ice cream", kMarkBooleanQuery),
            (Ranges{{kBase, kBase + 3}, {kBase + 4, kBase + 9}, kEnd}));
  // A word named twice is one range, not two that would cancel each other's inversion.
  EXPECT_EQ(Mark("fish", "fish or FISH", kMarkBooleanQuery), (Ranges{{kBase, kBase + 4}, kEnd}));
}

TEST(MarkQuery, MarksNothingForQueriesOfOperatorsOnly) {
  for (const char* query : {"and or not", "not", "AND", "not fish", "", "   "})
    EXPECT_TRUE(Mark("and or not fish", query, kMarkBooleanQuery).empty()) << query;
  for (const char* query : {"", "(2)", " . ", "a b c d e f g"})
    EXPECT_TRUE(Mark("a b c d e f g", query, kMarkHeadword).empty()) << query;
  // 2 is neither of the two modes, and such a mode marks nothing even where the text equals the
  // query.
  EXPECT_TRUE(Mark("fish", "fish", 2).empty());
}

TEST(MarkQuery, DropsTheQualifierAndTrailingStopsOfAHeadword) {
  const std::string text = "lead, Lead; LEAD (2) leader mislead lead.";
  EXPECT_EQ(
      Mark(text, "lead (2)", kMarkHeadword),
      (Ranges{At(text, "lead"), At(text, "Lead"), At(text, "LEAD"), At(text, "lead.", 0), kEnd}));
  const std::string abbreviation = "and etc. more";
  // The stop is dropped from the query for comparing, yet the one in the text still falls in the
  // range, 1004 to 1008.
  EXPECT_EQ(Mark(abbreviation, "etc.", kMarkHeadword), (Ranges{At(abbreviation, "etc."), kEnd}));
}

TEST(MarkQuery, TreatsHyphensApostrophesAndSlashesAsTheRulesOfAWordSay) {
  const std::string suffix = "kind-ness and -ness";
  // A hyphen inside joins "kind-ness" into one word; a leading hyphen stays outside the range,
  // which is 1015 to 1019.
  EXPECT_EQ(Mark(suffix, "ness", kMarkHeadword), (Ranges{At(suffix, "ness", 1), kEnd}));
  const std::string possessive = "the whale's tail, (whale), and/or whale/fish";
  // "whale's" and "whale/fish" are single words other than "whale"; the parentheses are not part
  // of theirs.
  EXPECT_EQ(Mark(possessive, "whale", kMarkHeadword), (Ranges{At(possessive, "whale", 1), kEnd}));
  EXPECT_EQ(Mark(possessive, "and/or", kMarkBooleanQuery),
            (Ranges{At(possessive, "and/or"), kEnd}));
}

TEST(MarkQuery, MarksPhrasesOfUpToSixWords) {
  const std::string text = "one two three four five six seven";
  EXPECT_EQ(Mark(text, "one two three four five six", kMarkHeadword),
            (Ranges{{kBase, At(text, "six").end}, kEnd}));
  EXPECT_EQ(Mark(text, "two three", kMarkHeadword),
            (Ranges{{At(text, "two").start, At(text, "three").end}, kEnd}));
  // A seventh word makes the whole phrase fail; it is not shortened to the first six.
  EXPECT_TRUE(Mark(text, "one two three four five six seven", kMarkHeadword).empty());
}

TEST(MarkQuery, StopsAtTheEndOfTheTextAndNeverReachesTheEndMarker) {
  EXPECT_EQ(Mark(std::string("fish\0fish", 9), "fish", kMarkHeadword),
            (Ranges{{kBase, kBase + 4}, kEnd}));
  const std::uint32_t base = kHighlightEnd - 3;
  // The second "ab" would start at base + 3, which is kHighlightEnd itself, so marking stops
  // before it and the end pair stays unambiguous.
  EXPECT_EQ(Mark("ab ab", "ab", kMarkHeadword, base), (Ranges{{base, base + 2}, kEnd}));
  EXPECT_TRUE(Mark("ab", "ab", kMarkHeadword, kHighlightEnd).empty());
}

}  // namespace
}  // namespace veltrix::search
