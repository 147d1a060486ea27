// The direction of a line's segments and their visual order.

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>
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

// The next character of a run's text at `text`, read no further than the
// run's end (`runEnd` bytes on) or the text's end; its length in bytes, at
// least 1 (a NUL reads as itself), so that every walk moves on.
std::size_t RunCharacter(const std::uint8_t* text, std::size_t runEnd, char32_t& c) {
  std::size_t available = 0;
  while (available < 4 && available < runEnd && text[available] != kEndOfText) ++available;
  c = 0;
  const std::size_t length =
      decodeRunCharacter(std::string_view(reinterpret_cast<const char*>(text), available), c);
  return std::max<std::size_t>(length, 1);
}

// The character of a line segment's drawn bytes at `k` and its length in
// bytes: UTF-8 in a UTF-8 run, one code-page byte otherwise.
std::size_t SegmentCharacter(const TLineSegment& segment, std::size_t k, char32_t& c) {
  const std::span<const std::uint8_t> bytes = segment.drawn;
  if (segment.utf8) return RunCharacter(&bytes[k], bytes.size() - k, c);
  c = cp1252ToUnicode(bytes[k]);
  return 1;
}

// Right-to-left letters: the strong classes R and AL.
bool IsStrongRightToLeft(char32_t c) {
  const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

// What stays in one piece with the right-to-left letter before it: letters
// of that kind, the marks on them and the joiners between them.
bool JoinsRightToLeftPiece(char32_t c) {
  const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC || d == U_DIR_NON_SPACING_MARK ||
         d == U_BOUNDARY_NEUTRAL;
}

// Bytes that a right-to-left line draws as their mirror image (the bidi
// rules' mirrored brackets): ASCII, the same in UTF-8 runs, and the code
// page's guillemets. Every other byte stands for itself.
constexpr std::array<std::uint8_t, 256> MakeMirroredBytes() {
  std::array<std::uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  constexpr std::pair<std::uint8_t, std::uint8_t> kPairs[] = {
      {'(', ')'}, {'[', ']'}, {'{', '}'}, {'<', '>'}, {0xAB, 0xBB}, {0x8B, 0x9B}};
  for (const auto& [a, b] : kPairs) {
    t[a] = b;
    t[b] = a;
  }
  return t;
}
constexpr std::array<std::uint8_t, 256> kMirroredBytes = MakeMirroredBytes();

struct UBiDiCloser {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

}  // namespace

bool IsRightToLeftParagraph(const std::uint8_t* text, std::uint32_t position, const TTextRun* run) {
  while (*text != kEndOfText && *text != kParagraphEnd && *text != kEntryEnd) {
    while (run[1].start <= position) ++run;
    const std::size_t runEnd = run[1].start - position;
    char32_t c = 0;
    std::size_t length = 1;
    if (IsUtf8Run(*run)) {
      length = RunCharacter(text, runEnd, c);
    } else {
      c = cp1252ToUnicode(*text);
    }
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    if (d == U_LEFT_TO_RIGHT) return false;
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return true;
    text += length;
    position += static_cast<std::uint32_t>(length);
  }
  return false;
}

bool IsRightToLeftParagraphAt(const TTMZFile& document, const std::uint8_t* text,
                              std::uint32_t textStart, std::uint32_t position) {
  if (!text || position < textStart) return false;
  std::uint32_t start = position;
  while (start > textStart && text[start - 1 - textStart] != kParagraphEnd &&
         text[start - 1 - textStart] != kEntryEnd)
    --start;
  const TTextRun* run = RunAt(document, start);
  return run && IsRightToLeftParagraph(text + (start - textStart), start, run);
}

void PlaceRightToLeftLine(FontSource& source, std::vector<TLineSegment>& segments,
                          std::int64_t startEdge) {
  if (segments.empty()) return;
  const std::int64_t lineStart = segments.front().left;
  // The line's characters in UTF-16 for the bidi algorithm, and for each
  // unit the segment and byte it comes from.
  std::u16string units;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> origin;
  for (std::uint32_t s = 0; s < segments.size(); ++s) {
    const TLineSegment& segment = segments[s];
    if (segment.tabStop) {
      units.push_back(u'\t');
      origin.emplace_back(s, 0);
      continue;
    }
    const std::span<const std::uint8_t> bytes = segment.drawn;
    for (std::uint32_t k = 0; k < bytes.size();) {
      char32_t c = 0;
      const std::size_t length = SegmentCharacter(segment, k, c);
      if (c >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        origin.emplace_back(s, k);
      } else {
        units.push_back(static_cast<char16_t>(c));
      }
      origin.emplace_back(s, k);
      k += static_cast<std::uint32_t>(length);
    }
  }
  // Levels by byte: every byte of a character has the character's level.
  std::vector<std::vector<std::uint8_t>> levels(segments.size());
  for (std::size_t s = 0; s < segments.size(); ++s)
    levels[s].assign(std::max<std::size_t>(segments[s].tabStop ? 1 : segments[s].count, 1), 1);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, UBiDiCloser> bidi(
      ubidi_openSized(static_cast<std::int32_t>(units.size()), 0, &status));
  if (U_SUCCESS(status)) {
    ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data()),
                  static_cast<std::int32_t>(units.size()), 1, nullptr, &status);
  }
  const UBiDiLevel* resolved = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
  if (resolved && U_SUCCESS(status)) {
    for (std::size_t u = 0; u < units.size(); ++u) {
      const auto [s, k] = origin[u];
      const std::uint32_t end = u + 1 < units.size() && origin[u + 1].first == s
                                    ? origin[u + 1].second
                                    : static_cast<std::uint32_t>(levels[s].size());
      for (std::uint32_t b = k; b < end; ++b) levels[s][b] = resolved[u];
    }
  }

  // The pieces, in logical order. Hostile text (a long line of letters and
  // digits taking turns) would make a piece of every character, each shaped
  // alone: past kMaxPieces a segment's rest stays one piece.
  constexpr std::size_t kMaxPieces = 4096;
  std::vector<TLineSegment> pieces;
  pieces.reserve(segments.size());
  for (std::size_t s = 0; s < segments.size(); ++s) {
    const TLineSegment& segment = segments[s];
    if (segment.tabStop) {
      TLineSegment tab = segment;
      tab.level = levels[s][0];
      pieces.push_back(tab);
      continue;
    }
    const std::span<const std::uint8_t> bytes = segment.drawn;
    std::uint32_t pieceStart = 0;
    bool pieceJoins = false;
    auto close = [&](std::uint32_t end) {
      if (end <= pieceStart) return;
      TLineSegment piece = segment;
      piece.position = segment.position + pieceStart;
      piece.count = end - pieceStart;
      piece.drawn = bytes.subspan(pieceStart, piece.count);
      piece.level = levels[s][pieceStart];
      piece.direction = (piece.level & 1) ? TLineSegment::Direction::kRightToLeft
                                          : TLineSegment::Direction::kLeftToRight;
      const std::uint8_t mirrored =
          piece.count == 1 && (piece.level & 1) && (!segment.utf8 || piece.drawn[0] < 0x80)
              ? kMirroredBytes[piece.drawn[0]]
              : piece.drawn[0];
      if (mirrored != piece.drawn[0]) {
        piece.drawn = std::span<const std::uint8_t>(&kMirroredBytes[piece.drawn[0]], 1);
        piece.width = segment.utf8 ? source.shapeUtf8(*segment.font, piece.drawn, nullptr)
                                   : segment.font->widths[mirrored];
      } else if (piece.count == segment.count) {
        piece.width = segment.width;
      } else if (segment.utf8) {
        piece.width = source.shapeUtf8(*segment.font, piece.drawn, nullptr);
      } else {
        piece.width = 0;
        for (const std::uint8_t byte : piece.drawn) piece.width += segment.font->widths[byte];
      }
      pieces.push_back(piece);
      pieceStart = end;
    };
    for (std::uint32_t k = 0; k < bytes.size();) {
      char32_t c = 0;
      const std::size_t length = SegmentCharacter(segment, k, c);
      const std::uint8_t level = levels[s][k];
      if (k > pieceStart && pieces.size() < kMaxPieces) {
        // At an odd level only right-to-left letters (with their marks)
        // share a piece: anything else draws alone, at its own place.
        const bool odd = (level & 1) != 0;
        const bool joins = odd && pieceJoins && JoinsRightToLeftPiece(c);
        if (level != levels[s][pieceStart] || (odd && !joins)) close(k);
      }
      if (k == pieceStart) pieceJoins = IsStrongRightToLeft(c);
      k += static_cast<std::uint32_t>(length);
    }
    close(static_cast<std::uint32_t>(bytes.size()));
  }

  // Visual order by the bidi rules' reordering: from the highest level down
  // to 1, every stretch at that level or above reversed.
  std::vector<std::size_t> order(pieces.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::uint8_t highest = 1;
  for (const TLineSegment& piece : pieces) highest = std::max(highest, piece.level);
  for (int level = highest; level >= 1; --level) {
    for (std::size_t i = 0; i < order.size();) {
      if (pieces[order[i]].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < order.size() && pieces[order[j]].level >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  std::int64_t total = 0;
  for (const TLineSegment& piece : pieces) total += piece.width;
  std::int64_t x = startEdge - (lineStart + total);
  for (const std::size_t i : order) {
    pieces[i].left = x;
    x += pieces[i].width;
  }
  segments = std::move(pieces);
}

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
