#include "document/hot_spots.h"

#include <algorithm>
#include <string_view>

#include "document/cp1252.h"

namespace veltrix::document {

namespace {

constexpr std::uint8_t kBullet = 0x95;         // syllable dot inside a headword
constexpr std::uint8_t kInvertedQuery = 0xBF;  // stress mark inside a headword
constexpr std::uint8_t kEmDash = 0x97;

// A character of a UTF-8 run that belongs to a word: the ASCII word bytes and
// every letter, digit and mark beyond ASCII, which leaves out the
// punctuation and spaces of the scripts entries hold, and damage.
bool IsWordCharacter(char32_t c) {
  if (c < 0x80) return IsWordByte(static_cast<std::uint8_t>(c));
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  return c != 0xD7 && c != 0xF7 && c != 0x037E && c != 0x0387 && !(c >= 0x055A && c <= 0x055F) &&
         c != 0x0589 && c != 0x060C && c != 0x061B && c != 0x061F &&
         !(c >= 0x066A && c <= 0x066D) && c != 0x06D4 && c != 0x0964 && c != 0x0965 &&
         c != 0x0970 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0x3000 && c <= 0x303F) &&
         !(c >= 0xFE30 && c <= 0xFE4F) && !(c >= 0xFF00 && c <= 0xFF0F) &&
         c != kReplacementCharacter;
}

bool IsSuperscript(const TTextRun* run) {
  return (run->style & kSuperscript) != 0;
}

// A word of ASCII and UTF-8 characters as it is looked up: in code page 1252
// when it holds every character, else the UTF-8 itself. A capacity cut may
// leave a character incomplete at the end; it is dropped.
std::string ClickedWordText(std::string_view utf8) {
  std::string cp1252;
  bool fits = true;
  std::size_t complete = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const std::size_t length = decodeUtf8(utf8.substr(i), c);
    if (length == 0) break;
    std::uint8_t byte = 0;
    if (fits && unicodeToCp1252(c, byte)) {
      cp1252 += static_cast<char>(byte);
    } else {
      fits = false;
    }
    i += length;
    complete = i;
  }
  return fits ? cp1252 : std::string(utf8.substr(0, complete));
}

}  // namespace

// The abbreviation mark is not in this set, so it ends a word that runs into it; WordAt tests for
// it separately.
bool IsWordByte(std::uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '\'' ||
         b == '-' || b == kBullet || b == kInvertedQuery;
}

const TPlacedByte* TLineWalk::byteUnder(std::int64_t x) const {
  // Right-to-left text places later bytes further left: the byte drawn at x
  // comes first; left of every byte, the first whose right edge is beyond x.
  for (const TPlacedByte& b : bytes)
    if (b.left <= x && x < b.right) return &b;
  if (rightToLeft) return nullptr;
  for (const TPlacedByte& b : bytes)
    if (b.right > x) return &b;
  return nullptr;
}

