// The dictionary compiler end to end: source text in, a data directory out,
// and everything read back through the reader's own classes.

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "document/tmz_file.h"
#include "export/rtf_writer.h"
#include "page/lookup.h"
#include "search/word_list.h"
#include "search/word_list_source.h"
#include "search/word_list_writer.h"
#include "storage/archive.h"
#include "storage/coding.h"
#include "storage/streams.h"
#include "tests/dictd_fixture.h"
#include "tests/temp_dir.h"
#include "tools/veltrix-build/check.h"
#include "tools/veltrix-build/compiler.h"
#include "tools/veltrix-build/dictd.h"
#include "tools/veltrix-build/dictd_entry.h"
#include "tools/veltrix-build/dictd_headwords.h"
#include "tools/veltrix-build/dictd_leftovers.h"
#include "tools/veltrix-build/parallel.h"

namespace veltrix::build {
namespace {

namespace fs = std::filesystem;
namespace doc = veltrix::document;

using ScratchDirectory = veltrix::testing::TempDir;
using veltrix::testing::DictdDefinitions;
using veltrix::testing::DictdFixture;
using veltrix::testing::DictdNumber;
using veltrix::testing::DictdOf;
using veltrix::testing::Dictzip;
using veltrix::testing::Gzip;
using veltrix::testing::WriteDictd;

// A file that cannot be opened gives an empty vector and no error, so callers that go on to index
// the bytes rely on the file being there. The stream-buffer iterator keeps blanks and line ends,
// which a formatted read would skip.
std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncates the old file first, so that writing a shortened vector really shortens the file. The
// cases that cut a file in half depend on this.
void WriteBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The unnamed stream is destroyed at the end of the statement, so the text is on its way to the
// file system before the next line opens the file again.
void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Parses `text` as one source file and builds it without media into `out`.
bool Build(const std::string& text, const fs::path& out, BuildSummary& summary, std::string& error,
           bool children = false) {
  SourceDocument source;
  // The name serves the messages, which put it before the line number; the text itself is handed
  // over directly and no file of that name is read.
  if (!ParseSource(text, "test.vsrc", source, error)) return false;
  BuildOptions options;
  options.outputDirectory = out.string();
  // Without media the build copies no fonts and speaks no recordings, so these tests need neither
  // on the machine.
  options.withMedia = false;
  options.children = children;
  return BuildDataDirectory(source, options, summary, error);
}

// A run of an entry, with its attributes resolved through the document's tables.
struct Piece {
  std::string text;  // CP1252 or glyph bytes
  std::uint8_t style = 0;
  // The index as the run stores it, counted from zero. NearestColour counts from one, so the tests
  // subtract 1 from its result before they compare. Styled text without a colour of its own has 0.
  std::uint8_t colourIndex = 0;
  doc::TColour colour;
  // Empty when the run's font number is not in the document's font table.
  std::string face;
  std::uint8_t size = 0;
};

// A data directory opened the way the reader opens it.
class Dictionary {
 public:
  // Opens the three files that share a stem: the archive, the word list and the occurrence index.
  // The first failure ends the chain, and false does not say which file it was. The stem is kept
  // because EntryAt builds item names from it; a children's build needs the stem "child".
  // Documents already loaded are not dropped here, so use a new object for each directory.
  bool Open(const fs::path& dir, const std::string& stem = "vurel") {
    m_stem = stem;
    return m_archive.Open((dir / (stem + ".qvn")).string(), storage::OpenMode::kRead).ok() &&
           m_list.Open((dir / (stem + "wds.lst")).string()).ok() &&
           m_index.Open((dir / (stem + "wds.ndx")).string()).ok();
  }

  search::WordList& list() { return m_list; }
  search::OccurrenceIndex& index() { return m_index; }

  // In list order. A text that cannot be read becomes "?" instead of being left out, so each index
  // still equals the position in the list.
  std::vector<std::string> Headwords() {
    std::vector<std::string> out;
    for (std::uint32_t p = 0; p < m_list.Count(); ++p)
      out.push_back(m_list.GetText(p).value_or("?"));
    return out;
  }

  // Compares the stored text byte for byte, homograph number included, so "lead (1)" is found and
  // "lead" is not. It walks the list instead of using the list's own search, which gives the tests
  // an answer that does not depend on the lookups they check.
  std::optional<std::uint32_t> Position(const std::string& text) {
    for (std::uint32_t p = 0; p < m_list.Count(); ++p)
      if (m_list.GetText(p) == text) return p;
    return std::nullopt;
  }

  // The elements are positions in the word list, not entry numbers. A headword that is not in the
  // list gives an empty result, just like one that has no occurrences, so a test expecting an
  // empty list should first know that the word is there.
  std::vector<std::uint32_t> Occurrences(const std::string& headword) {
    const auto p = Position(headword);
    if (!p) return {};
    const auto record = m_list.GetRecord(*p);
    return m_index.ReadOccurrences(record->occurrenceOffset, record->occurrenceCount,
                                   m_list.Count());
  }

  // The document of a headword and its entry number; null when it cannot be loaded.
  const doc::TTMZFile* Document(const std::string& item) {
    // Each item is loaded once. A failure is remembered as well, as a null pointer under the
    // item's name, so a second request does not try again. The pointer returned belongs to the
    // map; map elements do not move, so it stays valid as long as the Dictionary lives.
    auto it = m_documents.find(item);
    if (it != m_documents.end()) return it->second.get();
    std::unique_ptr<doc::TTMZFile> loaded;
    std::unique_ptr<storage::TDataBaseItem> found;
    if (m_archive.FindItem(item, found).ok()) {
      // The stream and the found item end with this function while the document stays in the map,
      // so Open must take everything it needs before it returns.
      storage::TVirtualDatabaseFile stream(*found);
      loaded = std::make_unique<doc::TTMZFile>();
      if (!loaded->Open(stream).ok()) loaded.reset();
    }
    return m_documents.emplace(item, std::move(loaded)).first->second.get();
  }

  // Names an entry without owning its document. A null document means that the headword or its
  // document was not found; Text, Pieces and CrossReferences then return nothing instead of
  // failing, so tests that need the entry check the pointer themselves.
  struct EntryRef {
    const doc::TTMZFile* document = nullptr;
    std::uint32_t entry = 0;
  };

  // Every `stride`-th headword's entry read alone, as the reader and
  // veltrix-lookup read it, against the same entry of the whole document:
  // the same runs and the same RTF and plain text. Returns how many entries
  // were read alone.
  std::size_t ExpectEntriesReadAloneAsWhole(std::uint32_t stride) {
    std::size_t alone = 0;
    for (std::uint32_t p = 0; p < m_list.Count(); p += stride) {
      const auto record = m_list.GetRecord(p);
      if (!record) continue;
      const std::string item = m_stem + std::to_string(record->document) + ".tmz";
      const EntryRef whole = EntryAt(p);
      doc::TTMZFile entry;
      const auto n = static_cast<std::uint32_t>(record->entry);
      if (whole.document == nullptr) {
        // When the whole document does not load, reading the entry alone must fail too; there is
        // nothing further to compare.
        EXPECT_NE(entry.OpenEntry(m_archive, item, n).code(), storage::kOk) << item;
        continue;
      }
      EXPECT_EQ(entry.OpenEntry(m_archive, item, n).code(), storage::kOk) << item << " entry " << n;
      // Adds one for an entry that was really read as a slice, since OpenEntry can succeed without
      // that. Callers ask for a minimum count, so the comparison cannot pass merely because every
      // entry came from a whole document.
      alone += entry.IsSlice();
      // A slice keeps the entry numbers of its document, so the same number is used on both sides.
      // The object on the stack is borrowed and outlives the reference.
      const EntryRef single{&entry, n};
      EXPECT_EQ(Text(single), Text(whole)) << p;
      const auto a = Pieces(single), b = Pieces(whole);
      EXPECT_EQ(a.size(), b.size()) << p;
      // The sizes were compared without ending the test, so the loop stops at the shorter list to
      // avoid reading past its end after a mismatch.
      for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        EXPECT_EQ(a[i].text, b[i].text) << p;
        EXPECT_EQ(a[i].style, b[i].style) << p;
        EXPECT_EQ(a[i].colourIndex, b[i].colourIndex) << p;
        EXPECT_EQ(a[i].face, b[i].face) << p;
        EXPECT_EQ(a[i].size, b[i].size) << p;
      }
      // Equal runs are not the whole story: paragraph formats and tables also reach the exported
      // page, so both forms are exported and compared as finished text.
      const exports::ExportPart partAlone = exports::EntryPart(entry, n);
      const exports::ExportPart partWhole = exports::EntryPart(*whole.document, n);
      EXPECT_EQ(exports::ExportRtf(partAlone, nullptr), exports::ExportRtf(partWhole, nullptr)) << p;
      EXPECT_EQ(exports::ExportText(partAlone, nullptr), exports::ExportText(partWhole, nullptr))
          << p;
    }
    return alone;
  }
  // Joins the stem, the document number and the suffix to the name of an archive item: stem
  // "vurel" and document 0 give "vurel0.tmz". A position without a record gives an empty
  // reference.
  EntryRef EntryAt(std::uint32_t position) {
    const auto record = m_list.GetRecord(position);
    if (!record) return {};
    return {Document(m_stem + std::to_string(record->document) + ".tmz"),
            static_cast<std::uint32_t>(record->entry)};
  }
  // Takes the headword exactly as listed, so a homograph needs its number. An unknown one gives an
  // empty reference.
  EntryRef EntryOf(const std::string& headword) {
    const auto p = Position(headword);
    return p ? EntryAt(*p) : EntryRef{};
  }

  // The bytes as stored, not converted: code page 1252 for most text, so the tests search for
  // "\xE9" where a reader sees é. Paragraphs are separated by a line feed, which several tests use
  // to find where one starts.
  std::string Text(const EntryRef& ref) {
    if (ref.document == nullptr) return {};
    const doc::EntryLocation where = doc::LocateEntry(*ref.document, ref.entry);
    return std::string(reinterpret_cast<const char*>(where.text), where.length);
  }
  std::string Text(const std::string& headword) { return Text(EntryOf(headword)); }

  // Cuts the document's runs down to one entry. Runs cover the whole document and each ends where
  // the next starts, so the last one serves as the end mark and gives no piece. With an entry at
  // 100 to 110, a run from 90 to 120 is cut to 100 to 110, and a run from 120 to 130 gives from
  // 120 and to 110 and is passed over.
  static std::vector<Piece> Pieces(const EntryRef& ref) {
    std::vector<Piece> out;
    if (ref.document == nullptr) return out;
    const doc::TTMZFile& d = *ref.document;
    const doc::EntryLocation where = doc::LocateEntry(d, ref.entry);
    const std::uint32_t start = where.position, end = where.position + where.length;
    const auto runs = d.Runs();
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
      const std::uint32_t from = std::max(runs[i].start, start);
      const std::uint32_t to = std::min(runs[i + 1].start, end);
      if (from >= to) continue;
      Piece piece;
      // The limits are positions in the document's text, not in the entry, so they are added to
      // the start of the whole text.
      piece.text.assign(reinterpret_cast<const char*>(d.Text()) + from, to - from);
      piece.style = runs[i].style;
      piece.colourIndex = runs[i].colour;
      piece.colour = d.ColourAt(runs[i].colour);
      const doc::TFontEntry* font = d.FontById(runs[i].font);
      piece.face = font != nullptr ? font->faceName : "";
      piece.size = runs[i].size;
      out.push_back(piece);
    }
    return out;
  }

  // The cross references of an entry as the reader hands them to its lookup:
  // consecutive runs in the cross-reference colour, a superscript digit
  // written " (n)", "see also " or "see " removed in any case; the abbreviation
  // mark is left out.
  static std::vector<std::string> CrossReferences(const EntryRef& ref) {
    std::vector<std::string> out;
    if (ref.document == nullptr) return out;
    // From the one-based colour number to the zero-based index the pieces carry.
    const int blue = ref.document->NearestColour(0, 0, 255) - 1;
    std::string current;
    bool open = false;
    // Ends the reference collected so far. It runs at each piece outside the link colour and once
    // more after the loop, for a reference that ends the entry. With nothing collected it adds
    // nothing, so calling it repeatedly does no harm.
    const auto finish = [&] {
      if (open) current += ')';
      open = false;
      // Lowers the case of the collected text but not of the prefix, so prefixes must be given in
      // small letters.
      const auto startsWith = [&](std::string_view prefix) {
        if (current.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
          if (std::tolower(static_cast<unsigned char>(current[i])) != prefix[i]) return false;
        return true;
      };
      // The longer prefix has to be tried first, because it starts with the shorter one: the other
      // way round, "See also dolphin" would come out as "also dolphin".
      if (startsWith("see also "))
        current.erase(0, 9);
      else if (startsWith("see "))
        current.erase(0, 4);
      while (!current.empty() && current.back() == ' ') current.pop_back();
      // The abbreviation mark is drawn in the link colour too, so it arrives here as a reference;
      // its byte 0xA4 tells it apart.
      if (!current.empty() && static_cast<std::uint8_t>(current[0]) != 0xA4) out.push_back(current);
      current.clear();
    };
    for (const Piece& p : Pieces(ref)) {
      if (p.colourIndex != blue) {
        finish();
        continue;
      }
      // Turns a raised digit back into the form of the word list. The pieces "lead" and a
      // superscript "2" give "lead", then "lead (2", and finish adds the closing bracket: "lead
      // (2)". When more link text follows the digit, the second condition closes the bracket
      // instead.
      const bool sup = (p.style & doc::kSuperscript) != 0;
      if (sup && !open) current += " (";
      if (!sup && open) current += ')';
      open = sup;
      current += p.text;
    }
    finish();
    return out;
  }

 private:
  std::string m_stem;
  storage::TDataBase m_archive;
  search::WordList m_list;
  search::OccurrenceIndex m_index;
  std::map<std::string, std::unique_ptr<doc::TTMZFile>> m_documents;
};

// Matches the whole text of a piece, so a word that shares its run with other text is not found.
// Returns the first match as a pointer into the vector, which the caller must keep alive and
// unchanged; null when there is none.
const Piece* FindPiece(const std::vector<Piece>& pieces, const std::string& text) {
  for (const Piece& p : pieces)
    if (p.text == text) return &p;
  return nullptr;
}

// Turns a lookup's result into text for comparing. "(none)" stands for a lookup that found
// nothing, "?" for a position whose text could not be read, so a failure message tells the two
// apart.
std::string HeadwordAt(Dictionary& d, std::uint32_t position) {
  return position == search::kNoPosition ? "(none)" : d.list().GetText(position).value_or("?");
}

// --- Round trips from source text -------------------------------------------------

TEST(VeltrixBuildTest, LeadsEveryHeadwordToItsOwnEntryText) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  BuildSummary summary;
  std::string error;
  ASSERT_TRUE(
      Build("%title Tiny\n"
            "%entry whale\nA large sea mammal.\n\n"
            "%entry dolphin\n%also porpoise\nA small whale with a beak.\n\n"
            "%entry zebra\nA striped horse.\nIt lives in Africa.\n",
            out, summary, error))
      << error;
  EXPECT_EQ(summary.entries, 3u);
  // One more than the entries, because porpoise is a second headword of the dolphin entry.
  EXPECT_EQ(summary.headwords, 4u);
  EXPECT_EQ(summary.replacedCharacters, 0u);
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  EXPECT_EQ(d.Headwords(), (std::vector<std::string>{"dolphin", "porpoise", "whale", "zebra"}));
  // An entry without a headword line of its own starts with its first headword.
  EXPECT_EQ(d.Text("whale"), "whale A large sea mammal.");
  EXPECT_EQ(d.Text("dolphin"), "dolphin A small whale with a beak.");
  // Both headwords lead to one entry, so the text starts with "dolphin" under either of them.
  EXPECT_EQ(d.Text("porpoise"), d.Text("dolphin"));
  // Lines of one paragraph join with a blank.
  EXPECT_EQ(d.Text("zebra"), "zebra A striped horse. It lives in Africa.");
}

