// Entries read alone through a document's restart table, against the same
// entries read from the whole document.
#include "document/restart_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/tmz_file.h"
#include "document/tmz_writer.h"
#include "export/rtf_writer.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "storage/coding.h"
#include "storage/compress.h"
#include "tests/temp_dir.h"

namespace veltrix::document {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Entries of many sizes: empty ones, runs and paragraph records that start
// mid-entry and run across entry ends, a face and colours of their own, and
// a last entry without its form feed.
TTMZWriter FixtureWriter() {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  writer.AddFont("QVN Pronunciation1", 80, 4);
  writer.AddColour(0, 0, 0);
  writer.AddColour(0, 0, 255);
  writer.AddColour(0, 128, 0);
  for (int e = 0; e < 120; ++e) {
    if (e % 17 == 5) {
      writer.EndEntry();  // an empty entry
      continue;
    }
    writer.SetRun(kBold, 0, 0, 28);
    writer.Append("head" + std::to_string(e));
    if (e % 3 != 0) {
      writer.SetRun(0, 2, 4, 22);
      writer.Append(" pron");
    }
    writer.SetRun(0, 0, 0, 22);
    if (e % 4 == 1) writer.SetParagraph(-200, static_cast<std::int16_t>(e * 10), 100);
    writer.Append("\t" + std::string(static_cast<std::size_t>((e * 37) % 300), 'a' + e % 26));
    if (e % 5 == 2) {
      writer.SetRun(kItalic, 1, 0, 22);
      writer.Append(" see head" + std::to_string(e + 1));
    }
    writer.Append("\nsecond paragraph of " + std::to_string(e));
    // Every seventh entry leaves its run open across the entry end.
    if (e % 7 != 3) writer.SetRun(0, 0, 0, 22);
    writer.EndEntry();
  }
  writer.Append("last entry, no form feed");
  return writer;
}

struct Fixture {
  Bytes item;
  Bytes table;
};

Fixture Make(const TTMZWriter& writer, std::uint32_t spacing) {
  Fixture f;
  EXPECT_EQ(writer.RestartableImage(6, f.item, f.table, spacing).code(), storage::kOk);
  return f;
}

// Writes items into a fresh archive and opens it for reading.
class Archive {
 public:
  explicit Archive(const std::vector<std::pair<std::string, Bytes>>& items) {
    const std::string path = m_dir.file("vurel.qvn");
    storage::TDataBase db;
    EXPECT_EQ(db.Open(path, storage::OpenMode::kCreate).code(), storage::kOk);
    for (const auto& [name, bytes] : items)
      EXPECT_EQ(storage::AddItem(db, name, bytes).code(), storage::kOk);
    EXPECT_EQ(db.Close().code(), storage::kOk);
    EXPECT_EQ(m_archive.Open(path, storage::OpenMode::kRead).code(), storage::kOk);
  }
  storage::TDataBase& get() { return m_archive; }

