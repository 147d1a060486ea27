#pragma once
// Word list (.lst) and occurrence index (.ndx): the headwords of a dictionary
// in collation order, and for each headword the entries whose text contains it.
//
// All integers little-endian; offsets from the start of the file.
//
// Word list header (TWordListHeader), 20 bytes at offset 0, 28 in its
// extended form:
//   OFFSET  SIZE  FIELD
//   0       2     signature, "QL" (0x4C51 as a 16-bit word)
//   2       2     signature, "ST" (0x5453); "SX" (0x5853) for the extended header
//   4       4     directoryOffset: first byte of the block directory
//   8       4     blockCount
//   12      4     wordCount: positions run from 0 to wordCount - 1
//   16      4     directorySize: bytes of the block directory
// Extended header only:
//   20      4     flags: bit 0 (kWordListUtf8) headwords and block keys are
//                 UTF-8 and ordered by the Unicode folding (search/unicode_fold.h);
//                 a list with any other bit set is refused
//   24      4     language: the headwords' ISO 639 code, ASCII, padded with
//                 zeros ("rus", "ell"); all zeros when not declared
// A list with the plain header holds code page 1252 headwords in English:
// every list written before the extended header, and those written since
// that need neither (GCIDE, WordNet), which keep their bytes.
// Block directory: blockCount packed records (TWordBlockEntry), in block order:
//   0       4     offset: first byte of the block
//   4       2     wordCount: words in the block (100, the last block the rest)
//   6       1     keyLength k
//   7       k     key: the text of the block's first word
//   7+k     1     terminator, 0
// Blocks lie in directory order; block i runs from its offset to the offset
// of block i + 1, the last one up to the directory.
//
// A block is a packed sequence of word records (TWordRecord):
//   0       1     length: the next record starts this many bytes further on
//   1       1     document: the entry lives in document item "vurel%d.tmz"
//   2       1     icon: 0 none, 1 the entry has a picture
//   3       1     unused
//   4       2     entry: signed, 0-based entry number within the document
//   6       4     occurrenceCount: elements of the headword's occurrence list
//   10      4     occurrenceOffset: where that list starts in the .ndx file
//   14      1     textLength n
//   15      n     text: the headword as displayed (CP1252, or UTF-8 under kWordListUtf8)
// Bytes after the text up to the record length are ignored.
//
// The occurrence index has no header: each list is occurrenceCount 3-byte
// little-endian word-list positions, ascending, at occurrenceOffset.
//
// Only the header and the directory stay in memory; blocks are read on
// demand and kept in a bounded cache.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/unicode_fold.h"
#include "storage/file.h"
#include "storage/result.h"

namespace veltrix::search {

// The position that names no word: what a failed prefix search returns.
inline constexpr std::uint32_t kNoWordPosition = 0xFFFFFFFFu;

inline constexpr std::uint32_t kWordListHeaderSize = 20;
inline constexpr std::uint32_t kExtendedWordListHeaderSize = 28;
inline constexpr std::uint32_t kBlockEntryFixedSize = 8;   // without the key bytes
inline constexpr std::uint32_t kWordRecordFixedSize = 15;  // without the text bytes
inline constexpr std::uint32_t kMaxHeadwordLength = 255 - kWordRecordFixedSize;
inline constexpr std::uint32_t kWordsPerBlock = 100;
inline constexpr std::uint32_t kOccurrenceElementSize = 3;
inline constexpr std::uint16_t kWordListSignatureLow = 0x4C51;   // "QL"
inline constexpr std::uint16_t kWordListSignatureHigh = 0x5453;  // "ST"
inline constexpr std::uint16_t kWordListSignatureExtended = 0x5853;  // "SX"
inline constexpr std::uint32_t kWordListUtf8 = 1;
inline constexpr std::uint32_t kKnownWordListFlags = kWordListUtf8;

// Zero bytes kept after a loaded block, so text at its end is always followed by zeros.
inline constexpr std::size_t kBlockPadding = 16;
// Loaded blocks kept at most (pinned blocks may exceed it while pinned).
inline constexpr std::size_t kDefaultBlockCacheSize = 64;

struct TWordListHeader {
  std::uint16_t signatureLow = kWordListSignatureLow;
  std::uint16_t signatureHigh = kWordListSignatureHigh;
  std::uint32_t directoryOffset = 0;
  std::uint32_t blockCount = 0;
  std::uint32_t wordCount = 0;
  std::uint32_t directorySize = 0;
  std::uint32_t flags = 0;            // extended header only
  std::array<char, 4> language = {};  // extended header only

