#pragma once
// A scratch directory for a test: made fresh (mkdtemp) under the system's
// temporary directory, and removed with everything in it when the object goes,
// also when a test took the owner's permissions away from something inside.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace veltrix::testing {

class TempDir {
 public:
  // PREFIX starts the directory's name; mkdtemp adds six random characters.
  explicit TempDir(std::string_view prefix = "veltrix-test") {
    std::string templ =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(templ.data()) == nullptr)
      throw std::runtime_error("mkdtemp " + templ + ": " + std::strerror(errno));
    m_path = templ;
  }
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Directories a test made unreadable or unwritable would keep their contents.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code entry;
      if (it->symlink_status(entry).type() == fs::file_type::directory)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entry);
    }
    fs::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  // NAME inside the directory, as a string for the interfaces that take one.
  std::string file(const std::filesystem::path& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

}  // namespace veltrix::testing
