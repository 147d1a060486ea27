/*
 * Runs boolean queries and page lookups against a word list and occurrence index written to memory
 * and read back. Headwords are built, sorted and written; the two images are then opened and
 * joined in one source, which the searches and lookups share. Results are compared by text, since
 * sorting changes positions.
 */
#include "search/word_list_source.h"

#include "page/lookup.h"
#include "search/boolean_search.h"
#include "search/word_list_writer.h"

#include <gtest/gtest.h>

#include <map>

namespace veltrix::search {
namespace {

TEST(WordListSource, RunsSearchesAndLookupsOverWrittenWordFiles) {
  // Three blocks of words, the headwords of interest among them; occurrences
  // name entries by their place in this vector, before the writer sorts it.
  std::vector<Headword> words;
  auto add = [&words](std::string text, std::vector<std::uint32_t> occurrences = {}) {
    words.push_back(Headword{std::move(text), 1, 0, static_cast<std::int16_t>(words.size()),
                             std::move(occurrences)});
    return static_cast<std::uint32_t>(words.size() - 1);
  };
  for (int i = 0; i < 250; ++i) add("filler" + std::to_string(1000 + i));
  const std::uint32_t whale = add("whale");
  const std::uint32_t mammal = add("mammal");
  const std::uint32_t fish = add("fish");
  add("whalebone");
  add("polish");
  add("Polish");
  add("study");
  add("etc.");
  add("bass (fish)");
  // Set before sorting, while these indices still name the right words; the lists need not be in
  // order.
  words[whale].occurrences = {mammal, fish, 3, 240, whale};
  words[mammal].occurrences = {whale, fish, 240, 7};
  words[fish].occurrences = {fish, mammal};
  SortHeadwords(words);
  WordListImages images;
  const storage::Status status = WriteWordList(words, images);
  ASSERT_TRUE(status.ok()) << status.message();

  WordList list;
  OccurrenceIndex index;
  ASSERT_TRUE(list.Open(storage::MakeMemoryFile(images.list)).ok());
  ASSERT_TRUE(index.Open(storage::MakeMemoryFile(images.index)).ok());
  WordListSource source(list, &index);
  // A failed lookup becomes "-", so it shows up as a text mismatch instead of a read of a missing
  // record.
  auto textAt = [&source](std::uint32_t position) {
    return position == kNoPosition ? std::string("-") : source.record(position).value().text;
  };

  std::vector<std::string> found;
  // Whale and mammal share fish, filler1240 and whale; fish's own list then removes fish.
  for (std::uint32_t p : EvaluateQuery(source, "whale AND mammal not fish").entries)
    found.push_back(textAt(p));
  EXPECT_EQ(found, (std::vector<std::string>{"filler1240", "whale"}));
  // The union is whale, mammal, fish and fillers 3, 7 and 240, each counted once.
  EXPECT_EQ(EvaluateQuery(source, "whale or mammal").caption,
            "6 entries found that contain 'whale or mammal'");
  EXPECT_EQ(textAt(ResolveQueryWord(source, "etc")), "etc.");
  EXPECT_EQ(textAt(ResolveQueryWord(source, "bass")), "bass (fish)");

  EXPECT_EQ(textAt(page::LookUpWord(source, "studies", true).position), "study");
  // Both spellings are headwords, so case must decide between them.
  EXPECT_EQ(textAt(page::LookUpWord(source, "Polish", true).position), "Polish");
  EXPECT_EQ(textAt(page::LookUpWord(source, "polish", true).position), "polish");
  EXPECT_EQ(textAt(page::LookUpWord(source, "whales", false).position), "whale");
}

}  // namespace
}  // namespace veltrix::search
