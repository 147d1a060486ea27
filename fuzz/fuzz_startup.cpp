// Start-up resolution over any argument vector, program path and
// environment, then the search for installed data; paths "exist" and
// directories list subdirectories by a rule of the input, not on disk. The
// two temporary-directory values double as XDG_DATA_DIRS and XDG_DATA_HOME.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "fuzz/fuzz_support.h"

using namespace veltrix;
using namespace veltrix::app;

namespace {

// Command lines and environment values are C strings: they hold no NUL byte.
std::string CString(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint8_t existRule = in.ConsumeIntegral<std::uint8_t>();
  const std::string programPath = CString(in.ConsumeRandomLengthString(64));
  const std::optional<std::string> temp =
      in.ConsumeBool() ? std::optional(CString(in.ConsumeRandomLengthString(64))) : std::nullopt;
  const std::optional<std::string> tmpdir =
      in.ConsumeBool() ? std::optional(CString(in.ConsumeRandomLengthString(64))) : std::nullopt;
  std::vector<std::string> arguments;
  while (in.remaining_bytes() > 0 && arguments.size() < 64)
    arguments.push_back(CString(in.ConsumeRandomLengthString(80)));

  const PathExists exists = [existRule](const std::string& path) {
    return (path.size() + existRule) % 3 == 0;
  };
  const Environment environment = [&](const char* name) -> std::optional<std::string> {
    const std::string n(name);
    if (n == "TEMP" || n == "XDG_DATA_DIRS") return temp;
    if (n == "TMPDIR" || n == "XDG_DATA_HOME") return tmpdir;
    if (n == "HOME") return programPath;
    return std::nullopt;
  };
  const ListSubdirectories subdirectories = [existRule](const std::string& directory) {
    if ((directory.size() + existRule) % 2 == 0) return std::vector<std::string>{};
    return std::vector<std::string>{"a", "gcide", "z z"};
  };
  StartupResult result = ResolveStartup(arguments, programPath, exists, environment);
  FindDataDirectory(result, environment, exists, subdirectories);
  FUZZ_CHECK(result.placesSearched.empty() || MissingDataDirectoryMessage(result).has_value());
  FUZZ_CHECK(!result.dataDirectory.empty() && result.dataDirectory.back() == '/');
  FUZZ_CHECK(!result.programDirectory.empty() && result.programDirectory.back() == '/');
  FUZZ_CHECK(!result.temporaryDirectory.empty() && result.temporaryDirectory.back() == '/');

  ApplyStartup(result);
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{8}, result.dataDirectory.size(),
                        result.dataDirectory.size() + 1}) {
    std::vector<char> buffer(n + 1, '\x7f');
    const bool fits = GetDataDirectory(buffer.data(), n);
    FUZZ_CHECK(buffer[n] == '\x7f');
    if (fits) FUZZ_CHECK(std::string(buffer.data()) == result.dataDirectory);
  }
  return 0;
}
