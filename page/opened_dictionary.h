#pragma once
// One opened dictionary: a data directory's archives, the choice between its
// main and children's dictionary, the word list, the occurrence index, the
// decoded documents shown last, and the names it is known by among the
// installed dictionaries. The reader model holds one; the dictionary window,
// veltrix-lookup and the DDE server reach the dictionary only through the
// model, so showing another one is one operation of the model.

#include <cstdint>
#include <memory>
#include <string>

#include "app/settings.h"
#include "document/document_cache.h"
#include "search/word_list.h"
#include "search/word_list_source.h"
#include "storage/archive.h"
#include "storage/result.h"

namespace veltrix::page {

// Whether the occurrence index is opened and checked. A front end that will
// not list occurrences or search (a lookup of one word) leaves it closed and
// saves reading it at start.
enum class OccurrenceIndexUse { kOpen, kLeaveClosed };

// How a dictionary is known among the installed ones.
struct DictionaryNames {
  // Stable across runs and rebuilds: a dictd database's file stem ("gcide"),
  // else the data directory's own name. It names the dictionary's settings.
  std::string name;
  // What the chooser and the window title show.
  std::string title;
};

class OpenedDictionary;

// What opening gives: the status and the dictionary. The dictionary is
// handed out even when the status is not ok, holding what did open, so that
// the reader runs without data as it does when its directory is missing; a
// caller that cannot do without it refuses on the status.
struct DictionaryOpen {
  storage::Status status;
  std::unique_ptr<OpenedDictionary> dictionary;
};

class OpenedDictionary final {
 public:
  // Opens the archives of `dataDirectory` (ending in '/'), chooses the
  // dictionary (the main one when vurel.qvn holds document 0, else the
  // children's) and opens its word list and, unless told otherwise, its
  // occurrence index. Not ok when neither archive holds its first document
  // or the word list does not open; the message names the files and why.
  // Without names, the name and title are the directory's own name.
  static DictionaryOpen Open(std::string dataDirectory,
                             OccurrenceIndexUse indexUse = OccurrenceIndexUse::kOpen,
                             DictionaryNames names = {});
  // A dictionary with nothing open, as for a data directory that is missing.
  static std::unique_ptr<OpenedDictionary> Empty(std::string dataDirectory);
  ~OpenedDictionary();
  OpenedDictionary(const OpenedDictionary&) = delete;
  OpenedDictionary& operator=(const OpenedDictionary&) = delete;

  const std::string& dataDirectory() const { return m_dataDirectory; }
  const DictionaryNames& names() const { return m_names; }
  bool children() const { return m_children; }
  // Whether the chosen dictionary's archive opened and holds its document 0.
  bool hasDictionary() const { return m_hasDictionary; }
  // "vurel" or "child".
  const std::string& stem() const { return m_stem; }
  // The dictionary's archive, or null when it did not open.
  storage::TDataBase* archive() const {
    return m_children ? m_childArchive.get() : m_mainArchive.get();
  }
  storage::TDataBase* mainArchive() const { return m_mainArchive.get(); }
  storage::TDataBase* childArchive() const { return m_childArchive.get(); }
  storage::TDataBase* imagesArchive() const { return m_imagesArchive.get(); }
  search::WordList& wordList() { return m_list; }
  const search::WordList& wordList() const { return m_list; }
  search::WordSource& words() { return *m_source; }
  bool wordListOpen() const { return m_list.IsOpen(); }
  // The documents shown last, kept decoded; they go with the archives.
  document::DocumentCache& documents() { return m_documents; }
  bool indexAvailable() const { return m_indexAvailable; }
  // The occurrence index failed its check at open, or a list read since was
  // damaged; it is then not used, as a missing one.
  bool indexDamaged() const { return m_index.Damaged(); }
  const std::string& indexPath() const { return m_indexPath; }
  // The dictionary its History and Back records belong to; null without a
  // word list. Made on the first call: the key reads the whole directory.
  const app::HistoryOwner* historyOwner() const;

 private:
  explicit OpenedDictionary(std::string dataDirectory);
  storage::Status OpenFiles(OccurrenceIndexUse indexUse);

  std::string m_dataDirectory;
  DictionaryNames m_names;
  std::unique_ptr<storage::TDataBase> m_childArchive;
  std::unique_ptr<storage::TDataBase> m_mainArchive;
  std::unique_ptr<storage::TDataBase> m_imagesArchive;
  bool m_children = false;
  bool m_hasDictionary = false;
  std::string m_stem;
  search::WordList m_list;
  search::OccurrenceIndex m_index;
  std::string m_indexPath;
  bool m_indexAvailable = false;
  std::unique_ptr<search::WordListSource> m_source;
  document::DocumentCache m_documents;
  mutable app::HistoryOwner m_owner;
};

}  // namespace veltrix::page