TEST(VeltrixBuildTest, WritesTheRunStylesColoursAndFacesTheMarkupAsksFor) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  BuildSummary summary;
  std::string error;
  ASSERT_TRUE(
      Build("%entry sample\n"
            "{pron hwāl ˈfɑ} {b bold} {i italic} {u under} {s struck} x{sup up} H{sub low}"
            " {sc Caps} {b {i both}} {font \"Arial\" face} {size 32 big} {colour 128,0,128 purple}"
            " {xref lead^2} {see whale} {seealso dolphin} {abbr} a{tab}b \\{c\\}\n\n"
            "%indent first=-360 left=360 right=120\n"
            "Second paragraph.\n\n"
            "%entry lead\nTo guide.\n\n%entry lead\nA metal.\n\n"
            "%entry whale\nBig.\n\n%entry dolphin\nSmall.\n",
            out, summary, error))
      << error;
  // Zero shows that each character of the sample, the phonetic letters included, found a place in
  // some face and none was written as a substitute.
  EXPECT_EQ(summary.replacedCharacters, 0u);
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  const Dictionary::EntryRef ref = d.EntryOf("sample");
  ASSERT_NE(ref.document, nullptr);
  const std::vector<Piece> pieces = Dictionary::Pieces(ref);
  // The pronunciation and link colours as this document's table holds them. They must be different
  // entries, or the colour checks below could not tell a pronunciation from a link.
  const int green = ref.document->NearestColour(0, 128, 0) - 1;
  const int blue = ref.document->NearestColour(0, 0, 255) - 1;
  ASSERT_NE(green, blue);

  const Piece* head = FindPiece(pieces, "sample");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->style, doc::kBold);
  // Accepts any red with at least half intensity and no green or blue, instead of one exact shade.
  EXPECT_GE(head->colour.red, 128);
  EXPECT_EQ(head->colour.green, 0);
  EXPECT_EQ(head->colour.blue, 0);
  // The last piece is ordinary text of the second paragraph and serves as the measure for the body
  // size.
  EXPECT_GT(head->size, pieces.back().size);

  // The pronunciation: letters of code page 1252 in the text face, the others
  // as glyph bytes of the two phonetic faces, all in the pronunciation colour.
  const Piece* plain = FindPiece(pieces, "hw");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->colourIndex, green);
  EXPECT_EQ(plain->face, "Times New Roman");
  // In the sample, ā and the stress mark come from the first phonetic face and ɑ from the second,
  // hence two and one. Byte 0xC0 stands for a different letter in each face, so a piece's text
  // means something only together with its face.
  int phonetic1 = 0, phonetic2 = 0;
  for (const Piece& p : pieces) {
    if (p.face == "QVN Pronunciation1") {
      ++phonetic1;
      EXPECT_EQ(p.colourIndex, green);
      EXPECT_TRUE(p.text == "\xC0" || p.text == "\x96") << p.text;  // ā, the stress mark
    } else if (p.face == "QVN Pronunciation2") {
      ++phonetic2;
      EXPECT_EQ(p.colourIndex, green);
      EXPECT_EQ(p.text, "\xC0");  // ɑ
    }
  }
  EXPECT_EQ(phonetic1, 2);
  EXPECT_EQ(phonetic2, 1);

  struct Styled {
    const char* text;
    std::uint8_t style;
  };
  // Each sample word stands alone in its markup group and so forms a run of its own, which
  // FindPiece needs. The nested group {b {i both}} must add up to both style bits. The cast is
  // there because combining two small integers gives an int.
  for (const Styled& s : {Styled{"bold", doc::kBold}, Styled{"italic", doc::kItalic},
                          Styled{"under", doc::kUnderline}, Styled{"struck", doc::kStrikeOut},
                          Styled{"up", doc::kSuperscript}, Styled{"low", doc::kSubscript},
                          Styled{"Caps", doc::kSmallCaps},
                          Styled{"both", static_cast<std::uint8_t>(doc::kBold | doc::kItalic)}}) {
    const Piece* p = FindPiece(pieces, s.text);
    ASSERT_NE(p, nullptr) << s.text;
    EXPECT_EQ(p->style, s.style) << s.text;
    EXPECT_EQ(p->colourIndex, 0) << s.text;
  }
  const Piece* face = FindPiece(pieces, "face");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->face, "Arial");
  const Piece* big = FindPiece(pieces, "big");
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->size, 32);
  const Piece* purple = FindPiece(pieces, "purple");
  ASSERT_NE(purple, nullptr);
  EXPECT_EQ(purple->colour.red, 128);
  EXPECT_EQ(purple->colour.green, 0);
  EXPECT_EQ(purple->colour.blue, 128);

  // Cross references in the link colour; the homograph digit raised.
  const Piece* lead = FindPiece(pieces, "lead");
  const Piece* digit = FindPiece(pieces, "2");
  ASSERT_NE(lead, nullptr);
  ASSERT_NE(digit, nullptr);
  EXPECT_EQ(lead->colourIndex, blue);
  EXPECT_EQ(lead->style, 0);
  EXPECT_EQ(digit->colourIndex, blue);
  EXPECT_EQ(digit->style, doc::kSuperscript);
  // {see} and {seealso} write their introducing words themselves, inside the same run as the
  // target, which is why CrossReferences has to remove them again.
  for (const char* text : {"See whale", "See also dolphin"}) {
    const Piece* p = FindPiece(pieces, text);
    ASSERT_NE(p, nullptr) << text;
    EXPECT_EQ(p->colourIndex, blue) << text;
  }
  const Piece* mark = FindPiece(pieces, "\xA4");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->face, "QVN Symbol");
  EXPECT_EQ(mark->colourIndex, blue);
  // Three targets from four link-coloured marks: the abbreviation mark is left out.
  EXPECT_EQ(Dictionary::CrossReferences(ref),
            (std::vector<std::string>{"lead (2)", "whale", "dolphin"}));

  const std::string text = d.Text(ref);
  // {tab} becomes a real tab character, and escaped braces are printed as braces instead of
  // opening a group.
  EXPECT_NE(text.find("a\tb {c}"), std::string::npos) << text;
  // Paragraphs: the first without indents, the second with the ones asked for.
  const std::size_t second = text.find("\nSecond paragraph.");
  ASSERT_NE(second, std::string::npos);
  const doc::EntryLocation where = doc::LocateEntry(*ref.document, ref.entry);
  const doc::TParagraphFormat* first = doc::ParagraphAt(*ref.document, where.position);
  // The offset found points at the line feed, so 1 is added to land on the first character of the
  // second paragraph, and the entry's own position turns the sum into a position in the document.
  const doc::TParagraphFormat* indented =
      doc::ParagraphAt(*ref.document, where.position + static_cast<std::uint32_t>(second) + 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(indented, nullptr);
  EXPECT_EQ(first->firstIndent, 0);
  EXPECT_EQ(first->leftIndent, 0);
  EXPECT_EQ(indented->firstIndent, -360);
  EXPECT_EQ(indented->leftIndent, 360);
  EXPECT_EQ(indented->rightIndent, 120);
}

TEST(VeltrixBuildTest, NumbersHomographsInSourceOrder) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  BuildSummary summary;
  std::string error;
  ASSERT_TRUE(
      Build("%entry lead\nTo guide.\n\n%entry leader\nOne who leads.\n\n"
            "%entry lead\nA heavy metal.\n\n%entry bow\nA weapon.\n\n"
            "%entry bow\nTo bend.\n\n%entry bow\nThe front of a ship.\n",
            out, summary, error))
      << error;
  // Counts headwords that received a number: two for lead and three for bow. The single headword
  // leader gets none, although it starts with the same letters.
  EXPECT_EQ(summary.homographs, 5u);
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  EXPECT_EQ(d.Headwords(), (std::vector<std::string>{"bow (1)", "bow (2)", "bow (3)", "lead (1)",
                                                     "lead (2)", "leader"}));
  // The number belongs to the word list; the entry's own text keeps the bare headword.
  EXPECT_EQ(d.Text("lead (1)"), "lead To guide.");
  EXPECT_EQ(d.Text("lead (2)"), "lead A heavy metal.");
  EXPECT_EQ(d.Text("bow (3)"), "bow The front of a ship.");
  // The reader's lookups: a plain word accepts its first numbered headword,
  // a cross reference with its digit the numbered one.
  search::WordListSource words(d.list(), &d.index());
  EXPECT_EQ(HeadwordAt(d, page::LookUpWord(words, "lead", true).position), "lead (1)");
  EXPECT_EQ(HeadwordAt(d, page::LookUpWord(words, "lead (2)", true).position), "lead (2)");
  // An inflected form is first reduced to lead and then opens the first numbered headword, just as
  // the plain word does.
  EXPECT_EQ(HeadwordAt(d, page::LookUpWord(words, "leads", true).position), "lead (1)");
}

TEST(VeltrixBuildTest, OrdersHeadwordsAsTheLookupsAssume) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  BuildSummary summary;
  std::string error;
  std::string source;
  // Given out of order on purpose of the check: each group holds words whose order depends on one
  // rule, such as marks at the start, accents, capitals or a blank inside the headword.
  for (const char* h : {"apple", "Æsop", "'tis", "-ness", "tin", "tissue", "café", "cab", "polish",
                        "Polish", "net", "ice cream", "iceberg", "ice", "etc."})
    source += std::string("%entry ") + h + "\nText.\n\n";
  ASSERT_TRUE(Build(source, out, summary, error)) << error;
  EXPECT_EQ(summary.homographs, 0u);
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  // Æ (0xC6) compares as a negative byte and so before every letter; leading
  // marks are passed over; equal keys keep the source order.
  EXPECT_EQ(d.Headwords(), (std::vector<std::string>{"\xC6sop", "apple", "cab", "caf\xE9", "etc.",
                                                     "ice", "ice cream", "iceberg", "-ness", "net",
                                                     "polish", "Polish", "tin", "'tis", "tissue"}));
  EXPECT_TRUE(search::CheckWordListOrder(d.list()).empty());

  search::WordListSource words(d.list(), &d.index());
  // The flag is passed on to the lookup as its last argument; the calls for Polish below show its
  // effect.
  const auto lookUp = [&](const char* text, bool refine = true) {
    return HeadwordAt(d, page::LookUpWord(words, text, refine).position);
  };
  // With refining, the spelling typed decides between headwords that sort as equal. Without it,
  // two lines further on, the first of them is returned, which is polish because the source gives
  // it first.
  EXPECT_EQ(lookUp("Polish"), "Polish");
  EXPECT_EQ(lookUp("polish"), "polish");
  EXPECT_EQ(lookUp("Polish", false), "polish");
  // A plain letter finds the accented headword, since both fold to the same key.
  EXPECT_EQ(lookUp("cafe"), "caf\xE9");
  EXPECT_EQ(lookUp("\xC6sop"), "\xC6sop");
  EXPECT_EQ(lookUp("'tis"), "'tis");
  EXPECT_EQ(lookUp("-ness"), "-ness");
  EXPECT_EQ(lookUp("etc."), "etc.");
  EXPECT_EQ(lookUp("ice"), "ice");
  EXPECT_EQ(lookUp("ice cream"), "ice cream");
  // The prefix search keeps a leading apostrophe or hyphen unless the query has it too.
  EXPECT_EQ(HeadwordAt(d, d.list().FindPrefix("'t")), "'tis");
  // The headword 'tis stands directly before tissue in the list, yet a query without the
  // apostrophe passes it over.
  EXPECT_EQ(HeadwordAt(d, d.list().FindPrefix("tis")), "tissue");
  // The suffix -ness is the one headword these letters could match, and it starts with a hyphen
  // the query lacks, so nothing is found.
  EXPECT_EQ(d.list().FindPrefix("ness"), search::kNoWordPosition);
}

TEST(VeltrixBuildTest, ListsExactlyTheEntriesWhoseTextNamesEachHeadword) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  BuildSummary summary;
  std::string error;
  ASSERT_TRUE(
      Build("%entry fish\nA fish swims in the sea.\n\n"
            "%entry sea\nSalt water. Whales and fish live here.\n\n"
            "%entry whale\n{pron hwāl} A sea mammal, not a fish. The WHALE is large.\n\n"
            "%entry ice cream\nA frozen food. Not ice.\n\n"
            "%entry ice\nFrozen water; see {xref ice cream}.\n\n"
            "%entry lead\nTo guide.\n\n"
            "%entry lead\nA metal. Lead is heavy; {font \"Arial\" sea} in any face counts.\n\n"
            "%entry etc.\nAnd so on: fish, etc.\n",
            out, summary, error))
      << error;
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  ASSERT_EQ(d.Headwords(), (std::vector<std::string>{"etc.", "fish", "ice", "ice cream", "lead (1)",
                                                     "lead (2)", "sea", "whale"}));
  using List = std::vector<std::uint32_t>;
  // Whole words and phrases, folded, trailing full stops dropped; inflected
  // forms ("Whales") are not the headword; every byte of the entry is
  // scanned as query marking scans it, whatever its face; homographs share
  // their list.
  EXPECT_EQ(d.Occurrences("etc."), (List{0}));
  // Position 0 is etc., whose text mentions fish; 1 is the entry itself; 6 and 7 are sea and
  // whale.
  EXPECT_EQ(d.Occurrences("fish"), (List{0, 1, 6, 7}));
  // The entry for ice cream is included because its own headword line contains the word ice, even
  // apart from its text.
  EXPECT_EQ(d.Occurrences("ice"), (List{2, 3}));
  EXPECT_EQ(d.Occurrences("ice cream"), (List{2, 3}));
  EXPECT_EQ(d.Occurrences("lead (1)"), (List{4, 5}));
  EXPECT_EQ(d.Occurrences("lead (2)"), (List{4, 5}));
  // Position 5 is the second lead, where the word stands in another face.
  EXPECT_EQ(d.Occurrences("sea"), (List{1, 5, 6, 7}));
  // The entry for sea is absent here, because it says "Whales" and an inflected form does not
  // count.
  EXPECT_EQ(d.Occurrences("whale"), (List{7}));
  // Adds the counts headword by headword, so the list the two homographs share is counted twice: 1
  // + 4 + 2 + 2 + 2 + 2 + 4 + 1 gives 18.
  std::uint64_t total = 0;
  for (const std::string& h : d.Headwords())
    total += d.list().GetRecord(*d.Position(h))->occurrenceCount;
  EXPECT_EQ(total, summary.occurrenceElements);
  EXPECT_EQ(total, 18u);
}

TEST(VeltrixBuildTest, MarksHeadwordsOfAChildrensDictionaryWithAPicture) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  BuildSummary summary;
  std::string error;
  ASSERT_TRUE(
      Build("%entry cat\n%picture pictures/cat.png\n%say cat\nA small furry pet.\n\n"
            "%entry dog\nA pet that barks.\n",
            out, summary, error, true))
      << error;
  // The children's option changes the stem of the files, which is why Open is given "child" below.
  EXPECT_TRUE(fs::exists(out / "child.qvn"));
  EXPECT_FALSE(fs::exists(out / "vurel.qvn"));
  Dictionary d;
  ASSERT_TRUE(d.Open(out, "child"));
  // Built without media, so naming a picture in the source is enough for the mark in the word
  // record.
  EXPECT_EQ(d.list().GetRecord(*d.Position("cat"))->icon, 1);
  EXPECT_EQ(d.list().GetRecord(*d.Position("dog"))->icon, 0);
  EXPECT_EQ(d.Text("cat"), "cat A small furry pet.");
}

// --- Source errors ----------------------------------------------------------------

TEST(VeltrixBuildTest, NamesTheFileAndLineOfASourceError) {
  // The second member is how the message has to start: file name, line number and a colon.
  struct Case {
    const char* text;
    const char* where;
  };
  for (const Case& c : {Case{"Text first.\n", "bad.vsrc:1:"},
                        Case{"%entry a\nok\n\n{b never closed\n", "bad.vsrc:4:"},
                        Case{"%entry a\n\nclosed} twice\n", "bad.vsrc:3:"},
                        Case{"# note\n%entry a\n%colour 1\n", "bad.vsrc:3:"},
                        Case{"%entry a\n{size 1 tiny}\n", "bad.vsrc:2:"},
                        Case{"%entry a\n{colour 300,0,0 x}\n", "bad.vsrc:2:"},
                        Case{"%entry a\n{blink x}\n", "bad.vsrc:2:"},
                        Case{"%entry a\n{xref lead^x}\n", "bad.vsrc:2:"},
                        Case{"%entry a\n%indent first=abc\n", "bad.vsrc:2:"},
                        Case{"%entry\n", "bad.vsrc:1:"}, Case{"%also b\n", "bad.vsrc:1:"}}) {
    SourceDocument source;
    std::string error;
    EXPECT_FALSE(ParseSource(c.text, "bad.vsrc", source, error)) << c.text;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " -> " << error;
  }
  ScratchDirectory scratch;
  const fs::path good = scratch.path() / "good.vsrc";
  const fs::path bad = scratch.path() / "bad.vsrc";
  WriteText(good, "%entry a\nfine\n");
  WriteText(bad, "%entry b\n\n\n{i open\n");
  SourceDocument source;
  std::string error;
  EXPECT_FALSE(LoadSources({good.string(), bad.string()}, source, error));
  EXPECT_EQ(error.rfind(bad.string() + ":4:", 0), 0u) << error;
  // Emptied so that the next check cannot be satisfied by the message of the call before.
  error.clear();
  EXPECT_FALSE(LoadSources({(scratch.path() / "missing.vsrc").string()}, source, error));
  EXPECT_NE(error.find("missing.vsrc"), std::string::npos) << error;
}

// --- dictd import -----------------------------------------------------------------

// A small database: two index lines share the whale definition.
DictdFixture MakeDictd() {
  // Keys that start with 00-database describe the database and become no entries; the short one
  // supplies its title. The form between backslashes carries the stress and syllable marks, and
  // braces hold cross references. One reference follows a line break, so that joining lines is
  // tested together with it.
  return DictdOf({
      {{"00-database-short"}, "00-database-short\n     Orvandel Test Words\n"},
      {{"00-database-info"}, "00-database-info\n     A handful of words for the tests.\n"},
      {{"Whale", "Whale fin"},
       "Whale \\Whale\\, n.\n   A very large sea mammal, shaped like a fish; see\n   also "
       "{Dolphin}. Its baleen is sold as whale fin.\n"},
      {{"Dolphin"}, "Dolphin \\Dolphin\\, n.\n   A small toothed whale.\n"},
      {{"Porpoise"}, "Porpoise \\Por\"poise\\, n.\n   A small whale with a blunt snout.\n"},
  });
}

TEST(VeltrixBuildTest, ImportsADictdDatabasePlainOrCompressed) {
  ScratchDirectory scratch;
  const DictdFixture f = MakeDictd();
  WriteDictd(scratch.path(), f);
  // The same data three ways: plain above, as one gzip stream, and in chunks of 40 bytes. The
  // chunks are shorter than the whale definition, so reading it takes more than one of them.
  WriteBytes(scratch.path() / "test.dict.dz", Gzip(f.data));
  WriteBytes(scratch.path() / "chunked.dict.dz", Dictzip(f.data, 40));
  for (const char* data : {"test.dict", "test.dict.dz", "chunked.dict.dz"}) {
    SCOPED_TRACE(data);
    SourceDocument source;
    std::string error;
    ASSERT_TRUE(LoadDictd((scratch.path() / "test.index").string(),
                          (scratch.path() / data).string(), source, error))
        << error;
    EXPECT_EQ(source.title, "Orvandel Test Words");
    // Six index lines give three entries: the two information keys give none, and Whale and Whale
    // fin name the same definition.
    ASSERT_EQ(source.entries.size(), 3u);
    // Each form is built into a directory of its own, so no result can come from the round before.
    const fs::path out = scratch.path() / (std::string(data) + ".out");
    BuildOptions options;
    options.outputDirectory = out.string();
    options.withMedia = false;
    BuildSummary summary;
    ASSERT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
    EXPECT_TRUE(CheckDataDirectory(out.string()).ok());
    Dictionary d;
    ASSERT_TRUE(d.Open(out));
    EXPECT_EQ(d.Headwords(),
              (std::vector<std::string>{"Dolphin", "Porpoise", "Whale", "Whale fin"}));
    const std::string whale = d.Text("Whale");
    EXPECT_NE(whale.find("A very large sea mammal, shaped like a fish; see also Dolphin."),
              std::string::npos)
        << whale;
    // The second key of the definition opens the same entry, with the same text.
    EXPECT_EQ(d.Text("Whale fin"), whale);
    EXPECT_EQ(Dictionary::CrossReferences(d.EntryOf("Whale")),
              (std::vector<std::string>{"Dolphin"}));
    // "Dolphin" and "Porpoise" name a whale, and "Whale" the dolphin: the lists cross.
    EXPECT_EQ(d.Occurrences("Whale"), (std::vector<std::uint32_t>{0, 1, 2}));
    // The whale's entry has two headwords, at positions 2 and 3, and is listed once, under the
    // first.
    EXPECT_EQ(d.Occurrences("Dolphin"), (std::vector<std::uint32_t>{0, 2}));
  }
}