 private:
  testing::TempDir m_dir{"veltrix-restart"};
  storage::TDataBase m_archive;
};

// What a reader prints of an entry: its RTF and plain text through the exporters.
std::string Printed(const TTMZFile& document, std::uint32_t n) {
  const exports::ExportPart part = exports::EntryPart(document, n);
  const std::optional<Bytes> rtf = exports::ExportRtf(part, nullptr);
  const std::optional<std::string> text = exports::ExportText(part, nullptr);
  return std::string(rtf ? rtf->begin() : Bytes::const_iterator{},
                     rtf ? rtf->end() : Bytes::const_iterator{}) +
         "\n--\n" + text.value_or("(none)");
}

// Each byte of the entry with the run and paragraph record that cover it.
std::string Formatting(const TTMZFile& document, std::uint32_t n) {
  const EntryLocation where = LocateEntry(document, n);
  std::string out;
  for (std::uint32_t i = 0; i <= where.length; ++i) {
    const std::uint32_t p = where.position + i;
    const TTextRun* run = RunAt(document, p);
    const TParagraphFormat* paragraph = ParagraphAt(document, p);
    if (!run || !paragraph) return out + "(uncovered)";
    out += static_cast<char>(where.text[i] ? where.text[i] : '$');
    out += ":" + std::to_string(run->style) + "," + std::to_string(run->colour) + "," +
           std::to_string(run->font) + "," + std::to_string(run->size) + "/" +
           std::to_string(paragraph->firstIndent) + "," + std::to_string(paragraph->leftIndent) +
           "," + std::to_string(paragraph->rightIndent) + " ";
  }
  return out;
}

TEST(RestartTable, EveryEntryReadAlonePrintsAsFromTheWholeDocument) {
  const TTMZWriter writer = FixtureWriter();
  TTMZFile whole;
  ASSERT_EQ(whole.OpenImage(writer.Image()).code(), storage::kOk);
  const std::uint32_t count = whole.EntryCount();
  ASSERT_GT(count, 100u);
  // From a restart at every entry to one for the whole text.
  for (const std::uint32_t spacing : {1u, 200u, 4096u, 1u << 24}) {
    SCOPED_TRACE("spacing " + std::to_string(spacing));
    const Fixture f = Make(writer, spacing);
    // The item is an ordinary compressed document.
    TTMZFile plain;
    ASSERT_EQ(plain.OpenImage(f.item).code(), storage::kOk);
    EXPECT_EQ(plain.EntryCount(), count);
    EXPECT_EQ(RestartTableFault(f.table, f.item), "");
    Archive archive({{"vurel0.rst", f.table}, {"vurel0.tmz", f.item}});
    for (std::uint32_t n = 0; n < count; ++n) {
      SCOPED_TRACE("entry " + std::to_string(n));
      TTMZFile alone;
      storage::Status found = storage::kCorrupt;
      ASSERT_EQ(alone.OpenEntry(archive.get(), "vurel0.tmz", n, &found).code(), storage::kOk);
      EXPECT_EQ(found.code(), storage::kOk);
      EXPECT_TRUE(alone.IsSlice());
      EXPECT_TRUE(alone.HoldsEntry(n));
      EXPECT_FALSE(alone.HoldsEntry(n + 1));
      EXPECT_EQ(alone.EntryCount(), n + 1);
      EXPECT_EQ(Formatting(alone, n), Formatting(whole, n));
      EXPECT_EQ(Printed(alone, n), Printed(whole, n));
      EXPECT_EQ(alone.NearestColour(0, 0, 255), whole.NearestColour(0, 0, 255));
      EXPECT_EQ(alone.FindFont("QVN Pronunciation1"), whole.FindFont("QVN Pronunciation1"));
    }
    // Past the last entry the whole document answers, as without a table.
    TTMZFile past;
    ASSERT_EQ(past.OpenEntry(archive.get(), "vurel0.tmz", count + 3).code(), storage::kOk);
    EXPECT_FALSE(past.IsSlice());
    EXPECT_EQ(past.EntryCount(), count);
  }
}

TEST(RestartTable, RestartsCostLittleSpaceAtTheWritersSpacing) {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 0);
  for (int e = 0; e < 3000; ++e) {
    writer.SetRun(e % 2 ? kBold : 0, 0, 0, 22);
    writer.AppendEntry("entry " + std::to_string(e) + " of the dictionary, with words that repeat");
  }
  Bytes plain;
  ASSERT_EQ(writer.CompressedImage(6, plain).code(), storage::kOk);
  const Fixture f = Make(writer, TTMZWriter::kRestartSpacing);
  RestartTable table;
  ASSERT_TRUE(RestartTable::Decode(f.table, table));
  EXPECT_GT(table.points.size(), 5u);
  EXPECT_LT(f.item.size() + f.table.size(), plain.size() * 115 / 100);
}

// The ways a restart table goes wrong. Damage the table's own checks see
// leaves every entry to the whole document; damage to one restart behind a
// sound CRC leaves the entries read through it.
struct TableDamage {
  const char* what;
  std::function<void(Fixture&)> damage;
  bool local = false;
};

// Rewrites the table's own CRC, so that damage behind it reads as a sound table.
void Reseal(Bytes& table) {
  storage::EncodeFixed32(table.data() + 4, storage::Crc32(0, table.data() + 8, table.size() - 8));
}

