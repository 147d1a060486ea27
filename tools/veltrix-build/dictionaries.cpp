/*
 * Finds the dictd databases and compiled dictionaries installed on the machine, merges them into
 * one catalogue with a preselected entry, and compiles a database into a cache directory when
 * needed. A cache is judged by a small record stored inside it, holding the sizes and modification
 * times of the index and data files it was built from. The lookups stat the sources, compare that
 * with the record, and prefer the system cache to the user's. Compiling takes a lock file per
 * dictionary and then checks the cache again before it builds. Directory strings and cache roots
 * end in '/', because names are appended to them directly and the slash is cut off again by
 * position.
 */
#include "tools/veltrix-build/dictionaries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "app/startup.h"
#include "storage/file.h"
#include "tools/veltrix-build/compiler.h"
#include "tools/veltrix-build/dictd.h"

namespace veltrix::build {

namespace fs = std::filesystem;

namespace {

// A place with more entries than this is not read further.
constexpr std::size_t kMaxPlaceEntries = 4096;
// The title is looked for in this much of the index and of the (inflated) data.
constexpr std::uint64_t kMaxIndexForTitle = std::uint64_t{64} << 20;
constexpr std::uint64_t kMaxDataForTitle = std::uint64_t{1} << 20;
constexpr std::size_t kMaxTitle = 200;
// The record is a few lines.
constexpr std::uint64_t kMaxRecord = 4096;

// An empty path becomes "/", so callers that treat an empty root as "none" must test for that
// before calling this.
std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

bool isAbsolute(const std::optional<std::string>& value) {
  return value && !value->empty() && value->front() == '/';
}

// Follows symbolic links, so a database file that is linked into its place counts as well.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string trimmed(std::string_view text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  const std::size_t b = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(a, b - a + 1));
}

// Up to `limit` bytes from the start of the regular file `path`; never waits
// on a FIFO.
std::optional<std::string> ReadPrefix(const std::string& path, std::uint64_t limit) {
  // O_NONBLOCK lets the open of a FIFO return at once. The file type is checked on the open
  // descriptor, so the check and the reads concern the same file even if the path is replaced in
  // between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // The buffer is sized from the file's length at this moment. Bytes appended later are not
    // read, and a file that shrinks ends the loop with a read of 0.
    std::string bytes(static_cast<std::size_t>(
                          std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(st.st_size))),
                      '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    // A read error ends the loop like the end of the file does, so the result may be shorter than
    // asked for; callers have to check its length.
    bytes.resize(have);
    out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

// The first `want` bytes of a data file's text: inflated when it is gzip data.
std::optional<std::string> TextPrefix(const std::string& path, std::uint64_t want) {
  // Reads four compressed bytes for each wanted one plus 64 KiB, room for a gzip header and for
  // data that hardly shrinks. For 1000 wanted bytes that is 4000 + 65536 = 69536.
  std::optional<std::string> raw = ReadPrefix(path, std::max<std::uint64_t>(want, 1) * 4 + 65536);
  if (!raw) return std::nullopt;
  if (raw->size() < 2 || static_cast<unsigned char>((*raw)[0]) != 0x1F ||
      static_cast<unsigned char>((*raw)[1]) != 0x8B)
    return raw->substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(want, raw->size())));
  z_stream zs{};
  // 15 is the largest window size and adding 16 makes zlib expect a gzip header and trailer,
  // matching the two magic bytes tested above.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  std::string text(static_cast<std::size_t>(want), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(raw->data());
  zs.avail_in = static_cast<uInt>(raw->size());
  zs.next_out = reinterpret_cast<Bytef*>(text.data());
  zs.avail_out = static_cast<uInt>(text.size());
  while (zs.avail_out > 0) {
    const int rc = inflate(&zs, Z_NO_FLUSH);
    // Z_STREAM_END and Z_BUF_ERROR (input used up) stop the loop just as damaged data does.
    // Whatever was inflated until then is kept.
    if (rc != Z_OK) break;
  }
  // avail_out is what was left unfilled, so this cuts the text to the bytes really produced,
  // possibly fewer than `want`.
  text.resize(text.size() - zs.avail_out);
  inflateEnd(&zs);
  return text;
}

