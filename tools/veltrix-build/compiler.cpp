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

#include "document/restart_table.h"
#include "document/tmz_writer.h"
#include "search/query_marking.h"
#include "search/word_list.h"
#include "search/word_list_writer.h"
#include "storage/archive.h"
#include "storage/archive_items.h"
#include "storage/compress.h"
#include "storage/data_files.h"
#include "storage/file.h"
#include "tools/veltrix-build/dictd.h"
#include "tools/veltrix-build/dictd_entry.h"
#include "tools/veltrix-build/house_style.h"
#include "tools/veltrix-build/media.h"
#include "tools/veltrix-build/parallel.h"

namespace veltrix::build {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMaxDocuments = 255;             // document numbers are 8 bits
constexpr std::uint32_t kMaxEntriesPerDocument = 32767;  // entry numbers are 15 bits
constexpr std::uint32_t kPreferredEntriesPerDocument = 500;
constexpr std::size_t kMaxPhraseWords = 6;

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

// The key a headword is found under in entry text: folded for searching, cut
// before a qualifier in parentheses, without trailing blanks and full stops.
std::string OccurrenceKey(std::string_view headword) {
  std::string key;
  for (char c : headword) {
    if (c == '(') break;
    key += static_cast<char>(search::FoldTableSearch[static_cast<std::uint8_t>(c)]);
  }
  while (!key.empty() && (key.back() == ' ' || key.back() == '.')) key.pop_back();
  return key;
}

// A hash table of strings that lie elsewhere (they must outlive it): open
// addressing in one array, so that a look-up costs one or two cache lines
// instead of a walk along a chain of nodes.
template <typename Value>
class FlatKeyTable {
 public:
  explicit FlatKeyTable(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    m_slots.assign(capacity, Slot{});
    m_mask = capacity - 1;
  }
  // The value stored under `key`, a default one added when it is new.
  Value& operator[](std::string_view key) {
    const std::uint64_t h = std::hash<std::string_view>{}(key);
    for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
      Slot& s = m_slots[i];
      if (s.index == 0) {
        if ((m_keys.size() + 1) * 2 > m_slots.size()) {
          Grow();
          return (*this)[key];
        }
        m_keys.push_back(key);
        m_values.emplace_back();
        s = {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(m_keys.size())};
        return m_values.back();
      }
      if (s.tag == static_cast<std::uint32_t>(h >> 32) && m_keys[s.index - 1] == key)
        return m_values[s.index - 1];
    }
  }
  const Value* Find(std::string_view key) const {
    const std::uint64_t h = std::hash<std::string_view>{}(key);
    for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
      const Slot& s = m_slots[i];
      if (s.index == 0) return nullptr;
      if (s.tag == static_cast<std::uint32_t>(h >> 32) && m_keys[s.index - 1] == key)
        return &m_values[s.index - 1];
    }
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;    // high half of the key's hash
    std::uint32_t index = 0;  // 1 + index into m_keys; 0: empty
  };
  void Grow() {
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    m_mask = m_slots.size() - 1;
    for (std::uint32_t k = 0; k < m_keys.size(); ++k) {
      const std::uint64_t h = std::hash<std::string_view>{}(m_keys[k]);
      std::size_t i = h & m_mask;
      while (m_slots[i].index != 0) i = (i + 1) & m_mask;
      m_slots[i] = {static_cast<std::uint32_t>(h >> 32), k + 1};
    }
  }
  std::vector<Slot> m_slots;
  std::size_t m_mask = 0;
  std::vector<std::string_view> m_keys;
  std::vector<Value> m_values;
};

constexpr std::uint32_t kNoGroup = 0xFFFFFFFFu;

// Finds the occurrence keys named in entry text: every word, and every phrase
// of two to six words, that equals a key, scanning words as query marking
// does. A phrase is looked up only when its first word begins some key of
// several words and its last word ends one, which spares most look-ups.
class PhraseScanner {
 public:
  // `keys[g]` is the key of group g (not empty); the strings must outlive the scanner.
  explicit PhraseScanner(const std::vector<std::string_view>& keys)
      : m_words(keys.size()), m_phrases(keys.size() / 4) {
    // Words never hold a blank, so a phrase that equals a key has the key's
    // words; should a blank ever be a word byte, every phrase is looked up.
    m_everyPhrase = IsWordByte(' ');
    for (std::uint32_t g = 0; g < keys.size(); ++g) {
      const std::string_view key = keys[g];
      m_longestKey = std::max(m_longestKey, key.size());
      const std::size_t first = key.find(' ');
      if (first == std::string_view::npos) {
        m_words[key].group = g;
        continue;
      }
      m_phrases[key] = g;
      m_words[key.substr(0, first)].flags |= kBeginsPhrase;
      m_words[key.substr(key.rfind(' ') + 1)].flags |= kEndsPhrase;
    }
  }

