/*
 * Looks variables up with getenv and finds the home directory, trying $HOME before the password
 * database.
 */
#include "app/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace veltrix::app {

Environment ProcessEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string HomeDirectory(const Environment& environment) {
  const std::optional<std::string> home = environment("HOME");
  if (home && !home->empty()) return *home;
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it names no limit, and 16384 bytes are used then. The strings pw points
  // to lie in this buffer, so it must live until pw_dir has been copied into the result.
  std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384u, '\0');
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0')
    return found->pw_dir;
  return {};
}

}  // namespace veltrix::app
