#include "search/word_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "storage/coding.h"
#include "storage/compress.h"

namespace veltrix::search {

using storage::DecodeFixed16;
using storage::DecodeFixed24;
using storage::DecodeFixed32;
using storage::FitsIn;

namespace {

constexpr FoldTable MakeFoldTable(bool upper) {
  FoldTable t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
  auto span = [&t](int from, int to, int value) {
    for (int i = from; i <= to; ++i) t[i] = static_cast<std::uint8_t>(value);
  };
  if (upper) {
    for (int i = 0x61; i <= 0x7A; ++i) t[i] = static_cast<std::uint8_t>(i - 0x20);
  }
  span(0xA3, 0xA3, 'L');
  span(0xC0, 0xC5, 'A');
  span(0xC7, 0xC7, 'C');
  span(0xC8, 0xCB, 'E');
  span(0xCC, 0xCF, 'I');
  span(0xD0, 0xD0, 'D');
  span(0xD1, 0xD1, 'N');
  span(0xD2, 0xD6, 'O');
  span(0xD8, 0xD8, 'O');
  span(0xD9, 0xDC, 'U');
  span(0xDD, 0xDD, 'Y');
  const int lower = upper ? 0 : 0x20;  // the small accented letters keep their case
  span(0xE0, 0xE5, 'A' + lower);
  span(0xE7, 0xE7, 'C' + lower);
  span(0xE8, 0xEB, 'E' + lower);
  span(0xEC, 0xEF, 'I' + lower);
  span(0xF0, 0xF0, 'O' + lower);
  span(0xF1, 0xF1, 'N' + lower);
  span(0xF2, 0xF6, 'O' + lower);
  span(0xF8, 0xF8, 'O' + lower);
  span(0xF9, 0xFC, 'U' + lower);
  span(0xFD, 0xFD, 'Y' + lower);
  span(0xFF, 0xFF, 'Y' + lower);
  if (upper) {
    // The small letters without an accent to drop compare as their capitals:
    // "æon" and "Æon" are the same word to every lookup.
    for (const auto& [small, capital] :
         {std::pair{0xE6, 0xC6}, std::pair{0x9C, 0x8C}, std::pair{0x9A, 0x8A},
          std::pair{0x9E, 0x8E}, std::pair{0xFE, 0xDE}})
      t[small] = static_cast<std::uint8_t>(capital);
  }
  return t;
}

// Reads past the end as a zero byte, so views that are not zero-terminated compare like C strings.
// CompareFolded looks one byte ahead and depends on this.
inline std::uint8_t ByteAt(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0;
}

// The folded byte is taken as signed, so bytes from 0x80 up that keep their value sort before
// ASCII: 0x80 counts as -128, 'A' as 65. The sort order of the block keys depends on this, so an
// unsigned compare would upset the lookup.
inline int Folded(const FoldTable& table, std::uint8_t b) {
  return static_cast<std::int8_t>(table[b]);
}

bool IsLeadingMark(char c) {
  return c == '-' || c == '\'' || c == '`';
}

// Drops any mixture of the three marks from the front; a string made of marks alone becomes empty.
std::string_view StripLeadingMarks(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsLeadingMark(s[i])) ++i;
  return s.substr(i);
}

// Reads exactly `count` bytes at `offset`; false on a failed seek or a short read.
bool ReadAt(storage::File& file, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  if (file.Seek(static_cast<std::int64_t>(offset), storage::SeekOrigin::kStart) !=
      static_cast<std::int64_t>(offset)) {
    return false;
  }
  std::size_t done = 0;
  while (done < count) {
    const std::int64_t n = file.Read(out + done, count - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether the `count` 24-bit positions at `bytes` are below `wordCount` and
// strictly ascend.
bool ElementsAscendBelow(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t wordCount) {
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t p = DecodeFixed24(bytes + i * kOccurrenceElementSize);
    // The first element is exempt from the order test because `previous` starts at 0 and position
    // 0 is a valid element. The positions 0, 5, 5 fail at the third.
    if (p >= wordCount || (i > 0 && p <= previous)) return false;
    previous = p;
  }
  return true;
}

}  // namespace

// The block key comparisons use this table whatever table a search is given; the case-keeping one
// matters only where single words are matched.
const FoldTable FoldTableUpper = MakeFoldTable(true);
const FoldTable FoldTableKeepCase = MakeFoldTable(false);

// ---------------------------------------------------------------------------
// Records

std::string TWordListHeader::Language() const {
  std::string out;
  for (char c : language) {
    if (c == 0) break;
    out += c;
  }
  return out;
}

TWordListHeader TWordListHeader::For(HeadwordCoding coding, std::string_view code) {
  TWordListHeader h;
  bool ascii = !code.empty() && code.size() <= h.language.size();
  for (char c : code) ascii = ascii && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  if (!ascii) code = {};
  if (coding == HeadwordCoding::kCp1252 && (code.empty() || code == "eng")) return h;
  h.signatureHigh = kWordListSignatureExtended;
  h.flags = coding == HeadwordCoding::kUtf8 ? kWordListUtf8 : 0;
  std::copy(code.begin(), code.end(), h.language.begin());
  return h;
}

void TWordListHeader::Encode(std::uint8_t* out) const {
  storage::EncodeFixed16(out + 0, signatureLow);
  storage::EncodeFixed16(out + 2, signatureHigh);
  storage::EncodeFixed32(out + 4, directoryOffset);
  storage::EncodeFixed32(out + 8, blockCount);
  storage::EncodeFixed32(out + 12, wordCount);
  storage::EncodeFixed32(out + 16, directorySize);
  if (!Extended()) return;
  storage::EncodeFixed32(out + 20, flags);
  std::memcpy(out + 24, language.data(), language.size());
}

void TWordListHeader::DecodeExtension(const std::uint8_t* in) {
  flags = DecodeFixed32(in);
  std::memcpy(language.data(), in + 4, language.size());
}

// Mirrors Encode and judges nothing; ReadDirectory tests the signature and the ranges afterwards.
TWordListHeader TWordListHeader::Decode(const std::uint8_t* in) {
  TWordListHeader h;
  h.signatureLow = DecodeFixed16(in + 0);
  h.signatureHigh = DecodeFixed16(in + 2);
  h.directoryOffset = DecodeFixed32(in + 4);
  h.blockCount = DecodeFixed32(in + 8);
  h.wordCount = DecodeFixed32(in + 12);
  h.directorySize = DecodeFixed32(in + 16);
  return h;
}

// The key length is stored in one byte, so a longer key is cut to 255 bytes. A key of 3 bytes
// makes a record of 4 + 2 + 1 + 3 + 1 = 11 bytes, the last one being the closing zero.
void TWordBlockEntry::AppendTo(std::vector<std::uint8_t>& out) const {
  const std::size_t k = std::min<std::size_t>(key.size(), 255);
  storage::PutFixed32(out, offset);
  storage::PutFixed16(out, wordCount);
  out.push_back(static_cast<std::uint8_t>(k));
  out.insert(out.end(), key.begin(), key.begin() + static_cast<std::ptrdiff_t>(k));
  out.push_back(0);
}

// Reads one directory record at `pos` and sets `next` to the one after it. `pos` is a copy, so a
// caller may pass the same variable for both; on failure neither `entry` nor `next` is changed.
bool TWordBlockEntry::Decode(std::span<const std::uint8_t> directory, std::size_t pos,
                             TWordBlockEntry& entry, std::size_t& next) {
  // The fixed size includes the zero after the key, so one byte less reaches just to the key
  // length at byte 6, which must be readable before the full size can be computed.
  if (!FitsIn(directory.size(), pos, kBlockEntryFixedSize - 1)) return false;
  const std::uint8_t* p = directory.data() + pos;
  const std::size_t k = p[6];
  if (!FitsIn(directory.size(), pos, kBlockEntryFixedSize + k)) return false;
  entry.offset = DecodeFixed32(p);
  entry.wordCount = DecodeFixed16(p + 4);
  entry.key.assign(reinterpret_cast<const char*>(p + 7), k);
  next = pos + kBlockEntryFixedSize + k;
  return true;
}

// The length byte is computed from the text, not taken from the `length` field. The text must be
// at most 240 bytes: with the 15 fixed bytes that makes 255, the most a byte can hold.
void TWordRecord::AppendTo(std::vector<std::uint8_t>& out) const {
  const std::size_t n = text.size();
  out.push_back(static_cast<std::uint8_t>(kWordRecordFixedSize + n));
  out.push_back(document);
  out.push_back(icon);
  out.push_back(unused);
  storage::PutFixed16(out, static_cast<std::uint16_t>(entry));
  storage::PutFixed32(out, occurrenceCount);
  storage::PutFixed32(out, occurrenceOffset);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), text.begin(), text.end());
}

