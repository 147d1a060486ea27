// The direction of a line's segments and their visual order.

#include <string_view>

#include "document/cp1252.h"
#include "document/layout.h"

namespace veltrix::document {

namespace {

bool IsRightToLeftLetter(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

bool IsLetterOfAnyScript(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  // Beyond Latin-1 every character but the punctuation, symbol and space
  // blocks counts as a letter here.
  return c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F) &&
         !(c >= 0xFE30 && c <= 0xFE4F) && !(c >= 0xFF00 && c <= 0xFF20) &&
         c != kReplacementCharacter && !isCombiningMark(c) && !(c >= 0x0660 && c <= 0x066D) &&
         !(c >= 0x06F0 && c <= 0x06F9) && c != 0x060C && c != 0x061B && c != 0x061F && c != 0x06D4;
}

}  // namespace

TLineSegment::Direction SegmentDirection(std::span<const std::uint8_t> bytes, bool utf8) {
  using Direction = TLineSegment::Direction;
  if (!utf8) {
    for (const std::uint8_t b : bytes) {
      char32_t c = cp1252ToUnicode(b);
      if (IsLetterOfAnyScript(c)) return Direction::kLeftToRight;
    }
    return Direction::kNeutral;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  bool rightToLeft = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    i += decodeRunCharacter(text.substr(i), c);
    if (IsRightToLeftLetter(c) && IsLetterOfAnyScript(c)) {
      rightToLeft = true;
    } else if (IsLetterOfAnyScript(c)) {
      return Direction::kLeftToRight;
    }
  }
  return rightToLeft ? Direction::kRightToLeft : Direction::kNeutral;
}

void OrderRightToLeftSegments(std::span<TLineSegment> segments) {
  using Direction = TLineSegment::Direction;
  std::size_t k = 0;
  while (k < segments.size()) {
    if (segments[k].direction != Direction::kRightToLeft) {
      ++k;
      continue;
    }
    // The stretch: right-to-left segments and the neutral ones between them.
    std::size_t last = k;
    for (std::size_t j = k + 1; j < segments.size(); ++j) {
      if (segments[j].tabStop || segments[j].direction == Direction::kLeftToRight) break;
      if (segments[j].direction == Direction::kRightToLeft) last = j;
    }
    if (last > k) {
      const std::int64_t from = segments[k].left;
      const std::int64_t to = segments[last].left + segments[last].width;
      for (std::size_t j = k; j <= last; ++j)
        segments[j].left = from + to - (segments[j].left + segments[j].width);
    }
    k = last + 1;
  }
}

}  // namespace veltrix::document
