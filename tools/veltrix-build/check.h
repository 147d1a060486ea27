#pragma once
// Validation of a data directory: what the reader relies on, checked whole.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/veltrix-build/dictd_leftovers.h"

namespace veltrix::build {

struct CheckReport {
  std::vector<std::string> problems;  // one line each, naming the file and what is wrong
  std::vector<std::string> notes;     // what was checked, for the summary
  bool ok() const { return problems.empty(); }
};

// Every archive and item readable with the right CRCs; every headword's
// document and entry present; the word list in lookup order at every block
// boundary and inside blocks; occurrence lists ascending and in range. The
// work is spread over the usable cores (the archive's items on one thread,
// the documents and runs of kCheckedWordsPerRun words on the others); what
// it reports is in the order of one pass.
CheckReport CheckDataDirectory(const std::string& directory);
inline constexpr std::uint32_t kCheckedWordsPerRun = 16384;

// Markup of an imported source left in the written entry text, by kind.
struct LintReport {
  std::uint64_t entries = 0;
  std::array<std::uint64_t, kLeftoverKinds> counts{};
  std::array<std::vector<std::string>, kLeftoverKinds> examples;  // "Headword: ...text..."
  std::vector<std::string> problems;                              // unreadable files
};

// Scans the text of every entry of the directory's dictionary for leftovers
// (see FindLeftovers). Text in the phonetic faces is left out.
LintReport LintDataDirectory(const std::string& directory);

}  // namespace veltrix::build