std::optional<TLineWalk> WalkLineAt(FontSource& dc, TSavedFontList& cache, const TPageText& page,
                                    std::int64_t y) {
  if (!page.document || !page.text || page.topLine >= page.lines.size() || y < 0) return {};
  std::int64_t bottom = 0;
  std::size_t line = page.topLine;
  for (; line < page.lines.size(); ++line) {
    bottom += page.lines[line].height;
    if (bottom >= y) break;
  }
  if (line == page.lines.size()) return {};

  const std::uint32_t start = page.lines[line].start;
  const std::uint32_t end =
      line + 1 < page.lines.size() ? page.lines[line + 1].start : page.entryEnd;
  if (start < page.textStart || start > page.entryEnd) return {};
  const TTMZFile& document = *page.document;
  const TParagraphFormat* paragraph = ParagraphAt(document, start);
  const TTextRun* run = RunAt(document, start);
  if (!paragraph || !run) return {};

  TLineWalk walk;
  walk.line = static_cast<std::uint32_t>(line);
  walk.paragraph = paragraph;
  std::uint8_t before = 0;
  if (start > page.textStart) {
    before = page.byteAt(start - 1);
  } else if (page.textStart > 0) {
    before = page.text[-1];
  }
  const bool firstLine = start == 0 || before == kParagraphEnd || before == kEntryEnd;
  const std::int64_t x =
      std::int64_t{paragraph->leftIndent} + (firstLine ? paragraph->firstIndent : 0);
  walk.rightToLeft = IsRightToLeftParagraphAt(document, page.text, page.textStart, start);
  walk.startX = walk.rightToLeft ? page.width - x : x;
  // The line's bytes stop at its paragraph end, which is not drawn.
  const std::uint32_t stop = std::min(end, page.entryEnd);
  std::uint32_t lineEnd = start;
  while (lineEnd < stop) {
    const std::uint8_t b = page.byteAt(lineEnd);
    if (b == kEndOfText || b == kParagraphEnd || b == kEntryEnd) break;
    ++lineEnd;
  }
  const TLineGeometry geometry{
      .x = x, .leftIndent = paragraph->leftIndent, .tabWidth = document.DefaultTabWidth()};
  TLineSegments segments(TTypesetContext{dc, document.Fonts(), cache},
                         TTextStart{&page.text[start - page.textStart], start, run}, lineEnd,
                         geometry, nullptr);
  // Placed as drawing places them: in visual order.
  std::vector<TLineSegment> placed;
  std::vector<std::vector<std::uint8_t>> drawnBytes;
  TLineSegment next;
  while (segments.next(next)) {
    placed.push_back(next);
    drawnBytes.emplace_back(next.drawn.begin(), next.drawn.end());
  }
  for (std::size_t s = 0; s < placed.size(); ++s) placed[s].drawn = drawnBytes[s];
  if (walk.rightToLeft) {
    const std::int64_t lineTop = bottom - page.lines[line].height;
    const std::int64_t startEdge =
        page.width -
        (page.pictureWidth > 0 && lineTop < page.pictureBottom ? page.pictureWidth : 0);
    walk.startX = startEdge - x;
    PlaceRightToLeftLine(dc, placed, startEdge);
  } else {
    OrderRightToLeftSegments(placed);
  }
  std::vector<TGlyphExtent> extents;
  for (const TLineSegment& segment : placed) {
    const bool rightToLeft =
        (segment.level & 1) != 0 || segment.direction == TLineSegment::Direction::kRightToLeft;
    if (segment.utf8) {
      dc.shapeUtf8(*segment.font, segment.drawn, &extents);
      for (std::uint32_t k = 0; k < segment.count && k < extents.size(); ++k) {
        walk.bytes.push_back(TPlacedByte{segment.position + k, segment.left + extents[k].left,
                                         segment.left + extents[k].right, segment.run,
                                         rightToLeft});
      }
      continue;
    }
    std::int64_t left = segment.left;
    for (std::uint32_t k = 0; k < segment.count; ++k) {
      const std::int64_t width =
          segment.tabStop ? segment.width : segment.font->widths[segment.drawn[k]];
      walk.bytes.push_back(
          TPlacedByte{segment.position + k, left, left + width, segment.run, rightToLeft});
      left += width;
    }
  }
  return walk;
}

TLinkState LinkAt(FontSource& dc, TSavedFontList& cache, const TPageText& page, std::int64_t x,
                  std::int64_t y, int pronunciationColour, int crossReferenceColour) {
  TLinkState state;
  const std::optional<TLineWalk> walk = WalkLineAt(dc, cache, page, y);
  if (!walk || walk->beforeStart(x) || walk->bytes.empty()) return state;
  const TPlacedByte* placed = walk->byteUnder(x);
  if (!placed) placed = &walk->bytes.back();
  const TTextRun* run = placed->run;
  const int colour = run->colour + 1;
  if (colour != pronunciationColour && colour != crossReferenceColour) return state;
  const TTextRun* first = run;
  const TTextRun* table = page.document->Runs().data();
  while (first > table && (first - 1)->colour == run->colour) --first;
  state.overLink = true;
  state.linkKind = colour == pronunciationColour ? kPronunciationLink : kCrossReferenceLink;
  state.linkRun = first;
  state.linkStart = first->start;
  state.linkParagraph = walk->paragraph;
  return state;
}