  bool Extended() const { return signatureHigh == kWordListSignatureExtended; }
  bool HasSignature() const {
    return signatureLow == kWordListSignatureLow &&
           (signatureHigh == kWordListSignatureHigh || Extended());
  }
  std::uint32_t Size() const {
    return Extended() ? kExtendedWordListHeaderSize : kWordListHeaderSize;
  }
  HeadwordCoding Coding() const {
    return (flags & kWordListUtf8) ? HeadwordCoding::kUtf8 : HeadwordCoding::kCp1252;
  }
  // The declared language ("rus"), empty when none is.
  std::string Language() const;
  // Whether the English inflection rules apply: a plain header, or the
  // declared language "eng".
  bool English() const { return !Extended() || Language() == "eng"; }
  // The extended header for `coding` and `language` (an ISO 639 code of at
  // most 4 ASCII letters, else none), or the plain one when neither needs it:
  // code page 1252 in English or in no declared language.
  static TWordListHeader For(HeadwordCoding coding, std::string_view language);

  void Encode(std::uint8_t* out) const;  // Size() bytes
  // The first kWordListHeaderSize bytes; DecodeExtension reads the rest.
  static TWordListHeader Decode(const std::uint8_t* in);
  void DecodeExtension(const std::uint8_t* in);  // the 8 bytes at offset 20
};

struct TWordBlockEntry {
  std::uint32_t offset = 0;
  std::uint16_t wordCount = 0;
  std::string key;  // at most 255 bytes

  // Appends the record (key cut to 255 bytes).
  void AppendTo(std::vector<std::uint8_t>& out) const;
  // Decodes the record at `pos`; false when it does not fit. `next` receives
  // the offset of the following record.
  static bool Decode(std::span<const std::uint8_t> directory, std::size_t pos,
                     TWordBlockEntry& entry, std::size_t& next);
};

struct TWordRecord {
  std::uint8_t length = 0;
  std::uint8_t document = 0;
  std::uint8_t icon = 0;
  std::uint8_t unused = 0;
  std::int16_t entry = 0;
  std::uint32_t occurrenceCount = 0;
  std::uint32_t occurrenceOffset = 0;
  std::string text;