// Accepts a record whose stated length exceeds 15 plus the text and ignores the extra bytes.
// `record` stays untouched when the result is false.
bool TWordRecord::Decode(std::span<const std::uint8_t> bytes, TWordRecord& record) {
  if (bytes.size() < kWordRecordFixedSize) return false;
  const std::uint8_t* p = bytes.data();
  const std::size_t length = p[0];
  const std::size_t n = p[14];
  // The stated length must cover the fixed part, lie within the bytes given and have room for the
  // text; together these keep the copy of the text inside `bytes`.
  if (length < kWordRecordFixedSize || length > bytes.size() || kWordRecordFixedSize + n > length) {
    return false;
  }
  record.length = p[0];
  record.document = p[1];
  record.icon = p[2];
  record.unused = p[3];
  record.entry = static_cast<std::int16_t>(DecodeFixed16(p + 4));
  record.occurrenceCount = DecodeFixed32(p + 6);
  record.occurrenceOffset = DecodeFixed32(p + 10);
  record.text.assign(reinterpret_cast<const char*>(p + kWordRecordFixedSize), n);
  return true;
}

// ---------------------------------------------------------------------------
// Comparison primitives

int CompareFolded(std::string_view a, std::string_view b, std::size_t n, const FoldTable& table) {
  // Two empty strings are equal, and so is an empty `a` with a count of 0. A non-empty `a` with a
  // count of 0 goes on to the loop.
  if (ByteAt(a, 0) == 0 && (ByteAt(b, 0) == 0 || n == 0)) return 0;
  int r = 0;
  std::size_t i = 0;
  for (;;) {
    r = Folded(table, ByteAt(a, i)) - Folded(table, ByteAt(b, i));
    ++i;
    // A count of 0 on entry still compares the first pair, then stops.
    if (n > 0) --n;
    // Stops at the first difference, when the count is used up or when both strings end. "ab"
    // against "abc" gives 0 for a count of 2, but for 3 it compares the end of the first with 'c'
    // and is negative.
    if ((ByteAt(a, i) == 0 && ByteAt(b, i) == 0) || r != 0 || n == 0) return r;
  }
}

