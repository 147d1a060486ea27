#pragma once
// ASCII case folding for names, keywords and commands held as bytes.
//
// Only 'A'..'Z' and 'a'..'z' change; every other byte, including the code
// page's accented letters, stays as it is, whatever the C locale says.

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

namespace veltrix::storage {

template <typename Char>
requires std::same_as<Char, char> || std::same_as<Char, unsigned char>
constexpr Char AsciiUpper(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - 'a' + 'A') : c;
}

template <typename Char>
requires std::same_as<Char, char> || std::same_as<Char, unsigned char>
constexpr Char AsciiLower(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// True when `text` begins with `prefix`, ignoring ASCII case on both sides.
constexpr bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (AsciiUpper(text[i]) != AsciiUpper(prefix[i])) return false;
  return true;
}

// True when `text` ends with `suffix`, ignoring ASCII case on both sides.
constexpr bool AsciiEndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         AsciiStartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

constexpr bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiStartsWithNoCase(a, b);
}

}  // namespace veltrix::storage
