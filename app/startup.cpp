/*
 * Works out from the command line and the environment which data directory to use, and keeps the
 * result for the rest of the program. ResolveStartup sorts the arguments into switches, a lookup
 * word and a data directory; when no directory was given, FindDataDirectory takes one from an
 * environment variable or a search. ResolveStartupOnDisk runs both against the real file system,
 * which they otherwise see only through function parameters. Globals change only in ApplyStartup,
 * so GetDataDirectory gives an empty path before that call. MissingDataDirectoryMessage turns the
 * failure fields of the same result into text.
 */
#include "app/startup.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "storage/data_files.h"

// Where the data directories of an installed tree are, relative to the
// directory of its programs (set by the build from the install directories).
#ifndef VELTRIX_INSTALLED_DATA
#define VELTRIX_INSTALLED_DATA "../share/veltrix"
#endif

namespace veltrix::app {

std::string DataDirectory;
bool EightBitSound = false;
bool MinimizeOnExit = false;
std::string TemporaryDirectoryPath;

namespace {

// Directories carry a final '/' here because file names are appended to them directly. An empty
// path would become "/", the root, so callers rule out empty values first.
std::string withSlash(std::string path) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path;
}

// Applies a switch; its second character decides, unknown ones do nothing.
void applySwitch(const std::string& argument, StartupResult& result) {
  if (argument.size() < 2) return;
  const char c = argument[1];
  if (c == '8') result.EightBitSound = true;
  if (c == 'M' || c == 'm') result.MinimizeOnExit = true;
}

// A place of the search, normalised, ending in '/'; skipped when it is already listed.
void addPlace(std::vector<std::string>& places, const std::filesystem::path& path) {
  // Normalising works on the text alone and lets two spellings of one place compare equal:
  // "/usr/bin/../share/veltrix" becomes "/usr/share/veltrix/", which the default XDG places
  // already list.
  std::string place = withSlash(path.lexically_normal().string());
  if (std::find(places.begin(), places.end(), place) == places.end())
    places.push_back(std::move(place));
}

bool isAbsolute(const std::optional<std::string>& value) {
  return value && !value->empty() && value->front() == '/';
}

}  // namespace

// Keeps the slash: "/opt/v/reader" gives "/opt/v/". A bare name has no directory part and gives
// the current directory.
std::string ProgramDirectory(const std::string& programPath) {
  const std::size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return "./";
  return programPath.substr(0, slash + 1);
}

std::string TemporaryDirectory(const Environment& environment) {
  // TEMP is asked before TMPDIR; a variable that is set but empty counts as unset.
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const std::optional<std::string> value = environment(name);
    if (value && !value->empty()) return withSlash(*value);
  }
  return "/tmp/";
}

StartupResult ResolveStartup(const std::vector<std::string>& arguments,
                             const std::string& programPath, const PathExists& exists,
                             const Environment& environment) {
  StartupResult result;
  result.programDirectory = ProgramDirectory(programPath);
  result.dataDirectory = result.programDirectory;
  bool directoryGiven = false;
  // Element 0 is the program's own name, so the arguments proper start at 1.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) continue;
    // Compared whole before the switch test, since applySwitch would judge it by its second
    // character alone.
    if (argument == kNewInstanceSwitch) {
      result.newInstance = true;
      continue;
    }
    // A leading '-' always makes a switch. A leading '/' does so only without a second slash and
    // when nothing of that name exists: "/8" is normally a switch, while "/tmp" and "/data/words"
    // are paths.
    const bool isSwitch = argument.front() == '-' ||
                          (argument.front() == '/' && argument.find('/', 1) == std::string::npos &&
                           !exists(argument));
    if (isSwitch) {
      applySwitch(argument, result);
    } else if (argument.find('/') == std::string::npos && !exists(argument)) {
      // A word without a slash that names nothing on disk is looked up; the first one wins and
      // later ones are dropped. If a file or directory of that name exists, the argument is taken
      // as the data directory instead.
      if (result.lookupWord.empty()) result.lookupWord = argument;
    } else if (!directoryGiven) {
      result.dataDirectory = withSlash(argument);
      // Tested as typed, without the added slash: "file/" does not exist when "file" is a regular
      // file, and ResolveStartupOnDisk could then not tell "not a directory" from "missing".
      result.dataDirectoryMissing = !exists(argument);
      directoryGiven = true;
    }
  }
  result.dataDirectoryGiven = directoryGiven;
  result.temporaryDirectory = TemporaryDirectory(environment);
  return result;
}