// A dictzip file's chunks are inflated on several threads; a file whose
// chunks, table or trailer do not add up is read as any gzip file is, so
// that it gives that reader's verdict and never other text.
TEST(VeltrixBuildTest, ReadsADictzipFileChunkByChunkAndNeverOtherText) {
  // Varying line numbers keep the text from being one repeated block, so a chunk that ended up in
  // the wrong place would change the result. The byte 0xE9 makes sure that the data is handled as
  // bytes.
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "Line " + std::to_string(i) + " of a definition \xE9 repeated, and repeated.\n";
  // The chunk length does not divide the lengths of the lines, so chunks end in the middle of
  // words.
  const std::vector<std::uint8_t> packed = Dictzip(text, 97);
  // Where the table's first chunk size and the first chunk's bytes are.
  const std::size_t table = 22, chunks = table + 2 * ((text.size() + 96) / 97) + 10;
  // The damage function changes a copy of the well-formed file in place. For a failing case the
  // last member holds a piece of the expected message.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* error;  // nullptr: the text is read
  };
  // Damage to the packed bytes or the trailer must be reported, since the text itself can no
  // longer be confirmed. Damage to the chunk table alone must not matter: the packed stream is
  // whole and can be read from start to end without the table. In a gzip file the last eight bytes
  // are the checksum and then the size, so 7 bytes from the end lies in the first and 4 bytes from
  // the end starts the second. The chunk count stands 2 bytes before the table, the chunk length 4
  // bytes.
  const std::vector<Case> cases = {
      {"as written", [](std::vector<std::uint8_t>&) {}, nullptr},
      {"a chunk's byte flipped", [&](auto& b) { b[chunks + 5 * 40] ^= 0x5A; }, "damaged"},
      {"the text's CRC changed", [](auto& b) { b[b.size() - 7] ^= 1; }, "damaged"},
      {"the size in the trailer changed", [](auto& b) { b[b.size() - 4] ^= 1; }, "damaged"},
      {"a chunk's size in the table off by one", [&](auto& b) { ++b[table + 4]; }, nullptr},
      {"one chunk fewer in the table", [&](auto& b) { --b[table - 2]; }, nullptr},
      {"the chunk length changed", [&](auto& b) { --b[table - 4]; }, nullptr},
      {"cut short", [](auto& b) { b.resize(b.size() / 2); }, "ends early"},
  };
  ScratchDirectory scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copied anew for each case, so damage does not add up.
    std::vector<std::uint8_t> bytes = packed;
    c.damage(bytes);
    WriteBytes(scratch.path() / "test.dict.dz", bytes);
    // One thread and four must reach the same verdict and the same text.
    for (const unsigned threads : {1u, 4u}) {
      std::string data, error;
      const bool read = ReadDictdData((scratch.path() / "test.dict.dz").string(), data, error,
                                      std::uint64_t{1} << 30, threads);
      if (c.error == nullptr) {
        EXPECT_TRUE(read) << error;
        // Compared as a whole: success with altered text would be worse than a refusal.
        EXPECT_EQ(data, text);
      } else {
        EXPECT_FALSE(read);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
      }
    }
  }
  std::string data, error;
  // The last case left a shortened file, so the intact one is written again before the size limit
  // is tried.
  WriteBytes(scratch.path() / "test.dict.dz", packed);
  // The limit is one byte below the size of the text, so even the smallest excess is refused.
  EXPECT_FALSE(
      ReadDictdData((scratch.path() / "test.dict.dz").string(), data, error, text.size() - 1, 4));
  EXPECT_NE(error.find("inflates past"), std::string::npos) << error;
}

TEST(VeltrixBuildTest, RejectsADictdIndexLineOutsideTheData) {
  ScratchDirectory scratch;
  DictdFixture f = MakeDictd();
  f.index += "Zebra\t" + DictdNumber(f.data.size() - 2) + "\t" + DictdNumber(10) + "\n";
  WriteDictd(scratch.path(), f);
  SourceDocument source;
  std::string error;
  EXPECT_FALSE(LoadDictd((scratch.path() / "test.index").string(),
                         (scratch.path() / "test.dict").string(), source, error));
  EXPECT_NE(error.find("test.index:7:"), std::string::npos) << error;
}

// Keys dictd accepts but no word can be looked up by are left out and
// counted; the entry they name stays when another key names it.
TEST(VeltrixBuildTest, SkipsDictdKeysWithoutAWordAndCountsThem) {
  struct Case {
    const char* name;
    std::string key;
    bool kept;
  };
  const Case cases[] = {
      {"empty", "", false},
      {"blanks", "   ", false},
      {"punctuation", "!", false},
      {"punctuation and blanks", ":-) ?", false},
      {"letters and punctuation", "C++", true},
      {"a digit", "4", true},
      {"a letter beyond ASCII", "\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const std::string text = "Whale \\Whale\\, n.\n   A very large sea mammal.\n";
    // The definition of Whale is the last in the data, so subtracting its length from the size of
    // the data gives its offset for the line added below.
    DictdFixture f = DictdOf({{{"00-database-utf8"}, "00-database-utf8\n"}, {{"Whale"}, text}});
    // Adds a second key for the range Whale already names. Whatever happens to the key, the
    // definition still has a headword.
    f.index += c.key + "\t" + DictdNumber(f.data.size() - text.size()) + "\t" +
               DictdNumber(text.size()) + "\n";
    WriteDictd(scratch.path(), f);
    SourceDocument source;
    std::string error;
    DictdHeadwordCounts counts;
    // The optional last argument collects the counts of keys that were treated specially.
    ASSERT_TRUE(LoadDictd((scratch.path() / "test.index").string(),
                          (scratch.path() / "test.dict").string(), source, error, &counts))
        << error;
    EXPECT_EQ(counts.skippedKeys, c.kept ? 0u : 1u);
    // One entry in every case: a kept key becomes another headword of it, a skipped one leaves it
    // as it was.
    ASSERT_EQ(source.entries.size(), 1u);
    const auto& keys = source.entries[0].headwords;
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "Whale") != keys.end(), true);
  }
}

