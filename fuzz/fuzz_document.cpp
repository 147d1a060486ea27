// Entry documents: the loader, the entry helpers over every entry, a line
// table and drawing on a fixed-metrics device, and a walk over each entry's
// words the way hit testing goes through them (line by line, word by word,
// with the run and its colour and font at each word); the characters of every
// UTF-8 run, decoded within the run and re-encoded to the same bytes unless
// they are damage.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/cp1252.h"

#include "document/font_cache.h"
#include "document/layout.h"
#include "document/tmz_file.h"
#include "fuzz/fuzz_support.h"

using namespace veltrix;
using namespace veltrix::document;
using veltrix::fuzz::FixedTextDevice;

namespace {

// These caps bound the time one input can take: the entry helpers run over more entries than the
// far costlier layout and drawing.
constexpr std::uint32_t kEntriesLaidOut = 6;
constexpr std::uint32_t kEntriesChecked = 200;

// Requires a run and a paragraph format that cover `position`. Neither may be the closing sentinel
// record, and neither may start behind the position asked for. The colour and font lookups then
// take whatever numbers the run carries.
void CheckTables(const TTMZFile& doc, std::uint32_t position) {
  const TTextRun* run = RunAt(doc, position);
  const TParagraphFormat* paragraph = ParagraphAt(doc, position);
  FUZZ_CHECK(run != nullptr && paragraph != nullptr);
  FUZZ_CHECK(run->start != kSentinel && run->start <= position);
  FUZZ_CHECK(paragraph->start != kSentinel && paragraph->start <= position);
  (void)doc.ColourAt(run->colour);
  (void)doc.FontById(run->font);
}

// Takes one entry through the line table, drawing and the word walk. All of them use document
// positions, not offsets into the entry, so results are compared with at.position and at.length.
// `cache` and `dc` are shared with the entries laid out before.
void LayOut(const TTMZFile& doc, std::uint32_t n, TSavedFontList& cache, FixedTextDevice& dc) {
  const EntryLocation at = LocateEntry(doc, n);
  const TTerminatedText text(doc, at.position, at.position + at.length);
  const TTextRun* run = RunAt(doc, at.position);
  const TParagraphFormat* paragraph = ParagraphAt(doc, at.position);
  const std::int32_t tab = doc.DefaultTabWidth();
  const TBox picture{0, 0, 1500, 1200};

  const TTypesetContext context{dc, doc.Fonts(), cache};
  const TTextStart start{text.text(), at.position, run, paragraph};
  TTypesetOptions lineOptions = DocumentOptions(doc);
  // Here odd entries get the picture, while the drawing below gives it to those not divisible by
  // 3. Entry 0 therefore has it in neither, 1 in both, 2 only when drawn and 3 only in the line
  // table.
  lineOptions.pictureBox = n % 2 ? &picture : nullptr;
  // A roomy area, one a single unit wide, and an empty one. Line starts must stay in order and
  // inside the entry even where hardly anything fits.
  for (const TBox& area : {TBox{0, 0, 4000, 30000}, TBox{100, 0, 101, 500}, TBox{0, 0, 0, 0}}) {
    const TLineTable table = buildLineTable(context, area, start, lineOptions);
    std::uint32_t previous = 0;
    for (const TLineRecord& line : table.lines) {
      FUZZ_CHECK(line.start >= previous);
      FUZZ_CHECK(line.start <= at.position + at.length);
      previous = line.start;
    }
  }

  const std::uint32_t mid = at.position + at.length / 2;
  // The pair of sentinels closes the list. In a short entry the first two ranges can overlap or
  // run past its end, which drawing has to cope with.
  const THighlight highlights[] = {
      {at.position, at.position + 3}, {mid, mid + 5}, {kSentinel, kSentinel}};
  TTypesetOptions drawOptions = DocumentOptions(doc);
  drawOptions.highlights = highlights;
  drawOptions.pictureBox = n % 3 ? &picture : nullptr;
  for (unsigned flags : {0u, kPageMode}) {
    drawOptions.flags = flags;
    const std::uint32_t reached =
        Draw(TDrawContext(dc, doc.Fonts(), cache), TBox{0, 0, 3000, 2000}, start, drawOptions);
    // The extra 1 allows for the terminator: an entry of length 10 at position 50 may report up to
    // 61.
    FUZZ_CHECK(reached >= at.position && reached <= at.position + at.length + 1);
  }
  TTypesetOptions printOptions = DocumentOptions(doc);
  printOptions.flags = kPageMode;
  Draw(TDrawContext(dc, doc.Fonts(), cache, 300), TBox{0, 0, 1200, 900}, start, printOptions);
  FUZZ_CHECK(dc.depth == 0);

  // Line by line through the entry, then word by word through each line.
  std::uint32_t position = at.position;
  // Shifted so that base[p] is the byte at document position p, which lets the text, the runs and
  // the line breaks share one index.
  const std::uint8_t* base = text.text() - at.position;
  for (int lines = 0; base[position] != kEndOfText && lines < 4000; ++lines) {
    const TTextRun* lineRun = RunAt(doc, position);
    const TLineBreak line = BreakLine(context, TTextStart{base + position, position, lineRun},
                                      TLineGeometry{.width = 2500, .tabWidth = tab});
    // Each line must consume at least one byte, or the walk would stay at the same position until
    // the line cap ends it.
    FUZZ_CHECK(line.next > position);
    FUZZ_CHECK(line.next <= at.position + at.length + 1);
    for (std::uint32_t word = position; word < line.next && base[word] != kEndOfText;) {
      CheckTables(doc, word);
      // Starting one byte on guarantees progress when `word` itself stands on a word end. That
      // byte then leads the next piece: if a space ends a word, "ab cd" is visited as "ab" and "
      // cd".
      std::uint32_t end = word + 1;
      while (end < line.next && !IsWordEnd(base[end])) ++end;
      word = end;
    }
    position = line.next;
  }
}

void DecodeUtf8Runs(const TTMZFile& doc) {
  const auto runs = doc.Runs();
  // Shared by all runs and spent one per decoded character, so a large document cannot stall the
  // walk.
  std::uint64_t budget = 1u << 22;
  for (std::size_t r = 0; r + 1 < runs.size() && budget > 0; ++r) {
    if (!IsUtf8Run(runs[r])) continue;
    // A run ends where the next one starts, and the last real run ends at the sentinel record.
    // Clamping to the text length turns that sentinel into the end of the text.
    const std::uint32_t from = std::min(runs[r].start, doc.TextLength());
    const std::uint32_t to = std::min(runs[r + 1].start, doc.TextLength());
    const std::string_view bytes(reinterpret_cast<const char*>(doc.Text()) + from, to - from);
    for (std::size_t i = 0; i < bytes.size() && budget > 0; --budget) {
      char32_t c = 0;
      const std::size_t length = decodeRunCharacter(bytes.substr(i), c);
      FUZZ_CHECK(length >= 1 && length <= 4 && i + length <= bytes.size());
      // Rules out surrogates and the last two code points of every plane: 0x1FFFF & 0xFFFE is
      // 0xFFFE, so U+1FFFF is refused just as U+FFFE is.
      FUZZ_CHECK(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && (c & 0xFFFE) != 0xFFFE);
      // The replacement character can stand for damaged bytes, which would not encode back to
      // themselves, so it is left out of the comparison.
      if (c != kReplacementCharacter) {
        std::string again;
        appendUtf8(c, again);
        FUZZ_CHECK(again == bytes.substr(i, length));
      }
      i += length;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TTMZFile doc;
  if (!doc.OpenImage(std::span<const std::uint8_t>(data, size)).ok()) {
    FUZZ_CHECK(!doc.IsLoaded());
    // A failed load must still leave a readable, empty text, so that callers can look at its first
    // byte.
    FUZZ_CHECK(doc.TextLength() == 0 && doc.Text()[0] == 0);
    return 0;
  }
  FUZZ_CHECK(doc.Text()[doc.TextLength()] == kEndOfText);
  FUZZ_CHECK(!doc.Runs().empty() && doc.Runs().back().start == kSentinel);
  FUZZ_CHECK(!doc.Paragraphs().empty() && doc.Paragraphs().back().start == kSentinel);

  const std::uint32_t entries = doc.EntryCount();
  // The bound is inclusive on purpose: with 3 entries n runs from 0 to 3, so the helpers also have
  // to give a valid range for the index just past the last entry.
  for (std::uint32_t n = 0; n <= std::min(entries, kEntriesChecked); ++n) {
    const std::uint8_t* pointer = nullptr;
    const std::uint32_t start = EntryStart(doc, n, &pointer);
    FUZZ_CHECK(start <= doc.TextLength());
    FUZZ_CHECK(pointer == doc.Text() + start);
    const std::uint32_t length = EntryLength(pointer);
    FUZZ_CHECK(start + length <= doc.TextLength());
    const std::uint8_t* end = EntryEnd(doc, n);
    FUZZ_CHECK(end >= pointer && end <= doc.Text() + doc.TextLength());
    const EntryLocation at = LocateEntry(doc, n);
    FUZZ_CHECK(at.position == start && at.length == length && at.text == pointer);
    CheckTables(doc, start);
    // The end of an entry can be the end of the text, and that position too needs a run and a
    // paragraph.
    CheckTables(doc, start + length);
  }
  (void)EntryStart(doc, 0xFFFFFFFFu);
  (void)doc.NearestColour(0, 128, 0);
  (void)doc.FindFont("Arial");

  DecodeUtf8Runs(doc);
  TSavedFontList cache;
  FixedTextDevice dc;
  for (std::uint32_t n = 0; n < std::min(entries, kEntriesLaidOut); ++n) LayOut(doc, n, cache, dc);
  return 0;
}