// Returns 0 when `word` begins with `query` under the table. A leading mark is dropped only while
// both sides have it: query "-in" matches "-ing", but query "in" does not, because '-' then meets
// 'i'.
int MatchPrefix(std::string_view word, std::string_view query, const FoldTable& table) {
  for (char mark : {'`', '\'', '-'}) {
    while (!word.empty() && !query.empty() && word.front() == mark && query.front() == mark) {
      word.remove_prefix(1);
      query.remove_prefix(1);
    }
  }
  const std::size_t q = query.size();
  if (word.empty()) return q > 0 ? -1 : 0;
  // An empty query passes a count of 0 here, so the first letter of a non-empty word is compared
  // with a zero byte and differs. An empty query therefore does not match every word.
  const int r = CompareFolded(word, query, std::min(word.size(), q), table);
  // The word is used up before the query: "cat" for the query "cats" is no match and sorts before
  // it.
  if (r == 0 && q > word.size()) return -1;
  return r;
}

int MatchPrefixUtf8(std::string_view word, std::string_view query, FoldCase foldCase) {
  for (char mark : {'`', '\'', '-'}) {
    while (!word.empty() && !query.empty() && word.front() == mark && query.front() == mark) {
      word.remove_prefix(1);
      query.remove_prefix(1);
    }
  }
  if (query.empty()) return 0;
  if (word.empty()) return -1;
  const std::string w = FoldUnicode(word, foldCase);
  const std::string q = FoldUnicode(query, foldCase);
  const std::size_t n = std::min(w.size(), q.size());
  const int r = std::string_view(w).substr(0, n).compare(std::string_view(q).substr(0, n));
  if (r != 0) return r < 0 ? -1 : 1;
  return q.size() > w.size() ? -1 : 0;
}

int MatchPrefixFor(HeadwordCoding coding, std::string_view word, std::string_view query,
                   bool keepCase) {
  if (coding == HeadwordCoding::kUtf8)
    return MatchPrefixUtf8(word, query, keepCase ? FoldCase::kKeep : FoldCase::kFold);
  return MatchPrefix(word, query, keepCase ? FoldTableKeepCase : FoldTableUpper);
}

namespace {

// A headword as it sorts: its text, then its qualifier, a trailing " (...)"
// ("lead (2)"), which a homograph number or a sense label fills.
struct SortForm {
  std::string_view base;
  std::string_view qualifier;  // without its parentheses
  bool qualified = false;
};

SortForm SplitQualifier(std::string_view s) {
  if (s.size() < 4 || s.back() != ')') return {s, {}, false};
  const std::size_t open = s.rfind('(');
  if (open == std::string_view::npos || open < 2 || s[open - 1] != ' ') return {s, {}, false};
  std::size_t end = open - 1;
  while (end > 0 && s[end - 1] == ' ') --end;
  if (end == 0) return {s, {}, false};
  return {s.substr(0, end), s.substr(open + 1, s.size() - open - 2), true};
}

// A blank sorts before every other byte, so that a word comes before the
// words it begins, whatever letter follows it there ("An 't" before "Anæmia").
inline int SortWeight(std::uint8_t b) {
  return b == ' ' ? -129 : Folded(FoldTableUpper, b);
}

int CompareWeighted(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int d =
        SortWeight(static_cast<std::uint8_t>(a[i])) - SortWeight(static_cast<std::uint8_t>(b[i]));
    if (d != 0) return d > 0 ? 1 : -1;
  }
  if (a.size() > n) return 1;
  if (b.size() > n) return -1;
  return 0;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Homograph numbers by value ("lead (2)" before "lead (10)"), other qualifiers as text.
int CompareQualifiers(std::string_view a, std::string_view b) {
  if (AllDigits(a) && AllDigits(b)) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int r = a.compare(b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  }
  return CompareWeighted(a, b);
}

}  // namespace

int CompareBlockKey(std::string_view key, std::string_view query) {
  const SortForm k = SplitQualifier(StripLeadingMarks(key));
  const SortForm q = SplitQualifier(StripLeadingMarks(query));
  if (const int r = CompareWeighted(k.base, q.base); r != 0) return r;
  if (k.qualified != q.qualified) return k.qualified ? 1 : -1;
  return CompareQualifiers(k.qualifier, q.qualifier);
}

namespace {

// The folded text of a UTF-8 sort key, a blank as 0x01 so that it sorts
// before every other character.
void AppendFoldedWeights(std::string_view text, std::string& out) {
  for (char c : FoldUnicode(text)) out += c == ' ' ? '\x01' : c;
}

}  // namespace

std::string Utf8SortKey(std::string_view text) {
  const SortForm form = SplitQualifier(StripLeadingMarks(text));
  std::string key;
  AppendFoldedWeights(form.base, key);
  if (!form.qualified) return key;
  // The qualifier after a zero, which sorts before anything the text goes on
  // with: homograph numbers by value (their length, then their digits),
  // before other qualifiers, which compare as text.
  key += '\0';
  std::string_view q = form.qualifier;
  if (AllDigits(q)) {
    while (q.size() > 1 && q.front() == '0') q.remove_prefix(1);
    key += '\x01';
    key += static_cast<char>(std::min<std::size_t>(q.size(), 255));
    key += q;
  } else {
    key += '\x02';
    AppendFoldedWeights(q, key);
  }
  return key;
}

