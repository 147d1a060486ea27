#include "tools/veltrix-build/compiler.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string_view>

#include "document/tmz_writer.h"
#include "search/query_marking.h"
#include "search/word_list.h"
#include "search/word_list_writer.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "storage/compress.h"
#include "storage/data_files.h"
#include "storage/file.h"
#include "tools/veltrix-build/build_phases.h"
#include "tools/veltrix-build/dictd.h"
#include "tools/veltrix-build/dictd_entry.h"
#include "tools/veltrix-build/house_style.h"
#include "tools/veltrix-build/media.h"
#include "tools/veltrix-build/parallel.h"

namespace veltrix::build {

namespace fs = std::filesystem;

namespace {

// A source file is read whole; 1 GiB is far above any dictionary's text.
constexpr std::uint64_t kMaxSourceFile = std::uint64_t{1} << 30;

bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::unique_ptr<storage::File> out =
      storage::OpenFile(path.string(), storage::FileMode::kCreate);
  if (!out || out->Write(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size()) ||
      !out->Sync()) {
    error = path.string() + ": cannot be written: " + std::strerror(errno);
    return false;
  }
  return true;
}

constexpr const char* kBuildSuffix = ".build-";
constexpr const char* kAsideSuffix = ".aside-";

// A data directory holds an archive and its word list.
bool IsDataDirectory(const fs::path& dir) {
  std::error_code ec;
  for (const std::string_view stem : {storage::files::kMainStem, storage::files::kChildrenStem}) {
    if (fs::is_regular_file(fs::symlink_status(dir / storage::files::ArchiveName(stem), ec)) &&
        fs::is_regular_file(fs::symlink_status(dir / storage::files::WordListName(stem), ec)))
      return true;
  }
  return false;
}

// Whether `target` may be replaced: false with `error` when it is refused. An
// absent target is fine (`exists` false).
bool MayReplace(const fs::path& target, bool force, bool& exists, std::string& error) {
  struct stat st {};
  exists = false;
  if (::lstat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = target.string() + ": " + std::strerror(errno);
    return false;
  }
  exists = true;
  if (S_ISLNK(st.st_mode)) {
    error = target.string() + ": is a symbolic link; not replaced (name the directory itself)";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = target.string() + ": is not a directory; not replaced";
    return false;
  }
  std::error_code ec;
  const bool empty = fs::is_empty(target, ec);
  if (ec) {
    error = target.string() + ": cannot be listed: " + ec.message();
    return false;
  }
  if (empty || IsDataDirectory(target) || force) return true;
  error = target.string() +
          ": is a directory but not a data directory (no archive and word list); not replaced"
          " (--force replaces it)";
  return false;
}

// `name` is `base` + `suffix` + eight hex digits.
bool HasOurPattern(const std::string& name, const std::string& base, const std::string& suffix) {
  const std::string head = base + suffix;
  if (name.size() != head.size() + 8 || name.compare(0, head.size(), head) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()), name.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// A directory beside the target named `suffix` + 8 hex digits, made by this
// process and locked while it lives, so that a concurrent build's cleanup
// leaves it alone.
class SideDirectory {
 public:
  bool Create(const fs::path& target, const char* suffix, std::string& error) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      char tail[16];
      std::snprintf(tail, sizeof tail, "%08x", static_cast<unsigned>(rd()));
      fs::path candidate = target;
      candidate += suffix;
      candidate += tail;
      if (::mkdir(candidate.c_str(), 0777) != 0) {
        if (errno == EEXIST) continue;
        break;
      }
      m_path = candidate;
      m_fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (m_fd >= 0) ::flock(m_fd, LOCK_EX | LOCK_NB);
      return true;
    }
    error = target.string() + ": cannot create a directory beside it: " + std::strerror(errno);
    return false;
  }
  ~SideDirectory() {
    Remove();
    if (m_fd >= 0) ::close(m_fd);
  }
  SideDirectory(const SideDirectory&) = delete;
  SideDirectory& operator=(const SideDirectory&) = delete;
  SideDirectory() = default;