std::optional<std::int64_t> ModificationTime(const struct stat& st) {
  // Seconds and nanoseconds are folded into one number, so 2 s and 5 ns give 2000000005. Two
  // changes within the same second can then still be told apart, where the file system records
  // that finely.
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The real user's own directory, not a link: a cache we may write in.
bool OwnDirectory(const std::string& path) {
  // lstat looks at the link itself, so a symbolic link to a directory fails the S_ISDIR test.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// A cache an administrator built: root's (or this user's own), and not open
// to every user's writes. Anything else is not read.
bool TrustedSystemCache(const std::string& directory) {
  struct stat st {};
  // The final slash has to go: with it, lstat would follow a symbolic link to the directory behind
  // it. `directory` must therefore end in '/' and not be empty.
  const std::string path = directory.substr(0, directory.size() - 1);
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_uid == 0 || st.st_uid == ::geteuid()) && (st.st_mode & S_IWOTH) == 0;
}

std::string DictionaryMessage(const DictdSource& source, const std::string& what) {
  return "the dictionary '" + source.name + "': " + what;
}

}  // namespace

std::vector<std::string> DictdPlaces(const app::Environment& environment) {
  return app::XdgDataPlaces(environment, "dictd");
}

// Walks the places in order and keeps the first complete database of each name. An index without a
// data file is passed over and does not hide a complete database of the same name in a later
// place.
std::vector<DictdSource> FindDictdDatabases(const app::Environment& environment) {
  std::vector<DictdSource> found;
  for (const std::string& place : DictdPlaces(environment)) {
    std::vector<std::string> stems;
    std::error_code ec;
    // A place that is missing or unreadable sets `ec`, which skips the loop and leaves the place
    // without databases instead of throwing.
    fs::directory_iterator it(place, ec);
    for (std::size_t seen = 0; !ec && it != fs::directory_iterator() && seen < kMaxPlaceEntries;
         it.increment(ec), ++seen) {
      const std::string file = it->path().filename().string();
      // The size must exceed 6, so a file called just ".index" does not yield an empty name.
      if (file.size() > 6 && file.compare(file.size() - 6, 6, ".index") == 0)
        stems.push_back(file.substr(0, file.size() - 6));
    }
    // Directory order is unspecified; sorting makes the result the same on each run.
    std::sort(stems.begin(), stems.end());
    for (const std::string& stem : stems) {
      if (std::any_of(found.begin(), found.end(),
                      [&stem](const DictdSource& s) { return s.name == stem; }))
        continue;
      DictdSource source;
      source.name = stem;
      source.indexPath = place + stem + ".index";
      if (!isRegularFile(source.indexPath)) continue;
      // The compressed file is tried first and wins when both exist.
      for (const char* suffix : {".dict.dz", ".dict"}) {
        if (isRegularFile(place + stem + suffix)) {
          source.dataPath = place + stem + suffix;
          break;
        }
      }
      if (source.dataPath.empty()) continue;
      // A database whose title can't be read is still listed, under its file name.
      source.title = ReadDictdTitle(source.indexPath, source.dataPath).value_or(stem);
      found.push_back(std::move(source));
    }
  }
  return found;
}