// Text is UTF-8 when the index says so, else Latin-1 (with the code page
// 1252 letters at 0x80-0x9F); keys and definitions alike, and ranges after a
// converted letter still name their own definition.
TEST(VeltrixBuildTest, ReadsADictdDatabaseAsTheEncodingItDeclares) {
  // Holds the same words in two encodings, with what must come out in code page 1252 at the other
  // end.
  struct Case {
    const char* name;
    bool utf8;
    std::string key;    // as stored
    std::string word;   // as stored in the definition
    std::string shown;  // the headword as the word list holds it (code page 1252)
    std::string text;   // the definition as the entry holds it
  };
  // "\xC3\xA9" is two letters in Latin-1, though it would read as UTF-8.
  const Case cases[] = {
      {"Latin-1", false, "caf\xE9", "caf\xE9 \x93noir\x94 \xC3\xA9", "caf\xE9",
       "A caf\xE9 \x93noir\x94 \xC3\xA9 drink."},
      {"UTF-8", true, "caf\xC3\xA9", "caf\xC3\xA9 \xE2\x80\x9Cnoir\xE2\x80\x9D \xC3\xA9", "caf\xE9",
       "A caf\xE9 \x93noir\x94 \xE9 drink."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    DictdDefinitions definitions = {
        {{c.key}, c.key + " \\" + c.key + "\\, n.\n   A " + c.word + " drink.\n"},
        {{"tea"}, "tea \\tea\\, n.\n   Another drink.\n"},
    };
    // The key's presence is the declaration. Without it the bytes are taken one by one, so the
    // pair C3 A9 stays two characters; with it the pair becomes the one character E9.
    if (c.utf8) definitions.push_back({{"00-database-utf8"}, "00-database-utf8\n"});
    WriteDictd(scratch.path(), DictdOf(definitions));
    SourceDocument source;
    std::string error;
    ASSERT_TRUE(LoadDictd((scratch.path() / "test.index").string(),
                          (scratch.path() / "test.dict").string(), source, error))
        << error;
    const fs::path out = scratch.path() / "out";
    BuildOptions options;
    options.outputDirectory = out.string();
    options.withMedia = false;
    BuildSummary summary;
    ASSERT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
    // Nothing was replaced, so each character of the definition exists in the target code page or
    // was given another way to be drawn.
    EXPECT_EQ(summary.replacedCharacters, 0u);
    Dictionary d;
    ASSERT_TRUE(d.Open(out));
    EXPECT_EQ(d.Headwords(), (std::vector<std::string>{c.shown, "tea"}));
    EXPECT_NE(d.Text(c.shown).find(c.text), std::string::npos)
        << d.Text(c.shown);
    // The second definition lies behind the converted letters. If its offset were applied to text
    // that had changed its length, it would start or end in the wrong place.
    EXPECT_NE(d.Text("tea").find("Another drink."), std::string::npos) << d.Text("tea");
  }
}

// Databases read into one source keep their own encodings: each entry's
// text reads as UTF-8 (a Latin-1 one rewritten as it is read) and names the
// index line it came from, whichever database comes first.
TEST(VeltrixBuildTest, ReadsEachOfSeveralDictdDatabasesInItsOwnEncoding) {
  ScratchDirectory scratch;
  const std::string latin1 = "caf\xE9 \\caf\xE9\\, n.\n   A \x93noir\x94 drink.\n";
  const std::string utf8 =
      "th\xC3\xA9 \\th\xC3\xA9\\, n.\n   Another \xE2\x80\x9Cgreen\xE2\x80\x9D drink.\n";
  WriteDictd(scratch.path(), DictdOf({{{"caf\xE9"}, latin1}}), "latin1");
  WriteDictd(scratch.path(),
             DictdOf({{{"00-database-utf8"}, "00-database-utf8\n"}, {{"th\xC3\xA9"}, utf8}}),
             "utf8");
  // The expected form of the Latin-1 definition. The UTF-8 one needs no counterpart, since it must
  // come back unchanged.
  std::string asUtf8;
  AppendLatin1AsUtf8(latin1, asUtf8);
  for (const bool latin1First : {true, false}) {
    SCOPED_TRACE(latin1First ? "Latin-1 first" : "UTF-8 first");
    SourceDocument source;
    std::string error;
    for (const char* stem : latin1First ? std::vector<const char*>{"latin1", "utf8"}
                                        : std::vector<const char*>{"utf8", "latin1"}) {
      // Loading adds to the source instead of replacing it, so after both rounds it holds two
      // databases.
      ASSERT_TRUE(LoadDictd((scratch.path() / (std::string(stem) + ".index")).string(),
                            (scratch.path() / (std::string(stem) + ".dict")).string(), source,
                            error))
          << error;
    }
    ASSERT_EQ(source.entries.size(), 2u);
    // Entries stand in the order of loading, so the index of each depends on which database came
    // first.
    const Entry& cafe = source.entries[latin1First ? 0 : 1];
    const Entry& tea = source.entries[latin1First ? 1 : 0];
    std::string converted;
    // The result is compared within the same statement, before the buffer passed in is used for
    // the next range.
    EXPECT_EQ(source.DictdRange(cafe.definitionOffset, cafe.definitionLength, converted), asUtf8);
    EXPECT_EQ(source.DictdRange(tea.definitionOffset, tea.definitionLength, converted), utf8);
    EXPECT_EQ(source.Origin(cafe), (scratch.path() / "latin1.index").string() + ":1");
    EXPECT_EQ(source.Origin(tea), (scratch.path() / "utf8.index").string() + ":2");
  }
}

// FreeDict's form: "word /pronunciation/ <part of speech>", then a
// translation or gloss a line. The word is the headword, in its own letters,
// and each line stays a line as `dict` shows it.
TEST(VeltrixBuildTest, ImportsAFreeDictDatabaseWithHeadwordsOutsideTheCodePage) {
  ScratchDirectory scratch;
  const std::string swan = "\xC5\x82\x61\x62\xC4\x99\x64\xC5\xBA";  // łabędź
  WriteDictd(scratch.path(),
             DictdOf({{{"00-database-utf8"}, "00-database-utf8\n"},
                      {{swan}, swan + " /\xCB\x88wab\xC9\x9B\xCC\x83\xC9\xB2/ <n>\nswan, pen\n"
                                      "(ornitologia) ptak wodny o bia\xC5\x82ym upierzeniu\n"},
                      {{"kot"}, "kot /k\xC9\x94t/ <n>\ncat\n"}}),
             "freedict-pol-eng");
  SourceDocument source;
  std::string error;
  ASSERT_TRUE(LoadDictd((scratch.path() / "freedict-pol-eng.index").string(),
                        (scratch.path() / "freedict-pol-eng.dict").string(), source, error))
      << error;
  // No definition states the language; the code pol comes first in the file name freedict-pol-eng.
  EXPECT_EQ(source.language, "pol");
  const fs::path out = scratch.path() / "out";
  BuildOptions options;
  options.outputDirectory = out.string();
  options.withMedia = false;
  BuildSummary summary;
  ASSERT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
  // A headword with letters outside code page 1252 used to be at risk of being skipped, so zero
  // here matters as much as the list below.
  EXPECT_EQ(summary.skippedHeadwords, 0u);
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  // One headword that code page 1252 cannot hold is enough for the list to be written in UTF-8.
  EXPECT_EQ(d.list().Coding(), search::HeadwordCoding::kUtf8);
  EXPECT_EQ(d.list().Header().Language(), "pol");
  EXPECT_FALSE(d.list().Header().English());
  EXPECT_EQ(d.Headwords(), (std::vector<std::string>{"kot", swan}));
  const std::string text = d.Text(swan);
  // Neither joined form may appear: if the line breaks had been turned into blanks, the text would
  // contain "<n> swan" and "pen (ornitologia".
  EXPECT_EQ(text.find("<n> swan"), std::string::npos) << text;
  EXPECT_EQ(text.find("pen (ornitologia"), std::string::npos) << text;
  EXPECT_NE(text.find("bia\xC5\x82ym"), std::string::npos) << text;
}

TEST(VeltrixBuildTest, RefusesEveryInputThatIsNotARegularFileAtOnce) {
  // Stand-ins in a scratch directory; /dev/zero is only read.
  ScratchDirectory scratch;
  const DictdFixture f = MakeDictd();
  const fs::path index = scratch.path() / "test.index";
  const fs::path dict = scratch.path() / "test.dict";
  WriteText(index, f.index);
  WriteText(dict, f.data);
  const fs::path fifo = scratch.path() / "fifo";
  // Nobody writes to this pipe, so opening it for reading in the usual way would wait without end.
  // The refusal has to come from the kind of file, before any reading.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = scratch.path() / "folder";
  fs::create_directory(folder);
  const fs::path plainDz = scratch.path() / "plain.dict.dz";
  WriteText(plainDz, f.data);

  // The load function hides whether the case goes through LoadSources or LoadDictd, so one loop
  // can check both.
  struct Case {
    const char* name;
    std::function<bool(std::string&)> load;
    fs::path named;  // the file the message names
    const char* reason;
  };
  SourceDocument source;
  // The returned function keeps a copy of the path, because the parameter is gone by the time the
  // case runs; the source is shared by reference and outlives the cases.
  const auto sources = [&](const fs::path& p) {
    return [&source, p](std::string& error) { return LoadSources({p.string()}, source, error); };
  };
  const auto dictd = [&](const fs::path& i, const fs::path& d) {
    return [&source, i, d](std::string& error) {
      return LoadDictd(i.string(), d.string(), source, error);
    };
  };
  // For the dictd cases the other file of the pair is a good one, so that the message can be about
  // the file under test alone.
  const std::vector<Case> cases = {
      {"FIFO as a source", sources(fifo), fifo, "is not a regular file"},
      {"directory as a source", sources(folder), folder, "is a directory"},
      {"/dev/zero as a source", sources("/dev/zero"), "/dev/zero", "is not a regular file"},
      {"FIFO as the dict", dictd(index, fifo), fifo, "is not a regular file"},
      {"directory as the dict", dictd(index, folder), folder, "is a directory"},
      {"/dev/zero as the dict", dictd(index, "/dev/zero"), "/dev/zero", "is not a regular file"},
      {"FIFO as the index", dictd(fifo, dict), fifo, "is not a regular file"},
      {"a .dz that is not gzip", dictd(index, plainDz), plainDz, "not gzip data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(c.load(error));
    // The message must start with the path of the offending file, followed by the reason.
    EXPECT_EQ(error.rfind(c.named.string() + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(VeltrixBuildTest, GivesTheSystemsReasonWhenAnArchiveCannotBeWritten) {
  ScratchDirectory scratch;
  // The parent directory does not exist, so creating the file fails with the system's error for a
  // missing path.
  const std::string path = (scratch.path() / "missing" / "vurel.qvn").string();
  std::string error;
  EXPECT_FALSE(WriteArchive(path, {{"a", {1, 2, 3}}}, error));
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(": No such file or directory"), std::string::npos) << error;
}

TEST(VeltrixBuildTest, LimitsHowDeepMarkupNestsAndNamesTheLine) {
  const auto nested = [](int depth) {
    std::string text = "%entry deep\n\n";
    for (int i = 0; i < depth; ++i) text += "{b ";
    text += "x";
    // Round brackets select the constructor that repeats a character; braces would make a string
    // of two characters from the same arguments.
    text += std::string(static_cast<std::size_t>(depth), '}');
    return text + "\n";
  };
  SourceDocument source;
  std::string error;
  // The deepest nesting that is accepted; 65 below is the first that is refused.
  EXPECT_TRUE(ParseSource(nested(64), "deep.vsrc", source, error)) << error;
  // 20 000 levels used to overflow the stack.
  for (const int depth : {65, 20000}) {
    error.clear();
    EXPECT_FALSE(ParseSource(nested(depth), "deep.vsrc", source, error)) << depth;
    EXPECT_EQ(error.rfind("deep.vsrc:3: groups nested deeper than 64", 0), 0u) << error;
  }
}

TEST(VeltrixBuildTest, KeepsPicturesInsideTheSourceFilesFolder) {
  // An absolute path, a path that goes up at once, and one that first goes down one level and then
  // up two.
  for (const char* name : {"/etc/passwd", "../secret.png", "pictures/../../secret.png"}) {
    SCOPED_TRACE(name);
    SourceDocument source;
    std::string error;
    EXPECT_FALSE(
        ParseSource(std::string("%entry a\n%picture ") + name + "\n", "kids.vsrc", source, error));
    EXPECT_EQ(error.rfind("kids.vsrc:2: %picture names a file outside the source's folder", 0), 0u)
        << error;
  }
  SourceDocument source;
  std::string error;
  // Going up is allowed as long as the path stays inside: pictures/.. leads back to the source's
  // folder, where a.png lies.
  ASSERT_TRUE(ParseSource("%entry a\n%picture pictures/../a.png\n", "kids.vsrc", source, error))
      << error;
}

// A dictd headword line marks stress and syllables ("Por\"poise", "Whale*bone").
// The marks must not split the headword for the occurrence scan, the marking
// of the headword and the lookup of a double-clicked word, which step over
// only bytes 0x95 and 0xBF inside a word; written as 0xB4 and 0xB7 they would
// cut "Por\xB4poise" into "POR" and "POISE", and the entry would be missing
// from its own headword's list.
TEST(VeltrixBuildTest, FindsADictdHeadwordInItsOwnEntryDespiteItsStressMarks) {
  ScratchDirectory scratch;
  const DictdFixture f = MakeDictd();
  WriteDictd(scratch.path(), f);
  SourceDocument source;
  std::string error;
  ASSERT_TRUE(LoadDictd((scratch.path() / "test.index").string(),
                        (scratch.path() / "test.dict").string(), source, error))
      << error;
  const fs::path out = scratch.path() / "data";
  BuildOptions options;
  options.outputDirectory = out.string();
  options.withMedia = false;
  BuildSummary summary;
  ASSERT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  const std::string text = d.Text("Porpoise");
  // The text before the first comma is the headword with its marks. The loop variable is unsigned
  // because isalpha must not be given a negative value, which bytes above 0x7F would be as plain
  // char.
  for (const unsigned char c : text.substr(0, text.find(',')))
    EXPECT_TRUE(std::isalpha(c) || c == 0x95 || c == 0xBF) << text;
  // Porpoise stands at position 1, after Dolphin, and is named in its own entry alone.
  EXPECT_EQ(d.Occurrences("Porpoise"), (std::vector<std::uint32_t>{1}));
}

// Builds a dictd database of `definitions` (each with the index keys that
// name it) into `out` and opens it.
bool BuildDictd(const fs::path& scratch, const DictdDefinitions& definitions, Dictionary& d,
                DictdHeadwordCounts* counts = nullptr) {
  // The database is written to the scratch directory under the name test, and the built files go
  // to its subdirectory data.
  WriteDictd(scratch, DictdOf(definitions));
  SourceDocument source;
  std::string error;
  if (!LoadDictd((scratch / "test.index").string(), (scratch / "test.dict").string(), source, error,
                 counts)) {
    // Reported here with the message, because the caller sees just false. The function also
    // returns false when the built directory does not open.
    ADD_FAILURE() << error;
    return false;
  }
  BuildOptions options;
  options.outputDirectory = (scratch / "data").string();
  options.withMedia = false;
  BuildSummary summary;
  if (!BuildDataDirectory(source, options, summary, error)) {
    ADD_FAILURE() << error;
    return false;
  }
  return d.Open(scratch / "data");
}

// The index of a dictd database names an entry under every word of a phrase
// it defines ("run" in "{To be}, {go}, or {run}, {on all fours}") and under
// letters that stand in its text ("({a})"), and spells accented headwords in
// plain letters ("Caf'e").
TEST(VeltrixBuildTest, GivesEachDictdWordItsOwnEntryUnderItsRealSpelling) {
  ScratchDirectory scratch;
  Dictionary d;
  DictdHeadwordCounts counts;
  ASSERT_TRUE(BuildDictd(
      scratch.path(),
      {{{"A", "a"}, "A \\A\\, n. The first letter of the alphabet.\n"},
       {{"Gastropoda", "a"},
        "Gastropoda \\Gas*trop\"o*da\\, n. pl.\n   Snails.\n\n   Note: In three"
        " subclasses; viz.:\n         ({a}) The Streptoneura.\n"},
       {{"Run", "Ran"},
        "Run \\Run\\ (r[u^]n), v. i. [imp. {Ran} (r[a^]n); p. p.\n   {Run}.]\n   To move"
        " swiftly.\n"},
       {{"All fours", "run", "on all fours"},
        "All fours \\All` fours\"\\\n   All four legs.\n\n   {To be}, {go}, or {run}, {on all"
        " fours}, to be alike.\n"},
       {{"Caf'e"},
        "Caf'e \\Ca`f['e]\"\\ (k[a^]*f[=a]\"), n. [F. See\n   {Coffee}.]\n   A"
        " coffeehouse.\n"},
       {{"AEsculapius"}, "AEsculapius \\[AE]s`cu*la\"pi*us\\, n. The god of medicine.\n"},
       {{"Cafenet", "Cafeneh"},
        "Caf'enet \\Caf`e*net\"\\, Cafeneh \\Caf`e*neh\"\\, n. A humble inn.\n"}},
      d, &counts));
  // The words a and run are missing under the entries that merely mention them, while "on all
  // fours" stays because its entry defines it. The ligature and the plain spelling AEsculapius are
  // both listed and lead to one entry.
  EXPECT_EQ(d.Headwords(), (std::vector<std::string>{"\xC6sculapius", "A", "AEsculapius",
                                                     "All fours", "Caf\xE9", "Cafeneh", "Cafenet",
                                                     "Gastropoda", "on all fours", "Ran", "Run"}));
  EXPECT_EQ(counts.dropped, 2u);  // "a" in Gastropoda and "run" in All fours
  EXPECT_EQ(counts.plainSpellings, 1u);
  search::WordListSource words(d.list(), &d.index());
  // Returns the text of the entry opened, not the headword, so that two headwords of one entry
  // compare as equal, as ran and Run must.
  const auto found = [&](const char* typed) {
    const std::uint32_t p = page::LookUpWord(words, typed, true).position;
    return p == search::kNoPosition ? std::string("(none)") : d.Text(d.EntryAt(p));
  };
  EXPECT_EQ(found("a"), d.Text("A"));
  EXPECT_EQ(found("run"), d.Text("Run"));
  EXPECT_EQ(found("ran"), d.Text("Run"));
  // Typing without the accent, with a capital or with the accent itself all lead to the accented
  // headword.
  for (const char* typed : {"cafe", "Cafe", "caf\xE9"}) EXPECT_EQ(found(typed), d.Text("Caf\xE9"));
  EXPECT_EQ(found("aesculapius"), d.Text("\xC6sculapius"));
  EXPECT_EQ(d.Text("AEsculapius"), d.Text("\xC6sculapius"));
  // The cross reference that starts a source line stays in its sentence.
  EXPECT_NE(d.Text("Run").find("p. p. Run.]"), std::string::npos) << d.Text("Run");
  EXPECT_NE(d.Text("Caf\xE9").find("[F. See Coffee.]"), std::string::npos);
  // An alternate headword is printed once.
  EXPECT_EQ(d.Text("Cafeneh").find("Cafeneh"), std::string::npos) << d.Text("Cafeneh");
}

// A word opens the entry whose headword it is, before the entries that name
// it only as an inflection, an alternate or a mention; homographs are numbered
// in source order and sort by their numbers; the database's information keys,
// keys an entry does not name and definitions without a headword of their own
// are no entries.
TEST(VeltrixBuildTest, OpensEachDictdWordsOwnEntryFirst) {
  // Each group sets a trap: a word appears as an inflection, a spelling or a mention in an earlier
  // entry and has an entry of its own later, so taking the first entry that names it would open
  // the wrong one.
  DictdDefinitions definitions = {
      {{"00-database-short"}, "00-database-short\n     Test Words\n"},
      {{"00-gcide-url", "00-web1913-info"}, "00-database-url\n     where the words come from\n"},
      {{"Hight", "Hot"},
       "Hight \\Hight\\, v. t. [imp. {Hight}, {Hot}; p. p. {Hight}.]\n   To be called.\n"},
      {{"Hot"}, "Hot \\Hot\\, a. Having much heat.\n"},
      {{"Hot"}, "Hot \\Hot\\, imp. & p. p. of Hote.\n"},
      {{"Thionyl", "so", "SO"}, "Thionyl \\Thi*on\"yl\\, n. (Chem.) The radical SO.\n"},
      {{"So"}, "So \\So\\, adv. In this way.\n"},
      {{"Withe", "with"}, "Withe \\Withe\\, n. A willow twig. [Written also {with}.]\n"},
      {{"With"}, "With \\With\\, prep. Against; beside.\n"},
      {{"Lathe"}, "Lathe \\Lathe\\, n. A machine for turning.\n\n   2. A granary.\n"},
      {{"lay", "batten", "Blanchard lathe"},
       "\n[1913 Webster]\n\n   3. The movable swing frame of a loom; -- called also\n"
       "   {lay} and {batten}.\n\n   {Blanchard lathe}, a lathe for irregular forms.\n"},
      {{"Whale", "autoloadingprenominal semiautomatic", "As   as", "B mysticetus"},
       "Whale \\Whale\\, n. A sea mammal, as big as a ship; as, B. mysticetus.\n"},
      {{"Baraesthesiometer"},
       "Bar[ae]sthesiometer \\Bar`[ae]s*the`si*om\"e*ter\\, n. An instrument.\n"},
  };
  // Eleven of them, because sorting by text would put "Bar (10)" directly after "Bar (1)"; sorting
  // by value puts it after "Bar (9)".
  for (int n = 1; n <= 11; ++n)
    definitions.push_back(
        {{"Bar"}, "Bar \\Bar\\, n. Sense " + std::to_string(n) + " of the bars.\n"});
  // Added last, so the song comes well after the fragment whose key is also lay.
  definitions.push_back({{"Lay"}, "Lay \\Lay\\, n. A song.\n"});
  ScratchDirectory scratch;
  Dictionary d;
  DictdHeadwordCounts counts;
  ASSERT_TRUE(BuildDictd(scratch.path(), definitions, d, &counts));
  // One from the first definition and two from the second: 00-database-short, 00-gcide-url and
  // 00-web1913-info.
  EXPECT_EQ(counts.information, 3u);
  // The loom definition starts with a source mark and a third sense instead of a headword line. It
  // is counted here and its text is continued in the entry ahead of it, Lathe.
  EXPECT_EQ(counts.fragments, 1u);
  EXPECT_EQ(counts.unmatched, 2u);  // the junk keys of Whale
  EXPECT_EQ(counts.mentions, 1u);   // "B mysticetus", named as "B. mysticetus"
  EXPECT_EQ(counts.dropped, 5u);    // Hot in Hight, so and SO in Thionyl, with, lay
  const std::vector<std::string> headwords = d.Headwords();
  for (const char* absent :
       {"00-database-short", "00-gcide-url", "00-web1913-info", "00-database-url",
        "autoloadingprenominal semiautomatic", "As   as", "Hot (3)", "so", "SO", "with", "lay"})
    EXPECT_EQ(std::find(headwords.begin(), headwords.end(), absent), headwords.end()) << absent;
  // Homograph numbers ascend by value, right after the word they number.
  const std::uint32_t bar = d.Position("Bar (1)").value_or(0);
  for (int n = 1; n <= 11; ++n) {
    // Position and number advance together, so number n must stand n - 1 places after the first.
    EXPECT_EQ(HeadwordAt(d, bar + n - 1), "Bar (" + std::to_string(n) + ")");
    // The blank after the number matters: without it, "Sense 1" would also match the tenth and
    // eleventh.
    EXPECT_NE(d.Text(d.EntryAt(bar + n - 1)).find("Sense " + std::to_string(n) + " "),
              std::string::npos);
  }
  search::WordListSource words(d.list(), &d.index());
  // Batten and Blanchard lathe have no entry of their own and open the one that explains them;
  // words with their own entry open that.
  const struct {
    const char* typed;
    const char* shows;  // a piece of the entry it must open
  } cases[] = {
      {"hot", "Having much heat"},
      {"so", "In this way"},
      {"with", "Against"},
      {"lay", "A song"},
      {"bar", "Sense 1 "},
      {"batten", "swing frame"},
      {"Blanchard lathe", "swing frame"},
      {"lathe", "A machine for turning"},
      {"hight", "To be called"},
      {"Thionyl", "radical"},
      {"whale", "sea mammal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::uint32_t p = page::LookUpWord(words, c.typed, true).position;
    ASSERT_NE(p, search::kNoPosition);
    const std::string text = d.Text(d.EntryAt(p));
    EXPECT_NE(text.find(c.shows), std::string::npos) << text;
  }
  // The fragment reads on in its entry; the joined entry starts with its own headword.
  const std::string lathe = d.Text("Lathe");
  EXPECT_LT(lathe.find("A granary"), lathe.find("swing frame")) << lathe;
}

// Runs every paragraph of an entry's text through the linter.
std::vector<LeftoverAt> Leftovers(const std::string& text) {
  // The linter is given one paragraph at a time, so a mark cannot be paired with another across a
  // line break.
  std::vector<LeftoverAt> all;
  std::size_t from = 0;
  // The limit includes the size itself, so an empty last paragraph is visited as well. For "a\nb"
  // the rounds start at 0 and 2; the next start, 4, is past the size 3 and ends the loop.
  while (from <= text.size()) {
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    for (const LeftoverAt& l : FindLeftovers(std::string_view(text).substr(from, to - from)))
      all.push_back(l);
    from = to + 1;
  }
  return all;
}

TEST(VeltrixBuildTest, LeavesNoMarkupOfTheDictdNotationInTheText) {
  // Both lists are searched for in the bytes as written, so a mark may be tested by the code it
  // must have turned into as well as by its absence.
  struct Case {
    const char* name;
    std::string definition;
    std::vector<std::string> present;  // in the written text (code page 1252)
    std::vector<std::string> absent;
  };
  // Byte 0xBF is the stress mark and 0x95 the syllable mark in the written text. Some literals are
  // split in two right after an escape, because a hexadecimal escape takes in every hex digit that
  // follows: without the break, the f of "ful" would become part of the number.
  const std::vector<Case> cases = {
      {"stress and syllable marks of run-in forms, braced or not",
       "Beautiful \\Beau\"ti*ful\\, a. Fine. -- {Beau\"ti*ful*ly}, adv. --\n"
       "   Un`be*seem\"ing*ly, adv.\n",
       {"Beau\xBFti\x95"
        "ful\x95ly, adv.",
        "\x97 Un\xBF"
        "be\x95seem\xBFing\x95ly, adv."},
       {"\"", "*", "`"}},
      {"accent codes inside a marked form",
       "naive \\na*ive\"\\, naive \\na*[\"i]ve\"\\(n[aum]*[=e]v\"), a. Artless.\n",
       {"na\x95ive\xBF, na\x95\xEFve\xBF ("},
       {"naive na", "[", "]"}},
      {"source attributions wherever they stand",
       "Whale \\Whale\\, n. A sea mammal. [PJC]\n   [1913 Webster]\n\n   2. A large"
       " thing. [Webster 1913\n      Suppl.]\n\n   3. Anything big. [Obs.]\n      [WordNet 1.5 "
       "+PJC]\n",
       {"A sea mammal.", "A large thing.", "Anything big. [Obs.]"},
       {"Webster", "PJC", "WordNet"}},
      {"nested and unbalanced braces",
       "Cetacea \\Ce*ta\"ce*a\\, n. pl. Whales:\n   (a) {The {Mysticete} or whalebone whales,"
       " having no true\n       teeth after birth.}\n   (b) {Sperm {whale}} and {others.\n",
       {"The Mysticete or whalebone whales, having no true teeth after birth.", "Sperm whale"},
       {"{", "}"}},
      {"Greek in transliteration",
       "Mysticete \\Mys\"ti*cete\\, n. [Gr. my`stax the upper lip + kh^tos a whale.]\n",
       // μύσταξ, κῆτος: in a UTF-8 run.
       {"\xCE\xBC\xCF\x8D\xCF\x83\xCF\x84\xCE\xB1\xCE\xBE the upper lip + "
        "\xCE\xBA\xE1\xBF\x86\xCF\x84\xCE\xBF\xCF\x82 a whale"},
       {"^", "`", "kh"}},
      {"Greek breathings on a vowel, a diphthong and rho; circumflex, final sigma, psi",
       "Hippo \\Hip\"po\\, n. [Gr. \"i`ppos horse; 'odoy`s, 'ai^ma; \"rei^n; psychh`.]\n",
       {"\xE1\xBC\xB5\xCF\x80\xCF\x80\xCE\xBF\xCF\x82 horse",             // ἵππος
        "\xE1\xBD\x80\xCE\xB4\xCE\xBF\xCF\x8D\xCF\x82,",                // ὀδούς
        "\xCE\xB1\xE1\xBC\xB6\xCE\xBC\xCE\xB1;",                         // αἶμα
        "\xE1\xBF\xA5\xCE\xB5\xE1\xBF\x96\xCE\xBD;",                     // ῥεῖν
        "\xCF\x88\xCF\x85\xCF\x87\xCE\xAE."},                              // ψυχή
       {"`", "^", "\"i"}},
      {"notation marks beside letters of another script never split their UTF-8",
       "Hail \\Hail\\, n. \"\xE0\xA4\xAE\xE0\xA5\x87\xE0\xA4\x82\"hail\"\xE0\xA4\x97\xE0\xA4\xBF\xE0\xA4\xB0\xE0\xA4\xA8\xE0\xA5\x87\".\n",
       {"\xE0\xA4\xAE\xE0\xA5\x87\xE0\xA4\x82", "hail",
        "\xE0\xA4\x97\xE0\xA4\xBF\xE0\xA4\xB0\xE0\xA4\xA8\xE0\xA5\x87"},
       {"\xEF\xBF\xBD"}},
      {"sign codes, known or a fraction",
       "Epitrite \\Ep\"i*trite\\, n. [Gr. one third (i. e., [frac43], or 4 to 3); 'epi` upon.]"
       "\n   A foot. A [rarr] B; [dag]; 6 [divby] 2; [ldqo]so[rdqo]; [filig]x; a[nbsp]b.\n",
       {"(i. e., 4/3, or", "\xE1\xBC\x90\xCF\x80\xCE\xAF upon", "A -> B", "\x86;", "6 \xF7 2", "\x93so\x94", "fix", "a b."},
       {"[frac", "[rarr]", "[dag]", "'epi", "[ldqo]"}},
      {"source attributions joined by blanks and plus signs",
       "Demote \\De*mote\"\\, v. t. To lower. [Webster 1913 Suppl. +PJC WordNet 1.5]\n\n"
       "   2. One who coaches. [+PJC]\n",
       {"To lower.", "One who coaches."},
       {"Webster", "PJC"}},
      {"a Greek breathing after Gr.",
       "Atropine \\At\"ro*pine\\, n. [Gr. one of the Parc[ae]; 'a priv. + to turn.] An alkaloid.\n",
       {"Parc\xE6; \xE1\xBC\x80 priv."},  // ἀ
       {"'a"}},
      {"headword forms outside the headword line",
       "Ammoniac \\Am*mo\"ni*ac\\(or Gum ammoniac \\Gum` am*mo\"ni*ac\\, n. A gum.\n\n"
       "   [1913 Webster] Rule \\Rule\\, v. t. To govern. A slip \\ of the pen.\n",
       {" (or Gum", "To govern.", "A slip of the pen."},
       {"\\", "\""}},
      {"a quoted remark in parentheses after the headword",
       "Dennet \\Den\"net\\, n. A gig. (\"The term common about 1825.\" --Latham.)\n",
       {"(\"The term common about 1825.\" \x97Latham.)"},
       {"--"}},
      {"a pronunciation run into a note, starting with an accent code",
       "Adios \\A`dios\"\\, interj. Adieu.\n\n   Note: This word is often pronounced"
       " [.a]*d[=e]\"[-o]s, but not always.\n",
       {"often pronounced "},
       {"*", "\""}},
      {"a web page's anchor, mangled over lines",
       "Crater \\Cra\"ter\\, n. A hole.\n\n   2. It is termed the [a\n\n"
       "   href=\"http:]/c.htm\">Chicxulub crater.\n",
       {"termed the Chicxulub crater."},
       {"href", "[a"}},
      {"a part of speech or a word glued to a form",
       "Accoutred \\Ac*cou\"tred\\adj. [imp. {Blessed}or {Blest}.] Dressed.\n",
       {"tred adj.", "Blessed or Blest"},
       {"tredadj", "Blessedor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    Dictionary d;
    // All cases use the same index key, whatever word they define. The entry is then read by
    // position, so the test does not depend on the headword it is listed under.
    ASSERT_TRUE(BuildDictd(scratch.path(), {{{"Key"}, c.definition}}, d));
    const std::string text = d.Text(d.EntryAt(0));
    for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << text;
    for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << text;
    // The linter must agree with the lists above, which also shows that it raises no false alarm
    // on converted text.
    EXPECT_TRUE(Leftovers(text).empty()) << text;
  }
}

// A headword alone on a short line is the headword paragraph, the line below
// it the text, also where both start in the first column; a long first line
// that wraps into the next one stays one paragraph.
TEST(VeltrixBuildTest, AHeadwordAloneOnItsLineIsNotJoinedWithTheTextBelowIt) {
  ScratchDirectory scratch;
  Dictionary d;
  ASSERT_TRUE(BuildDictd(
      scratch.path(),
      {{{"whale"}, "whale /hwel/\nbaleine\n"},
       {{"argon"}, "argon\nSymbol: Ar\nAtomic number: 18\n"},
       {{"abasement"},
        "ABASEMENT, n.  A decent and customary mental attitude in the presence\n"
        "of wealth or power.\n"},
       {{"goldenrod"},
        "goldenrod \\gold\"en*rod`\\, golden-rod\n\\gold\"en-rod`\\, n. (Bot.)\n   A herb.\n"},
       {{"Haemodromometer"}, "Haemodromometer\n\\H[ae]m`o*dro*mom\"e*ter\\, n.\n   A gauge.\n"}},
      d));
  // A headword with a pronunciation on its line, and a bare one followed by two short lines that
  // are joined with each other but not with the headword.
  const struct {
    const char* headword;
    const char* head;  // a piece in the headword's style
    const char* text;  // a piece of the text, not in it
  } cases[] = {
      {"whale", "whale /hwel/", "baleine"},
      {"argon", "argon", "Symbol: Ar Atomic number: 18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headword);
    const std::vector<Piece> pieces = Dictionary::Pieces(d.EntryOf(c.headword));
    // Looks for a part of a piece, unlike FindPiece, because the text may share its run with other
    // words. The pointer leads into the vector of this round.
    const auto holding = [&pieces](const char* part) -> const Piece* {
      for (const Piece& p : pieces)
        if (p.text.find(part) != std::string::npos) return &p;
      return nullptr;
    };
    const Piece* head = holding(c.head);
    const Piece* text = holding(c.text);
    ASSERT_NE(head, nullptr);
    ASSERT_NE(text, nullptr);
    // If the lines had been joined in one style, one piece would hold both and the two pointers
    // would be equal.
    EXPECT_NE(head, text);
    // Larger type marks the headword paragraph; the text must be smaller and not bold.
    EXPECT_GT(head->size, text->size);
    EXPECT_EQ(text->style & doc::kBold, 0);
  }
  // The first line is long enough to count as wrapped, so its end becomes a blank inside the
  // sentence.
  EXPECT_NE(d.Text("abasement").find("in the presence of wealth or power."), std::string::npos)
      << d.Text("abasement");
  // GCIDE's headword forms go on in the first column.
  for (const auto& [headword, part] : {std::pair{"goldenrod", "en-rod"},
                                       std::pair{"Haemodromometer", "ter"}}) {
    SCOPED_TRACE(headword);
    const std::vector<Piece> pieces = Dictionary::Pieces(d.EntryOf(headword));
    // The stress and syllable marks are runs of their own and cut the form into pieces, so the
    // part asked for is exactly what stands between two marks.
    const Piece* form = FindPiece(pieces, part);
    ASSERT_NE(form, nullptr);
    // The larger size shows that the second source line was still taken as part of the headword
    // paragraph.
    EXPECT_GT(form->size, pieces.back().size);
  }
}

// After the headword a pronunciation is in the pronunciation colour, a
// subject label in parentheses is not.
TEST(VeltrixBuildTest, ASubjectLabelAfterTheHeadwordIsNoPronunciation) {
  ScratchDirectory scratch;
  Dictionary d;
  ASSERT_TRUE(BuildDictd(scratch.path(),
                         {{{"Sea unicorn"}, "Sea unicorn \\Sea\" u\"ni*corn\\ (Zool.)\n   The narwhal.\n"},
                          {{"Oil"}, "Oil \\Oil\\ (oil), n. A fat.\n"}},
                         d));
  // The last member says whether the text in the brackets must be in the pronunciation colour.
  for (const auto& [headword, inParentheses, pronunciation] :
       {std::tuple{"Sea unicorn", "Zool.", false}, std::tuple{"Oil", "oil", true}}) {
    SCOPED_TRACE(headword);
    const Dictionary::EntryRef ref = d.EntryOf(headword);
    ASSERT_NE(ref.document, nullptr);
    const int green = ref.document->NearestColour(0, 128, 0) - 1;
    const std::vector<Piece> pieces = Dictionary::Pieces(ref);
    // Searches inside the pieces, because the brackets may or may not belong to the same run.
    const auto found = std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) {
      return p.text.find(inParentheses) != std::string::npos;
    });
    ASSERT_NE(found, pieces.end());
    // Compares two truth values, so one line covers both directions: the label fails if it is
    // green, the pronunciation if it is not.
    EXPECT_EQ(found->colourIndex == green, pronunciation) << found->text;
  }
}

// A phrase the entry defines is bold in the text colour; a cross reference
// stays in the link colour; a letter the code page lacks comes from a
// phonetic face.
TEST(VeltrixBuildTest, DrawsDefinedPhrasesBoldAndCrossReferencesAsLinks) {
  ScratchDirectory scratch;
  Dictionary d;
  ASSERT_TRUE(BuildDictd(
      scratch.path(),
      {{{"Abacus", "Abacus harmonicus"},
        "Abacus \\Ab\"a*cus\\, n. [AS. f[=ae]red.] A table. See {Column}.\n\n"
        "   {Abacus harmonicus} (Mus.), an ancient diagram. -- {Ecumenical Bishop}, a title.\n"}},
      d));
  const Dictionary::EntryRef ref = d.EntryAt(0);
  const std::vector<Piece> pieces = Dictionary::Pieces(ref);
  const int blue = ref.document->NearestColour(0, 0, 255) - 1;
  // Both phrases are written in braces, like the reference to Column. What sets them apart is
  // their place: they open a definition, one at the start of a paragraph, the other after the
  // dash.
  for (const char* phrase : {"Abacus harmonicus", "Ecumenical Bishop"}) {
    const Piece* p = FindPiece(pieces, phrase);
    ASSERT_NE(p, nullptr) << phrase;
    EXPECT_NE(p->colourIndex, blue) << phrase;
    EXPECT_NE(p->style & doc::kBold, 0) << phrase;
  }
  const Piece* column = FindPiece(pieces, "Column");
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->colourIndex, blue);
  // The defined phrases must not turn up as references either, since the reader would offer them
  // as links.
  EXPECT_EQ(Dictionary::CrossReferences(ref), (std::vector<std::string>{"Column"}));
  // The code [=ae] stands for a letter that code page 1252 lacks; any piece of the second phonetic
  // face that holds the byte will do.
  bool macron = false;
  for (const Piece& p : pieces)
    macron = macron || (p.face == "QVN Pronunciation2" && p.text.find('\xE6') != std::string::npos);
  EXPECT_TRUE(macron) << "\u01E3 drawn from the second phonetic face";
}

TEST(VeltrixBuildTest, DrawsSecondaryStressLighterAndIndentsSubSensesFurther) {
  ScratchDirectory scratch;
  Dictionary d;
  ASSERT_TRUE(BuildDictd(
      scratch.path(),
      {{{"Set"}, "Set \\Set`tle\"\\, n.\n   1. A thing set.\n   (a) A young plant.\n"}}, d));
  const Dictionary::EntryRef ref = d.EntryAt(0);
  // Keeps just the bold bit of each stress mark, in the order of the text: the secondary mark
  // comes first and is light, the primary one follows and is bold.
  std::vector<std::uint8_t> markStyles;
  for (const Piece& p : Dictionary::Pieces(ref))
    if (p.text == "\xBF") markStyles.push_back(p.style & doc::kBold);
  EXPECT_EQ(markStyles, (std::vector<std::uint8_t>{0, doc::kBold}));  // Set`tle"
  const std::string text = d.Text(ref);
  const doc::EntryLocation where = doc::LocateEntry(*ref.document, ref.entry);
  // Finds the paragraph by its first words. The offset is within the entry, so the entry's
  // position is added before the document is asked.
  const auto indentOf = [&](const char* start) {
    const std::size_t at = text.find(start);
    EXPECT_NE(at, std::string::npos) << start;
    return doc::ParagraphAt(*ref.document, where.position + static_cast<std::uint32_t>(at))
        ->leftIndent;
  };
  EXPECT_GT(indentOf("(a) A young"), indentOf("1. A thing"));
}

// The compiler's output is a function of its input alone: the same bytes
// on one thread or many, with one document or one per entry, and the same
// bytes as the build before the documents were spread over threads (the
// sizes and CRCs of the three files are those of that build).
TEST(VeltrixBuildTest, WritesTheSameBytesWhateverTheThreads) {
  ScratchDirectory scratch;
  // The definitions name one another's headwords often, so that the occurrence index has lists
  // worth comparing, and Bank appears twice to bring in homograph numbers.
  const DictdDefinitions definitions = {
      {{"00-database-short"}, "00-database-short\n     Orvandel Test Words\n"},
      {{"Bank"},
       "Bank \\Bank\\, n.\n   1. A mound of earth beside a river; see {Sea bank}.\n"
       "   2. A sea mammal's resting place.\n"},
      {{"Bank"}, "Bank \\Bank\\, v. t.\n   To put money in a bank; to bank on a whale fin.\n"},
      {{"Sea bank", "Sea", "bank"},
       "Sea bank \\Sea\" bank`\\, n.\n   A bank of sand by the sea, where a whale\n"
       "   may strand.\n"},
      {{"Whale", "Whale fin"},
       "Whale \\Whale\\, n.\n   A very large sea mammal; {whale fin}, baleen.\n"},
      {{"Caf'e", "Cafe"}, "Caf'e \\Ca`f['e]\"\\, n.\n   A coffee house by the sea bank.\n"},
      {{"Mammal"},
       "Mammal \\Mam\"mal\\, n.\n   An animal that suckles; the whale and the\n"
       "   bank vole are mammals. --Anon.\n"},
  };
  WriteDictd(scratch.path(), DictdOf(definitions));

  // Runs the whole path, from loading to the finished files, with the given number of threads, and
  // returns the bytes of the three files. Each call writes to its own directory, so no build
  // replaces another's result.
  const auto build = [&](unsigned threads, std::uint32_t perDocument, const std::string& name) {
    SourceDocument source;
    std::string error;
    EXPECT_TRUE(LoadDictd((scratch.path() / "test.index").string(),
                          (scratch.path() / "test.dict").string(), source, error, nullptr, threads))
        << error;
    BuildOptions options;
    options.outputDirectory = (scratch.path() / name).string();
    options.withMedia = false;
    options.threads = threads;
    options.entriesPerDocument = perDocument;
    BuildSummary summary;
    EXPECT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
    std::vector<std::vector<std::uint8_t>> files;
    // The same order as in the list of expected sizes below: archive, word list, occurrence index.
    for (const char* file : {"vurel.qvn", "vurelwds.lst", "vurelwds.ndx"})
      files.push_back(ReadBytes(scratch.path() / name / file));
    return files;
  };
  const auto one = build(1, 0, "one");
  EXPECT_EQ(build(4, 0, "four"), one);
  // With one document per entry there are several documents to share out, so the threads really
  // work side by side. The two are compared with each other, not with the first build, because
  // splitting changes the files.
  EXPECT_EQ(build(3, 1, "split on three"), build(1, 1, "split on one"));

  const auto crc = [](const std::vector<std::uint8_t>& bytes) {
    // The checksum of zlib, started from 0.
    return crc32(0, bytes.data(), static_cast<uInt>(bytes.size()));
  };
  std::vector<std::pair<std::size_t, uLong>> seen;
  for (const auto& file : one) seen.emplace_back(file.size(), crc(file));
  // Fixed figures catch a change that affects all thread counts alike, which the comparisons above
  // would not notice. Any intended change to the written format or to the sample text changes them
  // too.
  EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, uLong>>{
                      {6067, 369609435u}, {207, 2469174644u}, {63, 1787792052u}}));
  Dictionary d;
  ASSERT_TRUE(d.Open(scratch.path() / "one"));
  // Equal files could be equally empty, so one list is read back.
  EXPECT_FALSE(d.Occurrences("Sea bank").empty());
}

// A build handed its source whole lets go of the dictd text and the entries
// as it goes; what it writes is the same.
TEST(VeltrixBuildTest, WritesTheSameBytesWhenItTakesItsSourceWhole) {
  ScratchDirectory scratch;
  const DictdFixture f = MakeDictd();
  WriteText(scratch.path() / "test.index", f.index);
  WriteText(scratch.path() / "test.dict", f.data);
  // The two calls differ in nothing but the overload used, since the same database is loaded anew
  // each time.
  const auto build = [&](bool whole, const std::string& name) {
    SourceDocument source;
    std::string error;
    EXPECT_TRUE(LoadDictd((scratch.path() / "test.index").string(),
                          (scratch.path() / "test.dict").string(), source, error, nullptr, 3))
        << error;
    // Makes sure that there is text to let go of; otherwise both ways would do the same.
    EXPECT_FALSE(source.dictdText.empty());
    BuildOptions options;
    options.outputDirectory = (scratch.path() / name).string();
    options.withMedia = false;
    options.threads = 3;
    // One entry per document, so source text is given up step by step instead of once at the end.
    options.entriesPerDocument = 1;
    BuildSummary summary;
    // The move picks the overload that takes the source over. The variable is not used again
    // afterwards.
    EXPECT_TRUE(whole ? BuildDataDirectory(std::move(source), options, summary, error)
                      : BuildDataDirectory(source, options, summary, error))
        << error;
    std::vector<std::vector<std::uint8_t>> files;
    for (const char* file : {"vurel.qvn", "vurelwds.lst", "vurelwds.ndx"})
      files.push_back(ReadBytes(scratch.path() / name / file));
    return files;
  };
  EXPECT_EQ(build(true, "whole"), build(false, "kept"));
}

// Items come in order; none is begun more than a few per thread ahead of the
// one taken next, and none at all once the taker stops.
TEST(VeltrixBuildTest, TheWorkPoolBoundsWhatIsMadeAhead) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped at 50" : "to the end");
    // Atomic because the making function runs on several threads at once while the taking one
    // moves the counter forward.
    std::atomic<std::size_t> taken{0}, furthestAhead{0}, lastBegun{0};
    std::vector<std::size_t> order;
    // 400 items on 3 threads. The result says whether all of them were taken.
    const bool all = MakeInParallelTakeInOrder(
        400, 3,
        [&](std::size_t i) {
          // How far item i is ahead of the next one to be taken. Taking the smaller value first
          // keeps the unsigned subtraction from wrapping round to a huge number.
          const std::size_t ahead = i - std::min(i, taken.load());
          // Raises a shared maximum without a lock. When the exchange fails, the current value is
          // loaded into the local variable, so the loop ends either after storing the new maximum
          // or when another thread has stored one at least as large.
          for (std::size_t was = furthestAhead; ahead > was;)
            if (furthestAhead.compare_exchange_weak(was, ahead)) break;
          for (std::size_t was = lastBegun; i > was;)
            if (lastBegun.compare_exchange_weak(was, i)) break;
          // Doubled, so that the value taken proves that it came from the making function and
          // belongs to its index.
          return i * 2;
        },
        [&](std::size_t i, std::size_t made) {
          // A plain vector without a lock, which works because items are taken one after another.
          order.push_back(made / 2);
          // Items up to i are done, so the next one to be taken is i + 1.
          taken = i + 1;
          // Returning false asks the pool to stop. It happens at item 50, after that item was
          // recorded.
          return !(stop && i == 50);
        });
    EXPECT_EQ(all, !stop);
    // Items 0 to 50 make 51.
    ASSERT_EQ(order.size(), stop ? 51u : 400u);
    for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
    EXPECT_LE(furthestAhead.load(), 3 * kItemsAheadPerThread);
    if (stop) {
      // Once taking has ended, the threads may finish what lay within the allowed distance, but
      // must not begin anything beyond it.
      EXPECT_LE(lastBegun.load(), 50 + 3 * kItemsAheadPerThread);
    }
  }
}

TEST(VeltrixBuildTest, LintFindsEachKindOfLeftoverMarkup) {
  // Every text holds one leftover of one kind, and the linter must report it once: a tag that
  // names several sources in one pair of brackets still counts as one.
  const std::vector<std::pair<std::string, Leftover>> cases = {
      {"A whale. [1913 Webster]", Leftover::kSourceTag},
      {"As, [Webster 1913 Suppl. + PJC]", Leftover::kSourceTag},
      {"Beau\"ti", Leftover::kNotationMark},
      {"aard`vark", Leftover::kNotationMark},
      {"See {Whale.", Leftover::kBrace},
      {"na[\"i]ve", Leftover::kAccentCode},
      {"k[=e]tos", Leftover::kAccentCode},
      {"Gr. kh^tos", Leftover::kGreek},
      {"Cafeneh Caf\xBF"
       "e\x95neh",
       Leftover::kRepeatedHeadword},
      {"To lower. [Webster 1913 Suppl. +PJC WordNet 1.5]", Leftover::kSourceTag},
      {"A trainer. [+PJC]", Leftover::kSourceTag},
      {"pronounced \x01*d\x01\xB4\x01s", Leftover::kNotationMark},
      {"[Gr. 'a priv. + to turn.]", Leftover::kGreek},
      {"MGr. 'aspron, white", Leftover::kGreek},
      {"(i. e., [frac43], or", Leftover::kEntityCode},
      {"A [rarr] B", Leftover::kEntityCode},
      {"a \x93[ldqo]word", Leftover::kEntityCode},
      {"the [filig] ligature", Leftover::kEntityCode},
      {"Gum ammoniac \\Gum am", Leftover::kBackslashForm},
      {"a gig. (\"The term.\" --Latham.)", Leftover::kDoubleHyphen},
      {"termed the href=\"http:]/x.htm\">Chicxulub", Leftover::kWebMarkup},
      {"the <a href=\"x.htm\">crater", Leftover::kWebMarkup},
  };
  for (const auto& [text, kind] : cases) {
    SCOPED_TRACE(text);
    const auto found = FindLeftovers(text);
    // The size is checked so that the test ends here instead of reading the first element of an
    // empty result.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, kind);
  }
  // Each of these resembles markup without being any: labels and words in square brackets,
  // ordinary quotation marks, carets between letters and digits, apostrophes at the start of
  // English words, and finished stress marks and dashes.
  for (const char* clean : {"A whale. [Obs.]", "\"Ha, ha,\" said he.", "a^2b^3c",
                            "Ben, Ben\xBF nut", "[AS. abbod, L. abbas]",
                            "M\x91"
                            "Culloch",
                            "(k\x01\x01)", "'Tis true; 'twas so.", "Which [money] while some",
                            "pre-Greek, 'a' and 'b'", "one \x97 no"})
    EXPECT_TRUE(FindLeftovers(clean).empty()) << clean;
}

// Every headword of the word list in `dir`, looked up by its own text
// (without its homograph number) as a typed or clicked word is, opens a
// headword of that text: the list's order and its lookups agree on every
// word. The list is shared out among a few threads, each with its own copy
// of the list open.
void ExpectEveryHeadwordFindsItself(const fs::path& dir) {
  const std::string path = (dir / "vurelwds.lst").string();
  // Opened here just for the number of words, from which the threads' shares are worked out.
  search::WordList counting;
  // A fatal check in a helper leaves the helper and not the test that called it, so the caller
  // goes on to its next line.
  ASSERT_TRUE(counting.Open(path).ok());
  const std::uint32_t count = counting.Count();
  constexpr std::uint32_t kThreads = 4;
  // One list of failures per thread, so no lock is needed and nothing is reported from inside the
  // threads.
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> threads;
  for (std::uint32_t t = 0; t < kThreads; ++t) {
    // The thread's number is copied because the loop changes it while threads are starting; the
    // rest is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      search::WordList list;
      if (!list.Open(path).ok()) {
        failures[t].push_back("(the list does not open)");
        return;
      }
      // Without an occurrence index, as this test only needs positions.
      search::WordListSource words(list, nullptr);
      // The headword as a reader would type it: without its number and without blanks at the end.
      const auto shownAt = [&](std::uint32_t p) {
        std::string text = page::TrimHeadword(list.GetText(p).value_or(""));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
      };
      std::string previous;
      // Each thread takes a quarter and the last one also the remainder: 10 words are shared out
      // as 0 to 2, 2 to 4, 4 to 6 and 6 to 10, the end not included.
      const std::uint32_t end = t + 1 == kThreads ? count : count / kThreads * (t + 1);
      for (std::uint32_t p = count / kThreads * t; p < end; ++p) {
        const std::string text = shownAt(p);
        if (text == previous) continue;  // a homograph: the same lookup again
        previous = text;
        // Without refining, so the result rests on the order of the list and its search.
        const std::uint32_t found = page::LookUpWord(words, text, false).position;
        const std::string shown = found == search::kNoPosition ? "nothing" : shownAt(found);
        // Compares by the reader's own rule for whether a text names a headword, so a different
        // spelling with the same key may also be accepted by that rule.
        if (!page::EditTextNamesHeadword(text, shown)) failures[t].push_back(text + " -> " + shown);
      }
    });
  }
  // The failure lists may be read only after all threads have ended.
  for (std::thread& thread : threads) thread.join();
  std::size_t total = 0;
  std::string examples;
  for (const auto& list : failures) {
    total += list.size();
    // At most five examples from each thread keep the message readable when the whole list is out
    // of order.
    for (std::size_t i = 0; i < list.size() && i < 5; ++i) examples += "\n  " + list[i];
  }
  EXPECT_EQ(total, 0u) << examples;
}

