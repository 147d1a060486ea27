#include "search/boolean_search.h"

#include "tests/search/fake_word_source.h"

#include <gtest/gtest.h>

namespace veltrix::search {
namespace {

using testing::FakeWordSource;
using Positions = std::vector<std::uint32_t>;

TEST(ResolveQueryWord, AcceptsOnlyTheWordItselfAQualifiedFormOrAnAbbreviation) {
  FakeWordSource words;
  const std::uint32_t bassFish = words.add("bass (fish)");
  const std::uint32_t bassoon = words.add("bassoon");
  const std::uint32_t etc = words.add("etc.");
  words.add("etcetera");
  words.add("whalebone");
  words.add("whale");  // never reached: the prefix search stops at "whalebone"
  const std::uint32_t yes = words.add("yes");
  words.add("yeses.");

  const struct {
    const char* word;
    std::uint32_t expected;
  } cases[] = {
      {"whale", kNoPosition},  // first headword beginning with it is longer
      {"etc", etc},            // abbreviation: one full stop, then the end
      {"ETC", etc},
      {"etc.", etc},
      {"bass", bassFish},  // blank and "(" after the word
      {"bassoon", bassoon},
      {"bas", kNoPosition},
      {"bass ", kNoPosition},  // the headword goes on with "(" right after the blank
      {"yes", yes},
      {"yese", kNoPosition},  // "yeses." continues with a letter, not a full stop
      {"unknown", kNoPosition},
      {"", kNoPosition},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveQueryWord(words, c.word), c.expected) << c.word;
}

class BooleanSearch : public ::testing::Test {
 protected:
  BooleanSearch() {
    for (int i = 0; i < 20; ++i) m_words.add("entry" + std::to_string(i));
    m_words.add("alpha", {1, 3, 5, 7, 9});
    m_words.add("beta", {2, 3, 6, 7, 10});
    m_words.add("gamma", {0, 7, 9, 11});
    m_words.add("delta", {4, 11, 12});
    m_words.add("empty");  // a headword that occurs nowhere
    m_words.add("whalebone", {1, 2, 3});
    m_words.add("damaged", {9, 2, 2, 500, 14});  // unordered, doubled, past the list
  }
  Positions run(const std::string& query) { return EvaluateQuery(m_words, query).entries; }