int CompareBlockKey(std::string_view key, std::string_view query, HeadwordCoding coding) {
  if (coding == HeadwordCoding::kCp1252) return CompareBlockKey(key, query);
  const int r = Utf8SortKey(key).compare(Utf8SortKey(query));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {

// Whether `key` does not sort before `previous` under CompareBlockKey, the
// check that a directory's keys ascend. Keys side by side mostly share a
// prefix byte for byte, which weighs alike: without leading marks, the first
// byte where their texts before any qualifier differ decides unless it
// weighs the same, and a text that begins the other sorts before it. Equal
// texts, and everything else, take the full comparison.
bool NotBefore(std::string_view key, std::string_view previous) {
  if (!key.empty() && !previous.empty() && !IsLeadingMark(key.front()) &&
      !IsLeadingMark(previous.front())) {
    const std::string_view k = SplitQualifier(key).base;
    const std::string_view p = SplitQualifier(previous).base;
    const std::size_t n = std::min(k.size(), p.size());
    std::size_t i = 0;
    while (i < n && k[i] == p[i]) ++i;
    if (i < n) {
      const int d = SortWeight(static_cast<std::uint8_t>(k[i])) -
                    SortWeight(static_cast<std::uint8_t>(p[i]));
      if (d != 0) return d > 0;
    } else if (k.size() != p.size()) {
      return k.size() > p.size();
    }
  }
  return CompareBlockKey(key, previous) >= 0;
}

}  // namespace

int CompareBlockBoundary(std::string_view key, std::string_view query, HeadwordCoding coding) {
  // Only the key's text before its qualifier tells: "lead (9)" may be
  // followed by "leaden" however the query goes on.
  key = SplitQualifier(StripLeadingMarks(key)).base;
  query = StripLeadingMarks(query);
  if (coding == HeadwordCoding::kUtf8) {
    const std::string k = FoldUnicode(key);
    const std::string q = FoldUnicode(query);
    const std::size_t n = std::min(k.size(), q.size());
    return std::string_view(k).substr(0, n).compare(std::string_view(q).substr(0, n));
  }
  const std::size_t n = std::min(key.size(), query.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int d = Folded(FoldTableUpper, static_cast<std::uint8_t>(key[i])) -
                  Folded(FoldTableUpper, static_cast<std::uint8_t>(query[i]));
    if (d != 0) return d;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// WordBlock

std::unique_ptr<WordBlock> WordBlock::Parse(std::vector<std::uint8_t> bytes,
                                            std::uint32_t wordCount) {
  // Walks the records by their length bytes and notes where each starts, so that later access by
  // index needs no walk. One bad record rejects the whole block; bytes after the last counted
  // record are ignored.
  std::unique_ptr<WordBlock> block(new WordBlock);
  block->m_offsets.reserve(wordCount);
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < wordCount; ++i) {
    if (pos >= size) return nullptr;
    const std::size_t length = bytes[pos];
    // A zero length would never advance; a length past the block runs out of it.
    if (length < kWordRecordFixedSize || !FitsIn(size, pos, length)) return nullptr;
    // Byte 14 is readable because the length was just found to be at least the fixed size and
    // inside the block. The text must end within its own record.
    if (kWordRecordFixedSize + bytes[pos + 14] > length) return nullptr;
    block->m_offsets.push_back(static_cast<std::uint32_t>(pos));
    pos += length;
  }
  // Padding is added after the walk, which is bounded by the old size, so no record can claim
  // padding bytes as its own.
  bytes.resize(size + kBlockPadding, 0);
  block->m_bytes = std::move(bytes);
  return block;
}

// `index` must be below the word count; it is not checked. The view points into the block, so the
// block has to stay pinned while it is used.
std::span<const std::uint8_t> WordBlock::RecordBytes(std::uint32_t index) const {
  const std::uint32_t pos = m_offsets[index];
  return {m_bytes.data() + pos, m_bytes[pos]};
}

// The same index and lifetime rules hold as for RecordBytes; the view has no terminating zero of
// its own.
std::string_view WordBlock::Text(std::uint32_t index) const {
  const std::uint32_t pos = m_offsets[index];
  return {reinterpret_cast<const char*>(m_bytes.data() + pos + kWordRecordFixedSize),
          m_bytes[pos + 14]};
}

std::string_view WordBlock::Folded(std::uint32_t index) const {
  if (m_folded.size() != m_offsets.size()) {
    m_folded.assign(m_offsets.size(), std::string());
    m_foldedMade.assign(m_offsets.size(), false);
  }
  if (!m_foldedMade[index]) {
    m_folded[index] = FoldUnicode(Text(index));
    m_foldedMade[index] = true;
  }
  return m_folded[index];
}

TWordRecord WordBlock::Record(std::uint32_t index) const {
  TWordRecord record;
  TWordRecord::Decode(RecordBytes(index), record);  // checked when the block was parsed
  return record;
}

// ---------------------------------------------------------------------------
// WordList

WordList::WordList(std::size_t cacheSize) : m_cacheSize(std::max<std::size_t>(cacheSize, 1)) {}

WordList::~WordList() = default;

storage::Status WordList::Open(const std::string& path, const storage::FileOpener& opener) {
  Close();
  if (!opener) return storage::kCannotOpen;
  return Open(opener(path, storage::FileMode::kRead));
}

storage::Status WordList::Open(std::unique_ptr<storage::File> file) {
  Close();
  if (!file) return storage::kCannotOpen;
  m_file = std::move(file);
  storage::Status status = ReadDirectory();
  if (!status.ok()) Close();
  return status;
}

void WordList::Close() {
  m_file.reset();
  m_header = TWordListHeader{};
  m_blocks.clear();
  m_directory.reset();
  m_loaded.clear();
  m_keySortKeys.clear();
  m_headerCrc = 0;
  m_signature.reset();
}

// Everything later lookups rely on is checked here once: the directory lies
// inside the file, its records inside the directory, the blocks ascend before
// the directory and their word counts add up to the total. This is one walk
// over the directory's records, which have no index to bisect by, doing a few
// integer checks each; nothing here compares keys, so that the open of a long
// list costs little more than the read of its directory.
storage::Status WordList::ReadDirectory() {
  std::uint8_t raw[kExtendedWordListHeaderSize];
  if (!ReadAt(*m_file, 0, raw, kWordListHeaderSize)) return storage::kShortRead;
  TWordListHeader header = TWordListHeader::Decode(raw);
  if (!header.HasSignature()) return storage::kWrongMagic;
  const std::uint32_t headerSize = header.Size();
  if (header.Extended()) {
    if (!ReadAt(*m_file, kWordListHeaderSize, raw + kWordListHeaderSize,
                headerSize - kWordListHeaderSize))
      return storage::kShortRead;
    header.DecodeExtension(raw + kWordListHeaderSize);
    // A flag this reader does not know changes what the bytes mean.
    if (header.flags & ~kKnownWordListFlags) return storage::kWrongVersion;
  }

  const std::int64_t fileLength = m_file->Length();
  if (fileLength < 0) return storage::kCorrupt;
  const auto length = static_cast<std::uint64_t>(fileLength);
  if (header.directoryOffset < headerSize) return storage::kCorrupt;
  if (!FitsIn(length, header.directoryOffset, header.directorySize)) return storage::kCorrupt;
  if (header.blockCount > header.directorySize / kBlockEntryFixedSize) return storage::kCorrupt;

  // Not zeroed first: the read fills every byte or the open fails. A size
  // the file claims that memory cannot hold makes a damaged list.
  std::unique_ptr<std::uint8_t[]> directoryBytes(new (std::nothrow)
                                                     std::uint8_t[header.directorySize]);
  if (!directoryBytes) return storage::kOutOfMemory;
  const std::span<const std::uint8_t> directory(directoryBytes.get(), header.directorySize);
  if (!directory.empty() &&
      !ReadAt(*m_file, header.directoryOffset, directoryBytes.get(), directory.size())) {
    return storage::kShortRead;
  }

  // The records are decoded in place: each block keeps where its key lies in
  // the directory, which stays in memory, so opening a long list makes no
  // copy of its keys.
  std::vector<Block> blocks;
  blocks.reserve(header.blockCount);  // at most one per 8 bytes of the directory
  std::size_t pos = 0;
  std::uint64_t words = 0;
  std::uint32_t previousOffset = 0;
  for (std::uint32_t i = 0; i < header.blockCount; ++i) {
    if (!FitsIn(directory.size(), pos, kBlockEntryFixedSize - 1)) return storage::kCorrupt;
    const std::uint8_t* p = directory.data() + pos;
    const std::uint8_t keyLength = p[6];
    if (!FitsIn(directory.size(), pos, kBlockEntryFixedSize + std::size_t{keyLength}))
      return storage::kCorrupt;
    const std::uint32_t offset = DecodeFixed32(p);
    if (offset < headerSize || offset >= header.directoryOffset) return storage::kCorrupt;
    if (i > 0 && offset <= previousOffset) return storage::kCorrupt;
    previousOffset = offset;
    blocks.push_back(
        Block{static_cast<std::uint32_t>(pos + 7),
              static_cast<std::uint32_t>(std::min<std::uint64_t>(words, header.wordCount))});
    words += DecodeFixed16(p + 4);
    pos += kBlockEntryFixedSize + std::size_t{keyLength};
  }
  if (words != header.wordCount) return storage::kCorrupt;

  m_header = header;
  m_blocks = std::move(blocks);
  m_headerCrc = storage::Crc32(0, raw, headerSize);
  m_directory = std::move(directoryBytes);
  return storage::kOk;
}

std::uint32_t WordList::Signature() const {
  if (!m_file) return 0;
  if (!m_signature)
    m_signature = storage::Crc32(m_headerCrc, m_directory.get(), m_header.directorySize);
  return *m_signature;
}

std::uint32_t WordList::BlockOffset(std::uint32_t block) const {
  return DecodeFixed32(m_directory.get() + m_blocks[block].keyAt - 7);
}

std::uint16_t WordList::BlockWordCount(std::uint32_t block) const {
  return DecodeFixed16(m_directory.get() + m_blocks[block].keyAt - 3);
}

std::uint32_t WordList::BlockSize(std::uint32_t block) const {
  const std::uint32_t end =
      block + 1 < m_blocks.size() ? BlockOffset(block + 1) : m_header.directoryOffset;
  return end - BlockOffset(block);  // the open checked that offsets ascend to the directory
}

std::optional<WordList::Location> WordList::LocateBlock(std::uint32_t position) const {
  if (position >= m_header.wordCount || m_blocks.empty()) return std::nullopt;
  // Word counts were checked to add up, so the last block starting at or
  // before the position is the one that holds it.
  auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), position,
                             [](std::uint32_t p, const Block& b) { return p < b.firstPosition; });
  if (it == m_blocks.begin()) return std::nullopt;
  --it;
  const auto block = static_cast<std::uint32_t>(it - m_blocks.begin());
  return Location{block, BlockWordCount(block), it->firstPosition};
}

