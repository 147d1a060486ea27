#include "document/tmz_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "document/tmz_writer.h"
#include "storage/coding.h"
#include "storage/compress.h"

namespace veltrix::document {
namespace {

using Image = std::vector<std::uint8_t>;

// Two entries with a few runs, paragraph records, fonts and colours.
TTMZWriter SampleWriter() {
  TTMZWriter writer;
  writer.AddFont("Times New Roman", 16, 3);
  writer.AddFont("QVN Pronunciation1", 80, 7);
  writer.AddColour(0, 0, 0);
  writer.AddColour(0, 0, 255);
  writer.AddColour(0, 128, 0);
  writer.SetDefaultTabWidth(360);
  writer.SetRun(kBold, 0, 3, 28);
  writer.Append("whale");
  writer.SetRun(0, 2, 7, 20);
  writer.Append(" hwAl");
  writer.SetParagraph(-200, 400, 100);
  writer.SetRun(kItalic, 1, 3, 20);
  writer.AppendEntry("\nsee fish\tand more");
  writer.SetParagraph(0, 0, 0);
  writer.AppendEntry("second entry");
  return writer;
}

void ExpectEmpty(const TTMZFile& document) {
  EXPECT_FALSE(document.IsLoaded());
  EXPECT_EQ(document.TextLength(), 0u);
  EXPECT_EQ(document.Text()[0], kEndOfText);
  EXPECT_TRUE(document.Runs().empty());
  EXPECT_TRUE(document.Paragraphs().empty());
  EXPECT_TRUE(document.Fonts().empty());
  EXPECT_TRUE(document.Colours().empty());
  EXPECT_EQ(document.EntryCount(), 0u);
  EXPECT_EQ(document.Header().textOffset, kSentinel);
  EXPECT_EQ(document.DefaultTabWidth(), kDefaultTabWidth);
  EXPECT_EQ(RunAt(document, 0), nullptr);
  EXPECT_EQ(LocateEntry(document, 0).length, 0u);
}

void ExpectSample(const TTMZFile& document) {
  ASSERT_TRUE(document.IsLoaded());
  const std::string text(reinterpret_cast<const char*>(document.Text()), document.TextLength());
  EXPECT_EQ(text, "whale hwAl\nsee fish\tand more\fsecond entry\f");
  EXPECT_EQ(document.DefaultTabWidth(), 360);
  EXPECT_EQ(document.EntryCount(), 2u);

  ASSERT_EQ(document.Runs().size(), 4u);
  const TTextRun& second = document.Runs()[1];
  EXPECT_EQ(second.start, 5u);
  EXPECT_EQ(second.colour, 2);
  EXPECT_EQ(second.font, 7);
  EXPECT_EQ(second.size, 20);
  EXPECT_EQ(document.Runs()[2].style, kItalic);
  EXPECT_EQ(document.Runs().back().start, kSentinel);

  ASSERT_EQ(document.Paragraphs().size(), 4u);
  const TParagraphFormat& indented = document.Paragraphs()[1];
  EXPECT_EQ(indented.start, 10u);
  EXPECT_EQ(indented.firstIndent, -200);
  EXPECT_EQ(indented.leftIndent, 400);
  EXPECT_EQ(indented.rightIndent, 100);
  EXPECT_EQ(document.Paragraphs()[2].start, 29u);

  ASSERT_EQ(document.FontCount(), 2);
  EXPECT_EQ(document.Fonts()[1].faceName, "QVN Pronunciation1");
  EXPECT_EQ(document.Fonts()[1].id, 7);
  EXPECT_EQ(document.Fonts()[1].pitchAndFamily, 80);
  ASSERT_EQ(document.ColourCount(), 3);
  EXPECT_EQ(document.ColourAt(2).green, 128);

  const EntryLocation entry = LocateEntry(document, 1);
  EXPECT_EQ(entry.position, 29u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.text), entry.length), "second entry");
  EXPECT_EQ(entry.run, &document.Runs()[2]);
  EXPECT_EQ(entry.paragraph, &document.Paragraphs()[2]);
  EXPECT_EQ(EntryEnd(document, 0), document.Text() + 28);
  EXPECT_EQ(*EntryEnd(document, 0), kEntryEnd);
}

