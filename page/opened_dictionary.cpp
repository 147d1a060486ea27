/*
 * Opens the archives of a data directory, picks one of two dictionaries and attaches its word list
 * and, on request, its occurrence index. Open builds the object through Empty, settles its names
 * and runs OpenFiles. The order there matters: the archives decide m_children, that decides
 * m_stem, and the stem names the word list and the index. A failure becomes a status with an
 * explanation, while the object is still handed out with whatever did open.
 */
#include "page/opened_dictionary.h"

#include <filesystem>

#include "app/startup.h"
#include "storage/data_files.h"
#include "storage/file.h"

namespace veltrix::page {
namespace {

std::unique_ptr<storage::TDataBase> OpenArchive(const std::string& path, storage::Status& code) {
  auto archive = std::make_unique<storage::TDataBase>();
  code = archive->Open(path, storage::OpenMode::kRead);
  if (!code.ok()) return nullptr;
  return archive;
}

// Success without an item counts as not holding it, and so does a null archive, so callers need
// not check the opening first.
bool HoldsDocumentZero(storage::TDataBase* archive, std::string_view stem) {
  if (archive == nullptr) return false;
  std::unique_ptr<storage::TDataBaseItem> item;
  return archive->FindItem(storage::files::DocumentItemName(stem, 0), item).ok() && item;
}

// Why an archive gives no dictionary: it did not open, or its first document
// is missing or damaged.
std::string WhyNoDictionary(const std::string& directory, const storage::Status& code,
                            std::string_view stem, storage::TDataBase* open) {
  namespace files = storage::files;
  const std::string archive = files::ArchiveName(stem);
  const std::string document = files::DocumentItemName(stem, 0);
  std::string text = "'" + directory + archive + "' ";
  if (code.ok()) {
    std::unique_ptr<storage::TDataBaseItem> item;
    const storage::Status found = open != nullptr ? open->FindItem(document, item) : code;
    // This runs only after HoldsDocumentZero refused the archive, so an ok search here means that
    // no item came back; it is reported like a missing one.
    if (found.code() == storage::kNotFound || found.ok()) return text + "holds no " + document;
    return text + "holds a damaged " + document + ": " + storage::DescribeCode(found.code());
  }
  const std::string reason = storage::DescribeFileError(directory + archive, 0);
  return text + "cannot be opened: " + storage::DescribeCode(code.code()) +
         (reason.empty() ? "" : " (" + reason + ")");
}

std::string DirectoryName(const std::string& directory) {
  std::filesystem::path path(directory);
  // A path ending in a slash has no file name: "data/gcide/" becomes "data/gcide" first, which
  // then gives "gcide".
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string();
}

}  // namespace

OpenedDictionary::OpenedDictionary(std::string dataDirectory)
    : m_dataDirectory(std::move(dataDirectory)),
      m_stem(storage::files::StemOf(false)),
      m_source(std::make_unique<search::WordListSource>(m_list, nullptr)) {}

OpenedDictionary::~OpenedDictionary() = default;

std::unique_ptr<OpenedDictionary> OpenedDictionary::Empty(std::string dataDirectory) {
  // The constructor is private, out of reach of std::make_unique, hence the plain new.
  return std::unique_ptr<OpenedDictionary>(new OpenedDictionary(std::move(dataDirectory)));
}

DictionaryOpen OpenedDictionary::Open(std::string dataDirectory, OccurrenceIndexUse indexUse,
                                      DictionaryNames names) {
  DictionaryOpen result;
  result.dictionary = Empty(std::move(dataDirectory));
  OpenedDictionary& d = *result.dictionary;
  if (names.name.empty()) names.name = DirectoryName(d.m_dataDirectory);
  // The title falls back to the name, so the name is settled first.
  if (names.title.empty()) names.title = names.name;
  d.m_names = std::move(names);
  result.status = d.OpenFiles(indexUse);
  return result;
}

const app::HistoryOwner* OpenedDictionary::historyOwner() const {
  if (!m_list.IsOpen()) return nullptr;
  // An empty key marks an owner not made yet; later calls return the stored one.
  if (m_owner.key.empty()) {
    m_owner.key = app::HistoryOwnerKey(storage::files::WordListName(m_stem), m_list.Count(),
                                       m_list.Signature());
    m_owner.flag = m_children ? 1 : 0;
  }
  return &m_owner;
}

storage::Status OpenedDictionary::OpenFiles(OccurrenceIndexUse indexUse) {
  namespace files = storage::files;
  storage::Status childCode;
  storage::Status mainCode;
  // The main dictionary wins whenever its archive holds document 0.
  m_childArchive = OpenArchive(m_dataDirectory + files::ArchiveName(files::kChildrenStem), childCode);
  // Provisional, as the main archive below can overturn it; this archive stays open either way.
  m_children = HoldsDocumentZero(m_childArchive.get(), files::kChildrenStem);
  m_hasDictionary = m_children;
  m_mainArchive = OpenArchive(m_dataDirectory + files::ArchiveName(files::kMainStem), mainCode);
  if (HoldsDocumentZero(m_mainArchive.get(), files::kMainStem)) {
    m_children = false;
    m_hasDictionary = true;
  }
  // A failure here is kept out of the result: imagesArchive() is then null.
  storage::Status imagesCode;
  m_imagesArchive = OpenArchive(m_dataDirectory + files::kImagesArchive, imagesCode);
  m_stem = files::StemOf(m_children);

  const std::string listPath = m_dataDirectory + files::WordListName(m_stem);
  const storage::Status listOpened = m_list.Open(listPath);
  m_indexPath = m_dataDirectory + files::IndexName(m_stem);
  // The conditions run left to right, so CheckAgainst sees only an index that opened, and the list
  // must have been opened before.
  m_indexAvailable = indexUse == OccurrenceIndexUse::kOpen && m_index.Open(m_indexPath).ok() &&
                     m_index.CheckAgainst(m_list);
  m_source =
      std::make_unique<search::WordListSource>(m_list, m_indexAvailable ? &m_index : nullptr);

  if (!m_hasDictionary) {
    // The main archive's failure outranks the children's; kNotFound remains when both opened but
    // neither gave its document 0.
    storage::StorageCode code = storage::kNotFound;
    if (!childCode.ok()) code = childCode.code();
    if (!mainCode.ok()) code = mainCode.code();
    return {code, "no dictionary in '" + m_dataDirectory +
                      "': " +
                      WhyNoDictionary(m_dataDirectory, mainCode, files::kMainStem,
                                      m_mainArchive.get()) +
                      ", " +
                      WhyNoDictionary(m_dataDirectory, childCode, files::kChildrenStem,
                                      m_childArchive.get())};
  }
  if (!listOpened.ok())
    return {storage::kCannotOpen, "the word list '" + listPath + "' " +
                                      (app::PathExistsOnDisk(listPath) ? "is damaged"
                                                                       : "is missing")};
  return {};
}

}  // namespace veltrix::page