  // Appends the record with length = 15 + text length. REQUIRES: text at
  // most kMaxHeadwordLength bytes.
  void AppendTo(std::vector<std::uint8_t>& out) const;
  // Decodes a record whose bytes are `bytes`; false when its length byte is
  // below 15, exceeds the bytes given, or its text runs past its length.
  static bool Decode(std::span<const std::uint8_t> bytes, TWordRecord& record);
};

// Character folding: each byte compares as the byte the table maps it to,
// taken as a signed 8-bit value.
using FoldTable = std::array<std::uint8_t, 256>;
extern const FoldTable FoldTableUpper;     // upper case, accents removed
extern const FoldTable FoldTableKeepCase;  // accents removed, case kept

// Signed difference of the folded bytes at the first place where `a` and `b`
// differ, looking at most `n` bytes and stopping where both end; 0 when equal.
// A string reads as zero bytes past its end.
int CompareFolded(std::string_view a, std::string_view b, std::size_t n, const FoldTable& table);

// 0 when `word` begins with `query` under folding. Leading grave accents,
// then apostrophes, then hyphens are dropped only while both strings have them.
int MatchPrefix(std::string_view word, std::string_view query,
                const FoldTable& table = FoldTableUpper);
// The same for UTF-8 text, folded by FoldUnicode (FoldCase::kKeep in place
// of FoldTableKeepCase): 0 when the folded word begins with the folded query.
int MatchPrefixUtf8(std::string_view word, std::string_view query,
                    FoldCase foldCase = FoldCase::kFold);
// MatchPrefix under the list's coding; `keepCase` picks FoldTableKeepCase.
int MatchPrefixFor(HeadwordCoding coding, std::string_view word, std::string_view query,
                   bool keepCase = false);

// -1, 0 or 1: how a headword sorts against another (a block key against a
// query); the one order of every word list, which its writer sorts by and
// every search over it assumes. Leading hyphens, apostrophes and grave
// accents are ignored; the text before a qualifier (" (2)") compares first,
// folded by FoldTableUpper, signed, a blank before every other byte and a
// word before the longer words it begins; then the qualifier, homograph
// numbers by value, a headword without one first. A query that is a proper
// prefix of the key sorts before it (result 1).
int CompareBlockKey(std::string_view key, std::string_view query);
// The order of UTF-8 lists: the same rules over texts folded by FoldUnicode,
// compared by code point, a blank before every other character.
int CompareBlockKey(std::string_view key, std::string_view query, HeadwordCoding coding);
// The bytes that order UTF-8 headwords: comparing two of them as unsigned
// bytes gives CompareBlockKey(a, b, kUtf8). Sorting compares these, folding
// each headword once.
std::string Utf8SortKey(std::string_view text);

// The check at a block boundary during a prefix scan: 0 while the key may
// still head words that begin with the query. Both lose their leading
// hyphens, apostrophes and grave accents, the key its qualifier, and the
// first min(key, query) bytes left compare folded and signed, as the list is
// sorted (CompareBlockKey), so marks, accents and homograph numbers on a
// block key never end the scan early.
int CompareBlockBoundary(std::string_view key, std::string_view query,
                         HeadwordCoding coding = HeadwordCoding::kCp1252);

// The bytes of one block, read whole and split into its word records.
class WordBlock final {
 public:
  // Splits `bytes` into `wordCount` records; null when the records do not
  // fit the bytes or a record is malformed.
  static std::unique_ptr<WordBlock> Parse(std::vector<std::uint8_t> bytes, std::uint32_t wordCount);

  std::uint32_t WordCount() const { return static_cast<std::uint32_t>(m_offsets.size()); }
  // REQUIRES: index < WordCount().
  std::span<const std::uint8_t> RecordBytes(std::uint32_t index) const;
  std::string_view Text(std::uint32_t index) const;
  TWordRecord Record(std::uint32_t index) const;
  // The text folded by FoldUnicode, made once for a block of a UTF-8 list
  // (when a search first reads it) so that later searches over the block
  // fold only their query. REQUIRES: index < WordCount().
  std::string_view Folded(std::uint32_t index) const;

 private:
  WordBlock() = default;
  std::vector<std::uint8_t> m_bytes;     // block bytes, then kBlockPadding zeros
  std::vector<std::uint32_t> m_offsets;  // start of each record in m_bytes
  mutable std::vector<std::string> m_folded;  // Folded(), as made
  mutable std::vector<bool> m_foldedMade;
};

// An open word list. Every operation on a closed or damaged list fails
// quietly: count 0, no records, prefix search kNoWordPosition.
class WordList final {
 public:
  struct Location {
    std::uint32_t block = 0;
    std::uint16_t wordCount = 0;      // words in the block
    std::uint32_t firstPosition = 0;  // position of the block's first word
  };

  explicit WordList(std::size_t cacheSize = kDefaultBlockCacheSize);
  ~WordList();
  WordList(const WordList&) = delete;
  WordList& operator=(const WordList&) = delete;