std::optional<std::string> ReadDictdTitle(const std::string& indexPath,
                                          const std::string& dataPath) {
  // The information keys sort first in the indexes dictd writes: the start
  // of the index is read, and the whole of it only when they are not there.
  std::optional<std::string> index = ReadPrefix(indexPath, 65536);
  // Gives nothing when the index can't be read, the title entry is missing or malformed, or the
  // data ends before the entry does. The first key found decides: if its entry fails, the other
  // key is not tried.
  if (!index) return std::nullopt;
  if (index->find("00-database-short\t") == std::string::npos &&
      index->find("00databaseshort\t") == std::string::npos)
    index = ReadPrefix(indexPath, kMaxIndexForTitle);
  if (!index) return std::nullopt;
  for (const std::string_view key : {"00-database-short\t", "00databaseshort\t"}) {
    // The key counts only at the start of a line: either the index begins with it, or it follows a
    // newline. In the second case `at` points to that newline and is moved past it below.
    std::size_t at = index->rfind(key, 0) == 0 ? 0 : index->find("\n" + std::string(key));
    if (at == std::string::npos) continue;
    if ((*index)[at] == '\n') ++at;
    // find returns npos for a last line without a newline; the minimum turns that into the end of
    // the index.
    const std::size_t end = std::min(index->find('\n', at), index->size());
    std::vector<DictdIndexLine> lines;
    std::string error;
    // A range well inside the prefix the title is looked for in.
    if (!ParseDictdIndex(std::string_view(*index).substr(at, end - at), kMaxDataForTitle, indexPath,
                         lines, error) ||
        lines.size() != 1)
      return std::nullopt;
    const std::optional<std::string> text =
        TextPrefix(dataPath, lines[0].offset + lines[0].length);
    // A data file that is shorter than the index claims, or that stops inflating early, gives a
    // short prefix. Without this test substr would throw or return a truncated title.
    if (!text || text->size() < lines[0].offset + lines[0].length) return std::nullopt;
    std::string_view body = std::string_view(*text).substr(lines[0].offset, lines[0].length);
    // The text repeats the key on its first line.
    const std::size_t nl = body.find('\n');
    // Only a first line that starts with "00" after trimming is dropped, so a text that goes
    // straight to the title keeps its first line.
    if (nl != std::string_view::npos && trimmed(body.substr(0, nl)).rfind("00", 0) == 0)
      body.remove_prefix(nl + 1);
    std::string title = trimmed(body);
    // Newlines and other control characters become blanks. This keeps the title on one line, which
    // the line-based cache record relies on.
    for (char& c : title)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (title.size() > kMaxTitle) title.resize(kMaxTitle);
    if (title.empty()) return std::nullopt;
    return title;
  }
  return std::nullopt;
}

CacheRoots CacheRootsOf(const app::Environment& environment) {
  CacheRoots roots;
  const std::optional<std::string> cacheHome = environment("XDG_CACHE_HOME");
  // A relative XDG_CACHE_HOME is ignored, as the XDG specification asks, and the home directory is
  // used instead. With neither of them, `user` stays empty, which the callers read as "no user
  // cache".
  if (isAbsolute(cacheHome)) {
    roots.user = withSlash((fs::path(*cacheHome) / "veltrix").lexically_normal().string());
  } else if (const std::string home = app::HomeDirectory(environment); !home.empty()) {
    roots.user = withSlash((fs::path(home) / ".cache/veltrix").lexically_normal().string());
  }
  roots.system = kSystemCacheRoot;
  return roots;
}

std::optional<CacheRecord> RecordOfSource(const DictdSource& source) {
  struct stat index {};
  struct stat data {};
  // stat follows links, so for a linked database the record describes the target, and replacing
  // the target makes a cache stale.
  if (::stat(source.indexPath.c_str(), &index) != 0 || ::stat(source.dataPath.c_str(), &data) != 0)
    return std::nullopt;
  CacheRecord record;
  record.title = source.title;
  record.indexSize = static_cast<std::uint64_t>(index.st_size);
  record.indexTime = *ModificationTime(index);
  record.dataSize = static_cast<std::uint64_t>(data.st_size);
  record.dataTime = *ModificationTime(data);
  return record;
}

// Writes one field a line, key first, in the form ParseCacheRecord reads back. An index of 120
// bytes changed at time 2000000005 gives "index 120 2000000005".
std::string FormatCacheRecord(const CacheRecord& r) {
  return "format " + std::to_string(r.format) + "\nindex " + std::to_string(r.indexSize) + " " +
         std::to_string(r.indexTime) + "\ndata " + std::to_string(r.dataSize) + " " +
         std::to_string(r.dataTime) + "\ntitle " + r.title + "\n";
}