TEST(RestartTable, ADamagedOrForeignTableFallsBackToTheWholeDocument) {
  const TTMZWriter writer = FixtureWriter();
  const Fixture good = Make(writer, 200);
  RestartTable decoded;
  ASSERT_TRUE(RestartTable::Decode(good.table, decoded));
  ASSERT_GT(decoded.points.size(), 10u);
  const std::size_t middle = kRestartTableHeaderSize + (decoded.points.size() / 2) * kRestartPointSize;
  const std::vector<TableDamage> cases = {
      {"a byte of a point flipped", [&](Fixture& f) { f.table[middle + 2] ^= 0x40; }},
      {"cut short", [](Fixture& f) { f.table.resize(f.table.size() - 7); }},
      {"empty", [](Fixture& f) { f.table.clear(); }},
      {"wrong magic", [](Fixture& f) { f.table[0] = 'X'; }},
      {"a restart moved inside a piece",
       [&](Fixture& f) {
         storage::EncodeFixed32(f.table.data() + middle + 4,
                                storage::DecodeFixed32(f.table.data() + middle + 4) + 1);
         Reseal(f.table);
       },
       true},
      {"a piece's CRC wrong",
       [&](Fixture& f) {
         f.table[middle + 8] ^= 1;
         Reseal(f.table);
       },
       true},
      {"every entry number one off",
       [&](Fixture& f) {
         for (std::size_t i = 1; i < decoded.points.size(); ++i) {
           if (decoded.points[i].kind != RestartKind::kText) continue;
           const std::size_t at = kRestartTableHeaderSize + i * kRestartPointSize + 12;
           storage::EncodeFixed32(f.table.data() + at, decoded.points[i].key + 1);
         }
         Reseal(f.table);
       }},
      {"one entry number one off",
       [&](Fixture& f) {
         const std::size_t i = decoded.LastAtOrBefore(RestartKind::kText, 60);
         const std::size_t at = kRestartTableHeaderSize + i * kRestartPointSize + 12;
         storage::EncodeFixed32(f.table.data() + at, decoded.points[i].key + 1);
         Reseal(f.table);
       },
       true},
      {"the table of another document",
       [&](Fixture& f) {
         TTMZWriter other = FixtureWriter();
         other.AppendEntry("one more");
         f.table = Make(other, 200).table;
       }},
      {"the document replaced after the table was written",
       [&](Fixture& f) {
         TTMZWriter other = FixtureWriter();
         other.AppendEntry("one more");
         f.item = Make(other, 200).item;
       }},
  };
  for (const TableDamage& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f = good;
    c.damage(f);
    // The check of a data directory names every one of them.
    EXPECT_FALSE(RestartTableFault(f.table, f.item).empty());
    Archive archive({{"vurel0.rst", f.table}, {"vurel0.tmz", f.item}});
    TTMZFile whole;
    const storage::Status verdict = whole.OpenItem(archive.get(), "vurel0.tmz");
    ASSERT_EQ(verdict.code(), storage::kOk);
    std::size_t alone = 0;
    for (std::uint32_t n = 0; n < whole.EntryCount(); ++n) {
      TTMZFile entry;
      ASSERT_EQ(entry.OpenEntry(archive.get(), "vurel0.tmz", n).code(), verdict.code());
      EXPECT_EQ(Printed(entry, n), Printed(whole, n)) << "entry " << n;
      alone += entry.IsSlice();
    }
    if (c.local)
      EXPECT_GT(alone, 0u);
    else
      EXPECT_EQ(alone, 0u);
  }
}

TEST(RestartTable, ADamagedDocumentGivesTheWholeDocumentsVerdictForTheEntriesItSpoils) {
  const TTMZWriter writer = FixtureWriter();
  const Fixture good = Make(writer, 200);
  RestartTable table;
  ASSERT_TRUE(RestartTable::Decode(good.table, table));
  // Damage the compressed bytes of the piece that holds one entry's text.
  TTMZFile whole;
  ASSERT_EQ(whole.OpenImage(good.item).code(), storage::kOk);
  const std::uint32_t n = 60;
  const std::size_t piece = table.LastAtOrBefore(RestartKind::kText, n);
  ASSERT_LT(piece, table.points.size());
  for (const std::uint8_t flip : {0x01, 0x10, 0xFF}) {
    Fixture f = good;
    f.item[(table.points[piece].itemOffset + table.ItemEnd(piece)) / 2] ^= flip;
    Archive archive({{"vurel0.rst", f.table}, {"vurel0.tmz", f.item}});
    TTMZFile damaged;
    const storage::Status verdict = damaged.OpenItem(archive.get(), "vurel0.tmz");
    TTMZFile alone;
    EXPECT_EQ(alone.OpenEntry(archive.get(), "vurel0.tmz", n).code(), verdict.code()) << int(flip);
    EXPECT_FALSE(alone.IsSlice());
  }
  // A missing document is reported as before, table or not.
  Archive onlyTable({{"vurel0.rst", good.table}});
  TTMZFile missing;
  storage::Status found;
  EXPECT_EQ(missing.OpenEntry(onlyTable.get(), "vurel0.tmz", 0, &found).code(), storage::kNotFound);
  EXPECT_EQ(found.code(), storage::kNotFound);
  EXPECT_FALSE(missing.IsLoaded());
}

TEST(RestartTable, NamesTheTableAfterItsDocument) {
  EXPECT_EQ(RestartTableName("vurel3.tmz"), "vurel3.rst");
  EXPECT_EQ(RestartTableName("child12.tmz"), "child12.rst");
  EXPECT_EQ(RestartTableName("odd"), "odd.rst");
}

}  // namespace
}  // namespace veltrix::document
