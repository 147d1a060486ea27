#pragma once
// The dictionaries installed on this machine and their caches: the dictd
// databases under dictd/ of the XDG data directories (Debian's dict-gcide,
// dict-wn, dict-freedict-* ...), each compiled on first use into a cache
// directory, and the compiled data directories start-up finds.
//
// A dictd database's cache is $XDG_CACHE_HOME/veltrix/NAME/ (~/.cache),
// or /var/cache/veltrix/NAME/ when an administrator built it for everyone;
// a current system cache is used before the user's own. A cache holds a
// data directory and a record of what it was built from (the source files'
// size and modification time and the compiler's format version); when one
// of them changes the cache is rebuilt on next use. Builds of one cache are
// serialised by a lock file beside it, so two programs that want the same
// dictionary at once build it once. A build that fails leaves the old cache
// as it was; a directory without our record, or not the user's own, is never
// replaced.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "storage/result.h"

namespace veltrix::build {

// Changes whenever the compiler writes a data directory differently, so
// that every cache is rebuilt on next use.
inline constexpr int kCacheFormatVersion = 3;
// The record of what a cache was built from, inside the cache directory.
inline constexpr const char* kCacheRecordFile = "built-from";
// Where an administrator's caches live.
inline constexpr const char* kSystemCacheRoot = "/var/cache/veltrix/";

// A dictd database found on the machine.
struct DictdSource {
  std::string name;   // the index file's stem: "gcide", "freedict-eng-deu"
  std::string title;  // its 00-database-short text, else the name
  std::string indexPath;
  std::string dataPath;  // NAME.dict.dz, else NAME.dict
};

// The places looked in, each ending in '/': $XDG_DATA_HOME/dictd/
// (~/.local/share/dictd/), then dictd/ of each $XDG_DATA_DIRS entry
// (/usr/local/share:/usr/share). Relative entries are ignored.
std::vector<std::string> DictdPlaces(const app::Environment& environment);

// The databases of the places, in name order within each place; a name found
// in an earlier place hides a later one. Only regular files count; a place
// with more entries than a bound is read no further.
std::vector<DictdSource> FindDictdDatabases(const app::Environment& environment);

// The 00-database-short text of a database, trimmed, or nothing when it has
// none within the first part of its data.
std::optional<std::string> ReadDictdTitle(const std::string& indexPath,
                                          const std::string& dataPath);

// Where caches are built and looked for, each ending in '/'.
struct CacheRoots {
  std::string user;    // $XDG_CACHE_HOME/veltrix/ (~/.cache/veltrix/); empty without a home
  std::string system;  // kSystemCacheRoot; empty: none
};
CacheRoots CacheRootsOf(const app::Environment& environment);

// What a cache says it was built from, or what the source is now.
struct CacheRecord {
  int format = kCacheFormatVersion;
  std::string title;
  std::uint64_t indexSize = 0;
  std::int64_t indexTime = 0;  // nanoseconds since the epoch
  std::uint64_t dataSize = 0;
  std::int64_t dataTime = 0;
  bool operator==(const CacheRecord&) const = default;
};
// The source as it is now; nothing when a file cannot be examined.
std::optional<CacheRecord> RecordOfSource(const DictdSource& source);
std::string FormatCacheRecord(const CacheRecord& record);
std::optional<CacheRecord> ParseCacheRecord(const std::string& text);

enum class CacheState {
  kCurrent,  // built from the source as it is now
  kStale,    // ours, but built from another source or format: rebuilt on use
  kMissing,  // nothing there yet
  kForeign,  // something there that we did not write, or not ours to replace
};
// The state of the cache `directory` (ending in '/') for `source` as `now`.
CacheState StateOfCache(const std::string& directory, const CacheRecord& now);

// --- The dictionaries a user can choose from -------------------------------

enum class DictionaryState { kCompiled, kSystemCache, kNotCompiled };
// "compiled", "system cache", "not yet compiled".
const char* DescribeState(DictionaryState state);

struct InstalledDictionary {
  std::string name;   // stable: the dictd stem, or the data directory's name
  std::string title;  // what the chooser shows
  DictionaryState state = DictionaryState::kCompiled;
  bool children = false;
  // Where the data is read: the data directory, or the cache it has or will have.
  std::string dataDirectory;
  std::optional<DictdSource> source;  // a dictd database's files
};

struct Catalogue {
  std::vector<InstalledDictionary> dictionaries;
  // The one a program opens without being told: GCIDE when installed, else
  // the first main dictionary, else the first children's.
  std::optional<std::size_t> chosen;
  // The index of `name`, or nothing.
  std::optional<std::size_t> Find(const std::string& name) const;
};

// The compiled data directories start-up finds (app::SearchDataDirectories,
// from `programDirectory`), then the dictd databases not among them by name;
// listed in title order (SortByTitle).
Catalogue FindInstalledDictionaries(const std::string& programDirectory,
                                    const app::Environment& environment, const CacheRoots& roots);

// Puts the dictionaries in the order the user reads them: by title, a letter
// of either case alike, those of equal titles in the order they were; `chosen`
// follows its dictionary.
void SortByTitle(Catalogue& catalogue);

// A data directory named on the command line, in the catalogue: the
// dictionary that reads that directory already, else one of its own (named
// and titled after the directory) that takes the place of a dictionary of the
// same name, in title order. The index of the dictionary that reads it.
std::size_t AddDataDirectory(Catalogue& catalogue, const std::string& dataDirectory,
                             bool children);

// Start-up when nothing names a data directory (neither the command line nor
// $VELTRIX_DATA): the program's own directory when it holds a dictionary,
// else the catalogue's choice. A compiled choice becomes `result`'s data
// directory; a dictd database is returned for the caller to compile first
// (EnsureCompiled) and then use. With nothing installed, `placesSearched`
// lists the places of both searches. Otherwise start-up's own rules apply
// (app::FindDataDirectory) and nothing is returned.
std::optional<InstalledDictionary> ChooseAtStartup(app::StartupResult& result,
                                                   const app::Environment& environment,
                                                   const CacheRoots& roots);

// --- Compiling on first use -------------------------------------------------

struct CompileHooks {
  // A step of the build is done: `done` of `steps`, and what comes next.
  std::function<void(int done, int steps, const std::string& what)> progress;
  // Asked between steps; true stops the build (the old cache stays).
  std::function<bool()> cancelled;
  // Another program is building the same dictionary; this one waits for it.
  std::function<void()> waiting;
  unsigned threads = 0;
};

struct Compiled {
  storage::Status status;     // the message names the dictionary
  std::string dataDirectory;  // the current cache, ending in '/'
  bool built = false;         // this call built it
};

// The current cache of `source` (the system cache before the user's), or
// nothing when neither is current. A system cache is read only when it is
// root's (or the user's own) and closed to other users' writes.
std::optional<std::string> CurrentCache(const DictdSource& source, const CacheRoots& roots);

// A current cache of `source`: the system cache when it is current, else the
// user's, built (or rebuilt) under the lock when missing or stale.
Compiled EnsureCompiled(const DictdSource& source, const CacheRoots& roots,
                        const CompileHooks& hooks = {});

// A current cache of `source` under `root` (ending in '/'), built under the
// lock when missing or stale: what `veltrix-build --system-cache` runs for
// each database, and EnsureCompiled for the user's cache.
Compiled CompileInto(const DictdSource& source, const std::string& root,
                     const CompileHooks& hooks = {});

}  // namespace veltrix::build
