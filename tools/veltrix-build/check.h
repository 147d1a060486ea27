#pragma once
// Validation of a data directory: what the reader relies on, checked whole.

#include <string>
#include <vector>

namespace veltrix::build {

struct CheckReport {
  std::vector<std::string> problems;  // one line each, naming the file and what is wrong
  std::vector<std::string> notes;     // what was checked, for the summary
  bool ok() const { return problems.empty(); }
};

// Every archive and item readable with the right CRCs; every headword's
// document and entry present; the word list in lookup order at every block
// boundary and inside blocks; occurrence lists ascending and in range.
CheckReport CheckDataDirectory(const std::string& directory);

}  // namespace veltrix::build