std::optional<CacheRecord> ParseCacheRecord(const std::string& text) {
  CacheRecord record;
  bool format = false, index = false, data = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t space = line.find(' ');
    // Lines without a blank are skipped, and so are unknown keys further down. Only the first
    // blank separates key and value, so a title keeps its own blanks.
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    try {
      // stoi, stoull and stoll throw on text that is no number or out of range; the catch below
      // turns that into "no record".
      if (key == "format") {
        record.format = std::stoi(value);
        format = true;
      } else if (key == "index" || key == "data") {
        const std::size_t gap = value.find(' ');
        if (gap == std::string::npos) return std::nullopt;
        std::size_t used = 0;
        const std::uint64_t size = std::stoull(value.substr(0, gap), &used);
        const std::int64_t time = std::stoll(value.substr(gap + 1));
        (key == "index" ? record.indexSize : record.dataSize) = size;
        (key == "index" ? record.indexTime : record.dataTime) = time;
        (key == "index" ? index : data) = true;
      } else if (key == "title") {
        record.title = value;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  // The title may be missing, but without the format and both file lines there is nothing to
  // compare a source with.
  if (!format || !index || !data) return std::nullopt;
  return record;
}

// Tells whether `directory` may be used as it is (current), rebuilt (stale), created (missing) or
// must be left alone (foreign). CompileInto relies on kForeign to avoid replacing files that did
// not come from here.
CacheState StateOfCache(const std::string& directory, const CacheRecord& now) {
  struct stat st {};
  // Without its final slash the path names a symbolic link itself rather than its target, so a
  // link is reported as foreign.
  const std::string path = directory.empty() || directory.back() != '/' ? directory : directory.substr(0, directory.size() - 1);
  // Only a path that does not exist is free to be created. Any other failure, such as a missing
  // permission, leaves its contents unknown and counts as foreign.
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? CacheState::kMissing : CacheState::kForeign;
  if (!S_ISDIR(st.st_mode)) return CacheState::kForeign;
  std::string text, error;
  if (!storage::ReadRegularFile(withSlash(directory) + kCacheRecordFile, kMaxRecord, text, error)) {
    std::error_code ec;
    // An empty directory holds nothing to lose and is treated like a missing one. A directory with
    // files but no readable record is foreign.
    return fs::is_empty(path, ec) && !ec ? CacheState::kMissing : CacheState::kForeign;
  }
  const std::optional<CacheRecord> record = ParseCacheRecord(text);
  if (!record) return CacheState::kForeign;
  CacheRecord wanted = now;
  wanted.title = record->title;  // the title does not decide
  return *record == wanted ? CacheState::kCurrent : CacheState::kStale;
}

const char* DescribeState(DictionaryState state) {
  switch (state) {
    case DictionaryState::kCompiled:
      return "compiled";
    case DictionaryState::kSystemCache:
      return "system cache";
    case DictionaryState::kNotCompiled:
      return "not yet compiled";
  }
  return "";
}

std::optional<std::size_t> Catalogue::Find(const std::string& name) const {
  for (std::size_t i = 0; i < dictionaries.size(); ++i)
    if (dictionaries[i].name == name) return i;
  return std::nullopt;
}

namespace {

// A compiled data directory (ending in '/'), named and titled after itself.
InstalledDictionary CompiledDirectory(const std::string& directory, bool children) {
  InstalledDictionary d;
  // The path ends in '/', so parent_path only strips that slash: "/data/gcide/" becomes
  // "/data/gcide", whose file name is "gcide".
  d.name = fs::path(directory).parent_path().filename().string();
  d.children = children;
  d.title = children ? d.name + " (children's)" : d.name;
  d.dataDirectory = directory;
  return d;
}

bool SameDirectory(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code ec;
  // Recognises one directory reached by two paths, for example through a link. If either path
  // can't be examined, equivalent returns false and the two count as different.
  return fs::equivalent(a, b, ec);
}

}  // namespace

void SortByTitle(Catalogue& catalogue) {
  // Sorts positions instead of the entries, so the chosen index can be carried over. With titles
  // "b", "A" and chosen 0, the order becomes {1, 0} and chosen becomes 1.
  std::vector<std::size_t> order(catalogue.dictionaries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Folds only ASCII letters; bytes of other characters compare by value, whatever the locale.
  const auto folded = [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
  };
  const auto& all = catalogue.dictionaries;
  // A stable sort, so entries whose titles differ only in case keep the order in which they were
  // found.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::lexicographical_compare(
        all[a].title.begin(), all[a].title.end(), all[b].title.begin(), all[b].title.end(),
        [&](char x, char y) {
          return folded(static_cast<unsigned char>(x)) < folded(static_cast<unsigned char>(y));
        });
  });
  std::vector<InstalledDictionary> sorted;
  sorted.reserve(order.size());
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (catalogue.chosen == order[i]) chosen = i;
    sorted.push_back(std::move(catalogue.dictionaries[order[i]]));
  }
  catalogue.dictionaries = std::move(sorted);
  catalogue.chosen = chosen;
}