  // Appends the group of every key named in `text` to `found` (repeats included).
  void Scan(std::string_view text, std::vector<std::uint32_t>& found) const {
    std::string window;                   // the last words, folded, joined by blanks
    std::vector<std::size_t> wordStarts;  // where each of them starts in `window`
    std::vector<std::uint8_t> wordFlags;  // their kBeginsPhrase and kEndsPhrase bits
    std::string word;
    std::size_t i = 0;
    while (i < text.size()) {
      const auto b = static_cast<std::uint8_t>(text[i]);
      if (!search::IsMarkWordCharacter(b)) {
        ++i;
        continue;
      }
      if (b == '-') ++i;
      word.clear();
      while (i < text.size() && IsWordByte(static_cast<std::uint8_t>(text[i]))) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c != 0x95 && c != 0xBF) word += static_cast<char>(search::FoldTableSearch[c]);
        ++i;
      }
      while (!word.empty() && (word.back() == '-' || word.back() == '.')) word.pop_back();
      if (wordStarts.size() == kMaxPhraseWords) {
        const std::size_t drop = wordStarts[1];
        window.erase(0, drop);
        wordStarts.erase(wordStarts.begin());
        wordFlags.erase(wordFlags.begin());
        for (std::size_t& s : wordStarts) s -= drop;
      }
      if (!window.empty()) window += ' ';
      wordStarts.push_back(window.size());
      window += word;
      const WordInfo* info = word.size() <= m_longestKey ? m_words.Find(word) : nullptr;
      wordFlags.push_back(info ? info->flags : 0);
      if (info && info->group != kNoGroup) found.push_back(info->group);
      if (!m_everyPhrase && (!info || !(info->flags & kEndsPhrase))) continue;
      for (std::size_t k = 2; k <= wordStarts.size(); ++k) {
        const std::size_t first = wordStarts.size() - k;
        const std::string_view phrase = std::string_view(window).substr(wordStarts[first]);
        if (phrase.size() > m_longestKey) break;
        if (!m_everyPhrase && !(wordFlags[first] & kBeginsPhrase)) continue;
        if (const std::uint32_t* g = m_phrases.Find(phrase)) found.push_back(*g);
      }
      if (m_everyPhrase && word.size() <= m_longestKey) {
        if (const std::uint32_t* g = m_phrases.Find(word)) found.push_back(*g);
      }
    }
  }

 private:
  static constexpr std::uint8_t kBeginsPhrase = 1;
  static constexpr std::uint8_t kEndsPhrase = 2;
  struct WordInfo {
    std::uint32_t group = kNoGroup;  // the key that is this word alone
    std::uint8_t flags = 0;
  };
  static bool IsWordByte(std::uint8_t b) {
    return search::IsMarkWordCharacter(b) || b == '\'' || b == '/';
  }
  FlatKeyTable<WordInfo> m_words;
  FlatKeyTable<std::uint32_t> m_phrases;  // keys of several words -> group
  std::size_t m_longestKey = 0;
  bool m_everyPhrase = false;
};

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

// A document of its own (title, copyright, abbreviations): entry 0 a heading,
// then one entry per group of paragraphs.
bool SmallDocument(const HouseStyle& style, int level, const std::string& heading,
                   const std::vector<std::vector<Paragraph>>& entries,
                   std::vector<std::uint8_t>& item, TextStats& stats, std::string& error) {
  document::TTMZWriter writer = style.NewDocument();
  Paragraph head;
  Span span;
  span.role = Role::kHeadword;
  span.text = heading;
  head.spans.push_back(span);
  style.WriteParagraphs({head}, writer, stats);
  writer.EndEntry();
  for (const auto& paragraphs : entries) {
    style.WriteParagraphs(paragraphs, writer, stats);
    writer.EndEntry();
  }
  const std::uint16_t rc = writer.CompressedImage(level, item);
  if (rc != 0) error = "cannot compress the " + heading + " document: " + storage::DescribeCode(rc);
  return rc == 0;
}

