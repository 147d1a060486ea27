#pragma once
// Start-up resolution: the data directory, the two command-line switches and
// the temporary directory, computed once before any window exists, and the
// process-wide values the rest of the reader reads afterwards.
//
// Command line (arguments after the program name, in order):
// - "/8" or "-8" (further characters allowed) sets EightBitSound;
// - "/M", "/m", "-M" or "-m" (further characters allowed) sets MinimizeOnExit;
// - "--new-instance" asks for a reader of its own even while one runs;
// - any other argument beginning with '-' is an unknown option, which the
//   reader refuses with its usage (FirstUnknownOption); one beginning with '/'
//   that is no switch is ignored;
// - an argument beginning with '/' is a switch only when no such path exists
//   and it holds no further '/', so an absolute data directory such as
//   /usr/share/veltrix still works, and a mistyped one (/usr/share/veltirx)
//   is taken as the data directory and reported, not silently ignored;
// - a bare argument (no '/' in it) that names no existing path is a word to
//   look up; the first such word counts, later ones are ignored;
// - the first other argument that is not a switch replaces the program's
//   directory as the data directory ('/' appended when missing); later ones
//   are ignored;
// - empty arguments are ignored.
//
// Without a data directory on the command line, $VELTRIX_DATA names it; without
// that, the program's own directory is used when it holds a dictionary, else
// the installed data directories are searched (SearchDataDirectories).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.h"