// Returns the index of the entry for `dataDirectory`, adding it if needed. Earlier indexes into
// the catalogue may be out of date afterwards, since an addition sorts it again; `chosen` is
// adjusted by the sort but not pointed at the new entry.
std::size_t AddDataDirectory(Catalogue& catalogue, const std::string& dataDirectory,
                             bool children) {
  auto& all = catalogue.dictionaries;
  // Entries not yet compiled are left out: their directory is only the place where a cache would
  // go, so a match there does not mean the same dictionary.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i].state != DictionaryState::kNotCompiled &&
        SameDirectory(all[i].dataDirectory, dataDirectory))
      return i;
  InstalledDictionary given = CompiledDirectory(dataDirectory, children);
  // Copied before `given` is moved away, because the name is needed again to find the entry after
  // sorting.
  const std::string name = given.name;
  // The given directory replaces an entry of the same name in place, so names stay unique, as Find
  // expects.
  if (const std::optional<std::size_t> same = catalogue.Find(name)) {
    all[*same] = std::move(given);
  } else {
    all.push_back(std::move(given));
  }
  SortByTitle(catalogue);
  return *catalogue.Find(name);
}

Catalogue FindInstalledDictionaries(const std::string& programDirectory,
                                    const app::Environment& environment, const CacheRoots& roots) {
  Catalogue catalogue;
  const app::DataSearch search = app::SearchDataDirectories(
      programDirectory, environment, app::PathExistsOnDisk, app::SubdirectoriesOnDisk);
  for (const app::FoundDictionary& found : search.found) {
    InstalledDictionary d =
        CompiledDirectory(found.directory, found.kind == app::DictionaryKind::kChildren);
    // The first directory with a name wins, in the order of the search. Databases below are added
    // only under names still free, so a compiled directory takes precedence over a dictd source.
    if (catalogue.Find(d.name)) continue;
    catalogue.dictionaries.push_back(std::move(d));
  }
  for (DictdSource& source : FindDictdDatabases(environment)) {
    if (catalogue.Find(source.name)) continue;
    InstalledDictionary d;
    d.name = source.name;
    d.title = source.title;
    d.state = DictionaryState::kNotCompiled;
    // Set even though nothing may exist there yet: `state` tells whether the directory can be
    // opened.
    if (!roots.user.empty()) d.dataDirectory = roots.user + source.name + "/";
    // When the source files can't be examined, no cache can be matched with them and the entry
    // stays kNotCompiled.
    if (const std::optional<CacheRecord> now = RecordOfSource(source)) {
      if (!roots.system.empty() && TrustedSystemCache(roots.system + source.name + "/") &&
          StateOfCache(roots.system + source.name + "/", *now) == CacheState::kCurrent) {
        d.state = DictionaryState::kSystemCache;
        d.dataDirectory = roots.system + source.name + "/";
      } else if (!roots.user.empty() &&
                 StateOfCache(roots.user + source.name + "/", *now) == CacheState::kCurrent) {
        d.state = DictionaryState::kCompiled;
      }
    }
    d.source = std::move(source);
    catalogue.dictionaries.push_back(std::move(d));
  }
  const auto& all = catalogue.dictionaries;
  // The program's own directory, listed first when it holds a dictionary, wins.
  if (!all.empty() && all[0].dataDirectory == programDirectory) catalogue.chosen = 0;
  // The order of preference is the program's own directory, then "gcide", then the first
  // dictionary that is not for children, then the first for children.
  if (!catalogue.chosen) catalogue.chosen = catalogue.Find("gcide");
  for (const bool children : {false, true}) {
    for (std::size_t i = 0; i < all.size() && !catalogue.chosen; ++i)
      if (all[i].children == children) catalogue.chosen = i;
  }
  // Sorting must come last, because the choice above depends on the order in which the
  // dictionaries were found.
  SortByTitle(catalogue);
  return catalogue;
}