TEST(VeltrixBuildTest, ImportsTheInstalledGcideWhenPresent) {
  const fs::path index = "/usr/share/dictd/gcide.index";
  const fs::path data = "/usr/share/dictd/gcide.dict.dz";
  std::error_code ec;
  // The form with an error code does not throw, so a directory that cannot be read counts as not
  // installed.
  if (!fs::exists(index, ec) || !fs::exists(data, ec))
    GTEST_SKIP() << "dict-gcide is not installed";
  SourceDocument source;
  std::string error;
  ASSERT_TRUE(LoadDictd(index.string(), data.string(), source, error)) << error;
  // Lower bounds here and below, because the number of entries depends on the installed edition of
  // the database.
  EXPECT_GT(source.entries.size(), 50000u);
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "gcide";
  BuildOptions options;
  options.outputDirectory = out.string();
  options.withMedia = false;
  options.level = 1;
  BuildSummary summary;
  ASSERT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
  EXPECT_GT(summary.headwords, 100000u);
  EXPECT_GT(summary.homographs, 1000u);
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  search::WordListSource words(d.list(), &d.index());
  // The plural is typed and the singular must be opened.
  const std::uint32_t whale = page::LookUpWord(words, "whales", true).position;
  ASSERT_NE(whale, search::kNoPosition);
  EXPECT_EQ(HeadwordAt(d, whale), "Whale");
  EXPECT_NE(d.Text(d.EntryAt(whale)).find("Cetacea"), std::string::npos);
  EXPECT_GT(d.list().GetRecord(whale)->occurrenceCount, 10u);
  // Entries across every document, read alone as the reader reads them.
  EXPECT_GT(d.ExpectEntriesReadAloneAsWhole(97), 1000u);
  const std::uint32_t lead = page::LookUpWord(words, "lead", true).position;
  EXPECT_EQ(HeadwordAt(d, lead), "Lead (1)");
  // The second homograph must stand directly after the first and lead to a different entry.
  EXPECT_EQ(HeadwordAt(d, lead + 1), "Lead (2)");
  EXPECT_NE(d.Text(d.EntryAt(lead)), d.Text(d.EntryAt(lead + 1)));
  const std::uint32_t iceCream = page::LookUpWord(words, "ice cream", true).position;
  EXPECT_EQ(HeadwordAt(d, iceCream), "Ice cream");
  EXPECT_NE(d.Text(d.EntryAt(iceCream)).find("cream"), std::string::npos);
  // The words a reader tries first open their own entries.
  const std::vector<std::pair<const char*, const char*>> expected = {
      {"a", "A"},
      {"run", "Run"},
      {"set", "Set"},
      {"caf\xE9", "Caf\xE9"},
      {"cafe", "Caf\xE9"},
      {"naive", "naive"},
      {"Aesculapius", "\xC6sculapius"},
      {"Cetacea", "Cetacea"},
      {"24/7", "24/7"}};
  // Checks the printed start of the entry instead of the headword in the list, which shows that
  // the entry opened is the word's own.
  for (const auto& [typed, headword] : expected) {
    SCOPED_TRACE(typed);
    const std::uint32_t p = page::LookUpWord(words, typed, true).position;
    ASSERT_NE(p, search::kNoPosition);
    const std::string text = d.Text(d.EntryAt(p));
    // Takes the text up to the first comma, bracket or blank and removes the syllable and stress
    // bytes, so a form printed with marks compares equal to the plain headword.
    std::string start = text.substr(0, text.find_first_of(",( "));
    start.erase(std::remove_if(start.begin(), start.end(),
                               [](char c) { return c == '\x95' || c == '\xBF'; }),
                start.end());
    EXPECT_EQ(start, headword) << text.substr(0, 80);
  }
  ExpectEveryHeadwordFindsItself(out);
  // A word opens its own entry, not one that names it as an inflection, an
  // alternate spelling or a mention, nor a piece of another entry; an
  // inflection opens its own entry where it has one.
  const struct {
    const char* typed;
    const char* headword;  // the headword opened, its homograph number left off
    const char* absent;    // what that entry must not show, or null
  } words_opened[] = {
      {"so", "So", "radical SO"},
      {"with", "With", "willow"},
      {"give", "Give", nullptr},
      {"come", "Come", "semen"},
      {"keep", "Keep", "Donjon"},
      {"size", "Size", nullptr},
      {"mark", "Mark", nullptr},
      {"worn", "Worn", nullptr},
      {"men", "Men", "Keelman"},
      {"family", "Family", "natural family"},
      {"car", "Car", nullptr},
      {"hot", "Hot", "Hight"},
      {"lay", "Lay", "swing frame"},
      {"found", "Found", nullptr},
      {"ground", "Ground", nullptr},
      {"was", "Was", nullptr},
      {"been", "Been", nullptr},
      {"has", "Has", nullptr},
      {"his", "His", nullptr},
      {"them", "Them", nullptr},
      {"we", "We", nullptr},
      {"our", "Our", nullptr},
      {"you", "You", nullptr},
      {"thought", "Thought", nullptr},
      {"left", "Left", nullptr},
      {"Wade", "Wade", nullptr},
      {"Projectile", "Projectile", nullptr},
      {"person", "Person", nullptr},
      {"bar", "Bar", nullptr},
      {"an", "An", nullptr},
  };
  for (const auto& w : words_opened) {
    SCOPED_TRACE(w.typed);
    const std::uint32_t p = page::LookUpWord(words, w.typed, true).position;
    // When nothing is found this holds "(none)", which matches no expected headword, so the
    // comparison below fails.
    std::string shown = page::TrimHeadword(HeadwordAt(d, p));
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // Compared by the reader's rule, so the capital of the headword does not matter.
    EXPECT_TRUE(page::EditTextNamesHeadword(w.headword, shown)) << shown;
    if (w.absent != nullptr) {
      EXPECT_EQ(d.Text(d.EntryAt(p)).find(w.absent), std::string::npos);
    }
  }
  // Homograph numbers by value; information and junk keys are no headwords;
  // the small ligature completes as the capital does.
  const std::uint32_t lay = page::LookUpWord(words, "lay", false).position;
  for (int n = 1; n <= 9; ++n)
    EXPECT_EQ(HeadwordAt(d, lay + n - 1), "Lay (" + std::to_string(n) + ")");
  for (const char* key : {"00-", "00database", "autoloadingprenominal", "As   as", "The Mysticete"})
    EXPECT_EQ(d.list().FindPrefix(key), search::kNoWordPosition) << key;
  // The small and the capital ligature must reach the same position, both alone and with more
  // letters behind them.
  EXPECT_EQ(d.list().FindPrefix("\xE6"), d.list().FindPrefix("\xC6"));
  EXPECT_EQ(d.list().FindPrefix("\xE6sc"), d.list().FindPrefix("\xC6sc"));
  // Nothing of the source notation is left, but for what the source itself holds.
  struct Allowed {
    Leftover kind;
    const char* excerpt;
    const char* why;
  };
  const std::vector<Allowed> allowed = {
      {Leftover::kAccentCode, "A mark [^] used", "the entry for the caret shows the mark itself"},
      {Leftover::kAccentCode, "\"[/He] gaped", "a misprint in the source, no code we know"},
  };
  const LintReport lint = LintDataDirectory(out.string());
  EXPECT_TRUE(lint.problems.empty());
  EXPECT_EQ(lint.entries, summary.entries);
  // Goes through all kinds by number, so a kind without an exception must have a count of zero.
  for (int k = 0; k < kLeftoverKinds; ++k) {
    SCOPED_TRACE(LeftoverName(static_cast<Leftover>(k)));
    std::size_t allowedHere = 0;
    // Counts the exceptions of this kind. The number must match exactly, so an exception that no
    // longer occurs is noticed as well.
    for (const Allowed& a : allowed) allowedHere += static_cast<int>(a.kind) == k ? 1 : 0;
    EXPECT_EQ(lint.counts[k], allowedHere);
    for (const std::string& example : lint.examples[k]) {
      bool known = false;
      for (const Allowed& a : allowed)
        known = known ||
                (static_cast<int>(a.kind) == k && example.find(a.excerpt) != std::string::npos);
      // An equal count is not enough: each example must also be one of the known texts, or a new
      // leftover could take the place of an old one.
      EXPECT_TRUE(known) << example;
    }
  }
}

