#include "tools/veltrix-build/check.h"

#include <array>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "document/glyphs.h"
#include "document/restart_table.h"
#include "document/tmz_file.h"
#include "search/word_list.h"
#include "search/word_list_writer.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "storage/archive_verify.h"
#include "storage/data_files.h"
#include "storage/streams.h"
#include "tools/veltrix-build/house_style.h"
#include "tools/veltrix-build/parallel.h"

namespace veltrix::build {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxReported = 50;  // per kind of problem
constexpr std::size_t kLintExamples = 5;  // per kind of leftover
constexpr std::size_t kLintContext = 40;  // bytes of text either side of a leftover

// The end of the message for a directory that holds no dictionary.
std::string NoArchiveText() {
  return storage::files::ArchiveName(storage::files::kMainStem) + " nor " +
         storage::files::ArchiveName(storage::files::kChildrenStem);
}

// The caller owns the count, so each count has its own limit. Calls 1 to 50 add their line, call
// 51 adds the closing remark in place of its line, and later calls only raise the count.
void Report(CheckReport& report, std::size_t& count, const std::string& line) {
  if (count++ < kMaxReported)
    report.problems.push_back(line);
  else if (count == kMaxReported + 1)
    report.problems.push_back("... further problems of this kind left out");
}

// Reads every item; compressed ones must inflate to their stated size and CRC,
// and each must be what a lookup by its name finds.
void CheckArchive(const fs::path& path, CheckReport& report) {
  storage::TDataBase archive;
  const storage::Status rc = archive.Open(path.string(), storage::OpenMode::kRead);
  if (!rc.ok()) {
    report.problems.push_back(path.string() +
                              ": cannot be opened: " + storage::DescribeCode(rc.code()));
    return;
  }
  const storage::ArchiveVerification result = storage::VerifyArchive(archive);
  std::size_t bad = 0;
  for (const storage::ArchiveProblem& p : result.problems) {
    using storage::ArchiveFault;
    switch (p.fault) {
      case ArchiveFault::kDeletedEntry:
      case ArchiveFault::kUnreadableItem:
        // A built archive holds no deleted entries: one shows as an entry whose
        // item cannot be loaded.
        Report(report, bad,
               path.string() + ": directory entry " + std::to_string(p.entry) + ": " +
                   storage::DescribeCode(p.code));
        break;
      case ArchiveFault::kUnreadableData:
      case ArchiveFault::kBadCompressed:
        Report(report, bad,
               path.string() + ": item '" + p.itemName + "': " + storage::DescribeCode(p.code));
        break;
      case ArchiveFault::kNameMismatch:
        Report(report, bad,
               path.string() + ": directory entry " + std::to_string(p.entry) + " ('" +
                   storage::EscapeControlBytes(p.entryName) + "') points at the item '" +
                   storage::EscapeControlBytes(p.itemName) + "'");
        break;
      case ArchiveFault::kSharedItem:
        Report(report, bad,
               path.string() + ": directory entry " + std::to_string(p.entry) + " ('" +
                   storage::EscapeControlBytes(p.entryName) + "') points at the item of entry " +
                   std::to_string(p.sharedWith));
        break;
      case ArchiveFault::kHiddenByName:
        Report(report, bad, path.string() + ": item '" + p.itemName + "' is not found by its name");
        break;
      case ArchiveFault::kBucketTotal:
      case ArchiveFault::kHashMismatch:
      case ArchiveFault::kOutsideBucket:
        // A directory fault shows as an item its name does not find.
        break;
      case ArchiveFault::kBadPicture:
        Report(report, bad,
               path.string() + ": item '" + storage::EscapeControlBytes(p.itemName) + "': " +
                   storage::DescribePictureProblem(p.code));
        break;
      case ArchiveFault::kPictureHeader:
        // Left to the picture decoder, which refuses such a picture when it is shown.
        break;
    }
  }
  if (result.directoryCode != storage::kOk) {
    Report(report, bad,
           path.string() + ": directory entry " + std::to_string(result.directoryStop) + ": " +
               storage::DescribeCode(result.directoryCode));
  }
  report.notes.push_back(path.filename().string() + ": " + std::to_string(result.itemsRead) +
                         " items read");
}

// What the check learns of one document: whether it opens, its entries, and
// what is wrong with the restart table beside it (empty: nothing, or none there).
struct DocumentFacts {
  bool open = false;
  std::uint32_t entries = 0;
  std::string tableFault;
};

// Opens document `d` of the archive at `archivePath` (an archive of its own,
// so that documents are read on several threads) and checks its restart
// table. A damaged table loses no entry (the reader reads the whole document
// instead) but every lookup's speed.
DocumentFacts ReadDocumentFacts(const fs::path& archivePath, const std::string& stem, unsigned d) {
  DocumentFacts facts;
  storage::TDataBase archive;
  if (!archive.Open(archivePath.string(), storage::OpenMode::kRead).ok()) return facts;
  const std::string name = storage::files::DocumentItemName(stem, d);
  {
    document::TTMZFile doc;
    if (!doc.OpenItem(archive, name).ok()) return facts;
    facts.open = true;
    facts.entries = doc.EntryCount();
  }
  std::vector<std::uint8_t> table, item;
  const storage::Status found = storage::ReadItem(archive, document::RestartTableName(name),
                                                  document::kMaxRestartTableSize, table);
  if (found.code() == storage::kNotFound) return facts;
  if (!found.ok()) {
    facts.tableFault = "cannot be read";
    return facts;
  }
  if (storage::ReadItem(archive, name, document::kMaxDocumentSize, item).ok())
    facts.tableFault = document::RestartTableFault(table, item);
  return facts;
}

// What the check of a run of the word list found: its problems in word order,
// each with the kind it is counted under, the first kMaxReported + 2 of each
// kind (enough for Report to say the same as for all of them, should the
// first be taken back).
struct WordRunFacts {
  enum Kind { kEntry, kList };
  std::vector<std::pair<Kind, std::string>> problems;
  std::size_t kept[2] = {0, 0};
  std::uint64_t elements = 0;
  std::array<bool, 256> named{};  // the documents its words name
  // The lists of its first and last readable words. The first was read as if
  // no word came before it: `firstElements` is what it added to `elements`,
  // `firstProblem` its problem's index in `problems` (-1: none).
  bool readable = false;
  std::uint32_t firstOffset = 0, firstCount = 0, lastOffset = 0, lastCount = 0;
  std::uint64_t firstElements = 0;
  std::ptrdiff_t firstProblem = -1;
  void Add(Kind kind, std::string line) {
    if (kept[kind]++ <= kMaxReported + 1) problems.emplace_back(kind, std::move(line));
  }
};

// Checks the words at positions [first, end) of the word list against the
// documents and the occurrence index, each run with a list and index of its own.
WordRunFacts CheckWordRun(const fs::path& listPath, const fs::path& indexPath, bool withIndex,
                          const std::vector<DocumentFacts>& documents, std::uint32_t first,
                          std::uint32_t end) {
  WordRunFacts facts;
  search::WordList list;
  if (!list.Open(listPath.string()).ok()) {
    // It opened a moment ago: whatever happened since, its words are unread.
    for (std::uint32_t pos = first; pos < end; ++pos)
      facts.Add(WordRunFacts::kEntry,
                listPath.string() + ": word " + std::to_string(pos) + " cannot be read");
    return facts;
  }
  search::OccurrenceIndex index;
  // An index that opened a moment ago and does not open now reads as lists
  // that cannot be read, which the checks below report word by word.
  if (withIndex) static_cast<void>(index.Open(indexPath.string()));
  // Homographs share one list, side by side in the word list: a list is read
  // and reported once, for the first headword that names it.
  for (std::uint32_t pos = first; pos < end; ++pos) {
    const auto record = list.GetRecord(pos);
    const auto text = list.GetText(pos);
    if (!record || !text) {
      facts.Add(WordRunFacts::kEntry,
                listPath.string() + ": word " + std::to_string(pos) + " cannot be read");
      continue;
    }
    if (list.Coding() == search::HeadwordCoding::kUtf8 && !search::IsValidUtf8(*text))
      facts.Add(WordRunFacts::kEntry,
                listPath.string() + ": word " + std::to_string(pos) + " is not UTF-8");
    facts.named[record->document] = true;
    const DocumentFacts& doc = documents[record->document];
    if (!doc.open) {
      facts.Add(WordRunFacts::kEntry, listPath.string() + ": '" + *text + "' names document " +
                                          std::to_string(record->document) +
                                          ", which is missing or unreadable");
    } else if (record->entry < 0 || static_cast<std::uint32_t>(record->entry) >= doc.entries) {
      facts.Add(WordRunFacts::kEntry, listPath.string() + ": '" + *text + "' names entry " +
                                          std::to_string(record->entry) + " of document " +
                                          std::to_string(record->document) + ", which has " +
                                          std::to_string(doc.entries));
    }
    const bool isFirst = !facts.readable;
    if (isFirst) {
      facts.readable = true;
      facts.firstOffset = record->occurrenceOffset;
      facts.firstCount = record->occurrenceCount;
    }
    const bool sameList = !isFirst && record->occurrenceCount == facts.lastCount &&
                          record->occurrenceOffset == facts.lastOffset &&
                          record->occurrenceCount > 0;
    facts.lastOffset = record->occurrenceOffset;
    facts.lastCount = record->occurrenceCount;
    if (sameList) {
      facts.elements += record->occurrenceCount;
    } else if (index.IsOpen() && record->occurrenceCount > 0) {
      const auto occ =
          index.ReadOccurrences(record->occurrenceOffset, record->occurrenceCount, list.Count());
      facts.elements += occ.size();
      if (isFirst) facts.firstElements = occ.size();
      if (occ.size() != record->occurrenceCount) {
        if (isFirst) facts.firstProblem = static_cast<std::ptrdiff_t>(facts.problems.size());
        facts.Add(WordRunFacts::kList,
                  indexPath.string() + ": the list of '" + *text + "' has " +
                      std::to_string(record->occurrenceCount - occ.size()) +
                      " elements out of order, out of range or past the end of the file");
      }
    }
  }
  return facts;
}

// The documents are read, and the word list checked run by run, on every
// usable core; what they find is reported in document and word order, as
// one pass would report it. Each thread holds one document at a time.
void CheckDictionary(const fs::path& dir, const std::string& stem, CheckReport& report) {
  const fs::path archivePath = dir / storage::files::ArchiveName(stem);
  const fs::path listPath = dir / storage::files::WordListName(stem);
  const fs::path indexPath = dir / storage::files::IndexName(stem);
  search::WordList list;
  if (!list.Open(listPath.string()).ok()) {
    report.problems.push_back(listPath.string() + ": cannot be opened or is damaged");
    return;
  }
  search::OccurrenceIndex index;
  const bool withIndex = index.Open(indexPath.string()).ok();
  if (!withIndex) report.problems.push_back(indexPath.string() + ": cannot be opened");
  index.Close();

  // Every document a word record can name.
  std::vector<DocumentFacts> documents(256);
  MakeInParallelTakeInOrder(
      documents.size(), 0,
      [&](std::size_t d) { return ReadDocumentFacts(archivePath, stem, static_cast<unsigned>(d)); },
      [&](std::size_t d, DocumentFacts facts) {
        documents[d] = std::move(facts);
        return true;
      });

  std::size_t badEntries = 0, badLists = 0;
  std::uint64_t elements = 0;
  std::array<bool, 256> named{};
  WordRunFacts previous;  // the last readable word so far
  const std::uint32_t words = list.Count();
  MakeInParallelTakeInOrder(
      (std::size_t{words} + kCheckedWordsPerRun - 1) / kCheckedWordsPerRun, 0,
      [&](std::size_t r) {
        const auto first = static_cast<std::uint32_t>(r * kCheckedWordsPerRun);
        return CheckWordRun(listPath, indexPath, withIndex, documents, first,
                            std::min(words, first + kCheckedWordsPerRun));
      },
      [&](std::size_t, WordRunFacts facts) {
        // A run's first word shares the list of the last word before it: the
        // list was counted and reported there.
        if (facts.readable && previous.readable && facts.firstCount > 0 &&
            facts.firstCount == previous.lastCount && facts.firstOffset == previous.lastOffset) {
          facts.elements += facts.firstCount - facts.firstElements;
          if (facts.firstProblem >= 0)
            facts.problems.erase(facts.problems.begin() + facts.firstProblem);
        }
        if (facts.readable) {
          previous.readable = true;
          previous.lastOffset = facts.lastOffset;
          previous.lastCount = facts.lastCount;
        }
        for (auto& [kind, line] : facts.problems)
          Report(report, kind == WordRunFacts::kEntry ? badEntries : badLists, line);
        elements += facts.elements;
        for (std::size_t d = 0; d < named.size(); ++d) named[d] = named[d] || facts.named[d];
        return true;
      });
  std::size_t badTables = 0, namedCount = 0;
  for (std::size_t d = 0; d < named.size(); ++d) {
    if (!named[d]) continue;
    ++namedCount;
    if (!documents[d].tableFault.empty())
      Report(report, badTables,
             archivePath.string() + ": the restart table of '" +
                 storage::files::DocumentItemName(stem, static_cast<unsigned>(d)) +
                 "': " + documents[d].tableFault);
  }
  std::size_t badOrder = 0;
  for (const auto& problem : search::CheckWordListOrder(list)) {
    static constexpr const char* kWhat[] = {"block key is not its first word",
                                            "sorts before the block ahead",
                                            "sorts before the word ahead", "block cannot be read"};
    Report(report, badOrder,
           listPath.string() + ": word " + std::to_string(problem.position) + " '" + problem.text +
               "': " + kWhat[static_cast<int>(problem.kind)]);
  }
  report.notes.push_back(stem + ": " + std::to_string(list.Count()) + " headwords, " +
                         std::to_string(namedCount) + " documents, " + std::to_string(elements) +
                         " occurrence elements");
}

// Entry text as the linter reads it: bytes drawn in the phonetic or symbol
// faces become 0x01, except the headword marks 0x95 and 0xBF.
std::string LintText(const document::TTMZFile& doc, std::uint32_t start, std::uint32_t end) {
  // One byte goes out for each byte read, so an offset in this text plus the start gives the place
  // in the document.
  std::string text;
  text.reserve(end - start);
  const std::uint8_t* bytes = doc.Text();
  for (std::uint32_t pos = start; pos < end; ++pos) {
    const std::uint8_t b = bytes[pos];
    const document::TTextRun* run = document::RunAt(doc, pos);
    // A byte without a run has no font to judge by and is kept as it is.
    const document::TFontEntry* font = run ? doc.FontById(run->font) : nullptr;
    const bool special = font != nullptr && document::FaceByName(font->faceName).has_value();
    text += !special || b == 0x95 || b == 0xBF ? static_cast<char>(b) : '\x01';
  }
  return text;
}

void LintDocument(const document::TTMZFile& doc, LintReport& report) {
  for (std::uint32_t n = 0; n < doc.EntryCount(); ++n) {
    const std::uint32_t start = document::EntryStart(doc, n);
    const std::uint32_t end = static_cast<std::uint32_t>(document::EntryEnd(doc, n) - doc.Text());
    if (end <= start) continue;
    ++report.entries;
    const std::string text = LintText(doc, start, end);
    // The headword in its letters, without the stress and syllable bytes.
    std::string headword(std::string_view(text).substr(0, text.find_first_of(",(\n")));
    std::erase_if(headword, [](char c) { return c == '\x95' || c == '\xBF'; });
    std::size_t from = 0;
    while (from <= text.size()) {
      std::size_t to = text.find('\n', from);
      if (to == std::string::npos) to = text.size();
      const std::string_view paragraph = std::string_view(text).substr(from, to - from);
      for (const LeftoverAt& found : FindLeftovers(paragraph)) {
        const auto kind = static_cast<std::size_t>(found.kind);
        if (report.counts[kind]++ >= kLintExamples) continue;
        const std::size_t a = found.offset > kLintContext ? found.offset - kLintContext : 0;
        std::string excerpt(paragraph.substr(a, 2 * kLintContext));
        for (char& c : excerpt) {
          if (c == '\x01') c = '~';
          if (c == '\x95') c = '\xB7';  // the marks as they are drawn
          if (c == '\xBF') c = '\xB4';
        }
        report.examples[kind].push_back(FromCp1252(headword) + ": ..." + FromCp1252(excerpt) +
                                        "...");
      }
      from = to + 1;
    }
  }
}

}  // namespace