// Returns the first '-' argument that neither Qt nor applySwitch would take, or nothing. Arguments
// starting with '/' are not judged, as they may be paths.
std::optional<std::string> FirstUnknownOption(const std::vector<std::string>& arguments) {
  // Qt's own options, taken by the application object; those in the first
  // list take the next argument as their value. Qt reads "--name" as "-name".
  static constexpr std::string_view kQtOptionsWithValue[] = {
      "-platform", "-platformpluginpath", "-platformtheme", "-plugin",   "-qwindowgeometry",
      "-geometry", "-qwindowtitle",       "-title",         "-qwindowicon", "-icon",
      "-session",  "-style",              "-stylesheet",    "-display", "-name"};
  static constexpr std::string_view kQtFlags[] = {"-reverse", "-testability", "-widgetcount",
                                                  "-nograb",  "-dograb",      "-sync"};
  static constexpr std::string_view kQtOptionsJoined[] = {"-style=", "-stylesheet=",
                                                          "-qmljsdebugger="};
  const auto among = [](const auto& list, std::string_view option) {
    return std::find(std::begin(list), std::end(list), option) != std::end(list);
  };
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty() || argument.front() != '-' || argument == kNewInstanceSwitch) continue;
    std::string_view option = argument;
    // Only the copy loses a dash, so "--style" matches "-style". The switch test below still reads
    // the original argument, and "--8" is therefore reported as unknown.
    if (option.size() > 2 && option[1] == '-') option.remove_prefix(1);
    if (among(kQtOptionsWithValue, option)) {
      // Steps over the option's value, so that in "-title -x" the "-x" is not taken for an option.
      ++i;
      continue;
    }
    if (among(kQtFlags, option) ||
        std::any_of(std::begin(kQtOptionsJoined), std::end(kQtOptionsJoined),
                    [option](std::string_view joined) { return option.starts_with(joined); }))
      continue;
    // Same rule as applySwitch: the second character decides, so "-Max" passes as "-M". A lone "-"
    // yields '\0' and is reported.
    const char c = argument.size() > 1 ? argument[1] : '\0';
    if (c != '8' && c != 'M' && c != 'm') return argument;
  }
  return std::nullopt;
}

bool DisplayNamed(const std::vector<std::string>& arguments, const Environment& environment) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string_view option = arguments[i];
    if (option.size() > 2 && option.substr(0, 2) == "--") option.remove_prefix(1);
    if (option == "-platform" || option == "-display") return true;
  }
  const auto set = [&environment](const char* name) {
    const std::optional<std::string> value = environment(name);
    return value && !value->empty();
  };
  // The first three need only be non-empty, but the session type must be exactly "wayland"; a
  // value such as "x11" or "tty" names no display by itself.
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY") ||
         environment("XDG_SESSION_TYPE").value_or("") == "wayland";
}

std::optional<std::string> MissingDataDirectoryMessage(const StartupResult& result) {
  if (result.dataDirectoryMissing) {
    // The message constants must contain "%s": without it find returns npos and replace throws
    // std::out_of_range.
    std::string text = kMissingDataDirectoryMessage;
    text.replace(text.find("%s"), 2, result.dataDirectory);
    return text;
  }
  if (result.dataDirectoryNotDirectory) {
    // Undoes withSlash for display, so a file is shown as "/data/words.txt" and not
    // "/data/words.txt/"; the root stays "/".
    std::string path = result.dataDirectory;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::string text = kDataDirectoryNotDirectoryMessage;
    text.replace(text.find("%s"), 2, path);
    return text;
  }
  // FindDataDirectory fills this list only when its search chose nothing, so a non-empty list is
  // itself the sign of failure.
  if (!result.placesSearched.empty()) return NoDataDirectoryMessage(result.placesSearched);
  return std::nullopt;
}