TEST(TmzFile, LoadsARawImageFromTheWriter) {
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(SampleWriter().Image()).code(), storage::kOk);
  ExpectSample(document);
}

TEST(TmzFile, LoadsACompressedImageFromTheWriter) {
  Image item;
  ASSERT_EQ(SampleWriter().CompressedImage(6, item).code(), storage::kOk);
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(item).code(), storage::kOk);
  ExpectSample(document);
}

TEST(TmzFile, ReloadingReplacesThePreviousDocument) {
  TTMZWriter small;
  small.AppendEntry("x");
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(SampleWriter().Image()).code(), storage::kOk);
  ASSERT_EQ(document.OpenImage(small.Image()).code(), storage::kOk);
  EXPECT_EQ(document.TextLength(), 2u);
  EXPECT_EQ(document.FontCount(), 0);
  EXPECT_EQ(document.Runs().size(), 2u);
}

TEST(TmzFile, RejectsACompressedItemWhoseContentIsNoDocumentWithWrongMagic) {
  const std::string content = "QDOX this is not a document image, only some words";
  Image item;
  ASSERT_EQ(storage::MakeCompressedItem(
                6, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, 0, item)
                .code(),
            storage::kOk);
  TTMZFile document;
  EXPECT_EQ(document.OpenImage(item).code(), storage::kWrongMagic);
  ExpectEmpty(document);
}

// The raw attempt that follows a failed inflate decides the code: "QCMP" is no document.
TEST(TmzFile, RejectsADamagedCompressedItemAfterTheRawAttempt) {
  Image item;
  ASSERT_EQ(SampleWriter().CompressedImage(6, item).code(), storage::kOk);
  Image truncated(item.begin(), item.begin() + static_cast<std::ptrdiff_t>(item.size() / 2));
  Image undersized = item;
  storage::EncodeFixed32(undersized.data() + 8, 40);  // originalSize smaller than the image
  Image oversized = item;
  storage::EncodeFixed32(oversized.data() + 8, 0xFFFFFFF0u);
  for (const Image* damaged : {&truncated, &undersized, &oversized}) {
    TTMZFile document;
    ASSERT_EQ(document.OpenImage(SampleWriter().Image()).code(), storage::kOk);
    EXPECT_EQ(document.OpenImage(*damaged).code(), storage::kWrongMagic);
    ExpectEmpty(document);
  }
}

TEST(TmzFile, RejectsARawItemShorterThanTheHeaderAsAShortRead) {
  Image image = SampleWriter().Image();
  for (std::size_t size : {0u, 4u, 18u, 33u}) {
    TTMZFile document;
    EXPECT_EQ(document.OpenImage(std::span(image).first(size)).code(), storage::kShortRead) << size;
    ExpectEmpty(document);
  }
}

TEST(TmzFile, RejectsEveryTruncatedImage) {
  const Image image = SampleWriter().Image();
  for (std::size_t size = 34; size < image.size(); ++size) {
    TTMZFile document;
    ASSERT_EQ(document.OpenImage(std::span(image).first(size)).code(), storage::kShortRead) << size;
    EXPECT_FALSE(document.IsLoaded());
  }
}

// A stream over bytes that hands out at most `step` bytes per read and may
// claim a longer length than it holds.
class TrickleStream final : public storage::TVirtual {
 public:
  TrickleStream(Image bytes, std::uint32_t step, std::int32_t claimedLength)
      : m_bytes(std::move(bytes)), m_step(step), m_claimed(claimedLength) {}
  std::int32_t Length() override { return m_claimed; }
  std::int32_t Seek(std::int32_t offset, storage::SeekOrigin origin) override {
    if (origin != storage::SeekOrigin::kStart || offset < 0) return -1;
    m_position = std::min<std::size_t>(static_cast<std::size_t>(offset), m_bytes.size());
    return static_cast<std::int32_t>(m_position);
  }
  std::int32_t Read(void* buffer, std::uint32_t count) override {
    const std::size_t n = std::min<std::size_t>({count, m_step, m_bytes.size() - m_position});
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_position), n,
                static_cast<std::uint8_t*>(buffer));
    m_position += n;
    return static_cast<std::int32_t>(n);
  }

 private:
  Image m_bytes;
  std::size_t m_step;
  std::int32_t m_claimed;
  std::size_t m_position = 0;
};

