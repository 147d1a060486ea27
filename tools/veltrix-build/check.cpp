#include "tools/veltrix-build/check.h"

#include <filesystem>
#include <map>
#include <memory>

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
  const std::uint16_t rc = archive.Open(path.string(), storage::OpenMode::kRead);
  if (rc != 0) {
    report.problems.push_back(path.string() + ": cannot be opened: " + storage::DescribeCode(rc));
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

void CheckDictionary(const fs::path& dir, const std::string& stem, CheckReport& report) {
  const fs::path archivePath = dir / storage::files::ArchiveName(stem);
  const fs::path listPath = dir / storage::files::WordListName(stem);
  const fs::path indexPath = dir / storage::files::IndexName(stem);
  search::WordList list;
  if (!list.Open(listPath.string())) {
    report.problems.push_back(listPath.string() + ": cannot be opened or is damaged");
    return;
  }
  search::OccurrenceIndex index;
  if (!index.Open(indexPath.string()))
    report.problems.push_back(indexPath.string() + ": cannot be opened");
  storage::TDataBase archive;
  const bool haveArchive = archive.Open(archivePath.string(), storage::OpenMode::kRead) == 0;

  std::map<int, std::unique_ptr<document::TTMZFile>> documents;  // null: missing or unreadable
  const auto documentFor = [&](int d) -> document::TTMZFile* {
    auto it = documents.find(d);
    if (it != documents.end()) return it->second.get();
    std::unique_ptr<document::TTMZFile> doc;
    if (haveArchive) {
      doc = std::make_unique<document::TTMZFile>();
      if (doc->OpenItem(archive, storage::files::DocumentItemName(stem, d)) != 0) doc.reset();
    }
    return documents.emplace(d, std::move(doc)).first->second.get();
  };

  std::size_t badEntries = 0, badLists = 0;
  std::uint64_t elements = 0;
  // Homographs share one list, side by side in the word list: a list is read
  // and reported once, for the first headword that names it.
  std::uint32_t lastOffset = 0, lastCount = 0;
  for (std::uint32_t pos = 0; pos < list.Count(); ++pos) {
    const auto record = list.GetRecord(pos);
    const auto text = list.GetText(pos);
    if (!record || !text) {
      Report(report, badEntries,
             listPath.string() + ": word " + std::to_string(pos) + " cannot be read");
      continue;
    }
    if (list.Coding() == search::HeadwordCoding::kUtf8 && !search::IsValidUtf8(*text))
      Report(report, badEntries,
             listPath.string() + ": word " + std::to_string(pos) + " is not UTF-8");
    const document::TTMZFile* doc = documentFor(record->document);
    if (doc == nullptr) {
      Report(report, badEntries,
             listPath.string() + ": '" + *text + "' names document " +
                 std::to_string(record->document) + ", which is missing or unreadable");
    } else if (record->entry < 0 ||
               static_cast<std::uint32_t>(record->entry) >= doc->EntryCount()) {
      Report(report, badEntries,
             listPath.string() + ": '" + *text + "' names entry " + std::to_string(record->entry) +
                 " of document " + std::to_string(record->document) + ", which has " +
                 std::to_string(doc->EntryCount()));
    }
    const bool sameList = record->occurrenceCount == lastCount &&
                          record->occurrenceOffset == lastOffset && record->occurrenceCount > 0;
    lastOffset = record->occurrenceOffset;
    lastCount = record->occurrenceCount;
    if (sameList) {
      elements += record->occurrenceCount;
    } else if (index.IsOpen() && record->occurrenceCount > 0) {
      const auto occ =
          index.ReadOccurrences(record->occurrenceOffset, record->occurrenceCount, list.Count());
      elements += occ.size();
      if (occ.size() != record->occurrenceCount)
        Report(report, badLists,
               indexPath.string() + ": the list of '" + *text + "' has " +
                   std::to_string(record->occurrenceCount - occ.size()) +
                   " elements out of order, out of range or past the end of the file");
    }
  }
  // The restart table beside each document. A damaged one loses no entry (the
  // reader reads the whole document instead) but every lookup's speed.
  std::size_t badTables = 0;
  for (const auto& [d, doc] : documents) {
    if (!doc) continue;
    const std::string name = storage::files::DocumentItemName(stem, static_cast<unsigned>(d));
    std::vector<std::uint8_t> table, item;
    const std::uint16_t found = storage::ReadItem(archive, document::RestartTableName(name),
                                                  document::kMaxRestartTableSize, table);
    if (found == storage::kNotFound) continue;
    std::string fault = found == storage::kOk ? std::string() : "cannot be read";
    if (fault.empty() &&
        storage::ReadItem(archive, name, document::kMaxDocumentSize, item) == storage::kOk)
      fault = document::RestartTableFault(table, item);
    if (!fault.empty())
      Report(report, badTables,
             archivePath.string() + ": the restart table of '" + name + "': " + fault);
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
                         std::to_string(documents.size()) + " documents, " +
                         std::to_string(elements) + " occurrence elements");
}

// Entry text as the linter reads it: bytes drawn in the phonetic or symbol
// faces become 0x01, except the headword marks 0x95 and 0xBF.
std::string LintText(const document::TTMZFile& doc, std::uint32_t start, std::uint32_t end) {
  std::string text;
  text.reserve(end - start);
  const std::uint8_t* bytes = doc.Text();
  for (std::uint32_t pos = start; pos < end; ++pos) {
    const std::uint8_t b = bytes[pos];
    const document::TTextRun* run = document::RunAt(doc, pos);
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
    CheckArchive(archive, report);
    CheckDictionary(dir, std::string(stem), report);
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
    const std::uint16_t rc = archive.Open(path.string(), storage::OpenMode::kRead);
    if (rc != 0) {
      report.problems.push_back(path.string() + ": cannot be opened: " + storage::DescribeCode(rc));
      continue;
    }
    for (int d = 0; d < 256; ++d) {
      document::TTMZFile doc;
      std::uint16_t found = 0;
      const std::uint16_t drc =
          doc.OpenItem(archive, storage::files::DocumentItemName(stem, d), &found);
      if (found != 0) break;
      if (drc != 0) {
        report.problems.push_back(path.string() + ": document " + std::to_string(d) + ": " +
                                  storage::DescribeCode(drc));
        continue;
      }
      LintDocument(doc, report);
    }
  }
  if (!any) report.problems.push_back(directory + ": holds neither " + NoArchiveText());
  return report;
}

}  // namespace veltrix::build
