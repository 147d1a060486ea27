#include "app/startup.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace veltrix::app {

std::string DataDirectory;
bool EightBitSound = false;
bool MinimizeOnExit = false;
std::string TemporaryDirectoryPath;

namespace {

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

}  // namespace

std::string ProgramDirectory(const std::string& programPath) {
  const std::size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return "./";
  return programPath.substr(0, slash + 1);
}

std::string TemporaryDirectory(const Environment& environment) {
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
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) continue;
    const bool isSwitch = argument.front() == '-' ||
                          (argument.front() == '/' && argument.find('/', 1) == std::string::npos &&
                           !exists(argument));
    if (isSwitch) {
      applySwitch(argument, result);
    } else if (!directoryGiven) {
      result.dataDirectory = withSlash(argument);
      result.dataDirectoryMissing = !exists(argument);
      directoryGiven = true;
    }
  }
  result.temporaryDirectory = TemporaryDirectory(environment);
  return result;
}

std::optional<std::string> MissingDataDirectoryMessage(const StartupResult& result) {
  if (!result.dataDirectoryMissing) return std::nullopt;
  std::string text = kMissingDataDirectoryMessage;
  text.replace(text.find("%s"), 2, result.dataDirectory);
  return text;
}

std::string OwnProgramPath() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

bool PathExistsOnDisk(const std::string& path) {
  std::error_code ec;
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

bool GetDataDirectory(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  std::memset(buffer, 0, size);
  if (DataDirectory.size() >= size) return false;
  std::memcpy(buffer, DataDirectory.data(), DataDirectory.size());
  return true;
}

}  // namespace veltrix::app