// Whether paragraphs ask for faces or colours of their own, which the tables
// of every document must hold before the first is written.
bool NeedsCollecting(const std::vector<Paragraph>& paragraphs) {
  for (const Paragraph& p : paragraphs)
    for (const Span& s : p.spans)
      if (!s.face.empty() || s.hasColour) return true;
  return false;
}

// Whether an entry that names its definition by range names one inside the text.
bool DefinitionInside(const SourceDocument& source, const Entry& entry) {
  const std::uint64_t size = source.dictdText.size();
  return entry.definitionOffset <= size && entry.definitionLength <= size - entry.definitionOffset;
}

// What a document reads of an entry: its own paragraphs, or the range of its definition.
struct EntryText {
  std::vector<Paragraph> paragraphs;
  std::uint64_t definitionOffset = 0;
  std::uint64_t definitionLength = 0;
};

// An entry's paragraphs: its own, or those of its definition, converted into
// `converted` (the range is checked before the build begins).
template <typename EntryLike>
const std::vector<Paragraph>& ParagraphsOf(const SourceDocument& source, const EntryLike& entry,
                                           std::vector<Paragraph>& converted) {
  if (!entry.paragraphs.empty() || entry.definitionLength == 0) return entry.paragraphs;
  converted =
      ConvertDictdDefinition(
          std::string_view(source.dictdText).substr(entry.definitionOffset, entry.definitionLength))
          .paragraphs;
  return converted;
}

std::vector<Paragraph> TextParagraphs(const std::string& text) {
  Paragraph p;
  Span s;
  s.text = text;
  p.spans.push_back(s);
  return {p};
}

}  // namespace

bool WriteArchive(const std::string& path, const std::vector<ArchiveItem>& items,
                  std::string& error) {
  storage::TDataBase archive;
  errno = 0;
  std::uint16_t rc = archive.Open(path, storage::OpenMode::kCreate);
  for (const auto& [name, bytes] : items) {
    if (rc != 0) break;
    rc = storage::AddItem(archive, name, bytes);
    if (rc != 0) error = path + ": cannot write item '" + name + "': " + storage::DescribeCode(rc);
  }
  const std::uint16_t closeRc = archive.Close();
  if (rc == 0 && closeRc != 0) {
    rc = closeRc;
    error = path + ": cannot finish the archive: " + storage::DescribeCode(rc);
  }
  if (rc != 0 && error.empty()) error = path + ": " + storage::DescribeCode(rc);
  // A failed system call leaves its reason; a damaged item leaves none.
  if (rc != 0 && errno != 0) error += ": " + storage::DescribeFileError(path, errno);
  return rc == 0;
}

