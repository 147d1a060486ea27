// Word lists of UTF-8 headwords: the folding they are sorted and searched by,
// their header, and what damage and hostile text do to them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "search/query_marking.h"
#include "search/unicode_fold.h"
#include "search/word_list.h"
#include "search/word_list_writer.h"
#include "storage/coding.h"

namespace veltrix::search {
namespace {

// Headwords in five scripts and Latin ones beside them.
const std::vector<std::string> kScripts = {
    "\xD0\x9A\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0",                  // Кошка
    "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0",                          // ёлка
    "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1",                          // γάτα
    "\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1",  // Θάλασσα
    "\xC5\x82\xC3\xB3\x64\xC5\xBA",                              // łódź
    "\xC5\xBA" "rebi\xC4\x99",                                   // źrebię
    "\xD9\x82\xD8\xB7\xD8\xA9",                                  // قطة
    "\xD9\x82\xD9\x8E\xD9\x84\xD9\x8E\xD9\x85",                  // قَلَم (with its vowels)
    "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80",  // बिल्ली
    "caf\xC3\xA9",
    "cat",
    "lead (2)",
    "lead (10)",
    "lead",
    "ice cream",
    "iceberg",
};

WordListImages WriteUtf8(std::vector<std::string> texts, std::string language = "rus") {
  std::vector<Headword> words;
  for (const std::string& t : texts) words.push_back(Headword{t, 0, 0, 0, {}});
  SortHeadwords(words, HeadwordCoding::kUtf8);
  WordListImages images;
  const storage::Status written =
      WriteWordList(words, images, {HeadwordCoding::kUtf8, std::move(language)});
  EXPECT_TRUE(written.ok()) << written.message();
  return images;
}

std::unique_ptr<WordList> OpenBytes(std::vector<std::uint8_t> bytes) {
  auto list = std::make_unique<WordList>();
  static_cast<void>(list->Open(storage::MakeMemoryFile(std::move(bytes))));
  return list;
}

TEST(UnicodeFold, FoldsCaseAndAccentsButKeepsTheLettersOfEachScript) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"ASCII Only", "ascii only"},
      {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0"},  // Ёлка: елка
      {"\xCE\x86\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1", "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1"},
      // Final sigma folds to sigma.
      {"\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82", "\xCE\xBB\xCE\xBF\xCE\xB3\xCE\xBF\xCF\x83"},
      {"\xC5\x81\xC3\x93\x44\xC5\xB9", "lodz"},  // ŁÓDŹ
      {"Stra\xC3\x9F" "e", "strasse"},           // full case folding
      // Arabic vowel points go, the letters stay.
      {"\xD9\x82\xD9\x8E\xD9\x84\xD9\x8E\xD9\x85", "\xD9\x82\xD9\x84\xD9\x85"},
      // Devanagari vowel signs and the virama are letters of the word.
      {"\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80",
       "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80"},
      // Decomposed and composed forms fold alike.
      {"cafe\xCC\x81", "cafe"},
      // Damage reads as U+FFFD.
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FoldUnicode(c.text), c.folded);
  }
  EXPECT_EQ(FoldUnicode("\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", FoldCase::kKeep),
            "\xD0\x95\xD0\xBB\xD0\xBA\xD0\xB0");  // Елка: the accent goes, the capital stays
}

TEST(UnicodeFold, ReadsABoundedPrefixOfHostileText) {
  // 10 000 combining marks after one letter, and a megabyte without a break.
  std::string marks = "a";
  for (int i = 0; i < 10000; ++i) marks += i % 2 ? "\xCC\x81" : "\xD9\x8E";
  const auto started = std::chrono::steady_clock::now();
  const std::string folded = FoldUnicode(marks);
  const std::string long_ = FoldUnicode(std::string(1 << 20, 'x'));
  EXPECT_EQ(folded, "a");
  EXPECT_EQ(long_.size(), kMaxFoldedInput);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // A cut inside a character drops the character, never leaves half of it.
  std::string cut(kMaxFoldedInput - 1, 'x');
  cut += "\xD0\x96";
  EXPECT_TRUE(IsValidUtf8(FoldUnicode(cut)));
}

TEST(UnicodeFold, TellsWellFormedUtf8) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("\xD0\x9A\xE0\xA4\xAC\xF0\x9F\x98\x80"));
  for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\xA4", "\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsValidUtf8(bad));
  }
}

