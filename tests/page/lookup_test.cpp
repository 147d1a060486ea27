/*
 * Checks how a typed word is turned into a position in the word list, and the small text and
 * argument helpers used around that lookup. The inflection machine is first tested alone, then as
 * part of the whole lookup over a fake word source that records each form it is asked for. The
 * tests can therefore check the order of attempts and where they stop, not just the result. The
 * remaining tests cover the choice between headwords that differ in case, recoding between word
 * lists, message and status texts, and the parsing of DDE arguments.
 */
#include "page/lookup.h"

#include "tests/search/fake_word_source.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace veltrix::page {
namespace {

using search::testing::FakeWordSource;
using Forms = std::vector<std::string>;

// The machine changes the word in place and works from what it left there, so the same string goes
// back into each step. The first step leaves the word as typed, and a return to kDetect means that
// no form is left: "hoped" gives "hoped", "hop", "hope".
Forms FormsTried(const std::string& word) {
  InflectionMachine machine;
  std::string w = word;
  Forms forms;
  do {
    machine.step(w);
    forms.push_back(w);
  } while (machine.state() != InflectionMachine::kDetect);
  return forms;
}

TEST(InflectionMachine, TriesTheWordFirstAndThenEachInflectionRemoved) {
  // The rules look at letters, not meaning, so "said" loses its "d" and "happy" its "y"; a form
  // that is no word is simply not found later. After "ing" a doubled consonant is reduced and then
  // an "e" is tried: "running", "run", "rune". Letters put back are lower case even in a word of
  // capitals, as in "STUDy".
  const struct {
    const char* word;
    Forms forms;
  } cases[] = {
      {"studies", {"studies", "study"}},
      {"hoped", {"hoped", "hop", "hope"}},
      {"running", {"running", "run", "rune"}},
      {"hopping", {"hopping", "hop", "hope"}},
      {"seeing", {"seeing", "see", "seee"}},  // a vowel is never undoubled
      {"kindly", {"kindly", "kind"}},
      {"goes", {"goes", "go", "goe"}},
      {"cats", {"cats", "cat"}},
      {"played", {"played", "play", "playe"}},
      {"said", {"said", "sai"}},
      {"happy", {"happy", "happ"}},
      {"STUDIES", {"STUDIES", "STUDy"}},
      {"RUNNING", {"RUNNING", "RUN", "RUNe"}},
      {"sing", {"sing", "s", "se"}},
      {"ing", {"ing"}},     // a suffix may not begin at the first letter
      {"ed", {"ed", "e"}},  // nor may "ed"
      {"ly", {"ly", "l"}},
      {"s", {"s"}},
      {"whale", {"whale"}},
      {"", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(FormsTried(c.word), c.forms) << c.word;
}

class LookUp : public ::testing::Test {
 protected:
  LookUp() {
    // The list lacks "hop" and has "run" only with a qualifier, so that the lookups below have to
    // pass over one form and accept a partial match for another.
    for (const char* word : {"etc.", "hope", "hopeful", "kind", "polish", "Polish", "polished",
                             "run (2)", "rune", "runner", "study", "whalebone"})
      m_positions[word] = m_words.add(word);
  }
  // A word that is not in the list throws, so a typing error in a test case does not pass as
  // position 0.
  std::uint32_t at(const std::string& word) { return m_positions.at(word); }

  FakeWordSource m_words;
  std::map<std::string, std::uint32_t> m_positions;
};

TEST_F(LookUp, FindsTheHeadwordOfAnInflectedForm) {
  const struct {
    const char* text;
    const char* found;
    Forms tried;
  } cases[] = {
      {"studies", "study", {"studies", "study"}},
      {"hoped", "hope", {"hoped", "hop", "hope"}},  // "hop" finds only "hope"
      {"running", "run (2)", {"running", "run"}},   // a whole first word is enough
      {"unkindly", "kind", {"unkindly", "unkind", "kindly", "kind"}},
      {"  kind ", "kind", {"kind"}},
      {"runner", "runner", {"runner"}},
      {"hopes", "hope", {"hopes", "hop", "hope"}},
      {"RUNES", "run (2)", {"RUNES", "RUN"}},
      {"etc", "etc.", {"etc"}},  // a double-clicked abbreviation comes without its full stop
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that the record of tried forms starts empty.
    FakeWordSource words = m_words;
    const LookupOutcome outcome = LookUpWord(words, c.text, false);
    EXPECT_EQ(outcome.position, at(c.found)) << c.text;
    EXPECT_EQ(outcome.message, "") << c.text;
    EXPECT_EQ(words.tried(), c.tried) << c.text;
  }
}

TEST_F(LookUp, TriesNoInflectionOrPrefixInADictionaryThatIsNotEnglish) {
  for (const char* text : {"studies", "unkindly", "hoped"}) {
    FakeWordSource words = m_words;
    words.setEnglish(false);
    EXPECT_EQ(LookUpWord(words, text, false).position, kNoPosition) << text;
    EXPECT_EQ(words.tried(), Forms{text}) << text;
  }
  FakeWordSource words = m_words;
  words.setEnglish(false);
  // The exact word is still found, so the failures above come from the missing inflections and not
  // from the list.
  EXPECT_EQ(LookUpWord(words, "study", false).position, at("study"));
}

TEST(Recoded, CarriesAWordBetweenTheCodingsOfTwoWordLists) {
  using search::HeadwordCoding;
  EXPECT_EQ(Recoded("caf\xE9", HeadwordCoding::kCp1252, HeadwordCoding::kUtf8), "caf\xC3\xA9");
  EXPECT_EQ(Recoded("caf\xC3\xA9", HeadwordCoding::kUtf8, HeadwordCoding::kCp1252), "caf\xE9");
  EXPECT_EQ(Recoded("\xD0\xBA\xD0\xBE\xD1\x82", HeadwordCoding::kUtf8, HeadwordCoding::kUtf8),
            "\xD0\xBA\xD0\xBE\xD1\x82");
  // The code page has no Cyrillic: the word is in no code-page list.
  EXPECT_EQ(Recoded("\xD0\xBA\xD0\xBE\xD1\x82", HeadwordCoding::kUtf8, HeadwordCoding::kCp1252),
            std::nullopt);
  // The byte FF cannot occur in UTF-8, so the word cannot be read and there is no result.
  EXPECT_EQ(Recoded("bad\xFF", HeadwordCoding::kUtf8, HeadwordCoding::kCp1252), std::nullopt);
}

// The message repeats the text as typed, with its blanks, even though the lookup ignores them.
// "whale" also shows that a headword which merely begins with the word, here "whalebone", is no
// match.
TEST_F(LookUp, ReportsAWordFoundUnderNoInflection) {
  for (const char* text : {" whale ", "un", "ex", "exhale", "x"}) {
    const LookupOutcome outcome = LookUpWord(m_words, text, true);
    EXPECT_EQ(outcome.position, kNoPosition) << text;
    EXPECT_EQ(outcome.message,
              std::string("Could not find the definition for the word '") + text + "'.");
  }
  EXPECT_EQ(kWordNotFoundCaption, "Word not Found!");
  // An overlong word is cut so that the message and a closing zero fit into kMessageSize.
  EXPECT_EQ(LookUpWord(m_words, std::string(2000, 'q'), false).message.size(), kMessageSize - 1);
}

TEST_F(LookUp, PrefersTheHeadwordThatMatchesTheCaseWhenRefining) {
  EXPECT_EQ(LookUpWord(m_words, "Polish", true).position, at("Polish"));
  // Without refining, the first of the headwords that differ only in case is taken.
  EXPECT_EQ(LookUpWord(m_words, "Polish", false).position, at("polish"));
  EXPECT_EQ(LookUpWord(m_words, "polish", true).position, at("polish"));
  EXPECT_EQ(LookUpWord(m_words, "POLISH", true).position, at("polish"));  // none exact
}

TEST(PreferExactCase, LooksOnlyWhileTheHeadwordsDifferInCaseAlone) {
  // Positions follow the order of adding, from 0 for "polish" to 8 for the last "our". The numbers
  // in the checks below depend on that order.
  FakeWordSource words;
  words.add("polish");
  words.add("polished");
  words.add("Polish");
  words.add("'tis");
  words.add("'Tis");
  words.add("kind");
  words.add("Our");
  words.add("-our");
  words.add("our");
  EXPECT_EQ(PreferExactCase(words, "Polish", 0), 0u);  // "polished" ends the search
  EXPECT_EQ(PreferExactCase(words, "Polish", 2), 2u);
  EXPECT_EQ(PreferExactCase(words, "Tis", 3), 4u);  // leading marks of the headword skipped
  EXPECT_EQ(PreferExactCase(words, "'Tis", 3), 4u);
  EXPECT_EQ(PreferExactCase(words, "Kind", 5), 5u);  // the end of the list ends the search
  // Position 9 lies just past the end of the nine words and comes back unchanged.
  EXPECT_EQ(PreferExactCase(words, "kind", 9), 9u);
  // A suffix is no word of its own: "our" passes "-our" and finds "our".
  EXPECT_EQ(PreferExactCase(words, "our", 6), 8u);
}

TEST(EntryTexts, TrimsTheQualifierOfTheHeadwordShown) {
  // A qualifier is cut only when the text, apart from trailing blanks, ends with it, and the blank
  // in front of it stays: "lead (2)" becomes "lead ". Without a qualifier the trailing blanks go
  // instead.
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"lead (2)", "lead "}, {"lead (2)  ", "lead "}, {"bass (fish)", "bass "},
      {"etc.", "etc."},      {"word  ", "word"},      {"(x)", ""},
      {"odd)", "odd)"},      {"a (b) c", "a (b) c"},  {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimHeadword(c.text), c.trimmed) << c.text;
}

TEST(EntryTexts, FormatsTheStatusLineAndThePaletteCaption) {
  EXPECT_EQ(EntryStatusText("lead", 4, 12), "'lead'  is found in 12 entries.");
  EXPECT_EQ(EntryStatusText("word", 4, 0), "'word' is not found in any entry.");
  EXPECT_EQ(EntryStatusText("lead ", 8, 1), "'lead '  is found in 1 entries.");
  // The second argument limits how many characters of the word are shown, here 3 of 6; a limit
  // beyond the end, like the 8 above, shows the whole word. The count is printed as unsigned.
  EXPECT_EQ(EntryStatusText("abcdef", 3, 4294967295u), "'abc'  is found in 4294967295 entries.");
  EXPECT_EQ(EntryStatusText(std::string(250, 'w'), 250, 3).size(), kStatusTextSize - 1);

  EXPECT_EQ(FoundInCaption("lead ", 12), "'lead ' is found in 12 entries.");
  EXPECT_EQ(FoundInCaption("lead", 1), "'lead' is found in 1 entries.");
  // Unlike the status line, the caption has no separate wording for zero.
  EXPECT_EQ(FoundInCaption("word", 0), "'word' is found in 0 entries.");
}

TEST(EntryTexts, FormatsMessagesWithoutReadingTheWordAsAFormat) {
  EXPECT_EQ(FormatText(kNoEntryForMessage, "Whale"), "Could not find an entry for 'Whale'.");
  // The word is inserted as data, so the percent signs in it must come out unchanged.
  EXPECT_EQ(FormatText(kNoEntryForMessage, "%s%lu"), "Could not find an entry for '%s%lu'.");
}

TEST(ShowSelection, AcceptsEditTextThatNamesTheSelectedHeadword) {
  // The whole text must match, apart from case and accents. Neither a beginning of the headword
  // nor an extra blank at the end is accepted.
  const struct {
    const char* edit;
    const char* headword;
    bool names;
  } cases[] = {
      {"whale", "whale", true},       {"WHALE", "whale", true},   {"\xE9t\xE9", "ETE", true},
      {"lead (2)", "lead (2)", true}, {"whal", "whale", false},   {"whales", "whale", false},
      {"", "whale", false},           {"whale ", "whale", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditTextNamesHeadword(c.edit, c.headword), c.names) << c.edit;
  // A UTF-8 list compares under the Unicode folding.
  const auto utf8 = search::HeadwordCoding::kUtf8;
  EXPECT_TRUE(EditTextNamesHeadword("\xD0\x9A\xD0\x9E\xD0\xA2", "\xD0\xBA\xD0\xBE\xD1\x82", utf8));
  EXPECT_TRUE(EditTextNamesHeadword("cafe", "caf\xC3\xA9", utf8));
  EXPECT_FALSE(EditTextNamesHeadword("\xD0\x9A\xD0\x9E", "\xD0\xBA\xD0\xBE\xD1\x82", utf8));
}

TEST(DdeArguments, ReadsDecimalLongsAsTheCLibraryDoes) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  // Leading white space and one sign are accepted, and reading stops at the first character that
  // is no digit: "  -7x" gives -7. With no digit directly after the sign, as in "- 1", the value
  // is 0. Values outside 32 bits are held at the nearest limit.
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"42", 42},
      {"  -7x", -7},
      {"+5", 5},
      {"", 0},
      {"abc", 0},
      {"\t12", 12},
      {"-1", -1},
      {"- 1", 0},
      {"2147483647", kMax},
      {"99999999999", kMax},
      {"-2147483648", kMin},
      {"-99999999999", kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimalLong(c.text), c.value) << c.text;
  EXPECT_EQ(ShowByPositionArgument("17"), 17u);
  EXPECT_EQ(ShowByPositionArgument("-1"), kNoPosition);
}

TEST(DdeArguments, SplitsASearchHitAtItsFirstComma) {
  FakeWordSource words;
  words.add("fish");
  const std::uint32_t whale = words.add("whale");
  words.add("whale,bone");

  const struct {
    const char* text;
    std::optional<SearchHit> hit;
  } cases[] = {
      {"3,whale", SearchHit{3, whale}},  {"-1,whale", SearchHit{-1, whale}},
      {",whale", SearchHit{0, whale}},   {"2,whale,bone", SearchHit{2, 2}},
      {"5,", SearchHit{5, kNoPosition}}, {"whale", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<SearchHit> hit = ShowSearchHitArguments(words, c.text);
    // Once this holds, a hit on one side means a hit on the other, so c.hit may be dereferenced
    // below.
    ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.text;
    if (!hit) continue;
    EXPECT_EQ(hit->foundInIndex, c.hit->foundInIndex) << c.text;
    EXPECT_EQ(hit->searchPosition, c.hit->searchPosition) << c.text;
  }
}

}  // namespace
}  // namespace veltrix::page
