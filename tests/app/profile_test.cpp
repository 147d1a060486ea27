/*
 * Exercises an INI-style settings store at two levels: the ProfileFile object, and free functions
 * that take a file path on each call. Text enters a ProfileFile through fromText or from a path,
 * is changed in memory by setValue, removeKey and removeSection, and reaches the disk only through
 * save(). The in-memory tests compare text() exactly, so order, blank lines and line ends are part
 * of what is checked. The disk tests compare raw bytes, modes and directory contents inside a
 * TempDir of their own, so no test depends on another.
 */
#include "app/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/temp_dir.h"

namespace veltrix::app {
namespace {

namespace fs = std::filesystem;

using veltrix::testing::TempDir;

// Returns the bytes unconverted, so CR LF stays visible to the caller. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the caller goes on to read it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Counts direct children only, hidden ones included, so a leftover temporary shows up whatever its
// name. The empty braces become the end iterator.
std::size_t entriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(ProfileFile, ReadsBackWhatWasWrittenWhateverTheCaseOfTheNames) {
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"Plain", "42"},      {"WithEquals", "a=b=c"},         {"WithComma", "apple,1234"},
      {"Semicolon", "x;y"}, {"Brackets", "[not a section]"}, {"Empty", ""},
  };
  ProfileFile profile;
  for (const Case& c : cases) ASSERT_TRUE(profile.setValue("Dictionary", c.key, c.value));
  // Goes through the text form into a second object, so a writing error cannot be hidden by what
  // the first one still holds in memory.
  const ProfileFile reread = ProfileFile::fromText(profile.text());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string upper(c.key);
    // toupper is undefined for negative values, which a plain char may have, hence the cast to
    // unsigned char first.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // An absent key would not compare equal to "", so the "Empty" case also proves that an empty
    // value is kept apart from a missing one.
    EXPECT_EQ(reread.value("DICTIONARY", upper), c.value);
    EXPECT_EQ(reread.value("dictionary", c.key), c.value);
  }
  EXPECT_FALSE(reread.value("Dictionary", "Absent"));
  EXPECT_FALSE(reread.value("Other", "Plain"));
}

TEST(ProfileFile, ReadsEveryLineEndAlike) {
  struct Case {
    const char* name;
    const char* end;
  };
  for (const Case& c : {Case{"LF", "\n"}, Case{"CR LF", "\r\n"}, Case{"CR", "\r"}}) {
    const std::string e = c.end;
    const std::string text = "; note" + e + "[Other]" + e + "keep=1" + e + "[Dictionary]" + e +
                             "SaveHistory=1" + e + "History0=apple,7" + e;
    ProfileFile file = ProfileFile::fromText(text);
    EXPECT_EQ(file.value("Dictionary", "History0"), "apple,7") << c.name;
    EXPECT_EQ(file.intValue("Dictionary", "SaveHistory", 0), 1) << c.name;
    EXPECT_EQ(file.value("Other", "keep"), "1") << c.name;
    // Rewriting the reader's section keeps the rest, now with LF ends.
    file.removeSection("Dictionary");
    EXPECT_EQ(file.text(), "; note\n[Other]\nkeep=1\n") << c.name;
  }
  // Mixed ends, and CR LF split by a lone CR, count each line once.
  ProfileFile mixed = ProfileFile::fromText("[A]\ra=1\r\nb=2\nc=3\r\r\nd=4");
  // After c=3 the lone CR ends that line and the CR LF ends an empty one, which gives exactly one
  // blank line. The last line had no end and gains LF.
  EXPECT_EQ(mixed.text(), "[A]\na=1\nb=2\nc=3\n\nd=4\n");
  EXPECT_EQ(mixed.value("A", "d"), "4");
}

TEST(ProfileFile, ReplacesInPlaceAndAppendsNewKeysToTheirOwnSection) {
  ProfileFile profile = ProfileFile::fromText(
      "; settings\n"
      "[One]\n"
      "a = 1\n"
      "b=2\n"
      "\n"
      "[Two]\n"
      "c=3\n");
  // The key is found whatever its case and keeps the spelling in the file, while the spaces around
  // the equals sign go: "a = 1" becomes "a=10".
  ASSERT_TRUE(profile.setValue("one", "A", "10"));
  // The new key goes after b=2 but before the blank line, so the gap before [Two] survives.
  ASSERT_TRUE(profile.setValue("ONE", "new", "x"));
  ASSERT_TRUE(profile.setValue("Three", "d", "4"));
  EXPECT_EQ(profile.text(),
            "; settings\n"
            "[One]\n"
            "a=10\n"
            "b=2\n"
            "new=x\n"
            "\n"
            "[Two]\n"
            "c=3\n"
            "\n"
            "[Three]\n"
            "d=4\n");
}