std::string NoDataDirectoryMessage(const std::vector<std::string>& places) {
  std::string quoted;
  for (const std::string& place : places) quoted += (quoted.empty() ? "'" : ", '") + place + "'";
  std::string text = kNoDataDirectoryMessage;
  text.replace(text.find("%s"), 2, quoted);
  return text;
}

// `directory` must end in '/'. When both archives are present the main one decides the kind.
DictionaryKind DictionaryIn(const std::string& directory, const PathExists& exists) {
  namespace files = storage::files;
  if (exists(directory + files::ArchiveName(files::kMainStem))) return DictionaryKind::kMain;
  if (exists(directory + files::ArchiveName(files::kChildrenStem)))
    return DictionaryKind::kChildren;
  return DictionaryKind::kNone;
}

std::vector<std::string> XdgDataPlaces(const Environment& environment,
                                       std::string_view subdirectory) {
  namespace fs = std::filesystem;
  std::vector<std::string> places;
  const std::optional<std::string> dataHome = environment("XDG_DATA_HOME");
  if (isAbsolute(dataHome)) {
    addPlace(places, fs::path(*dataHome) / subdirectory);
  } else if (const std::string home = HomeDirectory(environment); !home.empty()) {
    addPlace(places, fs::path(home) / ".local/share" / subdirectory);
  }
  std::optional<std::string> dataDirs = environment("XDG_DATA_DIRS");
  if (!dataDirs || dataDirs->empty()) dataDirs = "/usr/local/share:/usr/share";
  // Splits at colons: "/a:/b" has size 5 and gives the ranges 0..2 and 3..5, then start becomes 6
  // and the loop ends. Empty and relative entries are dropped by isAbsolute.
  for (std::size_t start = 0; start <= dataDirs->size();) {
    std::size_t end = dataDirs->find(':', start);
    if (end == std::string::npos) end = dataDirs->size();
    const std::optional<std::string> entry = dataDirs->substr(start, end - start);
    if (isAbsolute(entry)) addPlace(places, fs::path(*entry) / subdirectory);
    start = end + 1;
  }
  return places;
}

DataSearch SearchDataDirectories(const std::string& programDirectory,
                                 const Environment& environment, const PathExists& exists,
                                 const ListSubdirectories& subdirectories) {
  namespace fs = std::filesystem;
  DataSearch search;
  search.places = XdgDataPlaces(environment, "veltrix");
  const fs::path programDir(programDirectory);
  // A relative program directory such as "./" adds no installed place.
  if (programDir.is_absolute()) addPlace(search.places, programDir / VELTRIX_INSTALLED_DATA);

  // The program's own directory comes first and, holding any dictionary, wins.
  const DictionaryKind own = DictionaryIn(programDirectory, exists);
  // Chosen at once whatever its kind, so a children's dictionary beside the program beats a main
  // one elsewhere.
  if (own != DictionaryKind::kNone) {
    search.found.push_back({programDirectory, own});
    search.chosen = 0;
  }
  for (const std::string& place : search.places) {
    // Dictionaries are expected one level down, in a subdirectory of the place; archives lying
    // directly in the place are not found.
    for (const std::string& name : subdirectories(place)) {
      const std::string directory = place + name + "/";
      const DictionaryKind kind = DictionaryIn(directory, exists);
      if (kind != DictionaryKind::kNone) search.found.push_back({directory, kind});
    }
  }
  // Two passes over the finds: the first main dictionary in search order, else the first
  // children's one. With children's at 0 and main at 1, index 1 is chosen. A choice already made
  // stops both passes.
  for (const DictionaryKind wanted : {DictionaryKind::kMain, DictionaryKind::kChildren}) {
    for (std::size_t i = 0; i < search.found.size() && !search.chosen; ++i)
      if (search.found[i].kind == wanted) search.chosen = i;
  }
  // Added only after the loop above, which would otherwise look through the program directory's
  // subdirectories as well. From here on the list serves to tell the user where was searched.
  search.places.insert(search.places.begin(), programDirectory);
  return search;
}

