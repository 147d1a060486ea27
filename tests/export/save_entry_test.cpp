/*
 * Checks how an entry is saved to disk: the file name that goes with a chosen type, the exact
 * bytes of each format, the mode of the file and what a failed save leaves behind. The file tests
 * share a fixture that builds an entry document and a notice document in memory, wrap them as
 * export parts and pass them to SaveEntryFile with a path in a temporary directory. The RTF is
 * compared with what ExportRtf returns for the same parts, the text with a literal.
 */
#include "export/save_entry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "document/tmz_writer.h"
#include "tests/document/loaded_document.h"
#include "tests/temp_dir.h"

namespace veltrix::exports {
namespace {

using document::TTMZFile;
using document::TTMZWriter;

using document::testing::Load;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SaveNames, FollowTheFileTypeAndGainAnExtensionOnlyWithoutOne) {
  struct Case {
    const char* name;
    std::string_view type;
    const char* expected;
  };
  // With a known type the name is cut at its first dot after the last slash and then gets the
  // type's extension: "a.b.rtf" loses ".b.rtf" and becomes "a.txt", while the dot in "my.notes"
  // stays because it belongs to the folder. An empty name turns into a bare ".rtf", and a type
  // that is not known leaves the name alone.
  const Case cases[] = {
      {"Veltrix.rtf", kTextFileType, "Veltrix.txt"},
      {"a.b.rtf", kTextFileType, "a.txt"},
      {"x", kRtfFileType, "x.rtf"},
      {"/home/u/my.notes/a.b.rtf", kTextFileType, "/home/u/my.notes/a.txt"},
      {"/home/u/my.notes/x", kTextFileType, "/home/u/my.notes/x.txt"},
      {"", kRtfFileType, ".rtf"},
      {"keep", "All files", "keep"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameForFileType(c.name, c.type), c.expected) << c.name;

  EXPECT_EQ(WithSaveExtension("notes", SaveFormat::kText), "notes.txt");
  EXPECT_EQ(WithSaveExtension("notes", SaveFormat::kRtf), "notes.rtf");
  EXPECT_EQ(WithSaveExtension("report.doc", SaveFormat::kRtf), "report.doc");
  EXPECT_EQ(FileNamePartOf("/a.b/c"), "c");
}

class SaveEntryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TTMZWriter entry;
    entry.AddFont("Times New Roman", 16, 0);
    entry.AddColour(0, 0, 0);
    entry.SetRun(0, 0, 0, 20);
    // Carries what the two converters treat differently: braces, which are syntax in RTF, a line
    // break and a byte above 127. The escape \xE9 ends at the space after it; a hexadecimal digit
    // there would be read as part of it.
    entry.AppendEntry("whale\nA {big} \xE9 animal");
    m_entry = Load(entry);
    TTMZWriter copyright;
    copyright.AddFont("Arial", 32, 0);
    copyright.AddColour(0, 0, 0);
    copyright.SetRun(0, 0, 0, 16);
    copyright.AppendEntry("cover");
    copyright.AppendEntry("\xA9 Orvandel");
    m_copyright = Load(copyright);
  }

  veltrix::testing::TempDir m_temp{"veltrix-save-entry"};
  std::filesystem::path m_dir = m_temp.path();
  TTMZFile m_entry;
  TTMZFile m_copyright;
};

TEST_F(SaveEntryFileTest, WritesTheConvertersBytesExactly) {
  const ExportPart entry = EntryPart(m_entry, 0);
  const ExportPart tail = CopyrightPart(m_copyright);
  ASSERT_EQ(SaveEntryFile((m_dir / "e.rtf").string(), SaveFormat::kRtf, &entry, &tail).code(),
            storage::kOk);
  const auto rtf = ExportRtf(entry, &tail);
  ASSERT_TRUE(rtf.has_value());
  EXPECT_EQ(ReadAll(m_dir / "e.rtf"), std::string(rtf->begin(), rtf->end()));

  // The text: the entry, two line ends, the notice, and no terminating zero;
  // a DOS text file ends its lines with CR LF.
  ASSERT_EQ(SaveEntryFile((m_dir / "e.txt").string(), SaveFormat::kText, &entry, &tail).code(),
            storage::kOk);
  EXPECT_EQ(ReadAll(m_dir / "e.txt"),
            std::string("whale\r\nA {big} e animal\r\n\r\n(C) Orvandel"));

  // Nothing on display: the file is created empty.
  ASSERT_EQ(SaveEntryFile((m_dir / "e.txt").string(), SaveFormat::kText, nullptr, nullptr).code(),
            storage::kOk);
  // The same path held the text of the save before, so this also shows that the old contents are
  // gone.
  EXPECT_EQ(std::filesystem::file_size(m_dir / "e.txt"), 0u);
}