  // Closes what is open, then reads and checks the header and the whole
  // directory. Not ok (and an empty list) when the file is missing
  // (kCannotOpen), short (kShortRead), no word list (kWrongMagic), written
  // with a flag this reader does not know (kWrongVersion), too large for
  // memory (kOutOfMemory) or damaged (kCorrupt). The order of the
  // directory's keys is not checked here but by each search, on the keys it
  // compares (FindPrefix).
  storage::Status Open(std::unique_ptr<storage::File> file);
  storage::Status Open(const std::string& path,
                       const storage::FileOpener& opener = storage::OpenFile);
  void Close();

  bool IsOpen() const { return m_file != nullptr; }
  std::uint32_t Count() const { return m_header.wordCount; }
  std::uint32_t BlockCount() const { return static_cast<std::uint32_t>(m_blocks.size()); }
  const TWordListHeader& Header() const { return m_header; }
  HeadwordCoding Coding() const { return m_header.Coding(); }
  // CRC-32 of the header and the block directory: tells word lists apart
  // without reading their blocks. 0 when nothing is open. Worked out on the
  // first call, so an open that never asks does not pay for it.
  std::uint32_t Signature() const;
  // REQUIRES: block < BlockCount().
  TWordBlockEntry BlockEntry(std::uint32_t block) const {
    return TWordBlockEntry{BlockOffset(block), BlockWordCount(block), std::string(Key(block))};
  }
  std::uint32_t FirstPosition(std::uint32_t block) const { return m_blocks[block].firstPosition; }

  // The block holding `position`; nothing beyond the last block.
  std::optional<Location> LocateBlock(std::uint32_t position) const;

  // The block's records, pinned (kept valid) until ReleaseBlock(block);
  // every successful call needs its own release. Null when it cannot be read.
  const WordBlock* LoadBlock(std::uint32_t block);
  void ReleaseBlock(std::uint32_t block);

  std::optional<TWordRecord> GetRecord(std::uint32_t position);
  std::optional<std::string> GetText(std::uint32_t position);
  // The record's bytes as stored, followed by one zero byte.
  std::optional<std::vector<std::uint8_t>> GetRecordBytes(std::uint32_t position);

  // The first word, in list order from `start`, that begins with `query`
  // under `table`; kNoWordPosition when none. `start` is the selection when
  // the search starts there, else 0 (the start itself is examined).
  // FoldTableKeepCase makes the match case-exact; blocks are always
  // located by CompareBlockKey, by bisection over the directory's keys. Each
  // key the bisection compares is checked against its neighbours first: keys
  // out of order there make this search walk the keys one by one instead, as
  // a damaged list always was. A bisection never leaves the directory and
  // takes at most log2(BlockCount()) + 1 steps, whatever the keys. A UTF-8
  // list folds by FoldUnicode (FoldTableKeepCase keeps the case there too);
  // the query is in the list's coding.
  std::uint32_t FindPrefix(std::string_view query, std::uint32_t start = 0,
                           const FoldTable& table = FoldTableUpper);

  // Cache figures, for tests and measurements.
  std::size_t LoadedBlockCount() const { return m_loaded.size(); }
  std::uint64_t BlockReads() const { return m_blockReads; }

 private:
  // A directory record as the open checked it: where its key lies in the
  // directory, which stays in memory, and the position of its first word.
  // Its other fields are read from the directory's bytes when needed, so an
  // open writes 8 bytes per block.
  struct Block {
    std::uint32_t keyAt;  // the key's first byte in m_directory
    std::uint32_t firstPosition;
  };
  // A block in the cache.
  struct Slot {
    std::uint32_t block = 0;
    std::unique_ptr<WordBlock> words;
    std::uint32_t pins = 0;
    std::uint64_t lastUse = 0;
  };