TEST(ProfileFile, DeletesKeysAndWholeSections) {
  ProfileFile profile =
      ProfileFile::fromText("[A]\nk=1\nkeep=2\nK=dup\n\n[B]\nx=1\n; note\n\n[C]\ny=2\n[b]\nz=3\n");
  // Names match without regard to case and duplicates go together: both k=1 and K=dup are removed.
  // Were only the first removed, the duplicate would come back as the value.
  profile.removeKey("a", "K");
  // Takes both [B] and the later [b], along with the comment and blank line inside the first.
  profile.removeSection("B");
  EXPECT_EQ(profile.text(), "[A]\nkeep=2\n\n[C]\ny=2\n");
  EXPECT_FALSE(profile.value("A", "k"));
  EXPECT_FALSE(profile.value("B", "z"));

  // Deleting and recreating a section at the end does not pile up blank lines.
  ProfileFile again = ProfileFile::fromText("[A]\nkeep=2\n\n[D]\nv=1\n");
  // If a removal left its separator behind and the next setValue added another, three rounds would
  // turn one blank line into four.
  for (int round = 0; round < 3; ++round) {
    again.removeSection("D");
    ASSERT_TRUE(again.setValue("D", "v", "1"));
  }
  EXPECT_EQ(again.text(), "[A]\nkeep=2\n\n[D]\nv=1\n");
}