TEST(TmzFile, ReadsStreamsThatDeliverFewBytesPerRead) {
  Image item;
  ASSERT_EQ(SampleWriter().CompressedImage(9, item).code(), storage::kOk);
  const Image raw = SampleWriter().Image();
  for (const Image* bytes : {&raw, const_cast<const Image*>(&item)}) {
    TrickleStream stream(*bytes, 7, static_cast<std::int32_t>(bytes->size()));
    TTMZFile document;
    ASSERT_EQ(document.Open(stream).code(), storage::kOk);
    ExpectSample(document);
  }
}

TEST(TmzFile, RejectsAStreamShorterThanItsLengthOrWithANegativeLength) {
  const Image raw = SampleWriter().Image();
  TrickleStream longer(raw, 1u << 20, static_cast<std::int32_t>(raw.size()) + 10);
  TrickleStream negative(raw, 1u << 20, -1);
  for (storage::TVirtual* stream :
       {static_cast<storage::TVirtual*>(&longer), static_cast<storage::TVirtual*>(&negative)}) {
    TTMZFile document;
    EXPECT_EQ(document.Open(*stream).code(), storage::kShortRead);
    ExpectEmpty(document);
  }
}

TEST(TmzFile, WriterOutputLoadsForEmptyAndUnusualDescriptions) {
  TTMZWriter empty;
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(empty.Image()).code(), storage::kOk);
  EXPECT_EQ(document.TextLength(), 0u);
  EXPECT_EQ(document.EntryCount(), 0u);
  EXPECT_EQ(RunAt(document, 0), &document.Runs()[0]);

  TTMZWriter writer;
  writer.AddFont(std::string(300, 'F'), 32, 200);
  for (int i = 0; i < 255; ++i) writer.AddColour(0, 0, static_cast<std::uint8_t>(i));
  EXPECT_EQ(writer.AddColour(1, 2, 3), -1);
  writer.SetRun(kBold, 1, 200, 20);
  writer.SetRun(kItalic, 2, 200, 24);  // replaces the first: no text in between
  writer.Append(std::string("a\0b", 3));
  writer.SetParagraph(0, 0, 0);  // equal to the record before: no new record
  writer.AppendEntry("c");
  ASSERT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(document.Text())), "abc");
  EXPECT_EQ(document.Fonts()[0].faceName, std::string(255, 'F'));
  EXPECT_EQ(document.ColourCount(), 255);
  ASSERT_EQ(document.Runs().size(), 2u);
  EXPECT_EQ(document.Runs()[0].style, kItalic);
  EXPECT_EQ(document.Paragraphs().size(), 2u);
}

// A damaged copy of the sample image: the change and the code it must give.
struct Damage {
  const char* what;
  std::function<void(Image&)> apply;
  std::uint16_t code;
};

std::uint32_t Field(const Image& image, std::size_t offset) {
  return storage::DecodeFixed32(image.data() + offset);
}
void SetField(Image& image, std::size_t offset, std::uint32_t value) {
  storage::EncodeFixed32(image.data() + offset, value);
}

// Moves a table to the end of the image without its sentinel record.
void DropSentinel(Image& image, std::size_t offsetField, std::uint32_t recordSize,
                  std::uint32_t records) {
  const std::uint32_t table = Field(image, offsetField);
  const Image copy(image.begin() + table, image.begin() + table + records * recordSize);
  SetField(image, offsetField, static_cast<std::uint32_t>(image.size()));
  image.insert(image.end(), copy.begin(), copy.end());
}