CheckReport CheckDataDirectory(const std::string& directory) {
  CheckReport report;
  const fs::path dir(directory);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    report.problems.push_back(directory + ": not a directory");
    return report;
  }
  bool any = false;
  for (const std::string_view stem : {storage::files::kMainStem, storage::files::kChildrenStem}) {
    const fs::path archive = dir / storage::files::ArchiveName(stem);
    if (!fs::exists(archive, ec) && !fs::exists(dir / storage::files::WordListName(stem), ec))
      continue;
    any = true;
    // The archive's items are read whole on a thread of their own while the
    // dictionary's documents and words are checked; the archive's findings
    // come first.
    CheckReport dictionary;
    {
      std::jthread words([&] { CheckDictionary(dir, std::string(stem), dictionary); });
      CheckArchive(archive, report);
    }
    for (std::string& line : dictionary.problems) report.problems.push_back(std::move(line));
    for (std::string& line : dictionary.notes) report.notes.push_back(std::move(line));
  }
  const fs::path images = dir / storage::files::kImagesArchive;
  if (fs::exists(images, ec)) CheckArchive(images, report);
  if (!any) report.problems.push_back(directory + ": holds neither " + NoArchiveText());
  for (const char* font : storage::files::kFontFiles)
    if (!fs::exists(dir / font, ec)) report.notes.push_back(std::string(font) + " is missing");
  return report;
}

