/*
 * Checks that case folding changes only the letters A to Z and a to z, and that three comparisons
 * give the right equal, prefix and suffix answers whatever the case. One test tries each of the
 * 256 byte values; the other runs a table of string pairs through the comparisons.
 */
#include "storage/ascii.h"

#include <gtest/gtest.h>

namespace veltrix::storage {
namespace {

TEST(Ascii, FoldsOnlyTheAsciiLetters) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    const bool lower = b >= 'a' && b <= 'z';
    const bool upper = b >= 'A' && b <= 'Z';
    EXPECT_EQ(AsciiUpper(c), lower ? b - 0x20 : b) << b;
    EXPECT_EQ(AsciiLower(c), upper ? b + 0x20 : b) << b;
    // The char overload must agree with the unsigned char one from 0x80 up too, where a plain char
    // may be negative.
    EXPECT_EQ(AsciiUpper(static_cast<char>(c)), static_cast<char>(AsciiUpper(c))) << b;
  }
  // The code page's accented letters keep their case.
  EXPECT_EQ(AsciiUpper(std::string_view("\xE9t\xE9")), "\xE9T\xE9");
  EXPECT_EQ(AsciiLower(std::string_view("\xC9T\xC9")), "\xC9t\xC9");
}

TEST(Ascii, ComparesIgnoringCase) {
  struct Case {
    std::string_view a, b;
    bool equal, starts, ends;
  };
  const Case cases[] = {
      {"QVN Symbol", "qvn symbol", true, true, true},
      {"[LOOKUP whale]", "[lookup ", false, true, false},
      {"walked", "ED", false, false, true},
      {"and", "AND", true, true, true},
      {"an", "AND", false, false, false},
      {"", "", true, true, true},
      {"\xE9", "\xC9", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AsciiEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(AsciiStartsWithNoCase(c.a, c.b), c.starts) << c.a << " / " << c.b;
    EXPECT_EQ(AsciiEndsWithNoCase(c.a, c.b), c.ends) << c.a << " / " << c.b;
  }
  // The explicit length keeps the zero byte inside the view, so the comparison has to reach the b
  // behind it.
  EXPECT_TRUE(AsciiEqualNoCase(std::string_view("a\0b", 3), std::string_view("A\0B", 3)));
}

}  // namespace
}  // namespace veltrix::storage