std::optional<InstalledDictionary> ChooseAtStartup(app::StartupResult& result,
                                                   const app::Environment& environment,
                                                   const CacheRoots& roots) {
  const std::optional<std::string> named = environment(app::kDataEnvironmentVariable);
  // A directory named explicitly bypasses the catalogue. An empty result therefore means either
  // this case or that nothing was found; the two differ in what `result` holds.
  if (result.dataDirectoryGiven || (named && !named->empty())) {
    app::FindDataDirectory(result, environment, app::PathExistsOnDisk, app::SubdirectoriesOnDisk);
    return std::nullopt;
  }
  Catalogue catalogue = FindInstalledDictionaries(result.programDirectory, environment, roots);
  if (!catalogue.chosen) {
    result.placesSearched = app::SearchDataDirectories(result.programDirectory, environment,
                                                       app::PathExistsOnDisk,
                                                       app::SubdirectoriesOnDisk)
                                .places;
    for (const std::string& place : DictdPlaces(environment))
      result.placesSearched.push_back(place);
    return std::nullopt;
  }
  InstalledDictionary chosen = std::move(catalogue.dictionaries[*catalogue.chosen]);
  // The directory may not exist yet when the returned entry is kNotCompiled, so its state has to
  // be looked at before the data is opened.
  result.dataDirectory = chosen.dataDirectory;
  return chosen;
}

// --- Compiling ------------------------------------------------------------------

namespace {

// An exclusive lock on "<root>/<name>.lock", held while the object lives.
class CacheLock {
 public:
  // On failure a descriptor already opened stays in m_fd for the destructor to close. Meant to be
  // called once per object, as a second call would overwrite m_fd.
  storage::Status Take(const DictdSource& source, const std::string& root,
                       const CompileHooks& hooks) {
    const std::string path = root + source.name + ".lock";
    // O_NOFOLLOW refuses a symbolic link at the lock's path and O_NONBLOCK keeps a FIFO there from
    // holding up the open.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (m_fd < 0)
      return {storage::kCannotCreate,
              DictionaryMessage(source, "cannot lock its cache: " + path + ": " +
                                            std::strerror(errno))};
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      return {storage::kCannotOpen,
              DictionaryMessage(source, path + " is not a lock file of this user's; not used")};
    // The first attempt does not block, so hooks.waiting is called only when the lock could not be
    // had at once; the caller can then tell the user before the blocking wait.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (hooks.waiting) hooks.waiting();
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR)
        return {storage::kCannotOpen,
                DictionaryMessage(source, "cannot lock its cache: " + path + ": " +
                                              std::strerror(errno))};
    }
    return {};
  }
  ~CacheLock() {
    // Closing the descriptor releases the lock. The file itself is left in place: if it were
    // removed, a waiting process could hold a lock on the deleted file while another locks a new
    // one.
    if (m_fd >= 0) ::close(m_fd);
  }

 private:
  int m_fd = -1;
};

// Expects the caller to hold the dictionary's lock and to have checked that the target may be
// replaced. `built` becomes true only after the whole directory was written.
Compiled Build(const DictdSource& source, const std::string& root, const CacheRecord& record,
               const CompileHooks& hooks) {
  Compiled result;
  const std::string directory = root + source.name + "/";
  result.dataDirectory = directory;
  // Steps: reading, then the compiler's own (the side directory, the
  // archive, the word list and index, the media, the swap).
  constexpr int kSteps = 7;
  int done = 0;
  const auto report = [&](const std::string& what) {
    if (hooks.progress) hooks.progress(done, kSteps, what);
  };
  report("reading " + source.indexPath);
  SourceDocument document;
  std::string error;
  DictdHeadwordCounts counts;
  if (!LoadDictd(source.indexPath, source.dataPath, document, error, &counts, hooks.threads)) {
    result.status = {storage::kCorrupt, DictionaryMessage(source, error)};
    return result;
  }
  ++done;
  // LoadDictd is not given the cancel hook, so a request made while it reads is noticed here,
  // before anything is written.
  if (hooks.cancelled && hooks.cancelled()) {
    result.status = {storage::kBadArgument, DictionaryMessage(source, "stopped")};
    return result;
  }
  report("writing " + directory);
  BuildOptions options;
  options.outputDirectory = directory.substr(0, directory.size() - 1);
  options.threads = hooks.threads;
  options.fontDirectories = FontDirectories();
  options.cancelled = hooks.cancelled;
  // `done` is 1 after reading and each call adds one, stopping at 6. Only the final report reaches
  // 7, however often the compiler calls this.
  options.progress = [&] {
    if (done < kSteps - 1) ++done;
    report("writing " + directory);
  };
  // The record goes in with the compiler's own output instead of being written afterwards. A
  // directory that lacks it would be taken as foreign on the next run.
  options.extraFiles.emplace_back(kCacheRecordFile, FormatCacheRecord(record));
  BuildSummary summary;
  if (!BuildDataDirectory(std::move(document), options, summary, error)) {
    result.status = {error == "stopped" ? storage::kBadArgument : storage::kCannotCreate,
                     DictionaryMessage(source, error)};
    return result;
  }
  done = kSteps;
  report("done");
  result.built = true;
  return result;
}

}  // namespace