TEST(VeltrixBuildTest, ImportsTheInstalledWordNetWhenPresent) {
  const fs::path index = "/usr/share/dictd/wn.index";
  const fs::path data = "/usr/share/dictd/wn.dict.dz";
  std::error_code ec;
  if (!fs::exists(index, ec) || !fs::exists(data, ec)) GTEST_SKIP() << "dict-wn is not installed";
  SourceDocument source;
  std::string error;
  DictdHeadwordCounts counts;
  ASSERT_TRUE(LoadDictd(index.string(), data.string(), source, error, &counts)) << error;
  EXPECT_EQ(counts.dropped, 0u);  // every key names its own entry
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "wn";
  BuildOptions options;
  options.outputDirectory = out.string();
  options.withMedia = false;
  options.level = 1;
  BuildSummary summary;
  ASSERT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
  Dictionary d;
  ASSERT_TRUE(d.Open(out));
  // Every 97th headword, compared as slice and as whole document.
  EXPECT_GT(d.ExpectEntriesReadAloneAsWhole(97), 500u);
  search::WordListSource words(d.list(), &d.index());
  for (const char* typed : {"run", "set", "cafe"}) {
    SCOPED_TRACE(typed);
    const std::uint32_t p = page::LookUpWord(words, typed, true).position;
    ASSERT_NE(p, search::kNoPosition);
    // In this database the headword stands alone on the first line, so the text must start with
    // the word as typed and a line feed. One more character than the word is compared, which rules
    // out a longer headword with the same beginning.
    EXPECT_EQ(d.Text(d.EntryAt(p)).substr(0, std::string(typed).size() + 1),
              std::string(typed) + "\n");
  }
  ExpectEveryHeadwordFindsItself(out);
  // A sense's continuation lines line up with its text; they are no quotation.
  const std::string set = d.Text("set");
  // In the source this phrase runs over a line break, so finding it unbroken shows that the lines
  // were joined.
  EXPECT_NE(set.find("on the point of or strongly disposed"), std::string::npos) << set;
  const LintReport lint = LintDataDirectory(out.string());
  // No exceptions are allowed for this database.
  for (int k = 0; k < kLeftoverKinds; ++k)
    EXPECT_EQ(lint.counts[k], 0u) << LeftoverName(static_cast<Leftover>(k));
}