WordList::Slot* WordList::FindSlot(std::uint32_t block) {
  for (Slot& slot : m_loaded) {
    if (slot.block == block) return &slot;
  }
  return nullptr;
}

void WordList::EvictIfFull() {
  while (m_loaded.size() >= m_cacheSize) {
    auto victim = m_loaded.end();
    for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it) {
      if (it->pins == 0 && (victim == m_loaded.end() || it->lastUse < victim->lastUse)) victim = it;
    }
    if (victim == m_loaded.end()) return;  // everything is pinned: grow past the bound
    *victim = std::move(m_loaded.back());
    m_loaded.pop_back();
  }
}

const WordBlock* WordList::LoadBlock(std::uint32_t block) {
  if (!m_file || block >= m_blocks.size()) return nullptr;
  Slot* slot = FindSlot(block);
  if (!slot) {
    // A record is at most 255 bytes, so bytes past wordCount * 255 can hold
    // no record of this block: never read more than that.
    const std::uint16_t wordCount = BlockWordCount(block);
    const std::size_t want = std::min<std::size_t>(BlockSize(block), std::size_t{wordCount} * 255);
    std::vector<std::uint8_t> bytes(want);
    ++m_blockReads;
    if (!bytes.empty() && !ReadAt(*m_file, BlockOffset(block), bytes.data(), bytes.size()))
      return nullptr;
    std::unique_ptr<WordBlock> words = WordBlock::Parse(std::move(bytes), wordCount);
    if (!words) return nullptr;
    EvictIfFull();
    m_loaded.push_back(Slot{block, std::move(words), 0, 0});
    slot = &m_loaded.back();
  }
  ++slot->pins;
  slot->lastUse = ++m_useClock;
  return slot->words.get();
}