// A directory from the command line comes first, then the environment variable, then the search. A
// variable naming something that does not exist is reported as missing; the search does not step
// in for it.
void FindDataDirectory(StartupResult& result, const Environment& environment,
                       const PathExists& exists, const ListSubdirectories& subdirectories) {
  if (result.dataDirectoryGiven) return;
  const std::optional<std::string> named = environment(kDataEnvironmentVariable);
  if (named && !named->empty()) {
    result.dataDirectory = withSlash(*named);
    result.dataDirectoryMissing = !exists(*named);
    return;
  }
  const DataSearch search =
      SearchDataDirectories(result.programDirectory, environment, exists, subdirectories);
  // When nothing is chosen, dataDirectory keeps the program directory that ResolveStartup put
  // there.
  if (search.chosen)
    result.dataDirectory = search.found[*search.chosen].directory;
  else
    result.placesSearched = search.places;
}

StartupResult ResolveStartupOnDisk(const std::vector<std::string>& arguments,
                                   const std::string& programPath, const Environment& environment) {
  StartupResult result = ResolveStartup(arguments, programPath, PathExistsOnDisk, environment);
  FindDataDirectory(result, environment, PathExistsOnDisk, SubdirectoriesOnDisk);
  const std::optional<std::string> named = environment(kDataEnvironmentVariable);
  std::error_code ec;
  // Only a directory the user named is checked here. The error_code overload does not throw, and a
  // failed query counts as "not a directory".
  if ((result.dataDirectoryGiven || (named && !named->empty())) && !result.dataDirectoryMissing &&
      !std::filesystem::is_directory(result.dataDirectory, ec))
    result.dataDirectoryNotDirectory = true;
  return result;
}

std::vector<std::string> SubdirectoriesOnDisk(const std::string& directory) {
  // Every entry is looked at, however many there are: stopping part-way would
  // hide the dictionaries readdir happens to list late. The work stays small
  // per entry: its name and type from readdir, a stat only for the links and
  // the entries whose type the file system does not give.
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  // A place that does not exist or cannot be opened yields an empty list, so the search simply
  // moves on.
  if (dir == nullptr) return names;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      // Flag 0 follows links: a link to a directory counts, a dangling one fails and is left out.
      // The descriptor belongs to `dir` and is closed with it.
      isDirectory = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDirectory) names.emplace_back(name);
  }
  ::closedir(dir);
  // Name order, whatever order readdir gave: the choice is the same on every run.
  std::sort(names.begin(), names.end());
  return names;
}

std::string OwnProgramPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Empty when the link cannot be read, for instance where /proc is not mounted.
  return ec ? std::string() : self.string();
}

bool PathExistsOnDisk(const std::string& path) {
  std::error_code ec;
  // Links are followed, so a dangling one does not exist; a query that fails also gives false
  // instead of throwing.
  return std::filesystem::exists(path, ec);
}

void ApplyStartup(const StartupResult& result) {
  DataDirectory = result.dataDirectory;
  EightBitSound = result.EightBitSound;
  MinimizeOnExit = result.MinimizeOnExit;
  TemporaryDirectoryPath = result.temporaryDirectory;
}

std::string GetDataDirectory() {
  return DataDirectory;
}

// `size` includes the terminating zero: a path of 5 characters needs 6 bytes. A path that does not
// fit is not cut short; the buffer is left as an empty string and the result is false.
bool GetDataDirectory(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  std::memset(buffer, 0, size);
  if (DataDirectory.size() >= size) return false;
  std::memcpy(buffer, DataDirectory.data(), DataDirectory.size());
  return true;
}

}  // namespace veltrix::app