  const fs::path& path() const { return m_path; }
  // Removes whatever now lies under the name.
  void Remove() {
    if (m_path.empty()) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
    m_path.clear();
  }
  // The name no longer belongs to us (it was renamed away).
  void Release() { m_path.clear(); }

 private:
  fs::path m_path;
  int m_fd = -1;
};

// Removes the build and aside directories that stopped builds left beside
// `target`: only names of our pattern, owned by us, not in use by a running
// build, and holding nothing but what a build writes.
void RemoveLeftovers(const fs::path& target, std::vector<std::string>& removed) {
  const fs::path parent = target.parent_path();
  const std::string base = target.filename().string();
  std::error_code ec;
  fs::directory_iterator it(parent, ec);
  if (ec) return;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!HasOurPattern(name, base, kBuildSuffix) && !HasOurPattern(name, base, kAsideSuffix))
      continue;
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    bool ours = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    for (const fs::directory_entry& inner : fs::directory_iterator(entry.path(), ec)) {
      const std::string innerName = inner.path().filename().string();
      ours = ours && storage::files::IsDataDirectoryName(innerName);
    }
    if (ours && !ec) {
      fs::remove_all(entry.path(), ec);
      if (!ec) removed.push_back(entry.path().string());
    }
    ::close(fd);
  }
}

bool RenameFailedForGood(int error) {
  return error != EINVAL && error != ENOSYS;
}

// Puts `built` in the place of `target`. An existing target is exchanged with
// it in one step; where the file system cannot exchange, the old directory
// moves aside under a unique name and comes back if the new one cannot take its
// place. The old directory is removed last.
bool SwapIn(SideDirectory& built, const fs::path& target, bool exists, bool exchange,
            const std::function<void()>& progress, std::string& error) {
  const auto fail = [&](const std::string& what) {
    error = target.string() + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  if (!exists) {
    if (::renameat2(AT_FDCWD, built.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) !=
        0) {
      if (errno == EEXIST) {
        error = target.string() + ": appeared while the build ran; not replaced";
        return false;
      }
      if (RenameFailedForGood(errno) || ::rename(built.path().c_str(), target.c_str()) != 0)
        return fail("cannot move the new data directory into place");
    }
    built.Release();
    return true;
  }
  if (exchange) {
    if (::renameat2(AT_FDCWD, built.path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) ==
        0) {
      if (progress) progress();
      built.Remove();  // the old directory, now under the build's name
      return true;
    }
    if (RenameFailedForGood(errno)) return fail("cannot swap the new data directory in");
  }
  SideDirectory aside;
  if (!aside.Create(target, kAsideSuffix, error)) return false;
  // Renaming onto the empty placeholder keeps its unique name.
  if (::rename(target.c_str(), aside.path().c_str()) != 0)
    return fail("cannot move the old data directory aside");
  if (progress) progress();
  if (::rename(built.path().c_str(), target.c_str()) != 0) {
    const int why = errno;
    const fs::path kept = aside.path();
    // The old directory is never removed here: it goes back, or stays aside.
    aside.Release();
    errno = why;
    if (::rename(kept.c_str(), target.c_str()) != 0) {
      fail("cannot move the new data directory into place");
      error += "; the old one is kept as " + kept.string();
      return false;
    }
    return fail("cannot move the new data directory into place");
  }
  built.Release();
  if (progress) progress();
  aside.Remove();
  return true;
}

// Whether paragraphs ask for faces or colours of their own, which the tables
// of every document must hold before the first is written.
bool NeedsCollecting(const std::vector<Paragraph>& paragraphs) {
  for (const Paragraph& p : paragraphs)
    for (const Span& s : p.spans)
      if (!s.face.empty() || s.hasColour) return true;
  return false;
}
}  // namespace

ArchiveWriter::ArchiveWriter(std::string path) : m_path(std::move(path)) {}