void WordList::ReleaseBlock(std::uint32_t block) {
  Slot* slot = FindSlot(block);
  if (slot && slot->pins > 0) --slot->pins;
}

namespace {

// Pins a block for the length of a scope.
class BlockPin {
 public:
  BlockPin(WordList& list, std::uint32_t block)
      : m_list(list), m_block(block), m_data(list.LoadBlock(block)) {}
  ~BlockPin() {
    // A failed load took no pin, and releasing here would take away one that belongs to another
    // user.
    if (m_data) m_list.ReleaseBlock(m_block);
  }
  // A copy would release the same pin twice.
  BlockPin(const BlockPin&) = delete;
  BlockPin& operator=(const BlockPin&) = delete;
  const WordBlock* get() const { return m_data; }

 private:
  WordList& m_list;
  std::uint32_t m_block;
  const WordBlock* m_data;
};

}  // namespace

std::optional<TWordRecord> WordList::GetRecord(std::uint32_t position) {
  const auto loc = LocateBlock(position);
  if (!loc) return std::nullopt;
  BlockPin pin(*this, loc->block);
  if (!pin.get()) return std::nullopt;
  return pin.get()->Record(position - loc->firstPosition);
}

std::optional<std::string> WordList::GetText(std::uint32_t position) {
  const auto loc = LocateBlock(position);
  if (!loc) return std::nullopt;
  BlockPin pin(*this, loc->block);
  if (!pin.get()) return std::nullopt;
  // The text is copied before the pin goes out of scope; a view into the block could outlive it.
  return std::string(pin.get()->Text(position - loc->firstPosition));
}

std::optional<std::vector<std::uint8_t>> WordList::GetRecordBytes(std::uint32_t position) {
  const auto loc = LocateBlock(position);
  if (!loc) return std::nullopt;
  BlockPin pin(*this, loc->block);
  if (!pin.get()) return std::nullopt;
  const auto bytes = pin.get()->RecordBytes(position - loc->firstPosition);
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  // The zero makes the copy one byte longer than the record's own length byte says.
  copy.push_back(0);
  return copy;
}