std::optional<std::string> WordAt(FontSource& dc, TSavedFontList& cache, const TPageText& page,
                                  std::int64_t x, std::int64_t y, std::size_t capacity) {
  const std::optional<TLineWalk> walk = WalkLineAt(dc, cache, page, y);
  if (!walk || capacity < 6) return {};
  const TPlacedByte* placed = walk->byteUnder(x);
  if (!placed) return {};
  const int symbolFont = page.document->FindFont(kSymbolFace);
  auto isMark = [&](const TPlacedByte& b) {
    return page.byteAt(b.position) == kAbbreviationMark && symbolFont >= 0 &&
           b.run->font == symbolFont;
  };

  // Which bytes belong to words: in a UTF-8 run each byte of a character
  // that does, decoded within the line's bytes of its run.
  std::vector<bool> inWord(walk->bytes.size());
  bool anyUtf8 = false;
  for (std::size_t k = 0; k < walk->bytes.size();) {
    const TPlacedByte& b = walk->bytes[k];
    if (!IsUtf8Run(*b.run)) {
      inWord[k] = IsWordByte(page.byteAt(b.position));
      ++k;
      continue;
    }
    anyUtf8 = true;
    // A character is at most four bytes: looking further along a long run
    // for every character would take time by the square of its length.
    std::size_t end = k + 1;
    while (end < walk->bytes.size() && end - k < 4 && walk->bytes[end].run == b.run) ++end;
    const std::string_view bytes(
        reinterpret_cast<const char*>(&page.text[b.position - page.textStart]), end - k);
    char32_t c = 0;
    const std::size_t length = decodeRunCharacter(bytes, c);
    for (std::size_t i = 0; i < length; ++i) inWord[k + i] = IsWordCharacter(c);
    k += length;
  }

  const std::size_t under = static_cast<std::size_t>(placed - walk->bytes.data());
  std::ptrdiff_t wordStart = -1;
  for (std::size_t k = 0; k <= under; ++k) {
    const TPlacedByte& b = walk->bytes[k];
    if (isMark(b)) {
      wordStart = static_cast<std::ptrdiff_t>(k);
    } else if (inWord[k]) {
      if (wordStart < 0) wordStart = static_cast<std::ptrdiff_t>(k);
    } else {
      wordStart = -1;
    }
  }
  if (wordStart < 0) return {};
  const std::size_t first = static_cast<std::size_t>(wordStart);
  if (isMark(walk->bytes[first])) return std::string(1, static_cast<char>(kAbbreviationMark));

  std::string word;
  bool inSuperscript = IsSuperscript(walk->bytes[first].run);
  bool open = false;
  for (std::size_t k = first; k < walk->bytes.size() && word.size() + 4 < capacity; ++k) {
    const TPlacedByte& b = walk->bytes[k];
    const std::uint8_t byte = page.byteAt(b.position);
    if (!inWord[k]) break;
    const bool superscript = IsSuperscript(b.run);
    if (superscript != inSuperscript) {
      if (superscript) {
        word += " (";
        open = true;
      } else if (open) {
        word += ')';
        open = false;
      }
      inSuperscript = superscript;
    }
    if (IsUtf8Run(*b.run) || (byte != kBullet && byte != kInvertedQuery))
      word += static_cast<char>(byte);
  }
  if (open) word += ')';
  if (anyUtf8) word = ClickedWordText(word);
  return word;
}

std::uint32_t CaretAt(FontSource& dc, TSavedFontList& cache, const TPageText& page,
                      std::int64_t x, std::int64_t y) {
  if (!page.document || !page.text || page.topLine >= page.lines.size()) return page.textStart;
  if (y < 0) return page.lines[page.topLine].start;
  const std::optional<TLineWalk> walk = WalkLineAt(dc, cache, page, y);
  if (!walk) return page.entryEnd;
  const std::uint32_t lineStart = page.lines[walk->line].start;
  if (walk->bytes.empty()) return lineStart;
  if (walk->rightToLeft) {
    // The caret stands before the character under x when x lies in the half
    // that is read first (the right half of a right-to-left character).
    const std::vector<TPlacedByte>& bytes = walk->bytes;
    const TPlacedByte* b = walk->byteUnder(x);
    if (!b) {
      // Right of every byte lies before the line's start; left, past its end.
      std::int64_t right = bytes.front().right;
      for (const TPlacedByte& placed : bytes) right = std::max(right, placed.right);
      return x >= right ? lineStart : bytes.back().position + 1;
    }
    std::size_t first = static_cast<std::size_t>(b - bytes.data());
    while (first > 0 && bytes[first - 1].left == b->left && bytes[first - 1].right == b->right &&
           bytes[first - 1].run == b->run)
      --first;
    std::size_t after = static_cast<std::size_t>(b - bytes.data()) + 1;
    while (after < bytes.size() && bytes[after].left == b->left && bytes[after].right == b->right &&
           bytes[after].run == b->run)
      ++after;
    const std::int64_t middle = (b->left + b->right) / 2;
    const bool readFirst = b->rightToLeft ? x >= middle : x < middle;
    if (readFirst) return bytes[first].position;
    return after < bytes.size() ? bytes[after].position : bytes.back().position + 1;
  }
  for (const TPlacedByte& b : walk->bytes) {
    if (x < (b.left + b.right) / 2) return b.position;
  }
  return walk->bytes.back().position + 1;
}