ArchiveWriter::~ArchiveWriter() {
  if (m_open) (void)m_archive.Close();  // already failing, or left unfinished
}

bool ArchiveWriter::Open(std::string& error) {
  errno = 0;
  const storage::Status rc = m_archive.Open(m_path, storage::OpenMode::kCreate);
  m_open = rc.ok();
  return rc.ok() || Fail(rc, error);
}

bool ArchiveWriter::Add(const std::string& name, const std::vector<std::uint8_t>& bytes,
                        std::string& error) {
  errno = 0;
  const storage::Status rc = storage::AddItem(m_archive, name, bytes);
  if (rc.ok()) return true;
  error = m_path + ": cannot write item '" + name + "': " + storage::DescribeCode(rc.code());
  return Fail(rc, error);
}

bool ArchiveWriter::Close(std::string& error) {
  errno = 0;
  m_open = false;
  const storage::Status rc = m_archive.Close();
  if (rc.ok()) return true;
  error = m_path + ": cannot finish the archive: " + storage::DescribeCode(rc.code());
  return Fail(rc, error);
}

bool ArchiveWriter::Fail(const storage::Status& rc, std::string& error) {
  const int why = errno;
  if (m_open) (void)m_archive.Close();  // already failing, or left unfinished
  m_open = false;
  if (error.empty()) error = m_path + ": " + storage::DescribeCode(rc.code());
  // A failed system call leaves its reason; a damaged item leaves none.
  if (why != 0) error += ": " + storage::DescribeFileError(m_path, why);
  return false;
}

bool WriteArchive(const std::string& path, const std::vector<ArchiveItem>& items,
                  std::string& error) {
  ArchiveWriter archive(path);
  if (!archive.Open(error)) return false;
  for (const auto& [name, bytes] : items)
    if (!archive.Add(name, bytes, error)) return false;
  return archive.Close(error);
}

bool LoadSources(const std::vector<std::string>& paths, SourceDocument& out, std::string& error) {
  for (const std::string& path : paths) {
    std::string text;
    if (const storage::Status read = storage::ReadRegularFile(path, kMaxSourceFile, text);
        !read.ok()) {
      error = read.message();
      return false;
    }
    const std::size_t before = out.entries.size();
    if (!ParseSource(text, path, out, error)) return false;
    const std::string directory = fs::path(path).parent_path().string();
    for (std::size_t i = before; i < out.entries.size(); ++i) {
      Entry& e = out.entries[i];
      if (!e.picture.empty() && fs::path(e.picture).is_relative())
        e.picture = (fs::path(directory) / e.picture).string();
    }
  }
  return true;
}