// The first block at or after `from` whose key does not sort before the
// query (or the block count): by bisection where the keys ascend around the
// ones it compares, else by walking them in order.
std::uint32_t WordList::BlockKeyBoundary(std::string_view query, std::uint32_t from) const {
  const auto count = static_cast<std::uint32_t>(m_blocks.size());
  const bool utf8 = Coding() == HeadwordCoding::kUtf8;
  // A UTF-8 query is folded once, each key as a search first compares it.
  const std::string queryKey = utf8 ? Utf8SortKey(query) : std::string();
  if (utf8 && m_keySortKeys.size() != m_blocks.size())
    m_keySortKeys.assign(m_blocks.size(), std::string());
  auto sortKey = [this](std::uint32_t b) -> const std::string& {
    std::string& key = m_keySortKeys[b];
    if (key.empty()) key = Utf8SortKey(Key(b));
    return key;
  };
  auto before = [this, query, utf8, &queryKey, &sortKey](std::uint32_t b) {
    if (utf8) return sortKey(b) < queryKey;
    return CompareBlockKey(Key(b), query) < 0;
  };
  // Whether block b's key does not sort before the one ahead of it, for the
  // keys from `from` on: the keys the search may answer with.
  auto inOrderAt = [this, from, count, utf8, &sortKey](std::uint32_t b) {
    if (b <= from || b >= count) return true;
    if (utf8) return !(sortKey(b) < sortKey(b - 1));
    return NotBefore(Key(b), Key(b - 1));
  };
  // The bisection halves [first, first + length) each step. Only the keys it
  // compares and their neighbours are checked, so a long list costs what a
  // short one does; a disorder there is one the search would be misled by.
  std::uint32_t first = from;
  std::uint32_t length = count - from;
  while (length > 0) {
    const std::uint32_t half = length / 2;
    const std::uint32_t mid = first + half;
    if (!inOrderAt(mid) || !inOrderAt(mid + 1)) {
      std::uint32_t b = from;
      while (b < count && before(b)) ++b;
      return b;
    }
    if (before(mid)) {
      first = mid + 1;
      length -= half + 1;
    } else {
      length = half;
    }
  }
  return first;
}

std::uint32_t WordList::FindPrefix(std::string_view query, std::uint32_t start,
                                   const FoldTable& table) {
  const auto startLoc = LocateBlock(start);
  if (!startLoc) return kNoWordPosition;
  const bool utf8 = Coding() == HeadwordCoding::kUtf8;
  const FoldCase foldCase = &table == &FoldTableKeepCase ? FoldCase::kKeep : FoldCase::kFold;
  // A query without leading marks compares its folded text with the block's
  // folded words: the marks of a word then never pair with the query's.
  const bool foldedOnce = utf8 && foldCase == FoldCase::kFold && !query.empty() &&
                          !IsLeadingMark(query.front());
  const std::string foldedQuery = foldedOnce ? FoldUnicode(query) : std::string();

  const std::uint32_t reached = BlockKeyBoundary(query, startLoc->block);
  const std::uint32_t firstOfReached =
      reached < m_blocks.size() ? m_blocks[reached].firstPosition : Count();
  const auto scanLoc = LocateBlock(firstOfReached > 0 ? firstOfReached - 1 : 0);
  if (!scanLoc) return kNoWordPosition;

  // The scan begins one block before the first key that does not sort before
  // the query: a word equal to the query under folding may end the block
  // ahead of a key that equals it. A search from a later start never looks
  // before the start.
  std::uint32_t block = scanLoc->block;
  std::uint32_t index = 0;
  if (block <= startLoc->block) {
    block = startLoc->block;
    index = start - startLoc->firstPosition;
  }
  for (;;) {
    {
      BlockPin pin(*this, block);
      const WordBlock* words = pin.get();
      if (!words) return kNoWordPosition;
      for (std::uint32_t i = index; i < words->WordCount(); ++i) {
        const bool match =
            foldedOnce ? words->Folded(i).starts_with(foldedQuery)
            : utf8     ? MatchPrefixUtf8(words->Text(i), query, foldCase) == 0
                       : MatchPrefix(words->Text(i), query, table) == 0;
        if (match) return m_blocks[block].firstPosition + i;
      }
    }
    ++block;
    index = 0;
    if (block >= m_blocks.size()) return kNoWordPosition;
    if (CompareBlockBoundary(Key(block), query, Coding()) != 0) return kNoWordPosition;
  }
}

// ---------------------------------------------------------------------------
// OccurrenceIndex

storage::Status OccurrenceIndex::Open(const std::string& path, const storage::FileOpener& opener) {
  Close();
  if (!opener) return storage::kCannotOpen;
  return Open(opener(path, storage::FileMode::kRead));
}

storage::Status OccurrenceIndex::Open(std::unique_ptr<storage::File> file) {
  Close();
  if (!file) return storage::kCannotOpen;
  const std::int64_t length = file->Length();
  if (length < 0) return storage::kSeekFailed;
  m_file = std::move(file);
  m_length = length;
  return storage::kOk;
}

void OccurrenceIndex::Close() {
  m_file.reset();
  m_length = 0;
  m_damaged = false;
}

// Returns true with `whole` false when the list runs past the end of the file and its front part
// was read; false means no file or a failed read. In a file of 100 bytes, 5 elements at offset 91
// give (100 - 91) / 3 = 3.
bool OccurrenceIndex::ReadElements(std::uint32_t offset, std::uint32_t count,
                                   std::vector<std::uint8_t>& bytes, bool& whole) {
  bytes.clear();
  whole = false;
  if (!m_file) return false;
  const auto length = static_cast<std::uint64_t>(m_length);
  // Only whole elements that lie inside the file are read.
  const std::uint64_t available = offset < length ? (length - offset) / kOccurrenceElementSize : 0;
  const auto elements = static_cast<std::size_t>(std::min<std::uint64_t>(count, available));
  whole = elements == count;
  if (elements == 0) return true;
  bytes.resize(elements * kOccurrenceElementSize);
  return ReadAt(*m_file, offset, bytes.data(), bytes.size());
}