TEST(Utf8Order, SortsByFoldedTextWithQualifiersAndBlanksAsTheCodePageListsDo) {
  const std::vector<std::pair<std::string, std::string>> ascending = {
      {"lead", "lead (2)"},
      {"lead (2)", "lead (10)"},
      {"lead (10)", "leaden"},
      {"ice cream", "iceberg"},
      {"cafe", "caf\xC3\xA9s"},
      {"zebra", "\xCE\xB1"},                            // Latin before Greek
      {"\xD0\xB5\xD0\xB6", "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0"},  // еж before ёлка (е)
      {"'tis", "tisane"},
  };
  for (const auto& [a, b] : ascending) {
    SCOPED_TRACE(a + " < " + b);
    EXPECT_LT(CompareBlockKey(a, b, HeadwordCoding::kUtf8), 0);
    EXPECT_GT(CompareBlockKey(b, a, HeadwordCoding::kUtf8), 0);
    EXPECT_LT(Utf8SortKey(a), Utf8SortKey(b));
  }
  EXPECT_EQ(CompareBlockKey("\xD0\x9A\xD0\xBE\xD1\x82", "\xD0\xBA\xD0\xBE\xD1\x82",
                            HeadwordCoding::kUtf8),
            0);
  // The code-page order is unchanged by the new one.
  EXPECT_EQ(CompareBlockKey("abbey", "Abby"), CompareBlockKey("abbey", "Abby", HeadwordCoding::kCp1252));
}

TEST(Utf8WordList, FindsEveryScriptsHeadwordsByPrefixIgnoringCaseAndAccents) {
  const WordListImages images = WriteUtf8(kScripts);
  auto list = OpenBytes(images.list);
  ASSERT_TRUE(list->IsOpen());
  EXPECT_EQ(list->Coding(), HeadwordCoding::kUtf8);
  EXPECT_EQ(list->Header().Language(), "rus");
  EXPECT_FALSE(list->Header().English());
  EXPECT_TRUE(CheckWordListOrder(*list).empty());

  struct Case {
    const char* query;
    const char* found;
  };
  const Case cases[] = {
      {"\xD0\xBA\xD0\xBE\xD1\x88", "\xD0\x9A\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0"},  // кош: Кошка
      {"\xD0\x95\xD0\x9B", "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0"},                  // ЕЛ: ёлка
      {"\xCE\x93\xCE\x91\xCE\xA4", "\xCE\xB3\xCE\xAC\xCF\x84\xCE\xB1"},          // ΓΑΤ: γάτα
      {"\xCE\xB8\xCE\xB1\xCE\xBB", "\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1"},
      {"\xC5\x81\xC3\xB3\x64", "\xC5\x82\xC3\xB3\x64\xC5\xBA"},                  // Łód: łódź
      {"lod", "\xC5\x82\xC3\xB3\x64\xC5\xBA"},
      {"\xC5\xBArebie", "\xC5\xBA" "rebi\xC4\x99"},
      {"\xD9\x82\xD8\xB7", "\xD9\x82\xD8\xB7\xD8\xA9"},
      {"\xD9\x82\xD9\x84\xD9\x85", "\xD9\x82\xD9\x8E\xD9\x84\xD9\x8E\xD9\x85"},  // قلم: قَلَم
      {"\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2",
       "\xE0\xA4\xAC\xE0\xA4\xBF\xE0\xA4\xB2\xE0\xA5\x8D\xE0\xA4\xB2\xE0\xA5\x80"},
      {"CAFE", "caf\xC3\xA9"},
      {"lead", "lead"},
      {"ice c", "ice cream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::uint32_t p = list->FindPrefix(c.query);
    ASSERT_NE(p, kNoWordPosition);
    EXPECT_EQ(list->GetText(p).value_or("?"), c.found);
  }
  EXPECT_EQ(list->FindPrefix("\xD0\xB6\xD1\x83\xD0\xBA"), kNoWordPosition);  // жук: none
  // Case kept: "кош" does not begin "Кошка" case for case.
  EXPECT_EQ(list->FindPrefix("\xD0\xBA\xD0\xBE\xD1\x88", 0, FoldTableKeepCase), kNoWordPosition);
  EXPECT_NE(list->FindPrefix("\xD0\x9A\xD0\xBE\xD1\x88", 0, FoldTableKeepCase), kNoWordPosition);
}

TEST(Utf8WordList, FindsEveryHeadwordByItsOwnTextAcrossManyBlocks) {
  // Cyrillic and Greek words over several blocks: every one is found where
  // the writer put it, and the blocks are bisected as in a code-page list.
  std::vector<std::string> texts;
  for (int i = 0; i < 450; ++i) {
    std::string w = i % 2 ? "\xD0\xB4\xD0\xBE\xD0\xBC" : "\xCE\xBF\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82";
    w += std::to_string(1000 + i);
    texts.push_back(w);
  }
  const WordListImages images = WriteUtf8(texts);
  auto list = OpenBytes(images.list);
  ASSERT_GT(list->BlockCount(), 4u);
  for (std::uint32_t p = 0; p < list->Count(); ++p) {
    const std::string text = list->GetText(p).value_or("");
    ASSERT_EQ(list->FindPrefix(text), p) << text;
  }
}

TEST(Utf8WordList, HeaderMarksTheCodingAndLanguageAndLeavesEnglishCodePageListsAsTheyWere) {
  EXPECT_FALSE(TWordListHeader::For(HeadwordCoding::kCp1252, "").Extended());
  EXPECT_FALSE(TWordListHeader::For(HeadwordCoding::kCp1252, "eng").Extended());
  const TWordListHeader french = TWordListHeader::For(HeadwordCoding::kCp1252, "fra");
  EXPECT_TRUE(french.Extended());
  EXPECT_EQ(french.Coding(), HeadwordCoding::kCp1252);
  EXPECT_FALSE(french.English());
  EXPECT_TRUE(TWordListHeader::For(HeadwordCoding::kUtf8, "eng").English());
  EXPECT_EQ(TWordListHeader::For(HeadwordCoding::kUtf8, "no code!").Language(), "");

  std::vector<Headword> words = {Headword{"whale", 0, 0, 0, {}}};
  WordListImages plain;
  ASSERT_TRUE(WriteWordList(words, plain).ok());
  EXPECT_EQ(storage::DecodeFixed16(plain.list.data() + 2), kWordListSignatureHigh);
  EXPECT_EQ(storage::DecodeFixed32(plain.list.data() + 4), kWordListHeaderSize + 20u);
  const WordListImages utf8 = WriteUtf8({"whale"}, "ell");
  EXPECT_EQ(storage::DecodeFixed16(utf8.list.data() + 2), kWordListSignatureExtended);
  EXPECT_EQ(storage::DecodeFixed32(utf8.list.data() + 20), kWordListUtf8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(utf8.list.data() + 24), 3), "ell");
}

