#pragma once
// Writes a word list of test headwords where a test opens it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "search/word_list_writer.h"

namespace veltrix::search::testing {

// Writes the word list of `words` (in `format`) as vurelwds.lst in `dir` and
// gives its path; a test failure when the list cannot be made.
inline std::string WriteWordListFile(const std::vector<Headword>& words,
                                     const std::filesystem::path& dir,
                                     const WordListFormat& format = {}) {
  const auto images = WriteWordList(words, nullptr, format);
  EXPECT_TRUE(images.has_value());
  const std::string path = (dir / "vurelwds.lst").string();
  if (images) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(images->list.data()),
               static_cast<std::streamsize>(images->list.size()));
  }
  return path;
}

}  // namespace veltrix::search::testing
