// Finds the longest entry of a data directory's main dictionary, for
// bench/reader_timing.sh: prints "<word count> <position> <bytes> <other>
// <headword>": the number of headwords, the first headword whose entry has
// the most text bytes, and the position of a headword of another entry of
// the same document (or -1), so that the entry can be shown from its own
// document once it is loaded.
//
//   largest_entry DATADIR

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "document/tmz_file.h"
#include "search/word_list.h"
#include "storage/archive.h"
#include "storage/data_files.h"
#include "storage/streams.h"

using namespace veltrix;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: largest_entry DATADIR\n");
    return 2;
  }
  const std::string data = std::string(argv[1]) + "/";
  storage::TDataBase archive;
  search::WordList words;
  namespace files = storage::files;
  if (!archive.Open(data + files::ArchiveName(files::kMainStem), storage::OpenMode::kRead).ok() ||
      !words.Open(data + files::WordListName(files::kMainStem)).ok()) {
    std::fprintf(stderr, "largest_entry: %s has no main dictionary\n", argv[1]);
    return 1;
  }
  // Every entry's first headword, by document and entry.
  std::map<std::pair<int, int>, std::uint32_t> headwords;
  for (std::uint32_t p = 0; p < words.Count(); ++p) {
    if (const auto record = words.GetRecord(p))
      headwords.emplace(std::pair{record->document, record->entry}, p);
  }
  std::uint32_t bestLength = 0;
  std::uint32_t bestPosition = 0;
  std::pair<int, int> bestKey;
  int loadedDocument = -1;
  document::TTMZFile file;
  for (const auto& [key, position] : headwords) {
    if (key.first != loadedDocument) {
      loadedDocument = key.first;
      file.Reset();
      if (!file.OpenItem(archive, files::DocumentItemName(files::kMainStem, key.first)).ok())
        continue;
    }
    if (!file.IsLoaded() || key.second < 0 ||
        static_cast<std::uint32_t>(key.second) >= file.EntryCount())
      continue;
    const std::uint32_t length =
        document::LocateEntry(file, static_cast<std::uint32_t>(key.second)).length;
    if (length > bestLength) {
      bestLength = length;
      bestPosition = position;
      bestKey = key;
    }
  }
  long other = -1;
  for (const auto& [key, position] : headwords) {
    if (key.first == bestKey.first && key.second != bestKey.second) {
      other = position;
      break;
    }
  }
  const auto text = words.GetText(bestPosition);
  std::printf("%u %u %u %ld %s\n", words.Count(), bestPosition, bestLength, other,
              text ? text->c_str() : "");
  return 0;
}