TEST(TmzFile, RejectsDamagedTablesAndStaysEmpty) {
  const std::vector<Damage> damages = {
      {"magic", [](Image& i) { i[3] = 'X'; }, storage::kWrongMagic},
      {"text offset past the block",
       [](Image& i) { SetField(i, 12, static_cast<std::uint32_t>(i.size())); },
       storage::kShortRead},
      {"text offset inside the header", [](Image& i) { SetField(i, 12, 20); }, storage::kShortRead},
      {"text without a NUL",
       [](Image& i) {
         SetField(i, 12, static_cast<std::uint32_t>(i.size()));
         i.insert(i.end(), {'a', 'b', 'c'});
       },
       storage::kShortRead},
      {"run table offset past the block", [](Image& i) { SetField(i, 8, 0xFFFFFFF9u); },
       storage::kShortRead},
      {"paragraph table offset past the block",
       [](Image& i) { SetField(i, 4, static_cast<std::uint32_t>(i.size()) - 4); },
       storage::kShortRead},
      {"run table without a sentinel", [](Image& i) { DropSentinel(i, 8, kRunSize, 3); },
       storage::kShortRead},
      {"paragraph table without a sentinel",
       [](Image& i) { DropSentinel(i, 4, kParagraphSize, 3); }, storage::kShortRead},
      {"runs descending",
       [](Image& i) {
         const std::uint32_t runs = Field(i, 8);
         SetField(i, runs + 2 * kRunSize, 4);
       },
       storage::kShortRead},
      {"paragraphs descending",
       [](Image& i) {
         const std::uint32_t paragraphs = Field(i, 4);
         SetField(i, paragraphs + kParagraphSize, 40);
       },
       storage::kShortRead},
      {"first run not at 0", [](Image& i) { SetField(i, Field(i, 8), 1); }, storage::kShortRead},
      {"run table holding only its sentinel", [](Image& i) { SetField(i, Field(i, 8), kSentinel); },
       storage::kShortRead},
      {"font count too large", [](Image& i) { i[28] = 255; }, storage::kShortRead},
      {"colour count too large", [](Image& i) { i[29] = 200; }, storage::kShortRead},
      {"font table offset past the block", [](Image& i) { SetField(i, 16, 0xFFFFFF00u); },
       storage::kShortRead},
      {"colour table offset wraps around", [](Image& i) { SetField(i, 20, 0xFFFFFFFEu); },
       storage::kShortRead},
  };
  for (const Damage& damage : damages) {
    Image image = SampleWriter().Image();
    damage.apply(image);
    TTMZFile document;
    ASSERT_EQ(document.OpenImage(SampleWriter().Image()).code(), storage::kOk);
    EXPECT_EQ(document.OpenImage(image).code(), damage.code) << damage.what;
    ExpectEmpty(document);
  }
}

TEST(TmzFile, IgnoresTheOffsetOfAnEmptyFontOrColourTable) {
  TTMZWriter writer;
  writer.AppendEntry("plain");
  Image image = writer.Image();
  SetField(image, 16, 0xFFFFFFFFu);
  SetField(image, 20, 0xFFFFFFFFu);
  TTMZFile document;
  EXPECT_EQ(document.OpenImage(image).code(), storage::kOk);
  EXPECT_EQ(document.FindFont("Arial"), -1);
  EXPECT_EQ(document.FontById(0), nullptr);
  EXPECT_EQ(document.ColourAt(0).red, 0);
}

// Entry n starts after the n-th form feed; the scan stops at the end of the text.
std::uint32_t CountedEntryStart(const std::string& text, std::uint32_t n) {
  std::uint32_t position = 0;
  for (std::uint32_t seen = 0; seen < n && position < text.size(); ++position) {
    if (text[position] == '\f') ++seen;
  }
  std::uint32_t feeds = 0;
  for (std::uint32_t i = 0; i < position; ++i) feeds += text[i] == '\f';
  return feeds < n ? static_cast<std::uint32_t>(text.size()) : position;
}

