#pragma once
// Start-up resolution: the data directory, the two command-line switches and
// the temporary directory, computed once before any window exists, and the
// process-wide values the rest of the reader reads afterwards.
//
// Command line (arguments after the program name, in order):
// - "/8" or "-8" (further characters allowed) sets EightBitSound;
// - "/M", "/m", "-M" or "-m" (further characters allowed) sets MinimizeOnExit;
// - any other argument beginning with '-' is an unknown switch and ignored;
// - an argument beginning with '/' is a switch only when no such path exists
//   and it holds no further '/', so an absolute data directory such as
//   /usr/share/veltrix still works, and a mistyped one (/usr/share/veltirx)
//   is taken as the data directory and reported, not silently ignored;
// - the first argument that is not a switch replaces the program's directory as
//   the data directory ('/' appended when missing); later ones are ignored;
// - empty arguments are ignored.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/environment.h"

namespace veltrix::app {

struct StartupResult {
  std::string programDirectory;  // the directory of the program file, ending in '/'
  std::string dataDirectory;     // ends in '/'
  // The data directory named on the command line does not exist.
  bool dataDirectoryMissing = false;
  bool EightBitSound = false;
  bool MinimizeOnExit = false;
  std::string temporaryDirectory;  // ends in '/'
};

using PathExists = std::function<bool(const std::string& path)>;

// `arguments` is the whole argument vector (element 0, the program name, is
// skipped); `programPath` the program file's full path.
StartupResult ResolveStartup(const std::vector<std::string>& arguments,
                             const std::string& programPath, const PathExists& exists,
                             const Environment& environment);

// The message that tells the user the data directory named on the command
// line does not exist; nothing when it exists or none was named. The reader
// then runs without data.
std::optional<std::string> MissingDataDirectoryMessage(const StartupResult& result);
inline constexpr const char* kMissingDataDirectoryMessage =
    "Could not find the data directory '%s'.";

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