std::vector<std::uint32_t> OccurrenceIndex::ReadOccurrences(std::uint32_t offset,
                                                            std::uint32_t count,
                                                            std::uint32_t wordCount) {
  std::vector<std::uint32_t> positions;
  if (!m_file || count == 0) return positions;
  std::vector<std::uint8_t> bytes;
  bool whole = false;
  if (!ReadElements(offset, count, bytes, whole)) {
    m_damaged = true;
    return positions;
  }
  const std::size_t elements = bytes.size() / kOccurrenceElementSize;
  positions.reserve(elements);
  for (std::size_t i = 0; i < elements; ++i) {
    const std::uint32_t p = DecodeFixed24(bytes.data() + i * kOccurrenceElementSize);
    if (p >= wordCount) continue;
    // Elements that break the order are dropped and the rest kept, so callers get strictly
    // ascending positions even from a damaged list: 4, 9, 9, 7, 12 becomes 4, 9, 12.
    if (!positions.empty() && p <= positions.back()) continue;
    positions.push_back(p);
  }
  // A cut-off list or a dropped element marks the index as damaged; the mark stays until Close.
  if (!whole || positions.size() != count) m_damaged = true;
  return positions;
}

bool OccurrenceIndex::ListIsSound(std::uint32_t offset, std::uint32_t count,
                                  std::uint32_t wordCount) {
  if (count == 0) return true;
  // The count is widened before it is multiplied, because three times a large 32-bit count would
  // wrap and could seem to fit.
  if (!m_file || !FitsIn(static_cast<std::uint64_t>(m_length), offset,
                         std::uint64_t{count} * kOccurrenceElementSize))
    return false;
  std::vector<std::uint8_t> bytes;
  bool whole = false;
  if (!ReadElements(offset, count, bytes, whole) || !whole) return false;
  return ElementsAscendBelow(bytes.data(), count, wordCount);
}

bool OccurrenceIndex::CheckAgainst(WordList& list) {
  if (!m_file) return false;
  const auto length = static_cast<std::uint64_t>(m_length);
  const std::uint32_t blocks = list.BlockCount();
  const std::uint32_t checked = std::min(blocks, kCheckedBlocks);
  bool sound = true;
  struct Span {
    std::uint32_t offset;
    std::uint32_t count;
  };
  std::vector<Span> lists;
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; sound && i < checked; ++i) {
    // Each block gets its share, so long lists early on leave the later blocks theirs.
    const std::size_t share = kCheckedListBytes / checked;
    std::size_t budget = share;
    // Spread from the first block to the last.
    const std::uint32_t block =
        checked > 1 ? static_cast<std::uint32_t>(std::uint64_t{i} * (blocks - 1) / (checked - 1))
                    : 0;
    const WordBlock* words = list.LoadBlock(block);
    if (!words) continue;  // the word list's own damage, not the index's
    lists.clear();
    std::uint64_t first = length;
    std::uint64_t end = 0;
    for (std::uint32_t w = 0; sound && w < words->WordCount(); ++w) {
      const TWordRecord record = words->Record(w);
      const std::uint64_t size = std::uint64_t{record.occurrenceCount} * kOccurrenceElementSize;
      if (record.occurrenceCount == 0) continue;
      // Homographs point at one list: check it once.
      if (!lists.empty() && lists.back().offset == record.occurrenceOffset &&
          lists.back().count == record.occurrenceCount)
        continue;
      if (!FitsIn(length, record.occurrenceOffset, size)) {
        sound = false;
      } else if (size <= budget) {
        budget -= static_cast<std::size_t>(size);
        lists.push_back({record.occurrenceOffset, record.occurrenceCount});
        first = std::min<std::uint64_t>(first, record.occurrenceOffset);
        end = std::max<std::uint64_t>(end, record.occurrenceOffset + size);
      }
    }
    list.ReleaseBlock(block);
    if (!sound || lists.empty()) continue;
    // The lists of neighbouring headwords usually lie side by side: then one
    // read of at most twice the share serves them all, else each is read alone.
    if (end - first <= 2 * share) {
      bytes.resize(static_cast<std::size_t>(end - first));
      if (!ReadAt(*m_file, first, bytes.data(), bytes.size())) {
        sound = false;
        continue;
      }
      for (const Span& span : lists) {
        if (!sound) break;
        sound = ElementsAscendBelow(bytes.data() + (span.offset - first), span.count, list.Count());
      }
    } else {
      for (const Span& span : lists) {
        if (!sound) break;
        sound = ListIsSound(span.offset, span.count, list.Count());
      }
    }
  }
  if (!sound) {
    Close();
    m_damaged = true;
  }
  return sound;
}

// An invalid position or an unreadable block gives an empty list, just like a headword without
// occurrences. The word count passed on is the limit above which positions are dropped.
std::vector<std::uint32_t> OccurrencesOf(WordList& list, OccurrenceIndex& index,
                                         std::uint32_t position) {
  const auto record = list.GetRecord(position);
  if (!record) return {};
  return index.ReadOccurrences(record->occurrenceOffset, record->occurrenceCount, list.Count());
}

}  // namespace veltrix::search