bool LoadSources(const std::vector<std::string>& paths, SourceDocument& out, std::string& error) {
  for (const std::string& path : paths) {
    std::string text;
    if (!storage::ReadRegularFile(path, kMaxSourceFile, text, error)) return false;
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

// A definition without a headword line of its own, a blank line in its place
// (the index names the rest of an entry under the phrases it defines: "3. The
// movable swing frame of a loom ...") is no entry: it continues the
// definition before it in the data file, when nothing but blanks lies
// between them. Its keys and forms join
// that entry's; `entryOf` and the entries after `first` lose it.
void JoinFragments(const DictdDatabase& db,
                   const std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t>& byRange,
                   std::uint64_t textBase, std::size_t first, std::vector<std::size_t>& entryOf,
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
  DictdDatabase db;
  if (!db.Load(indexPath, dataPath, error)) return false;
  DictdHeadwordCounts ignored;
  DictdHeadwordCounts& tally = counts ? *counts : ignored;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> byRange;
  const std::size_t firstEntry = out.entries.size();
  std::vector<DictdForms> forms;
  std::string shortName, info, url;
  // The distinct definitions, in the order of their first index line, with
  // the keys that name them; they are converted on every core.
  struct Definition {
    std::uint64_t offset, length;
    unsigned line;  // of the first index line that names it
    std::vector<std::string> keys;
  };
  std::vector<Definition> definitions;
  // The keys move from the index lines, which go once read.
  std::vector<DictdIndexLine> index = db.TakeIndex();
  for (DictdIndexLine& line : index) {
    std::string_view head = line.headword;
    if (IsDictdInformationKey(head)) {
      ++tally.information;
      const std::string_view text = db.Text(line);
      // The text repeats the entry's name on its first line.
      const std::size_t nl = text.find('\n');
      const std::string body(nl == std::string_view::npos ? std::string_view()
                                                          : text.substr(nl + 1));
      if (head == "00-database-short" || head == "00databaseshort")
        shortName = body;
      else if (head == "00-database-info" || head == "00databaseinfo")
        info = body;
      else if (head == "00-database-url" || head == "00databaseurl")
        url = body;
      continue;
    }
    const auto [it, added] =
        byRange.emplace(std::make_pair(line.offset, line.length), definitions.size());
    if (added) definitions.push_back({line.offset, line.length, line.line, {}});
    std::vector<std::string>& keys = definitions[it->second].keys;
    if (std::find(keys.begin(), keys.end(), line.headword) == keys.end())
      keys.push_back(std::move(line.headword));
  }
  std::vector<DictdIndexLine>().swap(index);
  // Each definition is converted here for its forms, which choose the
  // headwords, and again when its document is written; only the forms and
  // the definition's range are kept in between.
  struct Converted {
    bool empty = true;    // a definition without text gives no entry
    bool styled = false;  // asks for explicit faces or colours: its paragraphs are kept
    Entry entry;          // its paragraphs, when styled
    DictdForms forms;
  };
  const std::uint64_t textBase = out.dictdText.size();  // where this database's text goes
  std::vector<std::size_t> entryOf(definitions.size(), SIZE_MAX);
  // Definitions are handed out in batches: one alone is too small a piece of
  // work to be worth the threads' meeting.
  constexpr std::size_t kBatch = 64;
  MakeInParallelTakeInOrder(
      (definitions.size() + kBatch - 1) / kBatch, threads,
      [&](std::size_t b) {
        std::vector<Converted> batch(std::min(kBatch, definitions.size() - b * kBatch));
        for (std::size_t j = 0; j < batch.size(); ++j) {
          Converted& c = batch[j];
          const Definition& definition = definitions[b * kBatch + j];
          const std::string_view text = db.Text(definition.offset, definition.length);
          Entry entry = ConvertDictdDefinition(text, &c.forms);
          c.forms.mentioned = DictdMentionedKeys(text, definition.keys);
          c.empty = entry.paragraphs.empty();
          c.styled = NeedsCollecting(entry.paragraphs);
          if (c.styled) c.entry = std::move(entry);
        }
        return batch;
      },
      [&](std::size_t b, std::vector<Converted> batch) {
        for (std::size_t j = 0; j < batch.size(); ++j) {
          Converted& c = batch[j];
          if (c.empty) continue;
          const std::size_t i = b * kBatch + j;
          const Definition& definition = definitions[i];
          c.entry.origin = indexPath + ":" + std::to_string(definition.line);
          c.entry.headwords = std::move(definitions[i].keys);
          if (!c.styled) {
            c.entry.definitionOffset = textBase + definition.offset;
            c.entry.definitionLength = definition.length;
          }
          entryOf[i] = out.entries.size();
          out.entries.push_back(std::move(c.entry));
          forms.push_back(std::move(c.forms));
        }
        return true;
      });
  JoinFragments(db, byRange, textBase, firstEntry, entryOf, out.entries, forms, tally);
  ChooseDictdHeadwords(out.entries, firstEntry, forms, tally);
  if (counts) counts->skippedKeys = db.SkippedKeys();
  std::vector<DictdForms>().swap(forms);
  // Entries in the order of the data file, so that homographs are numbered
  // as the dictionary prints them (the letter A before the preposition).
  // They are moved in place, cycle by cycle, rather than into a second vector.
  std::vector<std::size_t> from;  // from[k]: the entry that goes k-th (both after firstEntry)
  from.reserve(out.entries.size() - firstEntry);
  for (auto& [range, d] : byRange)
    if (entryOf[d] != SIZE_MAX) from.push_back(entryOf[d] - firstEntry);
  Entry* const placed = out.entries.data() + firstEntry;
  for (std::size_t k = 0; k < from.size(); ++k) {
    if (from[k] == SIZE_MAX) continue;  // its cycle is done
    Entry first = std::move(placed[k]);
    for (std::size_t at = k;;) {
      const std::size_t source = std::exchange(from[at], SIZE_MAX);
      if (source == k) {
        placed[at] = std::move(first);
        break;
      }
      placed[at] = std::move(placed[source]);
      at = source;
    }
  }
  if (textBase == 0)
    out.dictdText = db.TakeData();
  else
    out.dictdText += db.TakeData();
  // The conversions, the index and the forms leave free memory scattered
  // among what is kept; its pages go back to the system.
  ::malloc_trim(0);
  const auto trimmed = [](std::string s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    const std::size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  shortName = trimmed(shortName);
  out.title = shortName.empty() ? fs::path(indexPath).stem().string() : shortName;
  out.copyrightNotice =
      TextParagraphs("From " + out.title + "; see the copyright page for its terms.");
  Entry page = ConvertPlainText(info.empty() ? out.title : info);
  out.copyrightPage = std::move(page.paragraphs);
  if (!trimmed(url).empty()) {
    auto more = TextParagraphs("Source: " + trimmed(url));
    out.copyrightPage.insert(out.copyrightPage.end(), more.begin(), more.end());
  }
  return true;
}

namespace {

// Builds the data directory from `source`; `owned`, when given, is the same
// document, whose parts are let go of as soon as the build is done with them.
bool Build(const SourceDocument& source, SourceDocument* owned, const BuildOptions& options,
           BuildSummary& summary, std::string& error) {
  summary = BuildSummary{};
  const std::string stem = storage::files::StemOf(options.children);
  if (source.entries.empty()) {
    error = "no entries to build";
    return false;
  }
  // The target is checked before any work, and again before it is replaced.
  fs::path target = fs::absolute(options.outputDirectory).lexically_normal();
  if (!target.has_filename()) target = target.parent_path();  // "dir/"
  if (!target.has_filename()) {
    error = target.string() + ": the root directory is never replaced";
    return false;
  }
  bool exists = false;
  if (!MayReplace(target, options.force, exists, error)) return false;
  HouseStyle style;
  for (const Entry& e : source.entries) {
    if (!DefinitionInside(source, e)) {
      error = e.origin + ": the definition lies outside the text read";
      return false;
    }
    style.Collect(e);
  }
  style.Collect(source.copyrightNotice);
  style.Collect(source.copyrightPage);
  style.Collect(source.abbreviations);
  TextStats stats;

  // Headwords, in code page 1252; spellings shared by several entries are numbered.
  struct Pending {
    std::string text;
    std::size_t entry;
    bool primary;           // the entry's own headword (its first), which stands for the entry
    std::uint32_t ordinal;  // 1 for the first entry with its spelling, 2 for the next ...
  };
  std::vector<Pending> pending;
  {
    std::size_t total = 0;
    for (const Entry& e : source.entries) total += e.headwords.size();
    pending.reserve(total);  // never moved: the table holds views of the texts
    struct Spelling {
      std::size_t last = 0;     // the latest headword of the spelling
      std::uint32_t count = 0;  // how many entries have it
    };
    FlatKeyTable<Spelling> bySpelling(total);
    for (std::size_t e = 0; e < source.entries.size(); ++e) {
      bool first = true;
      for (const std::string& h : source.entries[e].headwords) {
        const bool primary = first;
        first = false;
        TextStats local;
        std::string text = ToCp1252(h, local);
        if (local.replaced != 0 || text.empty() || text.size() > search::kMaxHeadwordLength - 4) {
          ++summary.skippedHeadwords;
          continue;
        }
        pending.push_back({std::move(text), e, primary, 0});
        Spelling& spelling = bySpelling[pending.back().text];
        if (spelling.count != 0 && pending[spelling.last].entry == e) {
          pending.pop_back();  // the same entry twice
          continue;
        }
        spelling.last = pending.size() - 1;
        pending.back().ordinal = ++spelling.count;
      }
    }
    if (owned != nullptr && !options.children) {
      // The headwords are the pending ones' now; only the recordings of a
      // children's dictionary and its messages need them again.
      for (Entry& e : owned->entries) {
        std::vector<std::string>().swap(e.headwords);
        std::string().swap(e.origin);
      }
    }
    // Texts change only once the table is done with them.
    std::vector<std::uint32_t> shared(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i)
      shared[i] = bySpelling.Find(pending[i].text)->count;
    bySpelling = FlatKeyTable<Spelling>(0);
    for (std::size_t i = 0; i < pending.size(); ++i) {
      if (shared[i] < 2) continue;
      pending[i].text += " (" + std::to_string(pending[i].ordinal) + ")";
      ++summary.homographs;
    }
  }
  // Word-list order: the order the lookups assume; equal keys keep their order.
  std::vector<std::size_t> order(pending.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return search::CompareBlockKey(pending[a].text, pending[b].text) < 0;
  });
  if (order.size() > 0xFFFFFF) {
    error = "more headwords than 24-bit positions can name";
    return false;
  }
  // Each entry is represented in occurrence lists and search results by its
  // own headword, or by its first one in the list when its own was skipped.
  const std::size_t entryCount = source.entries.size();
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> entryPosition(entryCount, kNone);
  for (std::uint32_t pos = 0; pos < order.size(); ++pos) {
    const Pending& p = pending[order[pos]];
    if (p.primary) entryPosition[p.entry] = pos;
  }
  for (std::uint32_t pos = 0; pos < order.size(); ++pos) {
    const std::size_t e = pending[order[pos]].entry;
    if (entryPosition[e] == kNone) entryPosition[e] = pos;
  }
  std::vector<std::size_t> entryOrder;  // entries in the order of their headword
  for (std::uint32_t pos = 0; pos < order.size(); ++pos) {
    const std::size_t e = pending[order[pos]].entry;
    if (entryPosition[e] == pos) entryOrder.push_back(e);
  }
  // Documents: consecutive entries of the word list share a document.
  const std::size_t usedEntries = entryOrder.size();
  std::uint32_t perDocument = options.entriesPerDocument;
  if (perDocument == 0) {
    perDocument = std::max<std::uint32_t>(
        kPreferredEntriesPerDocument,
        static_cast<std::uint32_t>((usedEntries + kMaxDocuments - 1) / kMaxDocuments));
  }
  if (perDocument > kMaxEntriesPerDocument ||
      (usedEntries + perDocument - 1) / perDocument > kMaxDocuments) {
    error = "too many entries for 255 documents of 32767 entries";
    return false;
  }
  std::vector<std::uint8_t> entryDocument(entryCount, 0);
  std::vector<std::int16_t> entryNumber(entryCount, 0);
  for (std::size_t k = 0; k < usedEntries; ++k) {
    entryDocument[entryOrder[k]] = static_cast<std::uint8_t>(k / perDocument);
    entryNumber[entryOrder[k]] = static_cast<std::int16_t>(k % perDocument);
  }

  // Occurrence lists: the entries whose text names each headword. Headwords
  // of the same key (homographs) form a group; the positions of each group
  // lie together in `groupPositions`, from `groupStart[g]` on.
  std::vector<search::Headword> words(order.size());
  std::vector<std::string> keyStorage(order.size());
  std::vector<std::string_view> groupKeys;
  std::vector<std::uint32_t> groupOf(order.size(), kNoGroup);
  {
    FlatKeyTable<std::uint32_t> keyGroup(order.size());
    for (std::uint32_t pos = 0; pos < order.size(); ++pos) {
      Pending& p = pending[order[pos]];
      search::Headword& w = words[pos];
      keyStorage[pos] = OccurrenceKey(p.text);
      w.text = std::move(p.text);
      w.document = entryDocument[p.entry];
      w.entry = entryNumber[p.entry];
      w.icon = options.children && !source.entries[p.entry].picture.empty() ? 1 : 0;
      if (keyStorage[pos].empty()) continue;
      std::uint32_t& group = keyGroup[keyStorage[pos]];
      if (group == 0) {
        groupKeys.push_back(keyStorage[pos]);
        group = static_cast<std::uint32_t>(groupKeys.size());  // 1-based: 0 is new
      }
      groupOf[pos] = group - 1;
    }
  }
  std::vector<Pending>().swap(pending);  // its texts are the words' now
  std::vector<std::size_t>().swap(order);
  std::vector<std::uint32_t> groupStart(groupKeys.size() + 1, 0);
  for (std::uint32_t g : groupOf)
    if (g != kNoGroup) ++groupStart[g + 1];
  for (std::size_t g = 0; g < groupKeys.size(); ++g) groupStart[g + 1] += groupStart[g];
  std::vector<std::uint32_t> groupPositions(groupStart.back());
  {
    std::vector<std::uint32_t> fill(groupStart.begin(), groupStart.end() - 1);
    for (std::uint32_t pos = 0; pos < groupOf.size(); ++pos)
      if (groupOf[pos] != kNoGroup) groupPositions[fill[groupOf[pos]]++] = pos;
  }
  const std::size_t groupCount = groupKeys.size();
  std::optional<PhraseScanner> scanner(std::in_place, groupKeys);

  // Documents, written, scanned and compressed on as many threads as there
  // are cores; each document's results are taken in document order, so the
  // output does not depend on the threads. Each entry's occurrences are found
  // in the bytes written for it, which are what query marking will scan in the reader.
  const std::size_t documentCount = (usedEntries + perDocument - 1) / perDocument;
  // The groups each entry of a document names, each once, entry after entry;
  // `named[k]` of them belong to its k-th entry. Each goes as its difference
  // from the entry's previous one (the first from 0) in seven-bit bytes, the
  // last of each with its top bit clear.
  struct DocumentOccurrences {
    std::vector<std::uint8_t> groups;
    std::vector<std::uint32_t> named;
  };
  struct DocumentResult {
    std::vector<std::uint8_t> item;
    std::vector<std::uint8_t> restarts;  // the document's restart table
    std::uint16_t rc = 0;
    TextStats stats;
    DocumentOccurrences occurrences;
  };
  // Owned entries give the documents what they read, in word-list order, and
  // go: only the pictures and recordings of a children's dictionary read them again.
  std::vector<EntryText> texts;
  if (owned != nullptr && !options.children) {
    texts.resize(usedEntries);
    for (std::size_t k = 0; k < usedEntries; ++k) {
      Entry& e = owned->entries[entryOrder[k]];
      texts[k] = {std::move(e.paragraphs), e.definitionOffset, e.definitionLength};
    }
    std::vector<Entry>().swap(owned->entries);
    ::malloc_trim(0);
  }
  const auto writeDocument = [&](std::size_t d) {
    DocumentResult result;
    document::TTMZWriter writer = style.NewDocument();
    std::vector<std::uint32_t> found;
    std::vector<Paragraph> converted;
    for (std::size_t k = d * perDocument; k < std::min(usedEntries, (d + 1) * perDocument); ++k) {
      const std::uint32_t start = writer.Position();
      style.WriteParagraphs(texts.empty()
                                ? ParagraphsOf(source, source.entries[entryOrder[k]], converted)
                                : ParagraphsOf(source, texts[k], converted),
                            writer, result.stats);
      found.clear();
      scanner->Scan(writer.Text().substr(start), found);
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      std::uint32_t previous = 0;
      for (std::uint32_t g : found) {
        for (std::uint32_t rest = g - previous; true; rest >>= 7) {
          const auto low = static_cast<std::uint8_t>(rest & 0x7F);
          if (rest < 0x80) {
            result.occurrences.groups.push_back(low);
            break;
          }
          result.occurrences.groups.push_back(low | 0x80);
        }
        previous = g;
      }
      result.occurrences.named.push_back(static_cast<std::uint32_t>(found.size()));
      writer.EndEntry();
    }
    result.rc = writer.RestartableImage(options.level, result.item, result.restarts);
    return result;
  };
  std::vector<ArchiveItem> items;
  items.reserve(2 * documentCount + 3);
  // Calls `each(k, g)` for every group g the k-th entry of a document names.
  const auto forEachGroup = [](const DocumentOccurrences& o, const auto& each) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < o.named.size(); ++k) {
      std::uint32_t g = 0;
      for (std::uint32_t n = 0; n < o.named[k]; ++n) {
        std::uint32_t delta = 0;
        for (unsigned shift = 0;; shift += 7) {
          const std::uint8_t b = o.groups[at++];
          delta |= std::uint32_t{b & 0x7Fu} << shift;
          if (!(b & 0x80)) break;
        }
        g += delta;
        each(k, g);
      }
    }
  };
  std::vector<DocumentOccurrences> occurrences(documentCount);
  std::vector<std::uint32_t> groupEntries(groupCount, 0);  // entries naming each group
  const auto takeDocument = [&](std::size_t d, DocumentResult result) {
    if (result.rc != 0) {
      error =
          "cannot compress document " + std::to_string(d) + ": " + storage::DescribeCode(result.rc);
      return false;
    }
    stats.replaced += result.stats.replaced;
    forEachGroup(result.occurrences, [&](std::size_t, std::uint32_t g) { ++groupEntries[g]; });
    occurrences[d] = std::move(result.occurrences);
    const std::string name = storage::files::DocumentItemName(stem, d);
    items.emplace_back(document::RestartTableName(name), std::move(result.restarts));
    items.emplace_back(name, std::move(result.item));
    return true;
  };
  if (!MakeInParallelTakeInOrder(documentCount, options.threads, writeDocument, takeDocument))
    return false;
  // What only the documents needed.
  scanner.reset();
  std::vector<std::string_view>().swap(groupKeys);
  std::vector<std::string>().swap(keyStorage);
  std::vector<EntryText>().swap(texts);
  if (owned != nullptr) std::string().swap(owned->dictdText);
  // Each group's list goes to its first headword, filled in document order
  // (which is entry order) straight from the documents' results, each freed
  // once read; the other headwords of the group get copies.
  {
    std::vector<std::uint32_t*> fill(groupCount);
    for (std::size_t g = 0; g < groupCount; ++g) {
      std::vector<std::uint32_t>& list = words[groupPositions[groupStart[g]]].occurrences;
      list.resize(groupEntries[g]);
      fill[g] = list.data();
    }
    for (std::size_t d = 0; d < documentCount; ++d) {
      const DocumentOccurrences done = std::move(occurrences[d]);
      forEachGroup(done, [&](std::size_t k, std::uint32_t g) {
        *fill[g]++ = entryPosition[entryOrder[d * perDocument + k]];
      });
    }
    for (std::size_t g = 0; g < groupCount; ++g) {
      const std::vector<std::uint32_t>& list = words[groupPositions[groupStart[g]]].occurrences;
      for (std::uint32_t i = groupStart[g] + 1; i < groupStart[g + 1]; ++i)
        words[groupPositions[i]].occurrences = list;
    }
  }

  std::vector<std::uint8_t> small;
  if (!SmallDocument(style, options.level, source.title.empty() ? "Dictionary" : source.title,
                     {TextParagraphs(source.title.empty() ? "Dictionary" : source.title)}, small,
                     stats, error))
    return false;
  items.emplace_back(storage::files::kTitleDocument, std::move(small));
  if (!SmallDocument(
          style, options.level, "Copyright",
          {source.copyrightNotice.empty() ? TextParagraphs(source.title) : source.copyrightNotice,
           source.copyrightPage.empty() ? TextParagraphs(source.title) : source.copyrightPage},
          small, stats, error))
    return false;
  items.emplace_back(storage::files::kCopyrightDocument, std::move(small));
  if (!SmallDocument(style, options.level, "Abbreviations",
                     {source.abbreviations.empty() ? TextParagraphs("No abbreviations.")
                                                   : source.abbreviations},
                     small, stats, error))
    return false;
  items.emplace_back(storage::files::kAbbreviationsDocument, std::move(small));

  // Everything is written into a directory beside the target and swapped into place.
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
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
  if (!temp.Create(target, kBuildSuffix, error)) return false;
  step();
  const fs::path dir = temp.path();
  if (!WriteArchive((dir / storage::files::ArchiveName(stem)).string(), items, error)) return false;
  step();
  if (stopped()) return false;
  // The word list is made once the documents are written and let go.
  std::vector<ArchiveItem>().swap(items);
  // The documents were made on the workers' heaps, which keep the freed
  // memory unless asked.
  ::malloc_trim(0);
  for (const auto& w : words) summary.occurrenceElements += w.occurrences.size();
  auto images = search::WriteWordList(words, &error);
  if (!images) return false;
  if (!WriteFile(dir / storage::files::WordListName(stem), images->list, error)) return false;
  if (!WriteFile(dir / storage::files::IndexName(stem), images->index, error)) return false;
  step();
  if (options.withMedia) {
    MediaSummary media;
    if (!WriteMedia(source, options, entryDocument, entryNumber, entryPosition, dir.string(), media,
                    error))
      return false;
    summary.pictures = media.pictures;
    summary.recordings = media.recordings;
    summary.recordingsLeftOut = std::move(media.recordingsLeftOut);
    step();
  }
  for (const auto& [name, contents] : options.extraFiles) {
    if (!WriteFile(dir / name, std::vector<std::uint8_t>(contents.begin(), contents.end()), error))
      return false;
  }
  if (stopped()) return false;

  summary.entries = usedEntries;
  summary.headwords = words.size();
  summary.documents = documentCount;
  summary.replacedCharacters = stats.replaced;

  // It may have changed while the build ran.
  if (!MayReplace(target, options.force, exists, error)) return false;
  if (!SwapIn(temp, target, exists, options.exchange, options.progress, error)) return false;
  step();
  RemoveLeftovers(target, summary.removedLeftovers);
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
