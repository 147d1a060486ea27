/*
 * Runs the veltrix-lookup command in-process and checks what a user of it would see: the exit
 * code, the text on the output and the text on the error stream. The fixture's Lookup takes an
 * argument list and returns those three; it supplies the data directory itself unless its second
 * argument is false. Tests change the dictionary files, the settings file or the environment first
 * and then look up, so the order of writes and lookups within a test matters. The remaining tests
 * call the text conversion, control filtering and renderer search functions directly, without a
 * dictionary.
 */
#include "tools/veltrix-lookup/lookup_tool.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "storage/archive.h"
#include "storage/coding.h"
#include "tests/damaged_index.h"
#include "tests/temp_dir.h"
#include "tests/dictd_fixture.h"
#include "tests/tools/lookup_fixture.h"
#include "tools/veltrix-lookup/renderer.h"

namespace veltrix::tools {
namespace {

using fixture::LookupTest;
using fixture::Result;
namespace fs = std::filesystem;

// The entry of a headword as printed, followed by the copyright notice.
std::string Printed(const std::string& utf8Entry) {
  return utf8Entry + "\n\nNotice \xC2\xA9 2026.\n";
}

TEST_F(LookupTest, PrintsTheEntryOfAWordOrOfItsInflectedForm) {
  struct Case {
    const char* word;
    const char* entry;
  };
  // The rows cover an exact headword, inflected forms, blanks around the word and accents. Case
  // decides between "Polish" and "polish", and "lead" comes out with the number that belongs to
  // its printed form.
  const Case cases[] = {
      {"whale", "whale\tA large animal of the sea, not a fish."},
      {"whales", "whale\tA large animal of the sea, not a fish."},
      {"  studies ", "study\tTo learn."},
      {"running", "run\tTo move fast."},
      {"lead", "lead (2)\tA heavy metal."},
      {"Polish", "Polish\tOf Poland."},
      {"polish", "polish\tTo make shine."},
      {"caf\xC3\xA9", "caf\xC3\xA9 k\xC9\x99n\xC4\x81\tA small restaurant."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const Result result = Lookup({c.word});
    EXPECT_EQ(result.code, kLookupFound);
    EXPECT_EQ(result.out, Printed(c.entry));
    EXPECT_EQ(result.err, "");
  }
}

// A miss puts its message on the error stream and leaves the output empty, so whoever reads the
// output gets entries only.
TEST_F(LookupTest, ReportsAWordThatIsNotFoundWithTheReadersMessage) {
  const Result result = Lookup({"zebras"});
  EXPECT_EQ(result.code, kLookupNotFound);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Could not find the definition for the word 'zebras'.\n");
  // The message quotes the word as given, in UTF-8 again.
  EXPECT_EQ(Lookup({"na\xC3\xAFve"}).err,
            "Could not find the definition for the word 'na\xC3\xAFve'.\n");
}

TEST_F(LookupTest, KeepsCp1252BytesWithRawAndGivesSevenBitTextWithAscii) {
  // With --raw the argument is taken as code page 1252 as well, so the accented letter is the
  // single byte E9. In the phonetic part, 82 and C0 are codes of the phonetic face: the UTF-8
  // output shows them as a schwa and an a with macron, not as the low quote and A grave that code
  // page 1252 has there.
  const Result raw = Lookup({"--raw", "caf\xE9"});
  EXPECT_EQ(raw.code, kLookupFound);
  EXPECT_EQ(raw.out, "caf\xE9 k\x82n\xC0\tA small restaurant.\n\nNotice \xA9 2026.\n");
  // The plain-text export: accents dropped, the phonetic face through its own table.
  const Result ascii = Lookup({"--ascii", "caf\xC3\xA9"});
  EXPECT_EQ(ascii.code, kLookupFound);
  EXPECT_EQ(ascii.out, "cafe kena\tA small restaurant.\n\nNotice (C) 2026.\n");
}

TEST_F(LookupTest, PrintsRichTextFormat) {
  const Result result = Lookup({"--rtf", "whale"});
  EXPECT_EQ(result.code, kLookupFound);
  // Calling rfind with position 0 can match only at the very start, so this is a test for a
  // prefix.
  EXPECT_EQ(result.out.rfind("{\\rtf1\\ansi\r\n", 0), 0u);
  EXPECT_NE(result.out.find("{\\b\\cf1\\f0\\fs28 whale}"), std::string::npos);
  EXPECT_NE(result.out.find("Notice \\'a9 2026."), std::string::npos);
  // The closing brace ends the group opened by {\rtf1, so this shows that the document is complete
  // and not cut off after the notice.
  EXPECT_EQ(result.out.substr(result.out.size() - 3), "}\r\n");
}

TEST_F(LookupTest, PrintsTheClipboardsHtml) {
  const Result result = Lookup({"--html", "caf\xC3\xA9"});
  EXPECT_EQ(result.code, kLookupFound);
  EXPECT_EQ(result.out.rfind("<!DOCTYPE html>\n", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("font-weight:bold\">caf\xC3\xA9</span>"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Notice \xC2\xA9 2026.</span></p>"), std::string::npos) << result.out;
}

TEST_F(LookupTest, PrintsTheEntryAtAWordListPosition) {
  // Positions count from zero in word list order. The list has ten headwords: 0 is the accented
  // cafe, 9 is whale, and 10 is the first position refused.
  EXPECT_EQ(Lookup({"--position", "9"}).out,
            Printed("whale\tA large animal of the sea, not a fish."));
  EXPECT_EQ(Lookup({"--position=0", "--ascii"}).out,
            "cafe kena\tA small restaurant.\n\nNotice (C) 2026.\n");
  const Result beyond = Lookup({"--position", "10"});
  EXPECT_EQ(beyond.code, kLookupNotFound);
  EXPECT_EQ(beyond.err, "There is no headword at position 10.\n");
}

TEST_F(LookupTest, PrintsTheSearchCaptionAndTheResultHeadwords) {
  struct Case {
    const char* query;
    const char* out;
  };
  // The results follow from which entries mention a word: "fish" occurs in sea and whale, "sea" in
  // fish and whale, "whale" in fish and sea. So "or" gives all three, "and" leaves whale, and
  // "WHALE not fish" takes {fish, sea} less {sea, whale}, which is fish. The query ignores case,
  // and the caption keeps it as typed and says "entries" even for one.
  const Case cases[] = {
      {"fish or sea", "3 entries found that contain 'fish or sea'\nfish\nsea\nwhale\n"},
      {"fish and sea", "1 entries found that contain 'fish and sea'\nwhale\n"},
      {"WHALE not fish", "1 entries found that contain 'WHALE not fish'\nfish\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Result result = Lookup({"--search", c.query});
    EXPECT_EQ(result.code, kLookupFound);
    EXPECT_EQ(result.out, c.out);
  }
  // "whales" is no headword: it is searched as "whale", and said so.
  const Result inflected = Lookup({"--search", "whales"});
  EXPECT_EQ(inflected.code, kLookupFound);
  EXPECT_EQ(inflected.out, "2 entries found that contain 'whales'\nfish\nsea\n");
  // The note about the replaced word goes to the error stream, so the output still holds just the
  // caption and the headwords.
  EXPECT_EQ(inflected.err, "'whales' was searched as 'whale'.\n");
  // A word no inflection makes a headword is still ignored.
  const Result none = Lookup({"--search", "whalez"});
  EXPECT_EQ(none.code, kLookupNotFound);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "No entries found containing 'whalez'.\n");
}

TEST_F(LookupTest, ListsTheEntriesThatMentionAHeadword) {
  // The inflected form is resolved before the caption is made, so it names "whale"; the caption of
  // --search quotes "whales" as typed.
  const Result result = Lookup({"--occurrences", "whales"});
  EXPECT_EQ(result.code, kLookupFound);
  EXPECT_EQ(result.out, "'whale' is found in 2 entries.\nfish\nsea\n");
  // The caption names the display form; a headword found nowhere lists nothing.
  EXPECT_EQ(Lookup({"--occurrences", "lead"}).out, "'lead ' is found in 0 entries.\n");
  // A word that is no headword counts as not found, unlike "lead", which is a headword and gets a
  // caption with a count of 0.
  EXPECT_EQ(Lookup({"--occurrences", "zebra"}).code, kLookupNotFound);
}

TEST_F(LookupTest, CompletesAPrefixAsTheWordBoxOffersIt) {
  // Completion ignores case and accents: "PO" finds both polish and Polish, in list order, and
  // "CAFE" further down finds the accented spelling.
  EXPECT_EQ(Lookup({"--complete", "PO"}).out, "polish\nPolish\n");
  EXPECT_EQ(Lookup({"--complete", "s"}).out, "sea\nstudy\n");
  EXPECT_EQ(Lookup({"--complete", "p", "--limit", "1"}).out, "polish\n");
  EXPECT_EQ(Lookup({"--complete", "CAFE"}).out, "caf\xC3\xA9\n");
  const Result none = Lookup({"--complete", "x"});
  EXPECT_EQ(none.code, kLookupNotFound);
  EXPECT_EQ(none.err, "No headword begins with 'x'.\n");
  // An empty word box offers nothing.
  EXPECT_EQ(Lookup({"--complete", ""}).code, kLookupNotFound);
}

TEST_F(LookupTest, CompletesPastHeadwordsWithLeadingMarks) {
  // GCIDE's spellings: "-s" and "'s" sort among the s words, "-able" among the
  // abl words; 150 more s words carry the listing across a block boundary.
  std::vector<search::Headword> words;
  // Completion prints spellings only, so the other fields can stay zero.
  for (const char* text : {"S", "-s", "'s", "Sa-lubriously", "abl", "-able", "Able", "ably"})
    words.push_back({text, 0, 0, 0, {}});
  // This adds s000 to s149. The zero padding makes their sorted order the same as their numeric
  // order, which the expected text below relies on.
  for (int i = 0; i < 150; ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "s%03d", i);
    words.push_back({text, 0, 0, 0, {}});
  }
  // Sorting places the marked spellings among the words of their letters, which is the arrangement
  // that completion has to step through.
  search::SortHeadwords(words);
  search::WordListImages files;
  ASSERT_TRUE(search::WriteWordList(words, files).ok());
  // Only the word list is replaced. The lookups below just list headwords, so the archive and the
  // index need not agree with the new list.
  fixture::WriteFile(m_data / "vurelwds.lst", files.list);

  const Result s = Lookup({"--complete", "s", "--limit", "100"});
  EXPECT_EQ(s.code, kLookupFound);
  // The limit of 100 is filled by "S" and then s000 to s098, 1 + 99 lines. "-s" and "'s" sort
  // nearby but do not begin with "s": they are passed over and do not use up the limit.
  // "Sa-lubriously" sorts after the digits and is not reached.
  std::string expected = "S\n";
  for (int i = 0; i < 99; ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "s%03d\n", i);
    expected += text;
  }
  EXPECT_EQ(s.out, expected);
  EXPECT_EQ(Lookup({"--complete", "abl"}).out, "abl\nAble\nably\n");
  // A mark without a letter completes nothing, although "-s" and "-able" begin with it. Once a
  // letter follows, the mark has to match too: "-a" gives "-able" alone, and "'S" gives "'s" with
  // case still ignored.
  EXPECT_EQ(Lookup({"--complete", "-"}).code, kLookupNotFound);
  EXPECT_EQ(Lookup({"--complete", "-a"}).out, "-able\n");
  EXPECT_EQ(Lookup({"--complete", "'S"}).out, "'s\n");
}

TEST_F(LookupTest, FindsTheDataDirectoryAsArgumentOptionOrEnvironmentVariable) {
  const std::string whale = Printed("whale\tA large animal of the sea, not a fish.");
  EXPECT_EQ(Lookup({data(), "whale"}, false).out, whale);
  // The directory is accepted with a trailing slash, and other options may stand before it.
  EXPECT_EQ(Lookup({"/8", "-m", data() + "/", "whale"}, false).out, whale);
  // The directory may also follow the command and its argument.
  EXPECT_EQ(Lookup({"--search", "fish and sea", data()}, false).out,
            "1 entries found that contain 'fish and sea'\nwhale\n");
  // From here on the directory comes from the variable and not from the argument list, until the
  // reset below.
  m_dataVariable = data();
  EXPECT_EQ(Lookup({"whale"}, false).out, whale);
  // A lone argument that is a data directory: the entry the reader opens on.
  EXPECT_EQ(Lookup({data()}, false).out, Printed("dictionary\tA book that lists words."));
  // Without any of them the program's own directory, then the installed data directories.
  m_dataVariable.reset();
  const Result own = Lookup({"whale"}, false);
  EXPECT_EQ(own.code, kLookupError);
  const std::string root = m_root.string();
  // The whole list is compared because its order is the order of search: the program's own
  // directory, then the veltrix data directories, then the dictd ones, with the user's place
  // before the shared one in both pairs.
  EXPECT_EQ(own.err, "veltrix-lookup: Could not find the data directory. Looked in: '" + root +
                         "/bin/', '" + root + "/home-share/veltrix/', '" + root +
                         "/share/veltrix/', '" + root + "/home-share/dictd/', '" + root +
                         "/share/dictd/'.\n")
      << "the tree beside bin/ is the XDG_DATA_DIRS entry as well, named once";
}

TEST_F(LookupTest, FindsAndListsTheInstalledDataDirectories) {
  const fs::path share = m_root / "share" / "veltrix";
  fs::create_directories(share / "children");
  fixture::WriteDictionary(share / "children", "child");
  // An empty directory and a plain file beside the dictionaries must be passed over in the
  // listing.
  fs::create_directories(share / "notes");
  std::ofstream(share / "README") << "not a data directory\n";
  // The star marks the dictionary used when none is named. The children's dictionary gets it here
  // only because it is the sole one.
  EXPECT_EQ(Lookup({"--list-dictionaries"}, false).out,
            "* children\tchildren (children's)\tcompiled\t" + (share / "children").string() + "/\n");
  fs::create_directories(share / "gcide");
  fixture::WriteDictionary(share / "gcide", "vurel");
  const Result list = Lookup({"--list-dictionaries"}, false);
  EXPECT_EQ(list.code, kLookupFound);
  // The list stays sorted by name, but the star moves to gcide: a main dictionary is preferred to
  // a children's one, even when it is listed later.
  EXPECT_EQ(list.out, "  children\tchildren (children's)\tcompiled\t" +
                          (share / "children").string() + "/\n" + "* gcide\tgcide\tcompiled\t" +
                          (share / "gcide").string() + "/\n");
  EXPECT_EQ(Lookup({"whale"}, false).out, Printed("whale\tA large animal of the sea, not a fish."));
  // The program's own directory, holding a dictionary, comes first.
  fs::create_directories(m_root / "bin");
  fixture::WriteDictionary(m_root / "bin", "child");
  // The 29 characters cover the star, the name, the title and the start of the state column, and
  // stop before the path. The star on "bin" shows that the program's own directory wins even
  // though it holds a children's dictionary and gcide is still installed.
  EXPECT_EQ(Lookup({"--list-dictionaries"}, false).out.substr(0, 29), "* bin\tbin (children's)\tcompil");

  fs::remove_all(m_root / "bin");
  fs::remove_all(share);
  const Result none = Lookup({"--list-dictionaries"}, false);
  // Listing nothing is a "not found" result, whereas looking up a word with no data directory is
  // an error.
  EXPECT_EQ(none.code, kLookupNotFound);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("Could not find the data directory. Looked in: '"), std::string::npos);
}

// A dictd database under the XDG data directories is listed, chosen by its
// name and compiled into the user's cache on first use.
TEST_F(LookupTest, CompilesAnInstalledDictdDatabaseOnFirstUse) {
  ::setenv("VELTRIX_FONT_DIR", VELTRIX_TEST_FONT_DIR, 1);
  const fs::path dictd = m_root / "share" / "dictd";
  veltrix::testing::WriteTestWords(dictd);
  const std::string index = (dictd / "words.index").string();
  // Before the first use the path column names the dictd index file. After compiling, it names the
  // cache directory.
  EXPECT_EQ(Lookup({"--list-dictionaries"}, false).out,
            "* words\tTest Words\tnot yet compiled\t" + index + "\n");
  const Result found = Lookup({"-d", "words", "narwhal"}, false);
  EXPECT_EQ(found.code, kLookupFound) << found.err;
  EXPECT_NE(found.out.find("A whale with one long tusk."), std::string::npos) << found.out;
  EXPECT_EQ(Lookup({"--list-dictionaries"}, false).out,
            "* words\tTest Words\tcompiled\t" + (m_config / ".cache/veltrix/words/").string() +
                "\n");
  // Without a name it is the one chosen; the cache is used as it is.
  EXPECT_EQ(Lookup({"--dictionary=words", "narwhal"}, false).out, found.out);
  // Output equal to that of the first run shows that the compiled cache gives the same entry as
  // the lookup that built it.
  EXPECT_EQ(Lookup({"narwhal"}, false).out, found.out);

  const Result unknown = Lookup({"-d", "nothing", "narwhal"}, false);
  EXPECT_EQ(unknown.code, kLookupError);
  EXPECT_NE(unknown.err.find("no installed dictionary is named 'nothing'"), std::string::npos);
  // Naming an installed dictionary and giving a data directory are two answers to the same
  // question, so together they are refused.
  EXPECT_EQ(Lookup({"-d", "words", data(), "narwhal"}, false).code, kLookupError);
}

TEST_F(LookupTest, OpensOnTheLastEntryShownOrOnDictionary) {
  // Without any history the program opens on the entry "dictionary".
  EXPECT_EQ(Lookup({}).out, Printed("dictionary\tA book that lists words."));
  // The record with the highest number is the latest: Previous1 points at position 9, whale, and
  // wins over position 2 in Previous0. The stream is a temporary, so the file is flushed and
  // closed at the end of the statement, before the next lookup reads it.
  std::ofstream(m_config / "veltrix.ini")
      << "[Dictionary]\nSaveHistory=1\nPrevious0=2,-1,0\nPrevious1=9,-1,0\n";
  EXPECT_EQ(Lookup({}).out, Printed("whale\tA large animal of the sea, not a fish."));
  // Reached from the Auto Search list of "sea": its second line, whale.
  std::ofstream(m_config / "veltrix.ini") << "[Dictionary]\nPrevious0=7,1,0\n";
  // In the record 7,1,0 the 7 is the position of "sea" and the 1 counts lines from zero in its
  // list, fish then whale, so whale is shown. A -1 there, as in the records above, means the
  // headword's own entry.
  EXPECT_EQ(Lookup({}).out, Printed("whale\tA large animal of the sea, not a fish."));
  // Records of the children's dictionary, or of another word list, are not used.
  std::ofstream(m_config / "veltrix.ini") << "[Dictionary]\nPrevious0=2,-1,1\n";
  EXPECT_EQ(Lookup({}).out, Printed("dictionary\tA book that lists words."));
  // The record itself would be accepted; it is the HistoryDictionary line, naming another word
  // list, that rules it out.
  std::ofstream(m_config / "veltrix.ini")
      << "[Dictionary]\nHistoryDictionary=childwds.lst 3 00000000\nPrevious0=2,-1,0\n";
  EXPECT_EQ(Lookup({}).out, Printed("dictionary\tA book that lists words."));
}

TEST_F(LookupTest, ChoosesTheMainDictionaryWheneverItsArchiveHoldsDocumentZero) {
  // Both dictionaries: the main one runs.
  fixture::WriteArchive(m_data / "child.qvn", {{"child0.tmz", fixture::CopyrightDocument()}});
  const fixture::Result both = Lookup({"whale"});
  EXPECT_EQ(both.out, Printed("whale\tA large animal of the sea, not a fish."));

  // The main archive without its document 0: the children's dictionary runs.
  fixture::WriteDictionary(m_data, "child");
  // The main archive still exists and opens, but holds only the notice. So it is the presence of
  // vurel0.tmz that decides, not that of the archive file.
  fixture::WriteArchive(m_data / "vurel.qvn", {{"cpright.tmz", fixture::CopyrightDocument()}});
  // With the main word list gone as well, the answer below can only come from the children's
  // files.
  fs::remove(m_data / "vurelwds.lst");
  const fixture::Result children = Lookup({"whale"});
  EXPECT_EQ(children.code, kLookupFound);
  EXPECT_EQ(children.out, both.out);
}

// Damaging one file of a sound directory.
struct Damage {
  const char* what;
  std::vector<std::string> args;
  // Receives the data directory after a sound dictionary has been written there.
  std::function<void(const fs::path&)> apply;
  const char* message;  // part of the message, after the data directory
};

void Truncate(const fs::path& path, std::uintmax_t size) {
  fs::resize_file(path, size);
}

void Overwrite(const fs::path& path, std::uintmax_t offset, const std::string& bytes) {
  // Opening for both reading and writing keeps the existing contents. With out alone the file
  // would be emptied first, and the damage would be far more than the bytes meant.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Where the directory entry and the item header of `name` lie in `archive`.
std::pair<std::uint32_t, std::uint32_t> EntryAndItemOf(const fs::path& archive,
                                                       const std::string& name) {
  storage::TDataBase db;
  std::unique_ptr<storage::TDataBaseItem> item;
  // FindItem runs only after Open has succeeded; if either fails, both offsets are returned as 0.
  if (!db.Open(archive.string(), storage::OpenMode::kRead).ok() || !db.FindItem(name, item).ok())
    return {0, 0};
  return {item->EntryOffset(), item->HeaderOffset()};
}

std::string Fixed32(std::uint32_t value) {
  // The string gets its length of four first, because the encoder writes into its buffer. That
  // length also makes Overwrite store zero bytes within the value instead of stopping at them.
  std::string bytes(4, '\0');
  storage::EncodeFixed32(reinterpret_cast<std::uint8_t*>(bytes.data()), value);
  return bytes;
}

TEST_F(LookupTest, ReportsADamagedDataDirectoryNamingTheFile) {
  // Each row pairs the damage with a command that reads the damaged file, since files a command
  // does not need are not missed: the index matters to --search and --occurrences, not to an entry
  // lookup.
  const std::vector<Damage> damages = {
      {"archive not an archive",
       {"whale"},
       [](const fs::path& d) { Overwrite(d / "vurel.qvn", 0, "JUNKJUNKJUNK"); },
       "vurel.qvn' cannot be opened"},
      {"archive missing",
       {"whale"},
       [](const fs::path& d) { fs::remove(d / "vurel.qvn"); },
       "vurel.qvn' cannot be opened"},
      {"word list cut short",
       {"whale"},
       [](const fs::path& d) { Truncate(d / "vurelwds.lst", 30); },
       "vurelwds.lst' is damaged"},
      {"word list missing",
       {"--complete", "w"},
       [](const fs::path& d) { fs::remove(d / "vurelwds.lst"); },
       "vurelwds.lst' is missing"},
      {"word list directory past the end",
       {"whale"},
       [](const fs::path& d) { Overwrite(d / "vurelwds.lst", 4, "\xF0\xFF\xFF\x7F"); },
       "vurelwds.lst' is damaged"},
      {"index missing for a search",
       {"--search", "fish"},
       [](const fs::path& d) { fs::remove(d / "vurelwds.ndx"); },
       "vurelwds.ndx' is missing"},
      {"index missing for occurrences",
       {"--occurrences", "fish"},
       [](const fs::path& d) { fs::remove(d / "vurelwds.ndx"); },
       "vurelwds.ndx' is missing"},
      {"entry document damaged",
       {"whale"},
       [](const fs::path& d) {
         // The item is present under its right name and can be found, but 64 equal bytes do not
         // form a document, so the failure comes when it is opened.
         fixture::WriteArchive(d / "vurel.qvn",
                               {{"vurel0.tmz", std::vector<std::uint8_t>(64, 0x51)}});
       },
       "Could not open file '"},
      {"the document's directory entry points at another item",
       {"--position", "0"},
       [](const fs::path& d) {
         const fs::path archive = d / "vurel.qvn";
         // Both pairs of offsets are read before the first write, because a search made after it
         // would follow the altered directory entry.
         const auto [docEntry, docItem] = EntryAndItemOf(archive, "vurel0.tmz");
         const auto [noteEntry, noteItem] = EntryAndItemOf(archive, "cpright.tmz");
         // The two entries exchange their item offsets, so vurel0.tmz leads to the item of the
         // notice. That item is sound in itself; the reader has to notice that it is not the one
         // asked for.
         Overwrite(archive, docEntry + storage::kEntryItemOffsetAt, Fixed32(noteItem));
         Overwrite(archive, noteEntry + storage::kEntryItemOffsetAt, Fixed32(docItem));
       },
       "vurel.qvn' holds a damaged vurel0.tmz: corrupt data"},
      {"the document's item header states an impossible size",
       {"whale"},
       [](const fs::path& d) {
         const fs::path archive = d / "vurel.qvn";
         const std::uint32_t item = EntryAndItemOf(archive, "vurel0.tmz").second;
         // The stated size is 16 bytes short of 4 GiB, far more than this small archive can hold,
         // and has to be reported as corrupt data.
         Overwrite(archive, item + storage::kItemOriginalSizeAt, Fixed32(0xFFFFFFF0u));
       },
       "vurel.qvn' holds a damaged vurel0.tmz: corrupt data"},
      {"document of a word missing",
       {"whale"},
       [](const fs::path& d) {
         // The new list sends its words to document 3, while the archive still has only document
         // 0.
         const search::WordListImages files = fixture::WordFiles(3);
         fixture::WriteFile(d / "vurelwds.lst", files.list);
       },
       "vurel3.tmz',"},
      {"entry of a word missing",
       {"whale"},
       [](const fs::path& d) {
         // The second argument shifts the entry numbers: whale is entry 2, and 2 + 100 gives the
         // 102 in the message. The document's own entries run from 0 to 9.
         const search::WordListImages files = fixture::WordFiles(0, 100);
         fixture::WriteFile(d / "vurelwds.lst", files.list);
       },
       "names entry 102 of 'vurel0.tmz', which has 10 entries"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Writing the whole dictionary again undoes the damage of the row before, so each row tests
    // one fault alone.
    fixture::WriteDictionary(m_data, "vurel");
    damage.apply(m_data);
    const Result result = Lookup(damage.args);
    EXPECT_EQ(result.code, kLookupError);
    // No part of an entry or caption may be printed before the damage is found.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(damage.message), std::string::npos) << result.err;
  }
}

TEST_F(LookupTest, ReportsADamagedOccurrenceIndexInsteadOfAWrongAnswer) {
  // One command looks up a single word in the index and the other combines two, so both ways of
  // reading it meet each kind of damage.
  const std::vector<std::vector<std::string>> commands = {{"--occurrences", "whale"},
                                                          {"--search", "fish and sea"}};
  for (const testing::IndexDamageCase& damage : testing::IndexDamages()) {
    SCOPED_TRACE(damage.name);
    fixture::WriteDictionary(m_data, "vurel");
    testing::DamageIndex(m_data, "vurel", damage.damage);
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(command.front());
      const Result result = Lookup(command);
      EXPECT_EQ(result.code, kLookupError);
      EXPECT_EQ(result.out, "");
      // The message is compared whole: it is the same for each kind of damage, and no partial
      // result or other complaint may stand beside it.
      EXPECT_EQ(result.err,
                "veltrix-lookup: the occurrence index '" + data() + "/vurelwds.ndx' is damaged\n");
    }
    // Entries do not need the index.
    EXPECT_EQ(Lookup({"whale"}).code, kLookupFound);
  }
}

TEST_F(LookupTest, SaysWhatIsWrongWithAnArchiveThatIsNoFileAndNeverWaitsOnIt) {
  struct Case {
    const char* what;
    // It returns void because ASSERT_EQ can only be used in a function that does. A failing
    // assertion leaves just this function, not the test.
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  // Opening a FIFO for reading normally blocks until a writer appears. Nothing writes to this one,
  // so a lookup that opened it in that way would hang the test.
  const std::vector<Case> cases = {
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }, "(is a directory)"},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "(is not a regular file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::WriteDictionary(m_data, "vurel");
    // The name has to be free, since mkfifo fails on an existing path.
    fs::remove(m_data / "vurel.qvn");
    c.make(m_data / "vurel.qvn");
    const Result result = Lookup({"whale"});
    EXPECT_EQ(result.code, kLookupError);
    EXPECT_NE(result.err.find("vurel.qvn' cannot be opened: the file cannot be opened " +
                              std::string(c.reason)),
              std::string::npos)
        << result.err;
    // Without this the next round would try to write its archive over a directory, or into a FIFO
    // that has no reader. remove_all handles both kinds.
    fs::remove_all(m_data / "vurel.qvn");
  }
}

TEST_F(LookupTest, EchoesControlBytesOfTheCommandLineEscaped) {
  // ESC ]2; up to BEL is the sequence that sets a terminal's window title. The message has to show
  // the two control bytes as the text \x1B and \x07, or quoting the argument would carry it out.
  const Result result = Lookup({"--frob\x1b]2;owned\x07"});
  EXPECT_EQ(result.code, kLookupError);
  EXPECT_NE(result.err.find("unknown option '--frob\\x1B]2;owned\\x07'"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find_first_of("\x1b\x07"), std::string::npos) << result.err;
}

TEST_F(LookupTest, PrintsTheEntryAloneWhenTheCopyrightNoticeIsMissing) {
  // The new archive holds the entries but no cpright.tmz.
  fixture::WriteArchive(m_data / "vurel.qvn", {{"vurel0.tmz", fixture::EntryDocument()}});
  const Result result = Lookup({"whale"});
  EXPECT_EQ(result.code, kLookupFound);
  // Without a notice the blank line goes too: the output is the entry and one newline. The lookup
  // still succeeds, with the missing document named on the error stream.
  EXPECT_EQ(result.out, "whale\tA large animal of the sea, not a fish.\n");
  EXPECT_EQ(result.err, "Could not open file 'cpright.tmz',\n");
}

TEST_F(LookupTest, RejectsABadCommandLine) {
  // The rows break the rules for combining arguments: one command at a time, one output format, a
  // format only when an entry is printed, and options only with the command they belong to. The
  // others give a value that is missing, empty, not wanted, not a number or out of range, such as
  // a limit of 0 or a position beyond 32 bits.
  const std::vector<std::vector<std::string>> lines = {
      {"--bogus", "whale"},
      {"--search", "fish", "--complete", "f"},
      {"--rtf", "--ascii", "whale"},
      {"--rtf", "--search", "fish"},
      {"--width", "300", "whale"},
      {"--limit", "3", "whale"},
      {"--complete", "f", "--limit", "0"},
      {"--position", "nine"},
      {"--position", "-1"},
      {"--position", "99999999999"},
      {"whale", "extra"},
      {"--position", "3", "whale"},
      {"--search"},
      {"--rtf=yes", "whale"},
      {"--png", "/tmp/x.png", "whale"},  // this test gives no renderer
      {"--pdf", "/tmp/x.pdf", "whale"},
      {"--pdf", "", "whale"},
      {"--html", "--rtf", "whale"},
      {"--html", "--search", "fish"},
  };
  for (const auto& line : lines) {
    std::string shown;
    for (const std::string& arg : line) shown += arg + " ";
    SCOPED_TRACE(shown);
    const Result result = Lookup(line);
    EXPECT_EQ(result.code, kLookupError);
    EXPECT_EQ(result.out, "");
    // The wording differs from row to row, so only the leading program name is checked.
    EXPECT_EQ(result.err.rfind("veltrix-lookup: ", 0), 0u) << result.err;
  }
  // The data directory given twice, or one that does not exist.
  EXPECT_EQ(Lookup({data(), "whale"}).code, kLookupError);
  const Result missing = Lookup({"--data", (m_root / "nowhere").string(), "whale"}, false);
  EXPECT_EQ(missing.code, kLookupError);
  EXPECT_EQ(missing.err, "veltrix-lookup: the data directory '" + (m_root / "nowhere").string() +
                             "' does not exist\n");
  // This path exists but is a device that can be read without end, so it has to be refused by its
  // type and not by trying to read it.
  EXPECT_EQ(Lookup({"--data", "/dev/zero", "whale"}, false).err,
            "veltrix-lookup: the data directory '/dev/zero' is not a directory\n");
  // A word that code page 1252 cannot hold.
  EXPECT_EQ(Lookup({"\xE2\x88\x9E"}).code, kLookupError);
  // Help is printed without any data directory.
  EXPECT_EQ(Lookup({"--help"}, false).out, LookupUsage());
}

TEST(LookupTextTest, ConvertsBetweenUtf8AndCp1252) {
  std::string cp1252;
  // The euro sign and the OE ligature become 80 and 8C, in the range where code page 1252 differs
  // from Latin-1. A plain cut to the low byte would get those two wrong, though it would do for
  // the accented e, E9.
  EXPECT_TRUE(Utf8ToCp1252("caf\xC3\xA9 \xE2\x82\xAC \xC5\x92", cp1252));
  EXPECT_EQ(cp1252, "caf\xE9 \x80 \x8C");
  EXPECT_EQ(Cp1252ToUtf8(cp1252), "caf\xC3\xA9 \xE2\x82\xAC \xC5\x92");
  const char* refused[] = {
      "\xE9",              // a CP1252 byte, not UTF-8
      "\xC3",              // cut short
      "\xC0\xA9",          // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xE2\x88\x9E",      // infinity: not in the code page
      "\xF0\x9F\x90\x8B",  // beyond 16 bits
  };
  for (const char* text : refused) EXPECT_FALSE(Utf8ToCp1252(text, cp1252)) << text;
}

// The second argument says whether the text is UTF-8, the third whether carriage returns are kept.
// The string with 9B is split in two because the hex escape would otherwise take in the digit 1
// that follows it.
TEST(LookupTextTest, DropsTheBytesATerminalWouldActOn) {
  // Escape, carriage return and DEL go, while tab and newline stay. The "[2J" remains as harmless
  // text, since without its escape byte a terminal does not act on it.
  EXPECT_EQ(DropControls("a\x1B[2Jb\tc\r\nd\x7F", false), "a[2Jb\tc\nd");
  EXPECT_EQ(DropControls("a\r\n", false, true), "a\r\n");
  // C1 controls in UTF-8; other two-byte characters stay.
  EXPECT_EQ(DropControls("x\xC2\x9B"
                         "1m\xC2\xA9",
                         true),
            "x1m\xC2\xA9");
  // In text that is not UTF-8, C2 and 9B are two separate characters, so the pair is left as it
  // is.
  EXPECT_EQ(DropControls("x\xC2\x9B", false), "x\xC2\x9B");
}

TEST_F(LookupTest, HandsACommandThatDrawsOverBeforeReadingAnything) {
  std::vector<std::string> handedOver;
  // Stands in for starting the renderer. It records the call, and the text it returns is the
  // reason for failure that the user is shown.
  m_drawElsewhere = [&] {
    handedOver.push_back("called");
    return std::string("the renderer is not there");
  };
  // Even with a data directory that does not exist: the renderer reports that.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{"--png", "/tmp/x.png", "--width", "30", "whale"},
        std::vector<std::string>{"--data", (m_root / "nowhere").string(), "--pdf", "x.pdf"}}) {
    // Cleared in each round so that the count below is one call per command line.
    handedOver.clear();
    const Result result = Lookup(line, false);
    EXPECT_EQ(handedOver.size(), 1u);
    EXPECT_EQ(result.code, kLookupError);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("files: the renderer is not there\n"), std::string::npos)
        << result.err;
  }
  // A bad command line is still refused here, and the other commands stay here.
  handedOver.clear();
  // The conflicting formats are found while the command line is read, so the renderer is not
  // called; the empty list at the end confirms it.
  EXPECT_EQ(Lookup({"--png", "x.png", "--rtf", "whale"}).code, kLookupError);
  EXPECT_EQ(Lookup({"whale"}).code, kLookupFound);
  EXPECT_EQ(Lookup({"--complete", "wh"}).code, kLookupFound);
  EXPECT_TRUE(handedOver.empty());
}

TEST(LookupRendererTest, IsLookedForBesideTheProgramThenInItsTreeThenWhereItWasInstalled) {
  // The relative place is resolved against the program's directory: /opt/v/bin with
  // ../libexec/veltrix gives /opt/v/libexec/veltrix. Places are compared in that resolved form and
  // without a trailing slash, so in the next case /usr/local/libexec/veltrix is listed once
  // although it is reached in two ways.
  EXPECT_EQ(RendererCandidates("/opt/v/bin/veltrix-lookup", "../libexec/veltrix",
                               "/usr/local/libexec/veltrix"),
            (std::vector<std::string>{"/opt/v/bin/veltrix-lookup-render",
                                      "/opt/v/libexec/veltrix/veltrix-lookup-render",
                                      "/usr/local/libexec/veltrix/veltrix-lookup-render"}));
  // A place that repeats an earlier one is tried once; an empty one not at all.
  EXPECT_EQ(RendererCandidates("/usr/local/bin/veltrix-lookup", "../libexec/veltrix",
                               "/usr/local/libexec/veltrix/"),
            (std::vector<std::string>{"/usr/local/bin/veltrix-lookup-render",
                                      "/usr/local/libexec/veltrix/veltrix-lookup-render"}));
  EXPECT_EQ(RendererCandidates("/b/veltrix-lookup", "", ""),
            (std::vector<std::string>{"/b/veltrix-lookup-render"}));
  // A bare program name is never taken for the current directory.
  EXPECT_EQ(RendererCandidates("veltrix-lookup", "../libexec/veltrix", "/usr/libexec/veltrix"),
            (std::vector<std::string>{"/usr/libexec/veltrix/veltrix-lookup-render"}));
  // A name without a slash tells nothing about the program's directory, which rules out both the
  // place beside it and the relative one. With no installed place either, no candidate is left.
  EXPECT_TRUE(RendererCandidates("veltrix-lookup", "../libexec/veltrix", "").empty());
  // The command line goes over word for word, after the caller's path.
  EXPECT_EQ(RendererArguments("/r", "/b/veltrix-lookup", {"--png", "a b;$(x)", "--", "-w"}),
            (std::vector<std::string>{"/r", "--lookup-program", "/b/veltrix-lookup", "--png",
                                      "a b;$(x)", "--", "-w"}));
}

TEST(LookupRendererTest, SaysWhereItLookedWhenNoRendererCanBeStarted) {
  const testing::TempDir scratch("veltrix-renderer");
  const fs::path& root = scratch.path();
  const std::string missing = (root / "veltrix-lookup-render").string();
  EXPECT_EQ(ExecRenderer({missing}, "/b/veltrix-lookup", {"--png", "x.png"}),
            "drawing an entry needs veltrix-lookup-render, which is not at '" + missing + "'");
  // One that is there but cannot be run is named with the reason.
  { std::ofstream(root / "veltrix-lookup-render") << "not a program"; }
  // Without an execute bit the file cannot be started, whatever it contains.
  fs::permissions(root / "veltrix-lookup-render", fs::perms::owner_read);
  // This path lies in a directory that does not exist. It comes first in the list below, to show
  // that an absent candidate is passed over and the one that is present is reported.
  const std::string elsewhere = (root / "none" / "veltrix-lookup-render").string();
  EXPECT_EQ(ExecRenderer({elsewhere, missing}, "/b/veltrix-lookup", {}),
            "'" + missing + "' cannot be started: Permission denied");
}

TEST_F(LookupTest, DropsTerminalControlsFromEntryText) {
  document::TTMZWriter writer;
  // The entry carries two terminal sequences, one setting the window title and one clearing the
  // screen. Only their control bytes, 1B and 07, are removed; the printable rest stays in the
  // output.
  writer.AppendEntry("\x1B]0;owned\x07whale\x1B[2J text");
  // The new archive has no notice, so the expected output below is the entry alone.
  fixture::WriteArchive(m_data / "vurel.qvn", {{"vurel0.tmz", writer.Image()}});
  const search::WordListImages files = fixture::WordFiles(0, -2);  // whale -> entry 0
  fixture::WriteFile(m_data / "vurelwds.lst", files.list);
  for (const char* mode : {"--raw", "--ascii"}) {
    SCOPED_TRACE(mode);
    const Result result = Lookup({mode, "whale"});
    EXPECT_EQ(result.code, kLookupFound);
    // Even --raw, which otherwise passes the entry's bytes through, drops the control bytes.
    EXPECT_EQ(result.out, "]0;ownedwhale[2J text\n");
  }
  EXPECT_EQ(Lookup({"whale"}).out, "]0;ownedwhale[2J text\n");
}

}  // namespace
}  // namespace veltrix::tools
