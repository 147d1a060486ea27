/*
 * Tests which documents the cache keeps, which it drops and which it refuses, under a limit on
 * their count and a limit on their bytes. Document builds a whole document in memory and Entry a
 * slice holding one entry, so no archive file is needed. The tests hold some documents in local
 * pointers and compare them with what Find returns, which shows that the very same object comes
 * back and not an equal one.
 */
#include "document/document_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/tmz_writer.h"
#include "storage/streams.h"

namespace veltrix::document {
namespace {

// A loaded document whose text is `size` bytes of one entry.
std::shared_ptr<const TTMZFile> Document(std::size_t size) {
  TTMZWriter writer;
  writer.AddFont("Times New Roman");
  writer.AddColour(0, 0, 0);
  writer.SetRun(0, 1, 0, 22);
  writer.SetParagraph(0, 0, 0);
  writer.AppendEntry(std::string(size, 'x'));
  auto document = std::make_shared<TTMZFile>();
  const std::vector<std::uint8_t> image = writer.Image();
  // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns void.
  EXPECT_EQ(document->OpenImage(image).code(), storage::kOk);
  return document;
}

// The tests pass only the addresses of these two, as the identity of an archive, so they must
// remain separate objects.
const int kArchive = 1;
const int kOtherArchive = 2;

TEST(DocumentCache, KeepsTheMostRecentlyUsedDocumentsByCount) {
  DocumentCache cache(3);
  const auto a = Document(10), b = Document(10), c = Document(10), d = Document(10);
  cache.Insert(&kArchive, "vurel0.tmz", a);
  cache.Insert(&kArchive, "vurel1.tmz", b);
  cache.Insert(&kArchive, "vurel2.tmz", c);
  // Using "vurel0" makes "vurel1" the least recently used, which goes first.
  EXPECT_EQ(cache.Find(&kArchive, "vurel0.tmz"), a);
  // Contains must not count as a use: if it did, "vurel2" would be the oldest at the next insert
  // and would go in place of "vurel1".
  EXPECT_TRUE(cache.Contains(&kArchive, "vurel1.tmz"));
  cache.Insert(&kArchive, "vurel3.tmz", d);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.Find(&kArchive, "vurel1.tmz"), nullptr);
  EXPECT_EQ(cache.Find(&kArchive, "vurel0.tmz"), a);
  EXPECT_EQ(cache.Find(&kArchive, "vurel3.tmz"), d);
  // The same name in another archive is another document.
  EXPECT_EQ(cache.Find(&kOtherArchive, "vurel0.tmz"), nullptr);
  // A document in use stays alive after it leaves the cache.
  const std::weak_ptr<const TTMZFile> watched = c;
  cache.Clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
  // The local c still owns the document, so Clear gives up only the cache's share of it.
  EXPECT_FALSE(watched.expired());
}

TEST(DocumentCache, KeepsWithinItsBytesAndNeverAFailedOrOversizedDocument) {
  const auto big = Document(60000);
  const std::size_t one = big->MemorySize();
  // Room for two and a half documents: were one 60000 bytes, the limit would be 150000, enough for
  // two (120000) but not three (180000). The count limit of 8 is not reached, so the bytes decide.
  DocumentCache cache(8, one * 2 + one / 2);
  cache.Insert(&kArchive, "a", Document(60000));
  cache.Insert(&kArchive, "b", Document(60000));
  cache.Insert(&kArchive, "c", Document(60000));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_LE(cache.bytes(), one * 2 + one / 2);
  EXPECT_FALSE(cache.Contains(&kArchive, "a"));
  // Inserting a name again replaces it.
  cache.Insert(&kArchive, "c", Document(60000));
  EXPECT_EQ(cache.size(), 2u);

  DocumentCache small(8, one / 2);
  small.Insert(&kArchive, "big", big);
  EXPECT_EQ(small.size(), 0u);
  // Neither a document that was never opened nor a null pointer is kept, however little room it
  // would take.
  small.Insert(&kArchive, "empty", std::make_shared<TTMZFile>());
  small.Insert(&kArchive, "none", nullptr);
  EXPECT_EQ(small.size(), 0u);
}

// Entry n of a three-entry document, held alone.
std::shared_ptr<const TTMZFile> Entry(std::uint32_t n) {
  TTMZWriter writer;
  writer.AddFont("Times New Roman");
  for (const char* text : {"first", "second", "third"}) writer.AppendEntry(text);
  std::vector<std::uint8_t> item, table;
  EXPECT_EQ(writer.RestartableImage(6, item, table, 1).code(), storage::kOk);
  storage::TVirtualMemory stream(std::move(item));
  auto document = std::make_shared<TTMZFile>();
  EXPECT_EQ(document->OpenEntry(stream, table, n).code(), storage::kOk);
  EXPECT_TRUE(document->IsSlice());
  return document;
}

TEST(DocumentCache, FindsAnEntryInItsOwnSliceOrInTheWholeDocument) {
  DocumentCache cache;
  const auto one = Entry(1), two = Entry(2);
  cache.Insert(&kArchive, "vurel0.tmz", one);
  cache.Insert(&kArchive, "vurel0.tmz", two);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.Find(&kArchive, "vurel0.tmz", 1), one);
  EXPECT_EQ(cache.Find(&kArchive, "vurel0.tmz", 2), two);
  EXPECT_EQ(cache.Find(&kArchive, "vurel0.tmz", 0), nullptr);
  EXPECT_FALSE(cache.Contains(&kArchive, "vurel0.tmz", 0));
  // Without an entry number, any slice of the document is enough.
  EXPECT_TRUE(cache.Contains(&kArchive, "vurel0.tmz"));
  // The same entry again replaces its slice; a whole document serves them all.
  cache.Insert(&kArchive, "vurel0.tmz", Entry(1));
  EXPECT_EQ(cache.size(), 2u);
  // The local one keeps the old slice alive, so the new slice cannot have the same address and the
  // comparison is sound.
  EXPECT_NE(cache.Find(&kArchive, "vurel0.tmz", 1), one);
  const auto whole = Document(10);
  cache.Insert(&kArchive, "vurel1.tmz", whole);
  EXPECT_EQ(cache.Find(&kArchive, "vurel1.tmz", 0), whole);
  // The document has a single entry, yet 7 finds it: the cache does not check the number against a
  // whole document.
  EXPECT_EQ(cache.Find(&kArchive, "vurel1.tmz", 7), whole);
}

}  // namespace
}  // namespace veltrix::document