TEST_F(SaveEntryFileTest, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
  const ExportPart entry = EntryPart(m_entry, 0);
  // A new file gets 0666 without the bits of the umask: 022 gives 0644, 077 gives 0600 and 002
  // gives 0664. A replaced file keeps its mode whatever the umask is, so 0604 survives even 077.
  struct Case {
    mode_t umask;
    mode_t existing;  // 0: no file yet
    mode_t expected;
  };
  const Case cases[] = {
      {022, 0, 0644}, {077, 0, 0600}, {002, 0, 0664}, {022, 0640, 0640}, {077, 0604, 0604},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path file = m_dir / ("m" + std::to_string(n++) + ".rtf");
    if (c.existing != 0) {
      std::ofstream(file) << "old";
      ::chmod(file.c_str(), c.existing);
    }
    // The umask belongs to the whole process. It is put back right after the save and before the
    // first ASSERT, since a failing ASSERT leaves the test at once.
    const mode_t old = ::umask(c.umask);
    const storage::Status result = SaveEntryFile(file.string(), SaveFormat::kRtf, &entry, nullptr);
    ::umask(old);
    ASSERT_EQ(result.code(), storage::kOk);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected) << std::oct << c.umask << " " << c.existing;
  }
}

TEST_F(SaveEntryFileTest, AFailedSaveLeavesEveryFileAsItWas) {
  const ExportPart entry = EntryPart(m_entry, 0);
  // A folder that does not exist: nothing is created.
  EXPECT_NE(SaveEntryFile((m_dir / "missing" / "e.rtf").string(), SaveFormat::kRtf, &entry, nullptr)
                .code(),
            storage::kOk);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));

  // A directory at the name stays a directory.
  std::filesystem::create_directories(m_dir / "folder.rtf");
  EXPECT_NE(
      SaveEntryFile((m_dir / "folder.rtf").string(), SaveFormat::kRtf, &entry, nullptr).code(),
      storage::kOk);
  EXPECT_TRUE(std::filesystem::is_directory(m_dir / "folder.rtf"));

  // A folder that cannot be written (unless we are root): the old file keeps
  // its contents and no temporary file stays behind.
  const std::filesystem::path locked = m_dir / "locked";
  std::filesystem::create_directories(locked);
  std::ofstream(locked / "old.rtf") << "old contents";
  ::chmod(locked.c_str(), 0500);
  // Root may write to a folder of mode 0500, so the checks run only where access() confirms that
  // it is locked.
  if (::access(locked.c_str(), W_OK) != 0) {
    EXPECT_NE(
        SaveEntryFile((locked / "old.rtf").string(), SaveFormat::kRtf, &entry, nullptr).code(),
        storage::kOk);
    EXPECT_EQ(ReadAll(locked / "old.rtf"), "old contents");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked),
                            std::filesystem::directory_iterator()),
              1);
  }
  ::chmod(locked.c_str(), 0700);

  // A replaced file leaves no temporary file, and a file beside it is untouched.
  std::ofstream(m_dir / "other.txt") << "other";
  ASSERT_EQ(SaveEntryFile((m_dir / "e.rtf").string(), SaveFormat::kRtf, &entry, nullptr).code(),
            storage::kOk);
  // The first save creates the file and this one replaces it, so both ways are covered by the
  // search for leftovers below.
  ASSERT_EQ(SaveEntryFile((m_dir / "e.rtf").string(), SaveFormat::kRtf, &entry, nullptr).code(),
            storage::kOk);
  EXPECT_EQ(ReadAll(m_dir / "other.txt"), "other");
  for (const auto& file : std::filesystem::directory_iterator(m_dir))
    EXPECT_NE(file.path().filename().string().front(), '.') << file.path();
}

}  // namespace
}  // namespace veltrix::exports