TTextRange DragSelection(const TPageText& page, std::uint32_t anchor, std::uint32_t caret,
                         bool& wordMode) {
  if (!page.text) return {};
  const auto clampToEntry = [&](std::uint32_t p) {
    return std::clamp(p, page.textStart, std::max(page.textStart, page.entryEnd));
  };
  TTextRange range{clampToEntry(std::min(anchor, caret)), clampToEntry(std::max(anchor, caret))};
  // Whether the byte at p belongs to a word as a double click reads one: in
  // a UTF-8 run by the character that holds it.
  const auto inWord = [&](std::uint32_t p) {
    const std::uint8_t byte = page.byteAt(p);
    if (byte < 0x80 || !page.document) return IsWordByte(byte);
    const TTextRun* run = RunAt(*page.document, p);
    if (!run || !IsUtf8Run(*run)) return IsWordByte(byte);
    const std::uint32_t runStart = std::max(run->start, page.textStart);
    const std::uint32_t runEnd = std::min<std::uint32_t>(run[1].start, page.entryEnd);
    std::uint32_t first = p;
    while (first > runStart && p - first < 3 && (page.byteAt(first) & 0xC0) == 0x80) --first;
    const std::uint32_t available = std::min<std::uint32_t>(runEnd - first, 4);
    char32_t c = 0;
    const std::size_t length = decodeRunCharacter(
        std::string_view(reinterpret_cast<const char*>(&page.text[first - page.textStart]),
                         available),
        c);
    return first + length > p && IsWordCharacter(c);
  };
  if (!wordMode) {
    for (std::uint32_t p = range.start; p < range.end; ++p) {
      if (!inWord(p)) {
        wordMode = true;
        break;
      }
    }
  }
  // An end inside a word, or at its first byte (its last for the end), takes
  // the whole word; an end between words stays where it is.
  if (wordMode && range.start < page.entryEnd && inWord(range.start)) {
    while (range.start > page.textStart && inWord(range.start - 1)) --range.start;
  }
  if (wordMode && range.end > page.textStart && inWord(range.end - 1)) {
    while (range.end < page.entryEnd && inWord(range.end)) ++range.end;
  }
  return range;
}

std::vector<TLinkSpan> LinksOf(const TPageText& page, int pronunciationColour,
                               int crossReferenceColour) {
  std::vector<TLinkSpan> links;
  if (!page.document || !page.text || page.entryEnd <= page.textStart) return links;
  const TTextRun* table = page.document->Runs().data();
  const TTextRun* run = RunAt(*page.document, page.textStart);
  if (!run) return links;
  for (; run->start != kSentinel && run->start < page.entryEnd; ++run) {
    const int colour = run->colour + 1;
    if (colour != pronunciationColour && colour != crossReferenceColour) continue;
    // The span runs to the first run of another colour; a click anywhere in
    // it names its first run (LinkAt).
    const TTextRun* first = run;
    while (first > table && (first - 1)->colour == run->colour) --first;
    const TTextRun* last = run;
    while (last[1].start != kSentinel && last[1].colour == run->colour) ++last;
    const std::uint32_t end = std::min(last[1].start, page.entryEnd);
    TLinkSpan span;
    span.range = TTextRange{std::max(run->start, page.textStart), end};
    span.state.overLink = true;
    span.state.linkKind = colour == pronunciationColour ? kPronunciationLink : kCrossReferenceLink;
    span.state.linkRun = first;
    span.state.linkStart = first->start;
    span.state.linkParagraph = ParagraphAt(*page.document, span.range.start);
    if (!span.range.empty()) links.push_back(span);
    run = last;
  }
  return links;
}