namespace {

// The byte range of each distinct definition in the data file, in data order:
// its index among the definitions.
using DefinitionRanges = std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t>;

// A distinct definition of a database, with the keys that name it.
struct Definition {
  std::uint64_t offset, length;
  unsigned line;  // of the first index line that names it
  std::vector<std::string> keys;
};

// The texts of the database information entries.
struct DatabaseInformation {
  std::string shortName, info, url;
};

// The distinct definitions, in the order of their first index line, with the
// keys that name them; the information entries go to `information`. The
// keys move from the index lines, which go once read.
void GroupDefinitions(DictdDatabase& db, std::vector<Definition>& definitions,
                      DefinitionRanges& byRange, DatabaseInformation& information,
                      DictdHeadwordCounts& tally) {
  std::vector<DictdIndexLine> index = db.TakeIndex();
  for (DictdIndexLine& line : index) {
    std::string_view head = line.headword;
    if (IsDictdInformationKey(head)) {
      ++tally.information;
      std::string converted;
      const std::string_view text = db.Utf8Text(line.offset, line.length, converted);
      // The text repeats the entry's name on its first line.
      const std::size_t nl = text.find('\n');
      const std::string body(nl == std::string_view::npos ? std::string_view()
                                                          : text.substr(nl + 1));
      if (head == "00-database-short" || head == "00databaseshort")
        information.shortName = body;
      else if (head == "00-database-info" || head == "00databaseinfo")
        information.info = body;
      else if (head == "00-database-url" || head == "00databaseurl")
        information.url = body;
      continue;
    }
    const auto [it, added] =
        byRange.emplace(std::make_pair(line.offset, line.length), definitions.size());
    if (added) definitions.push_back({line.offset, line.length, line.line, {}});
    std::vector<std::string>& keys = definitions[it->second].keys;
    if (std::find(keys.begin(), keys.end(), line.headword) == keys.end())
      keys.push_back(std::move(line.headword));
  }
}

// Converts the definitions on `threads` threads for their forms, which choose
// the headwords; each is converted again when its document is written, so only
// the forms and the definition's range are kept in between (the paragraphs
// too where they ask for faces or colours of their own). Each definition with
// text becomes an entry appended to `entries`, its forms to `forms`, its
// keys the entry's headwords; `entryOf[i]` is the entry of definition i
// (SIZE_MAX: none).
void ConvertDefinitions(const DictdDatabase& db, std::vector<Definition>& definitions,
                        std::uint32_t originFile, std::uint64_t textBase, unsigned threads,
                        std::vector<Entry>& entries, std::vector<DictdForms>& forms,
                        std::vector<std::size_t>& entryOf) {
  struct Converted {
    bool empty = true;    // a definition without text gives no entry
    bool styled = false;  // asks for explicit faces or colours: its paragraphs are kept
    Entry entry;          // its paragraphs, when styled
    DictdForms forms;
  };
  entryOf.assign(definitions.size(), SIZE_MAX);
  // At most one entry per definition: the entries never move while they are
  // added, nor leave twice the room behind.
  entries.reserve(entries.size() + definitions.size());
  forms.reserve(forms.size() + definitions.size());
  // Definitions are handed out in batches: one alone is too small a piece of
  // work to be worth the threads' meeting. Each batch is made into entries
  // whole on its thread (each touches only its own definitions); the calling
  // thread only appends them.
  constexpr std::size_t kBatch = 64;
  MakeInParallelTakeInOrder(
      (definitions.size() + kBatch - 1) / kBatch, threads,
      [&](std::size_t b) {
        std::vector<Converted> batch(std::min(kBatch, definitions.size() - b * kBatch));
        std::string converted;
        for (std::size_t j = 0; j < batch.size(); ++j) {
          Converted& c = batch[j];
          Definition& definition = definitions[b * kBatch + j];
          const std::string_view text =
              db.Utf8Text(definition.offset, definition.length, converted);
          Entry entry = ConvertDictdDefinition(text, &c.forms);
          c.forms.mentioned = DictdMentionedKeys(text, definition.keys);
          c.empty = entry.paragraphs.empty();
          c.styled = NeedsCollecting(entry.paragraphs);
          if (c.styled) c.entry = std::move(entry);
          if (c.empty) continue;
          c.entry.originFile = originFile;
          c.entry.originLine = definition.line;
          c.entry.headwords = std::move(definition.keys);
          if (!c.styled) {
            c.entry.definitionOffset = textBase + definition.offset;
            c.entry.definitionLength = definition.length;
          }
        }
        return batch;
      },
      [&](std::size_t b, std::vector<Converted> batch) {
        for (std::size_t j = 0; j < batch.size(); ++j) {
          Converted& c = batch[j];
          if (c.empty) continue;
          const std::size_t i = b * kBatch + j;
          entryOf[i] = entries.size();
          entries.push_back(std::move(c.entry));
          forms.push_back(std::move(c.forms));
        }
        return true;
      });
}

// The order of the data file for the entries after `first`: `from[k]` is the
// entry that goes k-th (both counted after `first`).
std::vector<std::size_t> DataOrder(const DefinitionRanges& byRange,
                                   const std::vector<std::size_t>& entryOf, std::size_t first,
                                   std::size_t count) {
  std::vector<std::size_t> from;
  from.reserve(count);
  for (auto& [range, d] : byRange)
    if (entryOf[d] != SIZE_MAX) from.push_back(entryOf[d] - first);
  return from;
}

// Puts the entries after `first` in the order `from` (DataOrder), so that
// homographs are numbered as the dictionary prints them (the letter A before
// the preposition). They are moved in place, cycle by cycle, rather than into
// a second vector.
void PutInDataOrder(std::vector<std::size_t> from, std::vector<Entry>& entries,
                    std::size_t first) {
  Entry* const placed = entries.data() + first;
  for (std::size_t k = 0; k < from.size(); ++k) {
    if (from[k] == SIZE_MAX) continue;  // its cycle is done
    Entry moving = std::move(placed[k]);
    for (std::size_t at = k;;) {
      const std::size_t source = std::exchange(from[at], SIZE_MAX);
      if (source == k) {
        placed[at] = std::move(moving);
        break;
      }
      placed[at] = std::move(placed[source]);
      at = source;
    }
  }
}

// The title, the copyright notice and the copyright page of a database, from
// its information entries (the index file's name where it has no short name).
void DescribeDatabase(const DatabaseInformation& information, const std::string& indexPath,
                      SourceDocument& out) {
  const auto trimmed = [](const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  const std::string shortName = trimmed(information.shortName);
  out.title = shortName.empty() ? fs::path(indexPath).stem().string() : shortName;
  out.copyrightNotice =
      TextParagraphs("From " + out.title + "; see the copyright page for its terms.");
  Entry page = ConvertPlainText(information.info.empty() ? out.title : information.info);
  out.copyrightPage = std::move(page.paragraphs);
  if (!trimmed(information.url).empty()) {
    auto more = TextParagraphs("Source: " + trimmed(information.url));
    out.copyrightPage.insert(out.copyrightPage.end(), more.begin(), more.end());
  }
}

// A definition without a headword line of its own, a blank line in its place
// (the index names the rest of an entry under the phrases it defines: "3. The
// movable swing frame of a loom ...") is no entry: it continues the
// definition before it in the data file, when nothing but blanks lies
// between them. Its keys and forms join
// that entry's; `entryOf` and the entries after `first` lose it.
void JoinFragments(const DictdDatabase& db, const DefinitionRanges& byRange, std::uint64_t textBase,
                   std::size_t first, std::vector<std::size_t>& entryOf,
                   std::vector<Entry>& entries, std::vector<DictdForms>& forms,
                   DictdHeadwordCounts& counts) {
  std::vector<bool> joined(entries.size() - first, false);
  std::size_t previous = SIZE_MAX;  // the entry of the definition before, in data order
  std::uint64_t previousEnd = 0;
  for (const auto& [range, d] : byRange) {
    const std::size_t e = entryOf[d];
    if (e == SIZE_MAX) continue;
    const std::uint64_t offset = range.first, length = range.second;
    Entry& entry = entries[e];
    DictdForms& f = forms[e - first];
    const auto blanksBetween = [&] {
      if (offset < previousEnd) return false;
      const std::string_view gap = db.Text(previousEnd, offset - previousEnd);
      return gap.find_first_not_of(" \t\r\n") == std::string_view::npos;
    };
    // A fragment starts with a blank line where a headword line would stand.
    // (Blanks are the same bytes in Latin-1 and UTF-8: the text as read tells.)
    const std::string_view text = db.Text(offset, length);
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    const bool headless =
        f.heads.empty() && firstLine.find_first_not_of(" \t\r") == std::string_view::npos;
    // Only definitions read by range join: their text is read again whole.
    if (headless && previous != SIZE_MAX && entry.paragraphs.empty() &&
        entries[previous].paragraphs.empty() && blanksBetween()) {
      Entry& into = entries[previous];
      DictdForms& intoForms = forms[previous - first];
      into.definitionLength = textBase + offset + length - into.definitionOffset;
      for (std::string& key : entry.headwords) into.headwords.push_back(std::move(key));
      for (auto list : {&DictdForms::inflections, &DictdForms::phrases, &DictdForms::mentioned})
        for (std::string& form : f.*list) (intoForms.*list).push_back(std::move(form));
      joined[e - first] = true;
      entryOf[d] = SIZE_MAX;
      ++counts.fragments;
    } else {
      previous = e;
    }
    previousEnd = offset + length;
  }
  std::vector<std::size_t> moved(joined.size(), SIZE_MAX);
  std::size_t kept = 0;
  for (std::size_t k = 0; k < joined.size(); ++k) {
    if (joined[k]) continue;
    moved[k] = kept;
    if (kept != k) {
      entries[first + kept] = std::move(entries[first + k]);
      forms[kept] = std::move(forms[k]);
    }
    ++kept;
  }
  entries.resize(first + kept);
  forms.resize(kept);
  for (std::size_t& e : entryOf)
    if (e != SIZE_MAX) e = first + moved[e - first];
}

}  // namespace

bool LoadDictd(const std::string& indexPath, const std::string& dataPath, SourceDocument& out,
               std::string& error, DictdHeadwordCounts* counts, unsigned threads) {
  // A Latin-1 text stays as read, each range rewritten when it is read.
  DictdDatabase db;
  if (!db.Load(indexPath, dataPath, error, threads, /*keepLatin1=*/true)) return false;
  DictdHeadwordCounts ignored;
  DictdHeadwordCounts& tally = counts ? *counts : ignored;
  std::vector<Definition> definitions;
  DefinitionRanges byRange;
  DatabaseInformation information;
  GroupDefinitions(db, definitions, byRange, information, tally);
  const std::size_t firstEntry = out.entries.size();
  const std::uint64_t textBase = out.dictdText.size();  // where this database's text goes
  std::vector<DictdForms> forms;
  std::vector<std::size_t> entryOf;
  ConvertDefinitions(db, definitions, out.OriginFile(indexPath), textBase, threads, out.entries,
                     forms, entryOf);
  std::vector<Definition>().swap(definitions);  // the entries hold what is left of them
  JoinFragments(db, byRange, textBase, firstEntry, entryOf, out.entries, forms, tally);
  // The data order is taken before the headwords are chosen, so that the
  // ranges go before the choice's tables come.
  std::vector<std::size_t> dataOrder =
      DataOrder(byRange, entryOf, firstEntry, out.entries.size() - firstEntry);
  DefinitionRanges().swap(byRange);
  std::vector<std::size_t>().swap(entryOf);
  ChooseDictdHeadwords(out.entries, firstEntry, forms, tally, threads);
  if (counts) counts->skippedKeys = db.SkippedKeys();
  std::vector<DictdForms>().swap(forms);
  PutInDataOrder(std::move(dataOrder), out.entries, firstEntry);
  const bool latin1 = db.Latin1();
  if (textBase == 0)
    out.dictdText = db.TakeData();
  else
    out.dictdText += db.TakeData();
  if (latin1 && out.dictdText.size() > textBase)
    out.latin1Text.emplace_back(textBase, out.dictdText.size());
  // The conversions, the index and the forms leave free memory scattered
  // among what is kept; its pages go back to the system.
  ::malloc_trim(0);
  DescribeDatabase(information, indexPath, out);
  if (out.language.empty()) out.language = DictdHeadwordLanguage(fs::path(indexPath).stem().string());
  return true;
}

namespace {

// Where the data directory goes, checked before any work and again before it
// is replaced: `exists` tells whether something is there to replace.
struct Target {
  fs::path path;
  bool exists = false;
};

bool ResolveTarget(const BuildOptions& options, Target& target, std::string& error) {
  target.path = fs::absolute(options.outputDirectory).lexically_normal();
  if (!target.path.has_filename()) target.path = target.path.parent_path();  // "dir/"
  if (!target.path.has_filename()) {
    error = target.path.string() + ": the root directory is never replaced";
    return false;
  }
  return MayReplace(target.path, options.force, target.exists, error);
}

// Writes the word list, the media and the extra files into `dir` (which
// holds the archive by now), reporting each step; false, with `stopped`
// setting `error`, when the build is cancelled between them.
bool WriteFiles(BuildState& state, const fs::path& dir, const std::function<void()>& step,
                const std::function<bool()>& stopped, std::string& error) {
  step();
  if (stopped()) return false;
  // The documents were made on the workers' heaps, which keep the freed
  // memory unless asked.
  ::malloc_trim(0);
  search::WordListImages images;
  if (!MakeWordList(state, images, error)) return false;
  if (!WriteFile(dir / storage::files::WordListName(state.stem), images.list, error)) return false;
  if (!WriteFile(dir / storage::files::IndexName(state.stem), images.index, error)) return false;
  step();
  if (state.options.withMedia) {
    MediaSummary media;
    if (!WriteMedia(state.source, state.options, state.entryDocument, state.entryNumber,
                    state.entryPosition, dir.string(), media, error))
      return false;
    state.summary.pictures = media.pictures;
    state.summary.recordings = media.recordings;
    state.summary.recordingsLeftOut = std::move(media.recordingsLeftOut);
    step();
  }
  for (const auto& [name, contents] : state.options.extraFiles) {
    if (!WriteFile(dir / name, std::vector<std::uint8_t>(contents.begin(), contents.end()), error))
      return false;
  }
  return !stopped();
}

// Builds the data directory from `source`; `owned`, when given, is the same
// document, whose parts are let go of as soon as the build is done with them.
bool Build(const SourceDocument& source, SourceDocument* owned, const BuildOptions& options,
           BuildSummary& summary, std::string& error) {
  summary = BuildSummary{};
  if (source.entries.empty()) {
    error = "no entries to build";
    return false;
  }
  Target target;
  if (!ResolveTarget(options, target, error)) return false;
  BuildState state(source, options, summary, owned);
  if (!ImportSource(state, error)) return false;
  ChooseHeadwords(state);
  if (!OrderHeadwords(state, error)) return false;

  // Everything is written into a directory beside the target and swapped
  // into place; the documents go into its archive as they are made, in order.
  std::error_code ec;
  if (target.path.has_parent_path()) fs::create_directories(target.path.parent_path(), ec);
  const auto step = [&options] {
    if (options.progress) options.progress();
  };
  const auto stopped = [&options, &error] {
    if (!options.cancelled || !options.cancelled()) return false;
    error = "stopped";
    return true;
  };
  if (stopped()) return false;
  SideDirectory temp;
  if (!temp.Create(target.path, kBuildSuffix, error)) return false;
  step();
  ArchiveWriter archive((temp.path() / storage::files::ArchiveName(state.stem)).string());
  if (!archive.Open(error)) return false;
  state.sink = [&archive](ArchiveItem&& item, std::string& failed) {
    return archive.Add(item.first, item.second, failed);
  };
  if (!WriteDocuments(state, error) || !archive.Close(error)) return false;
  ListOccurrences(state);
  if (!WriteFiles(state, temp.path(), step, stopped, error)) return false;
  summary.entries = state.entryOrder.size();
  summary.headwords = state.words.size();
  summary.documents = state.documentCount;
  summary.replacedCharacters = state.stats.replaced;

  // It may have changed while the build ran.
  if (!MayReplace(target.path, options.force, target.exists, error)) return false;
  if (!SwapIn(temp, target.path, target.exists, options.exchange, options.progress, error))
    return false;
  step();
  RemoveLeftovers(target.path, summary.removedLeftovers);
  return true;
}

}  // namespace

bool BuildDataDirectory(const SourceDocument& source, const BuildOptions& options,
                        BuildSummary& summary, std::string& error) {
  return Build(source, nullptr, options, summary, error);
}

bool BuildDataDirectory(SourceDocument&& source, const BuildOptions& options, BuildSummary& summary,
                        std::string& error) {
  return Build(source, &source, options, summary, error);
}

}  // namespace veltrix::build