  std::string_view Key(std::uint32_t block) const {
    const std::uint32_t at = m_blocks[block].keyAt;
    return {reinterpret_cast<const char*>(m_directory.get()) + at, m_directory[at - 1]};
  }
  std::uint32_t BlockOffset(std::uint32_t block) const;
  std::uint16_t BlockWordCount(std::uint32_t block) const;
  // Bytes from the block's offset to the next block or the directory.
  std::uint32_t BlockSize(std::uint32_t block) const;
  Slot* FindSlot(std::uint32_t block);
  storage::Status ReadDirectory();
  void EvictIfFull();
  std::uint32_t BlockKeyBoundary(std::string_view query, std::uint32_t from) const;

  std::size_t m_cacheSize;
  std::unique_ptr<storage::File> m_file;
  TWordListHeader m_header;
  std::unique_ptr<std::uint8_t[]> m_directory;  // the block directory as read
  std::vector<Block> m_blocks;
  std::vector<Slot> m_loaded;     // blocks whose data is loaded
  // A UTF-8 list's block keys as Utf8SortKey makes them, each made when a
  // search first compares it (empty until then: no key's sort key is empty
  // but that of an empty key, which is made again each time).
  mutable std::vector<std::string> m_keySortKeys;
  std::uint32_t m_headerCrc = 0;  // of the header's bytes as read
  mutable std::optional<std::uint32_t> m_signature;
  std::uint64_t m_useClock = 0;
  std::uint64_t m_blockReads = 0;
};

// The occurrence index of a word list.
class OccurrenceIndex final {
 public:
  // Not ok when the file is missing (kCannotOpen) or its length cannot be
  // had (kSeekFailed); the lists themselves are checked as they are read.
  storage::Status Open(std::unique_ptr<storage::File> file);
  storage::Status Open(const std::string& path,
                       const storage::FileOpener& opener = storage::OpenFile);
  void Close();
  bool IsOpen() const { return m_file != nullptr; }

  // The list of `count` elements at `offset`, read with one seek and one read.
  // Elements past the end of the file, positions at or beyond `wordCount`,
  // and elements that do not ascend beyond the last one kept are left out,
  // so the result is always ascending and free of duplicates.
  // A list that had to lose elements marks the index damaged.
  std::vector<std::uint32_t> ReadOccurrences(std::uint32_t offset, std::uint32_t count,
                                             std::uint32_t wordCount);

  // True when the list of `count` elements at `offset` lies inside the file
  // and holds positions below `wordCount` that strictly ascend.
  bool ListIsSound(std::uint32_t offset, std::uint32_t count, std::uint32_t wordCount);

  // The check an index gets when it is opened for `list`: the lists of the
  // words of up to kCheckedBlocks blocks spread over the word list (every
  // block of a short list) must lie inside the file, and those of them that
  // fit a budget of kCheckedListBytes, shared out among the blocks, must be
  // sound. A damaged index is
  // closed and marked damaged, so it is unavailable as a missing one is.
  // False when it is damaged or not open.
  bool CheckAgainst(WordList& list);

  // True once the check at open or a list read has found the index damaged;
  // cleared by Open and Close.
  bool Damaged() const { return m_damaged; }

  static constexpr std::uint32_t kCheckedBlocks = 16;
  static constexpr std::size_t kCheckedListBytes = 128 * 1024;

 private:
  // Reads the elements of a list that lie inside the file; false when the
  // read fails. `whole` tells whether every element was there.
  bool ReadElements(std::uint32_t offset, std::uint32_t count, std::vector<std::uint8_t>& bytes,
                    bool& whole);

  std::unique_ptr<storage::File> m_file;
  std::int64_t m_length = 0;
  bool m_damaged = false;
};

// The occurrence list of the headword at `position`; empty when either file
// cannot supply it.
std::vector<std::uint32_t> OccurrencesOf(WordList& list, OccurrenceIndex& index,
                                         std::uint32_t position);

}  // namespace veltrix::search