std::string CrossReferenceText(const TPageText& page, const TTextRun* linkRun,
                               std::uint32_t linkStart, int crossReferenceColour,
                               std::size_t capacity) {
  std::string text;
  if (!page.document || !page.text || !linkRun || capacity == 0) return text;
  const std::size_t limit = capacity - 1;
  bool open = false;
  for (const TTextRun* run = linkRun;
       run->start != kSentinel && run->colour + 1 == crossReferenceColour && text.size() < limit;
       ++run) {
    // Each run is cut to the part inside both the link and the entry. Runs that share a start
    // leave an empty range and are skipped, while one past the entry's end stops the loop.
    const std::uint32_t from = std::max({run->start, linkStart, page.textStart});
    const std::uint32_t to = std::min(run[1].start, page.entryEnd);
    if (from >= to) {
      if (run->start >= page.entryEnd) break;
      continue;
    }
    const bool superscript = IsSuperscript(run);
    if (superscript && !open) {
      text += " (";
      open = true;
    } else if (!superscript && open) {
      text += ')';
      open = false;
    }
    for (std::uint32_t p = from; p < to && text.size() < limit; ++p) {
      const std::uint8_t byte = page.byteAt(p);
      if (byte == kEndOfText) break;
      text += static_cast<char>(byte);
    }
  }
  // A superscript part at the end of the span is always closed, so the text
  // names the headword "word (2)" whatever the run after the link is.
  if (open) text += ')';
  // Parentheses are added without a size test, so the text can be up to two bytes over the limit
  // here.
  if (text.size() > limit) text.resize(limit);
  while (!text.empty() && (text.back() == ' ' || static_cast<std::uint8_t>(text.back()) == kEmDash))
    text.pop_back();
  return text;
}

std::vector<std::uint8_t> MarkableText(const TTMZFile& document, std::uint32_t start,
                                       std::uint32_t end) {
  const std::uint32_t length = document.TextLength();
  start = std::min(start, length);
  end = std::clamp(end, start, length);
  std::vector<std::uint8_t> bytes(document.Text() + start, document.Text() + end);
  const TTextRun* run = RunAt(document, start);
  for (std::uint32_t p = start; run && p < end; ++p) {
    while (run[1].start <= p) ++run;
    if (IsUtf8Run(*run) && bytes[p - start] >= 0x80) bytes[p - start] = 0x01;
  }
  return bytes;
}

std::string UnicodeText(std::string_view text, std::uint32_t textStart,
                        std::span<const TTextRun> runs, std::vector<std::uint32_t>& positions) {
  std::string out;
  positions.clear();
  out.reserve(text.size());
  positions.reserve(text.size());
  // The run that covers the first byte, then each one as the text reaches it.
  auto run = std::upper_bound(runs.begin(), runs.end(), textStart,
                              [](std::uint32_t p, const TTextRun& r) { return p < r.start; });
  if (run != runs.begin()) --run;
  std::string one;
  for (std::size_t i = 0; i < text.size();) {
    const std::uint32_t position = textStart + static_cast<std::uint32_t>(i);
    while (run != runs.end() && run + 1 != runs.end() && (run + 1)->start <= position) ++run;
    one.clear();
    std::size_t used = 1;
    if (run != runs.end() && IsUtf8Run(*run)) {
      // A character never runs past its run.
      std::size_t runEnd = text.size();
      if (run + 1 != runs.end() && (run + 1)->start > position)
        runEnd = std::min<std::size_t>(runEnd, (run + 1)->start - textStart);
      char32_t c = 0;
      used = std::max<std::size_t>(1, decodeRunCharacter(text.substr(i, runEnd - i), c));
      appendUtf8(c, one);
    } else {
      appendUtf8(cp1252ToUnicode(static_cast<std::uint8_t>(text[i])), one);
    }
    out += one;
    // The last byte of the character stands at the character's last byte, so
    // a range up to after it (a marked word) takes the character whole.
    positions.insert(positions.end(), one.size() - 1, position);
    positions.push_back(position + static_cast<std::uint32_t>(used - 1));
    i += used;
  }
  return out;
}

std::string MarkableUnicodeText(const TTMZFile& document, std::uint32_t start, std::uint32_t end,
                                std::vector<std::uint32_t>& positions) {
  const std::uint32_t length = document.TextLength();
  start = std::min(start, length);
  end = std::clamp(end, start, length);
  return UnicodeText(
      std::string_view(reinterpret_cast<const char*>(document.Text()) + start, end - start), start,
      document.Runs(), positions);
}

}  // namespace veltrix::document