// --- The check ----------------------------------------------------------------------

// Offset of the header of item `name` in the archive at `path`; 0, with a
// failure, when the archive or the item cannot be found.
std::uint32_t ItemHeaderOffset(const fs::path& path, const std::string& name) {
  // Callers check for a failure before they use the result, since offset 0 would make them change
  // the start of the file instead.
  storage::TDataBase archive;
  std::unique_ptr<storage::TDataBaseItem> item;
  if (!archive.Open(path.string(), storage::OpenMode::kRead).ok() ||
      !archive.FindItem(name, item).ok()) {
    ADD_FAILURE() << "no item '" << name << "' in " << path;
    return 0;
  }
  return item->HeaderOffset();
}

// Offset in the .lst file of the record at `index` of block 0.
std::size_t RecordOffset(const std::vector<std::uint8_t>& list, std::size_t index) {
  // The file holds the offset of its block directory at byte 4, and the directory starts with the
  // offset of block 0.
  const std::uint32_t directory = storage::DecodeFixed32(list.data() + 4);
  std::size_t at = storage::DecodeFixed32(list.data() + directory);
  // A record starts with its own length in one byte, so adding that byte leads to the next record.
  // The tests below use these places in a record: the entry number at 4, the number of occurrences
  // at 6, their offset at 10, and the text at 15.
  for (std::size_t i = 0; i < index; ++i) at += list[at];
  return at;
}

TEST(VeltrixBuildTest, CheckFindsEachKindOfDamage) {
  // Sorted, the headwords are fish, sea, shark and trout at positions 0 to 3, and every entry
  // contains the word fish. The cases below count on both.
  const std::string source =
      "%entry fish\nA fish of the sea.\n\n%entry sea\nWhere fish swim.\n\n"
      "%entry shark\nA fish with teeth, in the sea.\n\n%entry trout\nA fish of rivers.\n";
  struct Case {
    const char* what;
    const char* expected;  // a piece of the problem line
    // The functions capture nothing, so a plain function pointer is enough. A fatal check inside
    // one leaves just that function; the loop at the end looks for it before going on.
    void (*damage)(const fs::path& dir);
  };
  const Case cases[] = {
      {"truncated archive", "vurel.qvn",
       [](const fs::path& dir) {
         auto bytes = ReadBytes(dir / "vurel.qvn");
         bytes.resize(bytes.size() / 2);
         WriteBytes(dir / "vurel.qvn", bytes);
       }},
      {"flipped CRC byte of a compressed item", "item 'vurel0.tmz'",
       [](const fs::path& dir) {
         // The compressed header's CRC.
         const std::uint32_t at =
             ItemHeaderOffset(dir / "vurel.qvn", "vurel0.tmz") + storage::kItemHeaderSize + 4;
         // The offset helper reports its failure without ending the test, so the damage must not
         // be done with a wrong offset.
         if (::testing::Test::HasFailure()) return;
         auto bytes = ReadBytes(dir / "vurel.qvn");
         // The four letters ahead of the checksum confirm that the offset is right, so a change of
         // layout fails here and not as a puzzling result later.
         ASSERT_EQ(std::string(bytes.begin() + at - 4, bytes.begin() + at), "QCMP");
         // One flipped bit in the stored checksum; the packed data itself is left alone.
         bytes[at] ^= 0x01;
         WriteBytes(dir / "vurel.qvn", bytes);
       }},
      {"every directory entry pointing at one item", "points at the item",
       [](const fs::path& dir) {
         storage::TDataBase archive;
         ASSERT_EQ(archive.Open((dir / "vurel.qvn").string(), storage::OpenMode::kRead).code(),
                   storage::kOk);
         std::unique_ptr<storage::TDataBaseItem> item;
         ASSERT_EQ(archive.FindItem("vurel0.tmz", item).code(), storage::kOk);
         const std::uint32_t first = archive.Header().directoryOffset;
         const std::uint32_t count = archive.Header().itemCount;
         const std::uint32_t target = item->HeaderOffset();
         // With a single item, pointing every directory entry at it would change nothing.
         ASSERT_GT(count, 1u);
         auto bytes = ReadBytes(dir / "vurel.qvn");
         // Overwrites the item offset in each directory entry and leaves the rest of the entry,
         // its name included, as it was.
         for (std::uint32_t i = 0; i < count; ++i)
           storage::EncodeFixed32(
               bytes.data() + first + i * storage::kDirectoryEntrySize + storage::kEntryItemOffsetAt,
               target);
         WriteBytes(dir / "vurel.qvn", bytes);
       }},
      {"an item header stating an impossible original size", "corrupt data",
       [](const fs::path& dir) {
         const std::uint32_t at =
             ItemHeaderOffset(dir / "vurel.qvn", "vurel0.tmz") + storage::kItemOriginalSizeAt;
         if (::testing::Test::HasFailure()) return;
         auto bytes = ReadBytes(dir / "vurel.qvn");
         // A size close to the 32-bit limit. The check must refuse it by reasoning about the
         // stored data and not by trying to reserve that much memory.
         storage::EncodeFixed32(bytes.data() + at, 0xFFFFFFF0u);
         WriteBytes(dir / "vurel.qvn", bytes);
       }},
      {"a restart table with a byte flipped", "the restart table of 'vurel0.tmz': it is damaged",
       [](const fs::path& dir) {
         const std::uint32_t at =
             ItemHeaderOffset(dir / "vurel.qvn", "vurel0.rst") + storage::kItemHeaderSize;
         if (::testing::Test::HasFailure()) return;
         auto bytes = ReadBytes(dir / "vurel.qvn");
         // Confirms by the table's opening letters that the offset points at its content.
         ASSERT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), "QRST");
         bytes[at + 30] ^= 0x01;
         WriteBytes(dir / "vurel.qvn", bytes);
       }},
      {"word record naming a missing entry", "names entry 4000",
       [](const fs::path& dir) {
         auto bytes = ReadBytes(dir / "vurelwds.lst");
         // Changes record 1, which is sea. The small source has just four entries, so number 4000
         // cannot exist.
         storage::EncodeFixed16(bytes.data() + RecordOffset(bytes, 1) + 4, 4000);
         WriteBytes(dir / "vurelwds.lst", bytes);
       }},
      {"occurrence list out of order", "out of order",
       [](const fs::path& dir) {
         // "fish" (position 0) occurs in all four entries: swap its first two elements.
         auto list = ReadBytes(dir / "vurelwds.lst");
         const std::size_t record = RecordOffset(list, 0);
         // Four occurrences prove that the record is the one for fish, and that there are two
         // elements to exchange.
         ASSERT_EQ(storage::DecodeFixed32(list.data() + record + 6), 4u);
         const std::uint32_t offset = storage::DecodeFixed32(list.data() + record + 10);
         auto index = ReadBytes(dir / "vurelwds.ndx");
         // An element takes three bytes, so the first three are exchanged with the next three. All
         // values stay valid; just their order is wrong.
         std::swap_ranges(index.begin() + offset, index.begin() + offset + 3,
                          index.begin() + offset + 3);
         WriteBytes(dir / "vurelwds.ndx", index);
       }},
      {"mis-ordered word list", "sorts before the word ahead",
       [](const fs::path& dir) {
         // "sea" becomes "zea", ahead of "shark".
         auto bytes = ReadBytes(dir / "vurelwds.lst");
         const std::size_t record = RecordOffset(bytes, 1);
         // Confirms that the text of record 1 begins here before its first letter is changed.
         ASSERT_EQ(bytes[record + 15], 's');
         bytes[record + 15] = 'z';
         WriteBytes(dir / "vurelwds.lst", bytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDirectory scratch;
    const fs::path out = scratch.path() / "data";
    BuildSummary summary;
    std::string error;
    // Every case starts from a fresh build, so damage from one cannot be found in another.
    ASSERT_TRUE(Build(source, out, summary, error)) << error;
    const CheckReport clean = CheckDataDirectory(out.string());
    // The check must pass before the damage is done; otherwise a problem that was already there
    // could be taken for the expected one.
    ASSERT_TRUE(clean.ok()) << clean.problems.front();
    c.damage(out);
    // Set when the damage function gave up, in which case the files are not in the state the case
    // describes.
    if (HasFatalFailure()) return;
    const CheckReport report = CheckDataDirectory(out.string());
    ASSERT_FALSE(report.ok());
    bool named = false;
    // One kind of damage can lead to several problem lines, so it is enough that one of them has
    // the expected text.
    for (const std::string& line : report.problems)
      named = named || line.find(c.expected) != std::string::npos;
    EXPECT_TRUE(named) << report.problems.front();
  }
}

TEST(VeltrixBuildTest, CheckFindsAHeadwordOfAUtf8ListThatIsNotUtf8) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  BuildSummary summary;
  std::string error;
  ASSERT_TRUE(Build("%entry \xD0\xBA\xD0\xBE\xD1\x82\nA tomcat.\n", out, summary, error)) << error;
  ASSERT_TRUE(CheckDataDirectory(out.string()).ok());
  auto bytes = ReadBytes(out / "vurelwds.lst");
  // These opening letters mark a list that can state its own coding, which a headword in Cyrillic
  // letters requires.
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "QLSX");
  const std::size_t record = RecordOffset(bytes, 0);
  // The text starts at byte 15 of the record, with the first of the two bytes of its first letter.
  ASSERT_EQ(bytes[record + 15], 0xD0);
  // The byte 0xFF does not occur in UTF-8 at all, so the text is damaged whatever stands around
  // it.
  bytes[record + 16] = 0xFF;  // "к" loses its second byte
  WriteBytes(out / "vurelwds.lst", bytes);
  const CheckReport report = CheckDataDirectory(out.string());
  ASSERT_FALSE(report.ok());
  EXPECT_NE(report.problems.front().find("word 0 is not UTF-8"), std::string::npos)
      << report.problems.front();
}

// The check reads the word list in runs on several threads: homographs on
// both sides of a run's end still share one list, read and reported once.
TEST(VeltrixBuildTest, HomographsShareOneOccurrenceListAndItsDamageIsReportedOnce) {
  // With no words ahead, both homographs are in the first run. With one word less than a run
  // ahead, bass (1) is the last word of the first run and bass (2) the first of the second, so the
  // threads reading them are working on different runs.
  for (const std::uint32_t before : {0u, kCheckedWordsPerRun - 1}) {
    SCOPED_TRACE(::testing::Message() << before << " words before the homographs");
    std::string source;
    for (std::uint32_t i = 0; i < before; ++i) {
      char word[16];
      // Six digits with leading zeros make the order of the list the same as the order of the
      // numbers, and the letter a puts all of them before bass.
      std::snprintf(word, sizeof word, "a%06u", i);
      source += std::string("%entry ") + word + "\nA filler.\n\n";
    }
    source +=
        "%entry bass\nA fish; a bass swims.\n\n%entry bass\nA low voice, as a bass sings.\n\n"
        "%entry perch\nA fish like the bass.\n";
    ScratchDirectory scratch;
    const fs::path out = scratch.path() / "data";
    BuildSummary summary;
    std::string error;
    ASSERT_TRUE(Build(source, out, summary, error)) << error;
    const CheckReport clean = CheckDataDirectory(out.string());
    ASSERT_TRUE(clean.ok());

    search::WordList words;
    ASSERT_TRUE(words.Open((out / "vurelwds.lst").string()).ok());
    // Confirms that the homographs stand exactly where the run ends.
    ASSERT_EQ(words.GetText(before), "bass (1)");
    const auto first = words.GetRecord(before), second = words.GetRecord(before + 1);
    ASSERT_TRUE(first && second);
    // The word occurs in both bass entries and in perch.
    ASSERT_EQ(first->occurrenceCount, 3u);
    // Equal offsets show that the second headword refers to the same list and has no copy.
    EXPECT_EQ(second->occurrenceOffset, first->occurrenceOffset);
    const std::uint32_t offset = first->occurrenceOffset;

    auto index = ReadBytes(out / "vurelwds.ndx");
    // Exchanges the first two elements of three bytes each, so the list is out of order at one
    // place.
    std::swap_ranges(index.begin() + offset, index.begin() + offset + 3,
                     index.begin() + offset + 3);
    WriteBytes(out / "vurelwds.ndx", index);
    const CheckReport report = CheckDataDirectory(out.string());
    std::size_t named = 0;
    for (const std::string& line : report.problems)
      named += line.find("out of order") != std::string::npos;
    // Two headwords use the damaged list, and there must still be one line about it.
    EXPECT_EQ(named, 1u);
    // Elements are counted per headword, the shared list as its first
    // headword read it: the one element out of order is one fewer, once.
    const auto elements = [](const CheckReport& r) {
      for (const std::string& note : r.notes) {
        // Reads the number printed ahead of these words: the blank before it is searched for
        // backwards. When the note starts with the number there is no such blank, and adding 1 to
        // the not-found value gives 0, the start of the note. The conversion stops by itself at
        // the first character that is no digit.
        const std::size_t end = note.find(" occurrence elements");
        if (end != std::string::npos)
          return std::stoull(note.substr(note.rfind(' ', end - 1) + 1, end));
      }
      return 0ull;
    };
    // Makes sure that the note was found, as the function returns 0 when it was not.
    EXPECT_GT(elements(clean), 0u);
    EXPECT_EQ(elements(report), elements(clean) - 1);
  }
}

TEST(VeltrixBuildTest, CheckRefusesADirectoryWithoutADictionary) {
  ScratchDirectory scratch;
  // An empty directory and one that does not exist are both reported through the result, not by an
  // exception.
  EXPECT_FALSE(CheckDataDirectory(scratch.path().string()).ok());
  EXPECT_FALSE(CheckDataDirectory((scratch.path() / "absent").string()).ok());
}

// --- Replacing a data directory ---------------------------------------------------

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(VeltrixBuildTest, AFailedBuildLeavesNoHalfWrittenDirectoryAndTheOldOneUntouched) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  fs::create_directory(out);
  // An earlier data directory: an archive and its word list (stand-ins).
  WriteText(out / "vurel.qvn", "old archive");
  WriteText(out / "vurelwds.lst", "old word list");
  SourceDocument source;
  std::string error;
  // The source is good, so the failures that follow come from the options or from the empty source
  // below.
  ASSERT_TRUE(ParseSource("%entry whale\nA sea mammal.\n", "t.vsrc", source, error)) << error;

  // The fonts cannot be copied: the build fails after it has begun writing.
  BuildOptions options;
  options.outputDirectory = out.string();
  options.withMedia = true;
  options.fontDirectories = {(scratch.path() / "no-fonts").string()};
  BuildSummary summary;
  EXPECT_FALSE(BuildDataDirectory(source, options, summary, error));
  // The message must name the place where the fonts were looked for.
  EXPECT_NE(error.find((scratch.path() / "no-fonts").string()), std::string::npos) << error;
  // Nothing may remain beside the directory, neither the partly written one nor an old one that
  // was put aside.
  EXPECT_EQ(Listing(scratch.path()), (std::vector<std::string>{"data"}));
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"vurel.qvn", "vurelwds.lst"}));
  EXPECT_EQ(ReadBytes(out / "vurel.qvn").size(), std::string("old archive").size());

  // A build that fails before it writes anything leaves it alone as well.
  EXPECT_FALSE(BuildDataDirectory(SourceDocument{}, options, summary, error));
  EXPECT_EQ(Listing(scratch.path()), (std::vector<std::string>{"data"}));

  // A successful build replaces the directory whole, with nothing left beside it.
  options.withMedia = false;
  ASSERT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
  EXPECT_EQ(Listing(scratch.path()), (std::vector<std::string>{"data"}));
  // The index file was not there before, so its presence shows that the new directory took the
  // place of the old one and was not merged by name.
  EXPECT_EQ(Listing(out), (std::vector<std::string>{"vurel.qvn", "vurelwds.lst", "vurelwds.ndx"}));
}

// Builds a one-entry dictionary without media into `out`.
bool BuildInto(const fs::path& out, const std::string& word, std::string& error, bool force = false,
               std::function<void()> progress = {}, BuildSummary* summary = nullptr,
               bool exchange = true) {
  // The arguments after error set the options that concern replacing: force allows a directory
  // that is not ours, progress is called at the steps of the build, and exchange chooses between
  // one exchange and two renames.
  SourceDocument source;
  if (!ParseSource("%entry " + word + "\nA word.\n", "t.vsrc", source, error)) return false;
  BuildOptions options;
  options.outputDirectory = out.string();
  options.withMedia = false;
  options.force = force;
  options.progress = std::move(progress);
  options.exchange = exchange;
  BuildSummary own;
  // Callers that do not want the summary pass null and get a local one that is thrown away.
  return BuildDataDirectory(source, options, summary != nullptr ? *summary : own, error);
}

// For the cases that need a finished directory as their starting point and have no use for the
// message.
bool BuildIntoOk(const fs::path& out) {
  std::string error;
  return BuildInto(out, "whale", error);
}

// The headword at position 0 of the data directory in `dir`, or "" when it does not open.
std::string FirstHeadword(const fs::path& dir) {
  Dictionary d;
  // Opening needs the archive, the word list and the index together, so a directory in which one
  // of them is absent or unfinished counts as no dictionary.
  if (!d.Open(dir)) return "";
  return d.list().GetText(0).value_or("");
}

