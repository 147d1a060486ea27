#pragma once
// What a shell command prints on its standard output (for tests that read a
// file back with an outside tool, such as pdftotext).

#include <cstdio>
#include <string>

namespace veltrix::testing {

inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace veltrix::testing