TEST(TmzFile, EntryStartMatchesCountingFormFeeds) {
  for (const std::string text : {"", "a", "a\f", "\f", "\f\f", "ab\fcd", "ab\fcd\f", "\fx\f\fyz"}) {
    TTMZWriter writer;
    writer.Append(text);
    TTMZFile document;
    ASSERT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
    for (std::uint32_t n = 0; n < 6; ++n) {
      const std::uint8_t* pointer = nullptr;
      const std::uint32_t start = EntryStart(document, n, &pointer);
      EXPECT_EQ(start, CountedEntryStart(text, n)) << "text \"" << text << "\" entry " << n;
      EXPECT_EQ(pointer, document.Text() + start);
    }
  }
}

TEST(TmzFile, AnEntryPastTheLastIsEmptyAtTheTerminatingNul) {
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(SampleWriter().Image()).code(), storage::kOk);
  const EntryLocation entry = LocateEntry(document, 2);
  EXPECT_EQ(entry.position, document.TextLength());
  EXPECT_EQ(*entry.text, kEndOfText);
  EXPECT_EQ(entry.length, 0u);
  EXPECT_EQ(EntryStart(document, 0xFFFFFFFFu), document.TextLength());
  EXPECT_EQ(EntryEnd(document, 5), document.Text() + document.TextLength());
}

TEST(TmzFile, NearestColourKeepsTheLowerIndexOnATie) {
  TTMZWriter writer;
  writer.AddColour(10, 10, 10);
  writer.AddColour(0, 128, 0);
  writer.AddColour(0, 0, 100);
  writer.AddColour(0, 0, 200);
  writer.AddColour(0, 0, 255);
  writer.AddColour(0, 128, 0);
  writer.AddColour(0, 0, 255);
  writer.Append("x");
  TTMZFile document;
  EXPECT_EQ(document.NearestColour(0, 0, 255), 1);
  ASSERT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
  EXPECT_EQ(document.NearestColour(0, 128, 0), 2);
  EXPECT_EQ(document.NearestColour(0, 0, 255), 5);
  EXPECT_EQ(document.NearestColour(0, 0, 150), 3);  // 50 from both 100 and 200
  EXPECT_EQ(document.NearestColour(0, 0, 151), 4);
}

TEST(TmzFile, FindsFontsByFaceIgnoringCaseAndAnswersTheirId) {
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(SampleWriter().Image()).code(), storage::kOk);
  EXPECT_EQ(document.FindFont("qvn PRONUNCIATION1"), 7);
  EXPECT_EQ(document.FindFont("Times New Roman"), 3);
  EXPECT_EQ(document.FindFont("Times New Roma"), -1);
  EXPECT_EQ(document.FontById(3), &document.Fonts()[0]);
  EXPECT_EQ(document.FontById(0), nullptr);
  EXPECT_EQ(document.ColourAt(3).blue, 0);
  EXPECT_EQ(document.ColourAt(255).red, 0);
}

TEST(TmzFile, HandlesPositionsBeyond65535LikeSmallOnes) {
  TTMZWriter writer;
  writer.AddFont("Arial");
  writer.AddColour(0, 0, 0);
  writer.AddColour(0, 0, 255);
  writer.AppendEntry(std::string(70000, 'a'));
  writer.SetParagraph(100, 200, 300);
  writer.Append("see ");
  writer.SetRun(0, 1, 0, 24);
  writer.Append("whale");
  writer.SetRun(0, 0, 0, 20);
  writer.AppendEntry(" now");
  TTMZFile document;
  ASSERT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
  const EntryLocation entry = LocateEntry(document, 1);
  EXPECT_EQ(entry.position, 70001u);
  EXPECT_EQ(entry.length, 13u);
  EXPECT_EQ(entry.paragraph->firstIndent, 100);
  EXPECT_EQ(entry.run, &document.Runs()[0]);
  EXPECT_EQ(RunAt(document, 70005)->colour, 1);
  EXPECT_EQ(RunAt(document, 70009)->colour, 1);
  EXPECT_EQ(RunAt(document, 70010)->colour, 0);
  EXPECT_EQ(RunAt(document, 0xFFFFFFFEu), &document.Runs()[2]);
  EXPECT_EQ(ParagraphAt(document, 70000)->leftIndent, 0);
  EXPECT_EQ(ParagraphAt(document, 70001)->leftIndent, 200);
}

}  // namespace
}  // namespace veltrix::document