TEST(VeltrixBuildTest, ReplacesOnlyAnEmptyOrADataDirectoryAndRefusesEverythingElse) {
  // Stand-ins in a scratch directory only: no trial touches a system path.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool force;
    const char* refusal;  // nullptr: the build replaces it
  };
  const auto file = [](const fs::path& p) { WriteText(p, "the user's file"); };
  const auto fifo = [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); };
  const auto unrelated = [](const fs::path& p) {
    fs::create_directory(p);
    WriteText(p / "thesis.txt", "the user's work");
  };
  // The link is relative, so it leads to the directory beside it. Its target is a real data
  // directory, which shows that it is the link itself that is refused and not what lies behind it.
  const auto link = [](const fs::path& p) {
    ASSERT_TRUE(BuildIntoOk(p.parent_path() / "real"));
    fs::create_directory_symlink("real", p);
  };
  // Forcing helps with a directory that holds other files, but not with something that is no
  // directory at all.
  const std::vector<Case> cases = {
      {"regular file", file, false, "is not a directory"},
      {"regular file, forced", file, true, "is not a directory"},
      {"FIFO", fifo, false, "is not a directory"},
      {"symbolic link to a data directory", link, false, "is a symbolic link"},
      {"unrelated directory", unrelated, false, "not a data directory"},
      {"unrelated directory, forced", unrelated, true, nullptr},
      {"empty directory", [](const fs::path& p) { fs::create_directory(p); }, false, nullptr},
      {"data directory", [](const fs::path& p) { ASSERT_TRUE(BuildIntoOk(p)); }, false, nullptr},
      {"nothing", [](const fs::path&) {}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const fs::path out = scratch.path() / "data";
    c.make(out);
    // Asks about the path itself without following a link, so a link that had been replaced by a
    // directory would be noticed.
    const auto before = fs::symlink_status(out).type();
    // Taken after the case has prepared its files and before the build, so that any additional
    // name left beside the output shows up.
    const std::vector<std::string> beside = Listing(scratch.path());
    std::string error;
    const bool built = BuildInto(out, "whale", error, c.force);
    EXPECT_EQ(Listing(scratch.path()), beside.empty() ? std::vector<std::string>{"data"} : beside);
    if (c.refusal != nullptr) {
      EXPECT_FALSE(built);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      EXPECT_NE(error.find(out.string()), std::string::npos) << error;
      EXPECT_EQ(fs::symlink_status(out).type(), before);
      if (before == fs::file_type::regular) {
        // The length of the text the case wrote, "the user's file", so the content was not
        // replaced.
        EXPECT_EQ(ReadBytes(out).size(), 15u);
      }
      // Among the refused cases, the unrelated directory is the one of this type; the link reports
      // its own type.
      if (before == fs::file_type::directory) {
        EXPECT_TRUE(fs::exists(out / "thesis.txt"));
      }
      continue;
    }
    EXPECT_TRUE(built) << error;
    EXPECT_EQ(FirstHeadword(out), "whale");
  }
}

TEST(VeltrixBuildTest, WritesIntoADirectoryNamedWithATrailingSlashAndLeavesTheUsersOldCopy) {
  ScratchDirectory scratch;
  const fs::path out = scratch.path() / "data";
  // A name that a build might pick for putting the old directory aside. It belongs to the user
  // here and must survive.
  fs::create_directory(scratch.path() / "data.old");
  WriteText(scratch.path() / "data.old" / "notes.txt", "kept");
  std::string error;
  // With a slash at the end, the last part of the path is empty. A neighbouring name made by
  // simply adding to it would lie inside the directory and not beside it.
  ASSERT_TRUE(BuildInto(out.string() + "/", "whale", error)) << error;
  // The second build has a directory to replace, which the first did not.
  ASSERT_TRUE(BuildInto(out.string() + "/", "walrus", error)) << error;
  EXPECT_EQ(FirstHeadword(out), "walrus");
  EXPECT_EQ(Listing(scratch.path()), (std::vector<std::string>{"data", "data.old"}));
  EXPECT_EQ(Listing(scratch.path() / "data.old"), (std::vector<std::string>{"notes.txt"}));
}

TEST(VeltrixBuildTest, ABuildStoppedAtAnyStepLeavesADataDirectoryInPlace) {
  // In one exchange, and in the two renames of file systems that cannot exchange.
  for (const bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "exchanged" : "renamed");
    ScratchDirectory scratch;
    const fs::path out = scratch.path() / "data";
    std::string error;
    ASSERT_TRUE(BuildInto(out, "whale", error)) << error;
    // Look-alikes that are not ours stay: wrong pattern, or holding a file we never write.
    fs::create_directory(scratch.path() / "data.build-notours");
    fs::create_directory(scratch.path() / "data.aside-0badc0de");
    WriteText(scratch.path() / "data.aside-0badc0de" / "thesis.txt", "the user's work");
    // What must be in the scratch directory after each round: the dictionary and the two
    // look-alikes.
    const std::vector<std::string> theirs = {"data", "data.aside-0badc0de", "data.build-notours"};

    bool finished = false;
    // Each round stops the build one step later than the one before. A round in which the child
    // gets to its end has gone past the last step and finishes the loop; the limit of 20 keeps an
    // error from running on for ever.
    for (int stop = 1; !finished && stop < 20; ++stop) {
      SCOPED_TRACE("stopped at step " + std::to_string(stop));
      // The build runs in a process of its own, so it can end abruptly without ending the test.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int calls = 0;
        std::string childError;
        BuildInto(
            out, "walrus", childError, false,
            [&calls, stop] {
              // Ends the process on the spot: no destructor runs and nothing is cleaned up, which
              // is how a killed build leaves the disk. The code 7 tells it apart from a build that
              // came to its end.
              if (++calls == stop) _exit(7);
            },
            nullptr, exchange);
        // Also leaves without the usual exit steps, because the child is a copy of the test and
        // would otherwise remove the scratch directory and go on with the remaining tests.
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      // Either ending is a normal exit; a crash of the build would be a signal and fails here.
      ASSERT_TRUE(WIFEXITED(status));
      finished = WEXITSTATUS(status) == 0;
      // The old or the new dictionary in place, or, between the two renames,
      // the old one kept aside.
      std::string first = FirstHeadword(out);
      // Between the two renames there is no directory at the output path for a moment. The old one
      // must then be found under a name of the aside pattern, not counting the look-alike.
      if (!exchange && first.empty()) {
        for (const auto& e : fs::directory_iterator(scratch.path())) {
          const std::string name = e.path().filename().string();
          if (name.rfind("data.aside-", 0) == 0 && name != "data.aside-0badc0de")
            first = FirstHeadword(e.path());
        }
      }
      EXPECT_TRUE(first == "whale" || first == "walrus") << first;

      // The next build cleans up after the stopped one, says so, and removes nothing else.
      const std::size_t leftovers =
          Listing(scratch.path()).size() + (fs::exists(out) ? 0 : 1) - theirs.size();
      BuildSummary summary;
      // Builds the old word again, so that every round starts from the same state.
      ASSERT_TRUE(BuildInto(out, "whale", error, false, {}, &summary, exchange)) << error;
      EXPECT_EQ(FirstHeadword(out), "whale");
      EXPECT_EQ(Listing(scratch.path()), theirs);
      // The summary must name as many removed directories as were counted before the build.
      EXPECT_EQ(summary.removedLeftovers.size(), leftovers);
    }
    // False when the limit was reached before a child came to its end.
    EXPECT_TRUE(finished);
  }
}

// --- The bundled samples ----------------------------------------------------------

std::vector<std::string> SampleSources(const std::string& folder) {
  // A folder that does not exist gives an empty list and no error, which the tests use to leave
  // out a sample that is not there. The paths are sorted because the order of the files decides
  // the order of the entries and with it the homograph numbers.
  std::vector<std::string> paths;
  std::error_code ec;
  const fs::path dir = fs::path(VELTRIX_SAMPLES_DIR) / folder;
  if (!fs::is_directory(dir, ec)) return paths;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".vsrc") paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Builds both samples once and lets all tests of the suite read the results, which they must not
// change. A build that fails does not end the suite: its message is kept under the folder's name,
// and OpenSample turns it into a failure in every test that asks for that sample.
class SampleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by a pointer, so that the directory is made when the suite starts and removed when it
    // ends, not when the program's static objects are created and destroyed.
    s_scratch = new ScratchDirectory;
    for (const bool children : {false, true}) {
      const std::string folder = children ? "children" : "main";
      SourceDocument source;
      std::string error;
      const auto paths = SampleSources(folder);
      // Leaves neither a summary nor a message, so later steps see the sample as not present and
      // not as failed.
      if (paths.empty()) continue;
      if (!LoadSources(paths, source, error)) {
        s_errors[folder] = error;
        continue;
      }
      BuildOptions options;
      options.outputDirectory = (s_scratch->path() / folder).string();
      options.withMedia = false;
      options.children = children;
      // The summary is created in the map even when the build fails, so the tests look in the
      // table of errors to tell the two apart.
      if (!BuildDataDirectory(source, options, s_summaries[folder], error))
        s_errors[folder] = error;
    }
  }
  static void TearDownTestSuite() {
    delete s_scratch;
    s_scratch = nullptr;
  }

  // Opens the built sample; fails the test when it did not build.
  bool OpenSample(const std::string& folder, Dictionary& d) {
    // Without this check a failed build would show up merely as a directory that does not open,
    // and its reason would be lost.
    if (const auto error = s_errors.find(folder); error != s_errors.end()) {
      ADD_FAILURE() << error->second;
      return false;
    }
    return d.Open(s_scratch->path() / folder, folder == "children" ? "child" : "vurel");
  }

  static ScratchDirectory* s_scratch;
  static std::map<std::string, std::string> s_errors;
  static std::map<std::string, BuildSummary> s_summaries;
};

// Static members need a definition outside the class. They are shared by all tests of the suite,
// while the fixture object is made anew for each.
ScratchDirectory* SampleTest::s_scratch = nullptr;
std::map<std::string, std::string> SampleTest::s_errors;
std::map<std::string, BuildSummary> SampleTest::s_summaries;

TEST_F(SampleTest, MainSampleBuildsCleanlyAndPassesTheCheck) {
  Dictionary d;
  ASSERT_TRUE(OpenSample("main", d));
  const BuildSummary& s = s_summaries["main"];
  EXPECT_GE(s.entries, 200u);
  EXPECT_EQ(s.skippedHeadwords, 0u);
  EXPECT_EQ(s.replacedCharacters, 0u);
  const CheckReport report = CheckDataDirectory((s_scratch->path() / "main").string());
  EXPECT_TRUE(report.ok()) << (report.ok() ? "" : report.problems.front());
}

TEST_F(SampleTest, EveryEntryOfTheSamplesReadsAloneAsFromItsWholeDocument) {
  for (const char* folder : {"main", "children"}) {
    SCOPED_TRACE(folder);
    Dictionary d;
    ASSERT_TRUE(OpenSample(folder, d));
    // A stride of 1 visits every headword; the samples are small enough for that.
    EXPECT_GT(d.ExpectEntriesReadAloneAsWhole(1), 40u);
  }
}

TEST_F(SampleTest, MainSampleAnswersTheLookupsTheReaderReliesOn) {
  Dictionary d;
  ASSERT_TRUE(OpenSample("main", d));
  search::WordListSource words(d.list(), &d.index());
  struct Case {
    const char* typed;
    const char* headword;
  };
  // The first cases go through the reduction of word forms: endings as in studies and hoped, a
  // doubled letter in running, a prefix together with an ending in unkindly, and a prefix alone in
  // exchange. The others must be found as they are written.
  for (const Case& c : {Case{"studies", "study"},
                        Case{"hoped", "hope"},
                        Case{"running", "run"},
                        Case{"unkindly", "kind"},
                        Case{"whales", "whale"},
                        Case{"exchange", "change"},
                        Case{"Polish", "Polish"},
                        Case{"polish", "polish"},
                        Case{"lead", "lead (1)"},
                        Case{"lead (2)", "lead (2)"},
                        Case{"bass (2)", "bass (2)"},
                        Case{"bow (3)", "bow (3)"},
                        Case{"ice", "ice"},
                        Case{"ice cream", "ice cream"},
                        Case{"etc.", "etc."},
                        Case{"'tis", "'tis"},
                        Case{"-ness", "-ness"},
                        Case{"cafe", "caf\xE9"},
                        Case{"caf\xE9", "caf\xE9"},
                        Case{"na\xEFve", "na\xEFve"},
                        Case{"\xC6sop", "\xC6sop"},
                        Case{"whalebone", "whalebone"},
                        Case{"dictionary", "dictionary"}}) {
    EXPECT_EQ(HeadwordAt(d, page::LookUpWord(words, c.typed, true).position), c.headword)
        << c.typed;
  }
  // Abbreviations with full stops and the numbered homographs are listed as written.
  for (const char* h : {"e.g.", "i.e.", "abbr.", "bass (1)", "bow (1)", "bow (2)", "lead (1)"})
    EXPECT_TRUE(d.Position(h).has_value()) << h;
  EXPECT_NE(d.Text("whale").find("whalebone"), std::string::npos);
  EXPECT_TRUE(search::CheckWordListOrder(d.list()).empty());
}

TEST_F(SampleTest, EveryCrossReferenceOfTheSamplesLeadsToAHeadword) {
  for (const char* folder : {"main", "children"}) {
    // A sample that is not there is passed over instead of failing the test.
    if (SampleSources(folder).empty()) continue;
    SCOPED_TRACE(folder);
    Dictionary d;
    ASSERT_TRUE(OpenSample(folder, d));
    search::WordListSource words(d.list(), &d.index());
    std::size_t links = 0;
    for (std::uint32_t p = 0; p < d.list().Count(); ++p) {
      for (const std::string& target : Dictionary::CrossReferences(d.EntryAt(p))) {
        ++links;
        // The target is looked up by the same path as a word the user clicks, including the
        // reduction of word forms, so a reference to a plural is accepted when its singular
        // exists.
        const page::LookupOutcome found = page::LookUpWord(words, target, true);
        EXPECT_NE(found.position, search::kNoPosition) << HeadwordAt(d, p) << " -> " << target;
      }
    }
    // A lower bound on the links followed, so that the test cannot pass because no references were
    // recognised.
    if (std::string(folder) == "main") {
      EXPECT_GT(links, 60u);
    }
  }
}

TEST_F(SampleTest, MainSampleHoldsEntriesLongerThanAPrintedPage) {
  Dictionary d;
  ASSERT_TRUE(OpenSample("main", d));
  for (const char* h : {"dictionary", "run", "whale"}) {
    // Text returns nothing for a headword that is not there, so its absence also fails the length
    // check.
    const std::string text = d.Text(h);
    EXPECT_GT(text.size(), 4000u) << h;
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 8) << h;
  }
}

TEST_F(SampleTest, ChildrensSampleGivesEveryEntryAPictureAndARecording) {
  if (SampleSources("children").empty()) GTEST_SKIP() << "no children's sample";
  Dictionary d;
  ASSERT_TRUE(OpenSample("children", d));
  EXPECT_GE(s_summaries["children"].entries, 40u);
  EXPECT_TRUE(CheckDataDirectory((s_scratch->path() / "children").string()).ok());
  // In a children's dictionary the mark in the word record stands for a picture, so it must be set
  // at every position.
  for (std::uint32_t p = 0; p < d.list().Count(); ++p)
    EXPECT_EQ(d.list().GetRecord(p)->icon, 1) << HeadwordAt(d, p);
  // The spoken text and the picture's path are taken from the source files, which are therefore
  // read again here.
  SourceDocument source;
  std::string error;
  ASSERT_TRUE(LoadSources(SampleSources("children"), source, error)) << error;
  for (const Entry& e : source.entries) {
    EXPECT_FALSE(e.soundText.empty()) << source.Origin(e);
    std::error_code ec;
    // Picture paths were given relative to the source file and must by now lead to an existing
    // file.
    EXPECT_TRUE(fs::exists(e.picture, ec)) << source.Origin(e) << ": " << e.picture;
  }
  // The notice copies carry names the pictures' licence, not a file of our tree.
  std::string notice;
  // Joins the text of all spans, so that the name of the licence is found even when a change of
  // style divides it.
  for (const auto& paragraph : source.copyrightNotice)
    for (const auto& span : paragraph.spans) notice += span.text;
  EXPECT_NE(notice.find("Apache License"), std::string::npos) << notice;
  // A slash would be the sign of a path in the text.
  EXPECT_EQ(notice.find('/'), std::string::npos) << notice;
}

// The fonts come from the first place that holds all three; without the
// speech program the directory is complete without recordings, and says why.
TEST(VeltrixBuildTest, MediaTakeTheFirstCompleteFontPlaceAndGoOnWithoutSpeech) {
  ScratchDirectory scratch;
  const fs::path partial = scratch.path() / "partial";
  const fs::path complete = scratch.path() / "complete";
  fs::create_directories(partial);
  fs::create_directories(complete);
  // One font of the three, with a content that differs in length from the complete set, so a copy
  // taken from here would be recognised.
  WriteText(partial / "QVNPRO1.TTF", "partial");
  for (const char* font : {"QVNPRO1.TTF", "QVNPRO2.TTF", "QVNSYM.TTF"})
    WriteText(complete / font, std::string("complete ") + font);
  SourceDocument source;
  std::string error;
  ASSERT_TRUE(ParseSource("%entry whale\nA sea mammal.\n", "t.vsrc", source, error)) << error;
  BuildOptions options;
  options.outputDirectory = (scratch.path() / "data").string();
  // In the order of the search: a place that does not exist, one that is incomplete, and the
  // complete one, which must win.
  options.fontDirectories = {(scratch.path() / "none").string(), partial.string(),
                             complete.string()};
  // No program of this name exists, so the recordings fail on any machine, whether or not a speech
  // program is installed.
  options.speech.program = "veltrix-no-such-speech-program";
  BuildSummary summary;
  ASSERT_TRUE(BuildDataDirectory(source, options, summary, error)) << error;
  for (const char* font : {"QVNPRO1.TTF", "QVNPRO2.TTF", "QVNSYM.TTF"})
    EXPECT_EQ(ReadBytes(scratch.path() / "data" / font).size(),
              std::string("complete ").size() + std::string(font).size())
        << font;
  EXPECT_EQ(summary.recordings, 0u);
  EXPECT_NE(summary.recordingsLeftOut.find("veltrix-no-such-speech-program was not found"),
            std::string::npos)
      << summary.recordingsLeftOut;
  EXPECT_NE(summary.recordingsLeftOut.find("espeak-ng"), std::string::npos);
  // Without recordings, their folder is not created either, so no empty one is left behind.
  EXPECT_FALSE(fs::exists(scratch.path() / "data" / "Sounds"));
}

}  // namespace
}  // namespace veltrix::build
