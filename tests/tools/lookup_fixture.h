#pragma once
// A small data directory for the veltrix-lookup tests, written with the
// project's own writers: an archive with one compressed entry document and
// the copyright notice, a word list and an occurrence index.
//
// Headwords in list order (position: text):
//   0 café  1 dictionary  2 fish  3 lead (2)  4 polish  5 Polish
//   6 run   7 sea  8 study  9 whale
// Occurrences: fish in {sea, whale}, sea in {fish, whale}, whale in {fish, sea}.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "document/tmz_writer.h"
#include "search/word_list_writer.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "storage/compress.h"
#include "tests/temp_dir.h"
#include "tools/veltrix-lookup/lookup_tool.h"

namespace veltrix::tools::fixture {

namespace fs = std::filesystem;

inline constexpr const char* kCopyrightNotice = "Notice \xA9 2026.";

struct Word {
  const char* text;
  const char* body;                        // entry text after the headword and a tab
  std::vector<std::uint32_t> occurrences;  // indexes into kWords
};

// In the order given to the writer (it sorts them); "polish" before "Polish"
// so the case preference has to move past it.
inline const std::vector<Word>& Words() {
  static const std::vector<Word> words = {
      {"dictionary", "A book that lists words.", {}},
      {"study", "To learn.", {}},
      {"whale", "A large animal of the sea, not a fish.", {3, 4}},
      {"fish", "An animal of the sea with gills, not a whale.", {2, 4}},
      {"sea", "The salt water, home of the whale and the fish.", {2, 3}},
      {"polish", "To make shine.", {}},
      {"Polish", "Of Poland.", {}},
      {"caf\xE9", "A small restaurant.", {}},
      {"lead (2)", "A heavy metal.", {}},
      {"run", "To move fast.", {}},
  };
  return words;
}

inline void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline void WriteArchive(
    const fs::path& path,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& items) {
  storage::TDataBase archive;
  ASSERT_EQ(archive.Open(path.string(), storage::OpenMode::kCreate).code(), storage::kOk);
  for (const auto& [name, bytes] : items)
    ASSERT_EQ(storage::AddItem(archive, name, bytes).code(), storage::kOk);
  ASSERT_EQ(archive.Close().code(), storage::kOk);
}

// Entry i of document 0 is the entry of Words()[i]. The headword is bold; the
// café entry carries a pronunciation in the first phonetic face.
inline std::vector<std::uint8_t> EntryDocument() {
  document::TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddFont("QVN Pronunciation1", 80, 1);
  writer.AddColour(0, 0, 0);
  for (const Word& word : Words()) {
    writer.SetRun(document::kBold, 0, 0, 28);
    writer.Append(word.text);
    writer.SetRun(0, 0, 0, 22);
    if (std::string(word.text) == "caf\xE9") {
      writer.Append(" ");
      writer.SetRun(0, 0, 1, 22);
      writer.Append("k\x82n\xC0");
      writer.SetRun(0, 0, 0, 22);
    }
    writer.Append("\t");
    writer.AppendEntry(word.body);
  }
  std::vector<std::uint8_t> item;
  EXPECT_EQ(writer.CompressedImage(6, item).code(), storage::kOk);
  return item;
}

inline std::vector<std::uint8_t> CopyrightDocument() {
  document::TTMZWriter writer;
  writer.AddFont("Arial", 32, 0);
  writer.AppendEntry("Copyright");
  writer.AppendEntry(kCopyrightNotice);
  return writer.Image();
}

inline search::WordListImages WordFiles(std::uint8_t document = 0, std::int16_t entryShift = 0) {
  std::vector<search::Headword> headwords;
  for (std::size_t i = 0; i < Words().size(); ++i) {
    search::Headword headword;
    headword.text = Words()[i].text;
    headword.document = document;
    headword.entry = static_cast<std::int16_t>(static_cast<int>(i) + entryShift);
    headword.occurrences = Words()[i].occurrences;
    headwords.push_back(headword);
  }
  search::SortHeadwords(headwords);
  search::WordListImages images;
  EXPECT_TRUE(search::WriteWordList(headwords, images).ok());
  return images;
}

// Writes a dictionary with file stem `stem` ("vurel" or "child") into `dir`.
inline void WriteDictionary(const fs::path& dir, const std::string& stem) {
  WriteArchive(dir / (stem + ".qvn"),
               {{stem + "0.tmz", EntryDocument()}, {"cpright.tmz", CopyrightDocument()}});
  const search::WordListImages files = WordFiles();
  WriteFile(dir / (stem + "wds.lst"), files.list);
  WriteFile(dir / (stem + "wds.ndx"), files.index);
}

struct Result {
  int code = -1;
  std::string out;
  std::string err;
};

// A scratch data directory with the main dictionary, and a settings directory
// of its own so that no user's settings file is read.
class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_data);
    fs::create_directories(m_config);
    WriteDictionary(m_data, "vurel");
  }
  std::string data() const { return m_data.string(); }

  Result Lookup(std::vector<std::string> args, bool withData = true) {
    if (withData) args.insert(args.begin(), {"--data", data()});
    std::ostringstream out;
    std::ostringstream err;
    LookupContext context{
        out,        err,   environment(), (m_root / "bin" / "veltrix-lookup").string(),
        m_renderer, false, m_pdfRenderer, m_drawElsewhere};
    Result result;
    result.code = RunLookup(args, context);
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  // The installed data directories are searched for only under m_root, never
  // in the machine's own share directories.
  app::Environment environment() const {
    const std::string config = m_config.string();
    const std::optional<std::string> dataVariable = m_dataVariable;
    const std::string dataHome = (m_root / "home-share").string();
    const std::string dataDirs = (m_root / "share").string();
    return [=](const char* name) -> std::optional<std::string> {
      const std::string key = name;
      if (key == "XDG_CONFIG_HOME" || key == "HOME") return config;
      if (key == "VELTRIX_DATA") return dataVariable;
      if (key == "XDG_DATA_HOME") return dataHome;
      if (key == "XDG_DATA_DIRS") return dataDirs;
      return std::nullopt;
    };
  }

  veltrix::testing::TempDir m_temp{"veltrix-lookup"};
  fs::path m_root = m_temp.path();
  fs::path m_data = m_root / "data";
  fs::path m_config = m_root / "config";
  std::optional<std::string> m_dataVariable;
  PngRenderer m_renderer;
  PdfRenderer m_pdfRenderer;
  std::function<std::string()> m_drawElsewhere;
};

}  // namespace veltrix::tools::fixture