TEST(Utf8WordList, RefusesWhatItCannotReadAndNeverWritesDamage) {
  const std::vector<std::uint8_t> good = WriteUtf8(kScripts).list;
  ASSERT_TRUE(OpenBytes(good)->IsOpen());
  struct Case {
    const char* name;
    std::size_t at;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"a flag this reader does not know", 20, 0x03},
      {"a directory inside the extended header", 4, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = good;
    bytes[c.at] = c.value;
    if (c.at == 4) bytes[5] = bytes[6] = bytes[7] = 0;
    EXPECT_FALSE(OpenBytes(bytes)->IsOpen());
  }
  // An extended header cut short.
  EXPECT_FALSE(OpenBytes({good.begin(), good.begin() + 24})->IsOpen());
  // The writer refuses a text that is not UTF-8.
  WordListImages refused;
  const storage::Status status =
      WriteWordList({Headword{"bad\xFF", 0, 0, 0, {}}}, refused, {HeadwordCoding::kUtf8, ""});
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("UTF-8"), std::string::npos);
}

TEST(Utf8WordList, SurvivesInvalidUtf8AndBidiControlsInItsRecords) {
  // Records are bytes: a list written with damage in it (an old tool, a flipped
  // byte) still opens, searches end and every text reads back.
  std::vector<Headword> words = {Headword{"\xE2\x80\xAE" "evil", 0, 0, 0, {}},
                                 Headword{"cat", 0, 0, 0, {}}, Headword{"dog", 0, 0, 0, {}}};
  SortHeadwords(words, HeadwordCoding::kUtf8);
  WordListImages images;
  ASSERT_TRUE(WriteWordList(words, images, {HeadwordCoding::kUtf8, ""}).ok());
  std::vector<std::uint8_t> bytes = images.list;
  for (std::size_t i = kExtendedWordListHeaderSize; i < bytes.size(); ++i)
    if (bytes[i] == 'o') bytes[i] = 0xFF;  // "dog" becomes "d\xFFg", in the block and its key
  auto list = OpenBytes(bytes);
  ASSERT_TRUE(list->IsOpen());
  EXPECT_EQ(list->FindPrefix("\xE2\x80\xAE" "ev"), list->FindPrefix("\xE2\x80\xAE"));
  EXPECT_NE(list->FindPrefix("cat"), kNoWordPosition);
  for (const char* query : {"d", "d\xFF", "\xFF", "\xC0\x80", ""}) list->FindPrefix(query);
  for (std::uint32_t p = 0; p < list->Count(); ++p) EXPECT_TRUE(list->GetText(p));
}