  FakeWordSource m_words;
};

TEST_F(BooleanSearch, CombinesListsLeftToRightWithoutPrecedence) {
  const struct {
    const char* query;
    Positions expected;
  } cases[] = {
      {"alpha", {1, 3, 5, 7, 9}},
      {"alpha beta", {3, 7}},
      {"alpha and beta", {3, 7}},
      {"alpha or beta", {1, 2, 3, 5, 6, 7, 9, 10}},
      {"alpha or beta or gamma", {0, 1, 2, 3, 5, 6, 7, 9, 10, 11}},
      {"gamma or delta or alpha or beta", {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12}},
      {"alpha or beta gamma", {7, 9}},  // (alpha OR beta) AND gamma
      {"alpha not beta", {1, 5, 9}},
      {"alpha not beta or delta", {1, 4, 5, 9, 11, 12}},
      {"alpha not beta gamma", {9}},  // the operator returns to AND after NOT
      {"alpha or beta not gamma", {1, 2, 3, 5, 6, 10}},
      {"alpha beta or delta", {3, 4, 7, 11, 12}},
      {"or alpha", {1, 3, 5, 7, 9}},
      {"ALPHA AND BETA", {3, 7}},
      {"alpha Or beta", {1, 2, 3, 5, 6, 7, 9, 10}},
      {"alpha NOT beta", {1, 5, 9}},
      {"alpha nOt beta", {1, 5, 9}},
      {"   alpha", {1, 3, 5, 7, 9}},       // leading blanks are skipped
      {"alpha  beta", {3, 7}},             // an empty token resolves to nothing
      {"alpha unknown", {1, 3, 5, 7, 9}},  // words that are no headword are ignored
      {"alpha empty", {1, 3, 5, 7, 9}},    // so are headwords that occur nowhere
      {"alpha whale", {1, 3, 5, 7, 9}},    // "whale" only begins "whalebone"
      {"alpha delta", {}},
      {"alpha delta or gamma", {0, 7, 9, 11}},  // an emptied set can still grow
      {"not alpha", {}},
      {"not alpha beta", {}},  // no set yet: both lists are discarded
      {"not alpha or beta", {2, 3, 6, 7, 10}},
      {"unknown alpha", {}},  // the first list must come first
      {"unknown or alpha", {1, 3, 5, 7, 9}},
      {"and or not", {}},
      {"", {}},
      {"damaged", {2, 9, 14}},
      {"damaged or alpha", {1, 2, 3, 5, 7, 9, 14}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.query), c.expected) << c.query;
}

TEST_F(BooleanSearch, AWordThatIsNoHeadwordIsSearchedInTheFormTheFallbackFinds) {
  // A fallback that drops one final "s", as the inflection rules would.
  std::vector<std::string> asked;
  const QueryWordFallback plural = [&](std::string_view word, std::string& form) {
    asked.emplace_back(word);
    if (word.size() < 2 || word.back() != 's') return kNoPosition;
    const std::uint32_t position = ResolveQueryWord(m_words, word.substr(0, word.size() - 1));
    if (position != kNoPosition) form = std::string(word.substr(0, word.size() - 1));
    return position;
  };
  const struct {
    const char* query;
    Positions expected;
    const char* searched;
    std::vector<std::string> asked;  // the words that went to the fallback
  } cases[] = {
      {"alphas and beta", {3, 7}, "alpha and beta", {"alphas"}},
      {"alpha not betas", {1, 5, 9}, "alpha not beta", {"betas"}},
      {"  alphas  betas", {3, 7}, "  alpha  beta", {"alphas", "betas"}},  // blanks kept
      {"alpha and beta", {3, 7}, "alpha and beta", {}},  // headwords never ask
      {"alpha unknowns", {1, 3, 5, 7, 9}, "alpha unknowns", {"unknowns"}},
      {"whales", {}, "whales", {"whales"}},  // "whale" is no headword either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    asked.clear();
    const SearchOutcome outcome = EvaluateQuery(m_words, c.query, plural);
    EXPECT_EQ(outcome.entries, c.expected);
    EXPECT_EQ(outcome.searched, c.searched);
    EXPECT_EQ(asked, c.asked);
    // The caption and the message name the query as typed.
    EXPECT_NE(outcome.caption.find(std::string("'") + c.query + "'"), std::string::npos);
  }
  const SearchOutcome two = EvaluateQuery(m_words, "alphas or betas", plural);
  ASSERT_EQ(two.forms.size(), 2u);
  EXPECT_EQ(two.forms[0].word, "alphas");
  EXPECT_EQ(two.forms[0].form, "alpha");
  EXPECT_EQ(two.forms[1].word, "betas");
  // Without a fallback the words are ignored, as before.
  EXPECT_TRUE(EvaluateQuery(m_words, "alphas and betas").entries.empty());
}

TEST_F(BooleanSearch, FormatsTheCaptionAndTheMessageForThePalette) {
  SearchOutcome found = EvaluateQuery(m_words, "alpha and beta");
  EXPECT_EQ(found.caption, "2 entries found that contain 'alpha and beta'");
  EXPECT_EQ(found.message, "");

  SearchOutcome none = EvaluateQuery(m_words, "not alpha");
  EXPECT_TRUE(none.entries.empty());
  EXPECT_EQ(none.caption, "0 entries found that contain 'not alpha'");
  EXPECT_EQ(none.message, "No entries found containing 'not alpha'.");

  // A query is text for the message, never a format.
  EXPECT_EQ(EvaluateQuery(m_words, "%s%n").message, "No entries found containing '%s%n'.");
}

TEST_F(BooleanSearch, CutsAQueryLongerThanTheDialogKeeps) {
  // 106 bytes: the cut leaves "... o" behind the blanks, so "gamma" is never seen.
  const std::string query = "beta" + std::string(93, ' ') + " or gamma";
  const SearchOutcome outcome = EvaluateQuery(m_words, query);
  EXPECT_EQ(outcome.query.size(), kMaxQueryLength);
  EXPECT_EQ(outcome.entries, (Positions{2, 3, 6, 7, 10}));
  EXPECT_EQ(outcome.caption, "5 entries found that contain '" + query.substr(0, 99) + "'");
}

}  // namespace
}  // namespace veltrix::search