namespace veltrix::app {

struct StartupResult {
  std::string programDirectory;  // the directory of the program file, ending in '/'
  std::string dataDirectory;     // ends in '/'
  // The data directory named on the command line (or in $VELTRIX_DATA) does not exist.
  bool dataDirectoryMissing = false;
  // It exists but is not a directory (a file, /dev/zero); set by ResolveStartupOnDisk.
  bool dataDirectoryNotDirectory = false;
  // Whether the command line named a data directory.
  bool dataDirectoryGiven = false;
  // When none was named and no place held a dictionary: the places looked in.
  std::vector<std::string> placesSearched;
  bool EightBitSound = false;
  bool MinimizeOnExit = false;
  std::string temporaryDirectory;  // ends in '/'
  // The word the command line asks to look up (as given); empty without one.
  std::string lookupWord;
  // "--new-instance": this reader does not hand its start to a running one.
  bool newInstance = false;
};

inline constexpr const char* kNewInstanceSwitch = "--new-instance";

using PathExists = std::function<bool(const std::string& path)>;

// `arguments` is the whole argument vector (element 0, the program name, is
// skipped); `programPath` the program file's full path.
StartupResult ResolveStartup(const std::vector<std::string>& arguments,
                             const std::string& programPath, const PathExists& exists,
                             const Environment& environment);

// The first argument after the program name that begins with '-' and is
// neither of the two switches nor "--new-instance" nor one of Qt's own options
// (-platform NAME, -display NAME, -style=NAME ...: the value of one is skipped
// too); nothing when there is none. Asked before the application object
// exists, so that a mistyped option is answered without a display.
std::optional<std::string> FirstUnknownOption(const std::vector<std::string>& arguments);

// Whether Qt has a display to open: a platform named on the command line
// (-platform) or in $QT_QPA_PLATFORM, an X display (-display, $DISPLAY) or a
// Wayland session. Without one Qt aborts, so the reader says so first.
bool DisplayNamed(const std::vector<std::string>& arguments, const Environment& environment);

// The message that tells the user the data directory named on the command
// line does not exist or is not a directory, or that none was named and the search found none (with
// the places it looked in); nothing otherwise. The reader then runs without data.
std::optional<std::string> MissingDataDirectoryMessage(const StartupResult& result);
inline constexpr const char* kMissingDataDirectoryMessage =
    "Could not find the data directory '%s'.";
inline constexpr const char* kDataDirectoryNotDirectoryMessage =
    "The data directory '%s' is not a directory.";
inline constexpr const char* kNoDataDirectoryMessage =
    "Could not find the data directory. Looked in: %s.";
// kNoDataDirectoryMessage with the places, each quoted.
std::string NoDataDirectoryMessage(const std::vector<std::string>& places);

// --- Finding the data when none is named ---------------------------------------
//
// The program's own directory comes first: when it holds a dictionary, it is
// used. Then the places, in order, each holding data directories as its
// subdirectories (taken in name order):
//   $XDG_DATA_HOME/veltrix/ (default ~/.local/share/veltrix/),
//   veltrix/ in each entry of $XDG_DATA_DIRS (default /usr/local/share:/usr/share),
//   share/veltrix/ of the prefix the program is installed in, found from the
//   program's directory (bin/../share/veltrix/), so a moved tree still finds its data.
// Relative XDG paths are ignored, as the XDG base directory rules say. The
// first directory holding a main dictionary (vurel.qvn) wins; without one the
// first holding a children's dictionary (child.qvn).

inline constexpr const char* kDataEnvironmentVariable = "VELTRIX_DATA";

enum class DictionaryKind { kNone, kMain, kChildren };

// The dictionary `directory` (ending in '/') holds: main when vurel.qvn is
// there, else children's when child.qvn is, else none.
DictionaryKind DictionaryIn(const std::string& directory, const PathExists& exists);

// The names of the subdirectories of a directory; empty when it cannot be read.
using ListSubdirectories = std::function<std::vector<std::string>(const std::string& directory)>;

struct FoundDictionary {
  std::string directory;  // ends in '/'
  DictionaryKind kind = DictionaryKind::kNone;
};

struct DataSearch {
  // The program's directory, then the places looked in, in order, each ending in '/'.
  std::vector<std::string> places;
  // The program's directory when it holds a dictionary, then every data
  // directory of the places, in search order.
  std::vector<FoundDictionary> found;
  // The index in `found` of the one a program uses; nothing when `found` is empty.
  std::optional<std::size_t> chosen;
};

// SUBDIRECTORY of $XDG_DATA_HOME (default ~/.local/share), then of each
// absolute $XDG_DATA_DIRS entry (default /usr/local/share:/usr/share), each
// normalised, ending in '/', and listed once.
std::vector<std::string> XdgDataPlaces(const Environment& environment,
                                       std::string_view subdirectory);

DataSearch SearchDataDirectories(const std::string& programDirectory,
                                 const Environment& environment, const PathExists& exists,
                                 const ListSubdirectories& subdirectories);

// When `result` names no data directory: $VELTRIX_DATA when set and not empty
// (flagged missing when it does not exist), else the search's choice; when
// that finds nothing, the program's directory stays and `placesSearched`
// lists where the search looked.
void FindDataDirectory(StartupResult& result, const Environment& environment,
                       const PathExists& exists, const ListSubdirectories& subdirectories);

// ResolveStartup and FindDataDirectory on the real file system: what the
// reader and veltrix-lookup run at start.
StartupResult ResolveStartupOnDisk(const std::vector<std::string>& arguments,
                                   const std::string& programPath, const Environment& environment);

// The names of all the subdirectories of `directory` on disk (symbolic links
// to directories too), however many entries it holds, in name order.
std::vector<std::string> SubdirectoriesOnDisk(const std::string& directory);

// The program path cut after its last '/'; "./" for a path without one.
std::string ProgramDirectory(const std::string& programPath);

// TEMP when set and not empty, else TMPDIR when set and not empty, else /tmp;
// a '/' is appended when the value does not end in one.
std::string TemporaryDirectory(const Environment& environment);

// The running program's own file (/proc/self/exe); empty when it cannot be read.
std::string OwnProgramPath();

// Whether anything exists at `path` on disk.
bool PathExistsOnDisk(const std::string& path);

// Process-wide values, set once by ApplyStartup and only read afterwards.
extern std::string DataDirectory;
extern bool EightBitSound;
extern bool MinimizeOnExit;
extern std::string TemporaryDirectoryPath;

void ApplyStartup(const StartupResult& result);

// A copy of DataDirectory.
std::string GetDataDirectory();
// Copies DataDirectory into `buffer` and fills the rest of its `size`
// characters with zero bytes. The data directory has no length limit here, so
// when it does not fit with its terminating zero in `size` characters the
// buffer is zero-filled and false returned; callers must not append to it then.
bool GetDataDirectory(char* buffer, std::size_t size);

}  // namespace veltrix::app