LintReport LintDataDirectory(const std::string& directory) {
  LintReport report;
  const fs::path dir(directory);
  std::error_code ec;
  bool any = false;
  for (const std::string_view stem : {storage::files::kMainStem, storage::files::kChildrenStem}) {
    const fs::path path = dir / storage::files::ArchiveName(stem);
    if (!fs::is_regular_file(path, ec)) continue;
    any = true;
    storage::TDataBase archive;
    const storage::Status rc = archive.Open(path.string(), storage::OpenMode::kRead);
    if (!rc.ok()) {
      report.problems.push_back(path.string() +
                                ": cannot be opened: " + storage::DescribeCode(rc.code()));
      continue;
    }
    for (int d = 0; d < 256; ++d) {
      document::TTMZFile doc;
      storage::Status found;
      const storage::Status drc =
          doc.OpenItem(archive, storage::files::DocumentItemName(stem, d), &found);
      if (!found.ok()) break;
      if (!drc.ok()) {
        report.problems.push_back(path.string() + ": document " + std::to_string(d) + ": " +
                                  storage::DescribeCode(drc.code()));
        continue;
      }
      LintDocument(doc, report);
    }
  }
  if (!any) report.problems.push_back(directory + ": holds neither " + NoArchiveText());
  return report;
}

}  // namespace veltrix::build