TEST(ProfileFile, ParsesIntegersLikeTheProfileFunction) {
  const ProfileFile profile = ProfileFile::fromText(
      "[S]\nspace= 42\nneg=-7\nplus=+5\ntrail=12abc\nword=abc\nempty=\nhuge=99999999999\n"
      "tiny=-99999999999\nhex=0x10\n");
  // Parsing passes over a leading space, takes a sign and stops at the first character that is not
  // a digit, so 12abc gives 12 and 0x10 gives 0. Text without digits gives 0, not the default;
  // only an empty or absent value gives 77. Numbers out of range are clamped to the limits of int.
  struct Case {
    const char* key;
    int expected;
  } cases[] = {
      {"space", 42}, {"neg", -7},    {"plus", 5}, {"trail", 12},        {"word", 0},
      {"empty", 77}, {"absent", 77}, {"hex", 0},  {"huge", 2147483647}, {"tiny", -2147483647 - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(profile.intValue("S", c.key, 77), c.expected);
  }
}

TEST(ProfileFile, IgnoresWhatIsNotAnEntryAndKeepsItWhenWriting) {
  std::string garbled = "garbage before any section\nk=outside\n[S]\nno equals sign\n=novalue\n";
  garbled += "nul=a";
  // Appended separately because a NUL inside the literal would end it for operator+=.
  garbled.push_back('\0');
  garbled += "b\n";
  garbled += "long=" + std::string(100000, 'x') + "\n";
  garbled += "[broken\nk=leaks\n[S2]\r\nk=crlf\r\n";
  ProfileFile profile = ProfileFile::fromText(garbled);
  EXPECT_FALSE(profile.value("S", "k")) << "a key after a broken header must not join [S]";
  EXPECT_FALSE(profile.value("S", "nul"));
  EXPECT_FALSE(profile.value("S", "no equals sign"));
  EXPECT_EQ(profile.value("S", "long")->size(), 100000u);
  EXPECT_EQ(profile.value("S2", "k"), "crlf");
  // Forces a change in the middle of the garbled text; the lines that were ignored on reading must
  // still be written out unchanged.
  ASSERT_TRUE(profile.setValue("S", "added", "1"));
  const std::string text = profile.text();
  // The explicit length 8 carries the search string past its embedded NUL; without it only "nul=a"
  // would be looked for.
  EXPECT_NE(text.find(std::string("nul=a\0b\n", 8)), std::string::npos);
  EXPECT_NE(text.find("no equals sign\n=novalue\n"), std::string::npos);
}

// Such names would read back as something else: key "a=b" with value "v" gives the line a=b=v,
// which splits at the first equals sign into a and b=v. The empty text at the end shows that a
// refusal leaves not even a section header behind.
TEST(ProfileFile, RefusesNamesAndValuesItCouldNotReadBack) {
  ProfileFile profile;
  EXPECT_FALSE(profile.setValue("", "k", "v"));
  EXPECT_FALSE(profile.setValue("a]b", "k", "v"));
  EXPECT_FALSE(profile.setValue("S", "", "v"));
  EXPECT_FALSE(profile.setValue("S", "a=b", "v"));
  EXPECT_FALSE(profile.setValue("S", ";k", "v"));
  EXPECT_FALSE(profile.setValue("S", "[k", "v"));
  EXPECT_FALSE(profile.setValue("S", "k", "line\nbreak"));
  EXPECT_EQ(profile.text(), "");
}

TEST(ProfileFile, TreatsBinaryDirectoriesAndHugeFilesAsGivingTheDefaults) {
  TempDir dir;
  std::string binary;
  // 37 is odd, so the product runs through all 256 byte values, NUL, CR and LF among them, 16
  // times each in 4096 steps.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 37) & 0xFF));
  writeFile(dir.file("binary.ini"), binary);
  const ProfileFile fromBinary(dir.file("binary.ini"));
  EXPECT_EQ(fromBinary.state(), ProfileFile::State::kLoaded);
  EXPECT_EQ(fromBinary.intValue("Dictionary", "HistorySize", 50), 50);

  fs::create_directory(dir.file("dir.ini"));
  EXPECT_EQ(ProfileFile(dir.file("dir.ini")).state(), ProfileFile::State::kUnreadable);
  EXPECT_EQ(ProfileFile(dir.file("missing.ini")).state(), ProfileFile::State::kMissing);

  // The two valid lines put the file 27 bytes over the limit. They come first, so getting 50
  // rather than 7 below shows that an oversized file is not read in part.
  const std::string huge =
      "[Dictionary]\nHistorySize=7\n" + std::string(ProfileFile::kMaxFileSize, ';');
  writeFile(dir.file("huge.ini"), huge);
  ProfileFile fromHuge(dir.file("huge.ini"));
  EXPECT_EQ(fromHuge.state(), ProfileFile::State::kUnreadable);
  EXPECT_EQ(fromHuge.intValue("Dictionary", "HistorySize", 50), 50);
  ASSERT_TRUE(fromHuge.setValue("Dictionary", "HistorySize", "9"));
  EXPECT_FALSE(fromHuge.save().ok()) << "a file that could not be read must not be replaced";
  EXPECT_EQ(readFile(dir.file("huge.ini")), huge);
}

TEST(ProfileFile, SavesAtomicallyWithTheOldModeOrPrivateForANewFile) {
  TempDir dir;
  const std::string path = dir.file("veltrix.ini");
  {
    ProfileFile fresh(path);
    ASSERT_TRUE(fresh.setValue("S", "k", "1"));
    ASSERT_TRUE(fresh.save().ok());
  }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::chmod(path.c_str(), 0640);
  {
    ProfileFile existing(path);
    ASSERT_TRUE(existing.setValue("S", "k", "2"));
    ASSERT_TRUE(existing.save().ok());
  }
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 0640 differs from the 0600 a new file gets, so this can only pass if the save carried the old
  // mode over.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(readFile(path), "[S]\nk=2\n");
  EXPECT_EQ(entriesIn(dir.path()), 1u);

  // Nothing changed: nothing is written, and no file is created for a missing one.
  ProfileFile untouched(dir.file("never.ini"));
  // Removing a section that is not there does not count as a change, so save() succeeds without
  // writing.
  untouched.removeSection("S");
  EXPECT_TRUE(untouched.save().ok());
  EXPECT_FALSE(fs::exists(dir.file("never.ini")));
}

TEST(ProfileFile, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  // A directory appears where the file was missing: the temporary is written,
  // the rename fails, and the temporary goes again.
  ProfileFile intoDirectory(dir.file("target.ini"));
  // The profile must be loaded before the directory exists. Loaded afterwards it would be
  // unreadable, and save() would refuse before reaching the rename.
  ASSERT_TRUE(intoDirectory.setValue("S", "k", "1"));
  fs::create_directory(dir.file("target.ini"));
  writeFile(dir.file("target.ini/inside"), "old");
  EXPECT_FALSE(intoDirectory.save().ok());
  EXPECT_EQ(readFile(dir.file("target.ini/inside")), "old");
  EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file may remain";
  EXPECT_EQ(ProfileFile(dir.file("target.ini")).state(), ProfileFile::State::kUnreadable);
  ProfileFile blank;
  EXPECT_FALSE(blank.save().ok()) << "a profile without a path has nowhere to go";

  const std::string path = dir.file("veltrix.ini");
  writeFile(path, "[S]\r\nk=old\r\n");
  ProfileFile profile(path);
  ASSERT_TRUE(profile.setValue("S", "k", "new"));
  if (::geteuid() != 0) {  // root writes into read-only directories
    // Without write permission no temporary can be created here, yet the old file stays readable.
    // The permissions are restored before the second save, which needs them.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(profile.save().ok());
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readFile(path), "[S]\r\nk=old\r\n");
    // The two entries are target.ini from above and veltrix.ini.
    EXPECT_EQ(entriesIn(dir.path()), 2u) << "no temporary file may remain";
  }
  EXPECT_TRUE(profile.save().ok()) << "the change is still pending after a failed save";
  EXPECT_EQ(readFile(path), "[S]\nk=new\n");
}