TEST(UnicodeMarking, MarksWordsAndPhrasesOfAnyScriptAtTheirTextPositions) {
  // "Кошка и кот; КОТ!" with each byte at its own position.
  const std::string text =
      "\xD0\x9A\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0 \xD0\xB8 \xD0\xBA\xD0\xBE\xD1\x82; "
      "\xD0\x9A\xD0\x9E\xD0\xA2!";
  std::vector<std::uint32_t> positions(text.size());
  for (std::uint32_t i = 0; i < positions.size(); ++i) positions[i] = 100 + i;
  const std::vector<HighlightRange> cats =
      MarkQueryUnicode(text, positions, "\xD0\xBA\xD0\xBE\xD1\x82", MarkMode::kBooleanQuery);
  ASSERT_EQ(cats.size(), 3u);
  EXPECT_EQ(cats[0], (HighlightRange{100 + 14, 100 + 20}));
  EXPECT_EQ(cats[1], (HighlightRange{100 + 22, 100 + 28}));
  EXPECT_EQ(cats[2].start, kHighlightEnd);
  // "not" leaves its word unmarked; a phrase in headword mode.
  EXPECT_TRUE(MarkQueryUnicode(text, positions, "not \xD0\xBA\xD0\xBE\xD1\x82",
                               MarkMode::kBooleanQuery)
                  .empty());
  const std::vector<HighlightRange> phrase = MarkQueryUnicode(
      text, positions, "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0 \xD0\x98 (2)", MarkMode::kHeadword);
  ASSERT_EQ(phrase.size(), 2u);
  EXPECT_EQ(phrase[0], (HighlightRange{100, 100 + 13}));
  // Positions may step by more than a byte (a code-page byte read as two).
  std::vector<std::uint32_t> shared(text.size(), 7);
  EXPECT_EQ(MarkQueryUnicode(text, shared, "\xD0\xBA\xD0\xBE\xD1\x82", MarkMode::kBooleanQuery)[0],
            (HighlightRange{7, 8}));
  EXPECT_EQ(UnicodeOccurrenceKey("\xD0\x9A\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0  \xD0\x98. (2)"),
            "\xD0\xBA\xD0\xBE\xD1\x88\xD0\xBA\xD0\xB0 \xD0\xB8");
}

}  // namespace
TEST(UnicodeFind, FindsEveryPlaceOfAnyScriptFoldingCaseAndAccents) {
  // "Θάλασσα, θαλασσα; صورة" at positions from 50, each byte its own.
  const std::string text =
      "\xCE\x98\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1, "
      "\xCE\xB8\xCE\xB1\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1; "
      "\xD8\xB5\xD9\x88\xD8\xB1\xD8\xA9";
  std::vector<std::uint32_t> positions(text.size());
  for (std::uint32_t i = 0; i < positions.size(); ++i) positions[i] = 50 + i;
  const struct {
    const char* query;
    std::vector<HighlightRange> found;
  } cases[] = {
      // "θάλασσα": both, the capital and the unaccented one.
      {"\xCE\xB8\xCE\xAC\xCE\xBB\xCE\xB1\xCF\x83\xCF\x83\xCE\xB1",
       {{50, 64}, {66, 80}}},
      // "ΛΑΣ" inside both words.
      {"\xCE\x9B\xCE\x91\xCE\xA3", {{54, 60}, {70, 76}}},
      // "صورة" whole, its last letter too.
      {"\xD8\xB5\xD9\x88\xD8\xB1\xD8\xA9", {{82, 90}}},
      {"\xD8\xA9", {{88, 90}}},
      {"x", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindInUnicodeText(text, positions, c.query), c.found) << c.query;
  // Damaged text is read a byte at a time and never matched into.
  const std::string damaged = "\xD8\xD8\xB5";
  const std::vector<std::uint32_t> three = {0, 1, 2};
  EXPECT_EQ(FindInUnicodeText(damaged, three, "\xD8\xB5"), (std::vector<HighlightRange>{{1, 3}}));
}

}  // namespace veltrix::search