Compiled CompileInto(const DictdSource& source, const std::string& root,
                     const CompileHooks& hooks) {
  Compiled result;
  result.dataDirectory = root + source.name + "/";
  // Taken before the sources are read. If they change during the build, the stored sizes and times
  // no longer match and the next check finds the cache stale.
  const std::optional<CacheRecord> now = RecordOfSource(source);
  if (!now) {
    result.status = {storage::kCannotOpen,
                     DictionaryMessage(source, storage::DescribeFileError(source.indexPath, 0) +
                                                   storage::DescribeFileError(source.dataPath, 0))};
    return result;
  }
  // A current cache needs neither the lock nor a writable root, so this common case returns first,
  // with `built` unchanged.
  if (StateOfCache(result.dataDirectory, *now) == CacheState::kCurrent) return result;
  const std::string rootPath = root.substr(0, root.size() - 1);
  std::error_code ec;
  fs::create_directories(rootPath, ec);
  if (ec || !OwnDirectory(rootPath)) {
    result.status = {storage::kCannotCreate,
                     DictionaryMessage(source, "its cache directory " + root + " " +
                                                   (ec ? "cannot be made: " + ec.message()
                                                       : "is not this user's own directory"))};
    return result;
  }
  CacheLock lock;
  // The lock file lives inside the root, which is why the root is created and its owner checked
  // beforehand.
  if (storage::Status taken = lock.Take(source, root, hooks); !taken.ok()) {
    result.status = std::move(taken);
    return result;
  }
  // Another program may have built it while this one waited.
  const CacheState state = StateOfCache(result.dataDirectory, *now);
  if (state == CacheState::kCurrent) return result;
  // A foreign directory is never replaced, and a stale one only when it is a real directory of
  // this user. A missing one goes on to the build.
  if (state == CacheState::kForeign ||
      (state == CacheState::kStale &&
       !OwnDirectory(result.dataDirectory.substr(0, result.dataDirectory.size() - 1)))) {
    result.status = {storage::kCannotCreate,
                     DictionaryMessage(source, result.dataDirectory +
                                                   " holds something veltrix did not write;"
                                                   " not replaced")};
    return result;
  }
  return Build(source, root, *now, hooks);
}

// Only looks, never builds: the system cache comes first, then the user's, and the result is empty
// when neither matches the source files.
std::optional<std::string> CurrentCache(const DictdSource& source, const CacheRoots& roots) {
  const std::optional<CacheRecord> now = RecordOfSource(source);
  if (!now) return std::nullopt;
  const std::string system = roots.system + source.name + "/";
  if (!roots.system.empty() && TrustedSystemCache(system) &&
      StateOfCache(system, *now) == CacheState::kCurrent)
    return system;
  const std::string user = roots.user + source.name + "/";
  if (!roots.user.empty() && StateOfCache(user, *now) == CacheState::kCurrent) return user;
  return std::nullopt;
}

// Returns a matching system cache without building. Otherwise the work goes to the user's cache,
// where CompileInto itself detects one that is already current.
Compiled EnsureCompiled(const DictdSource& source, const CacheRoots& roots,
                        const CompileHooks& hooks) {
  if (!roots.system.empty()) {
    const std::optional<CacheRecord> now = RecordOfSource(source);
    const std::string system = roots.system + source.name + "/";
    if (now && TrustedSystemCache(system) && StateOfCache(system, *now) == CacheState::kCurrent)
      return {{}, system, false};
  }
  if (roots.user.empty())
    return {{storage::kCannotCreate,
             DictionaryMessage(source, "no cache directory (neither XDG_CACHE_HOME nor a home"
                                       " directory is known)")},
            {},
            false};
  return CompileInto(source, roots.user, hooks);
}

}  // namespace veltrix::build
