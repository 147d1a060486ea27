#pragma once
// The sounds of the pronunciation key: sound number 1 ... 44, the symbol it
// teaches and the example word its recording speaks. The compiler records the
// words; the reader's chart shows the symbols with their words.

#include <string_view>

namespace veltrix::media {

// Sounds 1-19 are vowels, 20-44 consonants.
struct KeySound {
  int number;
  std::string_view symbol;   // UTF-8
  std::string_view example;  // spoken
};
inline constexpr int kKeySoundCount = 44;
const KeySound* FindKeySound(int number);  // null outside 1 ... 44

}  // namespace veltrix::media