TEST(ProfileFile, FollowsASymbolicLinkAndKeepsIt) {
  TempDir dir;
  writeFile(dir.file("real.ini"), "[S]\nk=1\n");
  // The relative target resolves against the link's own directory, not the working directory.
  fs::create_symlink("real.ini", dir.file("link.ini"));
  ProfileFile profile(dir.file("link.ini"));
  ASSERT_TRUE(profile.setValue("S", "k", "2"));
  ASSERT_TRUE(profile.save().ok());
  // A rename onto the link's own path would have replaced the link with a plain file and left
  // real.ini at k=1.
  EXPECT_TRUE(fs::is_symlink(dir.file("link.ini")));
  EXPECT_EQ(readFile(dir.file("real.ini")), "[S]\nk=2\n");
}

TEST(PrivateProfileFunctions, ReadWriteAndDeleteThroughAPath) {
  TempDir dir;
  const std::string path = dir.file("veltrix.ini");
  const char* file = path.c_str();
  EXPECT_EQ(GetPrivateProfileInt("Dictionary", "HistorySize", 50, file), 50);
  ASSERT_TRUE(WritePrivateProfileString("Dictionary", "HistorySize", "120", file));
  ASSERT_TRUE(WritePrivateProfileString("Dictionary", "History0", "apple,1234", file));
  ASSERT_TRUE(WritePrivateProfileString("Other", "k", "v", file));
  EXPECT_EQ(GetPrivateProfileInt("dictionary", "historysize", 50, file), 120);

  char buffer[8];
  // Eight bytes hold seven characters and the terminator, so "apple,1234" is cut to "apple,1". The
  // result counts the characters copied, without the terminator.
  EXPECT_EQ(GetPrivateProfileString("Dictionary", "History0", "", buffer, sizeof buffer, file), 7u);
  EXPECT_STREQ(buffer, "apple,1");
  EXPECT_EQ(GetPrivateProfileString("Dictionary", "None", "dflt", buffer, sizeof buffer, file), 4u);
  EXPECT_STREQ(buffer, "dflt");
  EXPECT_EQ(GetPrivateProfileString("Dictionary", "None", nullptr, buffer, sizeof buffer, file),
            0u);
  EXPECT_STREQ(buffer, "");

  // A null value deletes the key, and below a null key deletes the whole section together with the
  // blank line after it. A null section is refused.
  ASSERT_TRUE(WritePrivateProfileString("Dictionary", "History0", nullptr, file));
  EXPECT_EQ(readFile(path), "[Dictionary]\nHistorySize=120\n\n[Other]\nk=v\n");
  ASSERT_TRUE(WritePrivateProfileString("Dictionary", nullptr, nullptr, file));
  EXPECT_EQ(readFile(path), "[Other]\nk=v\n");
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", file));
}

}  // namespace
}  // namespace veltrix::app
