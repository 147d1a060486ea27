/*
 * Keeps many named items in one file laid out as a header, a gapless chain of items and a
 * directory grouped by hash bucket. A lookup goes from name to hash to bucket to directory entry
 * to item header, and hands out an item object that reads through the archive's single file
 * handle. New items are written one at a time behind the old directory, by begin, write and end
 * calls, and deletions only set marks. Neither reaches the header's counts until closing, which
 * checks the item chains, closes the gaps, moves new items down and rebuilds the directory.
 * Offsets are 32-bit on disk, so sums are formed in 64 bits wherever they could pass that limit.
 */
#include "storage/archive.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "storage/ascii.h"
#include "storage/coding.h"
#include "storage/compress.h"

namespace veltrix::storage {
namespace {

// With h below this modulus, h * 32 + 255 stays under 2^30, so the step in NameHash cannot
// overflow 32 bits.
constexpr std::uint32_t kHashModulus = 33554393u;
constexpr std::uint32_t kCopyBufferSize = 61440;
constexpr std::uint32_t kScanBufferSize = kScanBatch * kDirectoryEntrySize;  // 61248
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFFu;
constexpr char kMagic[4] = {'Q', 'A', 'R', 'C'};

// The name of a 256-byte field: up to its first NUL, never past the field.
std::string FieldName(const char* field) {
  const void* nul = std::memchr(field, 0, kNameSize);
  const std::size_t n =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : kNameSize;
  return std::string(field, n);
}

// Compares a 256-byte name field with `name`, ignoring ASCII case, over at
// most 256 characters; `name` ends at its first NUL.
bool NameFieldEquals(const std::uint8_t* field, const char* name) {
  for (std::uint32_t i = 0; i < kNameSize; ++i) {
    const unsigned char a = AsciiUpper(field[i]);
    const unsigned char b = AsciiUpper(static_cast<unsigned char>(name[i]));
    // This also stops the reading of `name` at its NUL: there b is 0, so either the field differs
    // and the loop ends, or both are 0 and the names match.
    if (a != b) return false;
    if (a == 0) return true;
  }
  return true;
}

// Yields null instead of throwing when memory runs out, which callers turn into kOutOfMemory. Byte
// arrays come back uninitialised and must be filled before they are read.
template <typename T>
std::unique_ptr<T[]> AllocateArray(std::size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

}  // namespace

// Folds ASCII case exactly as NameFieldEquals does; if the two disagreed, a lookup would search
// the wrong bucket. For "ab" the steps are 65, the code of A, then 65 * 32 + 66 = 2146.
std::uint32_t NameHash(const char* name) {
  std::uint32_t h = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    const unsigned char ch = AsciiUpper(static_cast<unsigned char>(*p));
    h = (h * 32u + ch) % kHashModulus;
  }
  return h;
}

// Adds the four bytes of the hash and reduces the sum. 2146 is 0x0862, so its bytes give 0x62 +
// 0x08 = 106 before the modulo. FindItem and RebuildDirectory must both use this mapping.
std::uint32_t BucketOf(std::uint32_t hash) {
  return ((hash & 0xFFu) + ((hash >> 8) & 0xFFu) + ((hash >> 16) & 0xFFu) + (hash >> 24)) %
         kBuckets;
}

void TDataBaseHeader::Encode(std::uint8_t* out) const {
  std::memcpy(out, magic.data(), 4);
  EncodeFixed32(out + kHeaderVersionAt, version);
  EncodeFixed32(out + kHeaderDirectoryOffsetAt, directoryOffset);
  EncodeFixed32(out + kHeaderItemCountAt, itemCount);
  for (std::uint32_t i = 0; i < kBucketSlots; ++i) {
    EncodeFixed32(out + kHeaderBucketFirstAt + 4 * i, bucketFirst[i]);
    EncodeFixed32(out + kHeaderBucketCountAt + 4 * i, bucketCount[i]);
  }
}

// Takes the fields as they are in the file; OpenExisting checks the magic, version and directory
// range, and FindItem checks a bucket when it is used.
TDataBaseHeader TDataBaseHeader::Decode(const std::uint8_t* in) {
  TDataBaseHeader h;
  std::memcpy(h.magic.data(), in, 4);
  h.version = DecodeFixed32(in + kHeaderVersionAt);
  h.directoryOffset = DecodeFixed32(in + kHeaderDirectoryOffsetAt);
  h.itemCount = DecodeFixed32(in + kHeaderItemCountAt);
  for (std::uint32_t i = 0; i < kBucketSlots; ++i) {
    h.bucketFirst[i] = DecodeFixed32(in + kHeaderBucketFirstAt + 4 * i);
    h.bucketCount[i] = DecodeFixed32(in + kHeaderBucketCountAt + 4 * i);
  }
  return h;
}

// Cuts the text to kNameSize - 1 bytes, so at least one NUL remains, and clears the field first so
// that a shorter name leaves no bytes of a longer one behind.
void TItemHeader::SetName(const std::string& text) {
  name.fill('\0');
  std::memcpy(name.data(), text.data(), std::min<std::size_t>(text.size(), kNameSize - 1));
}

std::string TItemHeader::Name() const {
  return FieldName(name.data());
}

void TItemHeader::Encode(std::uint8_t* out) const {
  // Zeroes the whole header first, so bytes that belong to no field have a defined value in the
  // file.
  std::memset(out, 0, kItemHeaderSize);
  std::memcpy(out, name.data(), kNameSize);
  out[kItemDeletedAt] = deleted;
  EncodeFixed32(out + kItemLengthAt, length);
  EncodeFixed32(out + kItemCrcAt, crc);
  EncodeFixed32(out + kItemOriginalSizeAt, originalSize);
}

TItemHeader TItemHeader::Decode(const std::uint8_t* in) {
  TItemHeader h;
  std::memcpy(h.name.data(), in, kNameSize);
  h.deleted = in[kItemDeletedAt];
  h.length = DecodeLength(in);
  h.crc = DecodeFixed32(in + kItemCrcAt);
  h.originalSize = DecodeFixed32(in + kItemOriginalSizeAt);
  return h;
}

// Lets CheckItemChain step along the items without decoding a whole header each time.
std::uint32_t TItemHeader::DecodeLength(const std::uint8_t* in) {
  return DecodeFixed32(in + kItemLengthAt);
}

// Patches a raw header in place. The stored length is kept on purpose: the rewrite at close still
// needs it to step over the deleted item to the next one.
void TItemHeader::EncodeDeleted(std::uint8_t* in) {
  std::memset(in, 0, kNameSize);
  in[kItemDeletedAt] = 1;
}

std::string DirectoryEntry::Name() const {
  return FieldName(name.data());
}

void DirectoryEntry::Encode(std::uint8_t* out) const {
  std::memcpy(out, name.data(), kNameSize);
  EncodeFixed32(out + kEntryHashAt, hash);
  EncodeFixed32(out + kEntryItemOffsetAt, itemOffset);
}

DirectoryEntry DirectoryEntry::Decode(const std::uint8_t* in) {
  DirectoryEntry e;
  std::memcpy(e.name.data(), in, kNameSize);
  e.hash = DecodeHash(in);
  e.itemOffset = DecodeItemOffset(in);
  return e;
}

// Read straight from the raw entry, so that FindItem can pass over entries with another hash
// without building a DirectoryEntry for each.
std::uint32_t DirectoryEntry::DecodeHash(const std::uint8_t* in) {
  return DecodeFixed32(in + kEntryHashAt);
}

std::uint32_t DirectoryEntry::DecodeItemOffset(const std::uint8_t* in) {
  return DecodeFixed32(in + kEntryItemOffsetAt);
}

// ---------------------------------------------------------------------------
// TDataBaseItem

TDataBaseItem::TDataBaseItem(TDataBase& db, const TItemHeader& itemHeader, std::uint32_t entry,
                             std::uint32_t headerAt)
    : database(db), header(itemHeader), entryOffset(entry), headerOffset(headerAt) {}

// Seeks before each read because all items share the archive's file handle, and another item may
// have moved it. A request is cut to what is left: at position 90 of 100 bytes, asking for 20
// gives 10, and the next call succeeds with 0. On failure the position stays put.
Status TDataBaseItem::Read(void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (!database.SeekTo(std::uint64_t{headerOffset} + kItemHeaderSize + position)) {
    return kSeekFailed;
  }
  const std::uint32_t left = header.length > position ? header.length - position : 0;
  if (count > left) count = left;
  if (!database.ReadExact(buffer, count)) return kShortRead;
  done = count;
  position += count;
  return kOk;
}

// Moves only the item's own position; the file is not touched until the next Read. Targets are
// clamped to the content: with 100 bytes, kEnd with +5 gives 100 and kStart with -3 gives 0. An
// unknown origin changes nothing.
Status TDataBaseItem::Seek(std::int32_t offset, SeekOrigin origin, std::uint32_t& newPosition) {
  std::int64_t target = 0;
  switch (origin) {
    case SeekOrigin::kStart:
      target = offset;
      break;
    case SeekOrigin::kCurrent:
      target = std::int64_t{position} + offset;
      break;
    case SeekOrigin::kEnd:
      target = std::int64_t{header.length} + offset;
      break;
    default:
      return kSeekFailed;
  }
  target = std::clamp<std::int64_t>(target, 0, header.length);
  position = static_cast<std::uint32_t>(target);
  newPosition = position;
  return kOk;
}

// ---------------------------------------------------------------------------
// TDataBase: opening, lookup, closing

TDataBase::TDataBase() : m_opener(OpenFile) {}

// In update mode this can run the whole rewrite, and its status is lost here. A caller that must
// know whether the changes reached the file calls Close itself.
TDataBase::~TDataBase() {
  // A failed rewrite leaves the archive open for update; let go of it anyway.
  if (m_handle && !Close().ok()) Release();
}

// Depends on the item count in the header, so the rewrite takes this value before it changes that
// count.
std::uint64_t TDataBase::DirectoryEnd() const {
  return std::uint64_t{m_header.directoryOffset} +
         std::uint64_t{m_header.itemCount} * kDirectoryEntrySize;
}

// An empty opener restores OpenFile, so m_opener can be called without a check.
void TDataBase::SetFileOpener(FileOpener opener) {
  m_opener = opener ? std::move(opener) : FileOpener(OpenFile);
}

// The range test comes before the cast, which could otherwise turn a huge offset negative. Landing
// anywhere but on the requested offset counts as failure.
bool TDataBase::SeekTo(std::uint64_t offset) {
  if (!m_handle || offset > static_cast<std::uint64_t>(INT64_MAX)) return false;
  return m_handle->Seek(static_cast<std::int64_t>(offset), SeekOrigin::kStart) ==
         static_cast<std::int64_t>(offset);
}

// A partial read counts as failure, though it may have moved the file position. A count of 0
// touches no file and only asks whether one is open.
bool TDataBase::ReadExact(void* buffer, std::size_t count) {
  if (count == 0) return m_handle != nullptr;
  return m_handle && m_handle->Read(buffer, count) == static_cast<std::int64_t>(count);
}

bool TDataBase::WriteExact(const void* buffer, std::size_t count) {
  if (count == 0) return m_handle != nullptr;
  return m_handle && m_handle->Write(buffer, count) == static_cast<std::int64_t>(count);
}

// Writes nothing: changes still waiting for the rewrite are abandoned. The file opener and the
// progress callback stay set for a later Open.
void TDataBase::Release() {
  m_handle.reset();
  m_header = TDataBaseHeader{};
  m_writeHeader.reset();
  m_path.clear();
  m_newItemCount = 0;
  m_deletedCount = 0;
  m_writePosition = 0;
  m_appendOffset = 0;
  m_mode = OpenMode::kClosed;
  m_fileLength = 0;
  m_rewriteRequested = false;
}

Status TDataBase::Open(const std::string& filePath, OpenMode openMode) {
  if (openMode != OpenMode::kRead && openMode != OpenMode::kUpdate &&
      openMode != OpenMode::kCreate) {
    return kBadArgument;
  }
  if (m_handle) return kBadArgument;  // already open: the caller closes first
  if (openMode == OpenMode::kCreate) {
    std::unique_ptr<File> created = m_opener(filePath, FileMode::kCreate);
    if (!created) return kCannotCreate;
    TDataBaseHeader empty;
    std::memcpy(empty.magic.data(), kMagic, 4);
    empty.version = kArchiveVersion;
    // An empty archive has its directory directly behind the header, with no entries, which
    // satisfies the range checks in OpenExisting.
    empty.directoryOffset = kArchiveHeaderSize;
    std::uint8_t bytes[kArchiveHeaderSize];
    empty.Encode(bytes);
    // A failed write shows up as a short header when the file is reopened.
    created->Write(bytes, sizeof bytes);
    // The creating handle is let go before the file is opened again for update, so a new archive
    // passes through the same checks as an old one.
    created.reset();
    m_header.magic = {};
    m_header.version = 0;
    m_header.directoryOffset = 0;
    return OpenExisting(filePath, OpenMode::kUpdate);
  }
  return OpenExisting(filePath, openMode);
}

// Members are assigned only after every check has passed, so a failed open leaves the object
// closed and ready for another attempt.
Status TDataBase::OpenExisting(const std::string& filePath, OpenMode openMode) {
  std::unique_ptr<File> file =
      m_opener(filePath, openMode == OpenMode::kRead ? FileMode::kRead : FileMode::kReadWrite);
  if (!file) return kCannotOpen;
  std::uint8_t bytes[kArchiveHeaderSize];
  if (file->Read(bytes, sizeof bytes) != static_cast<std::int64_t>(sizeof bytes)) {
    return kShortRead;
  }
  TDataBaseHeader read = TDataBaseHeader::Decode(bytes);
  if (std::memcmp(read.magic.data(), kMagic, 4) != 0) return kWrongMagic;
  if (read.version != kArchiveVersion) return kWrongVersion;

  // The directory must lie between the header and the end of the file; offsets
  // are 32-bit, so it must also end where a 32-bit offset can reach.
  const std::int64_t length = file->Length();
  if (length < 0) return kSeekFailed;
  if (read.directoryOffset < kArchiveHeaderSize) return kSeekFailed;
  const std::uint64_t directoryEnd =
      std::uint64_t{read.directoryOffset} + std::uint64_t{read.itemCount} * kDirectoryEntrySize;
  if (directoryEnd > static_cast<std::uint64_t>(length) || directoryEnd > kMaxOffset) {
    return kShortRead;
  }

  try {
    // Copying the path can throw, so it comes before the handle is taken over; a failure here does
    // not leave a half-open archive.
    m_path = filePath;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  m_header = read;
  m_handle = std::move(file);
  m_fileLength = static_cast<std::uint64_t>(length);
  // New items go behind the old directory, which therefore stays intact until the rewrite. A file
  // may be longer than this; the bytes beyond are then written over.
  m_appendOffset = static_cast<std::uint32_t>(directoryEnd);
  m_newItemCount = 0;
  m_deletedCount = 0;
  m_writePosition = 0;
  m_rewriteRequested = false;
  m_mode = openMode;
  return kOk;
}

// Both lookups and the rewrite rely on these range checks. They measure against m_fileLength,
// which is why EndItem has to raise it.
Status TDataBase::ReadItemHeader(std::uint32_t offset, TItemHeader& out) {
  if (offset < kArchiveHeaderSize || std::uint64_t{offset} + kItemHeaderSize > m_fileLength) {
    return kSeekFailed;
  }
  if (!SeekTo(offset)) return kSeekFailed;
  std::uint8_t bytes[kItemHeaderSize];
  if (!ReadExact(bytes, sizeof bytes)) return kShortRead;
  out = TItemHeader::Decode(bytes);
  if (std::uint64_t{offset} + kItemHeaderSize + out.length > m_fileLength) return kShortRead;
  // No content of `length` stored bytes can be that large: the header is damaged.
  if (out.originalSize > MaxInflatedSize(out.length)) return kCorrupt;
  return kOk;
}

Status TDataBase::LoadItem(std::uint32_t entryOffset, std::unique_ptr<TDataBaseItem>& item) {
  if (!SeekTo(entryOffset)) return kSeekFailed;
  std::uint8_t bytes[kDirectoryEntrySize];
  if (!ReadExact(bytes, sizeof bytes)) return kShortRead;
  const std::uint32_t itemOffset = DirectoryEntry::DecodeItemOffset(bytes);
  TItemHeader itemHeader;
  if (const Status code = ReadItemHeader(itemOffset, itemHeader); !code.ok()) return code;
  item.reset(new (std::nothrow) TDataBaseItem(*this, itemHeader, entryOffset, itemOffset));
  return item ? kOk : kOutOfMemory;
}

Status TDataBase::FindItem(const std::string& name, std::unique_ptr<TDataBaseItem>& item) {
  if (m_header.itemCount == 0) return kNotFound;
  const std::uint32_t h = NameHash(name.c_str());
  const std::uint32_t b = BucketOf(h);
  const std::uint32_t first = m_header.bucketFirst[b];
  // Offset 0 belongs to the archive header, so no entry can lie there and 0 can stand for an empty
  // bucket.
  if (first == 0) return kNotFound;

  // The bucket must start on an entry of the directory and end inside it.
  const std::uint64_t directoryEnd = DirectoryEnd();
  if (first < m_header.directoryOffset || first >= directoryEnd ||
      (first - m_header.directoryOffset) % kDirectoryEntrySize != 0) {
    return kSeekFailed;
  }
  std::uint32_t remaining = m_header.bucketCount[b];
  if (first + std::uint64_t{remaining} * kDirectoryEntrySize > directoryEnd) return kShortRead;

  auto scan = AllocateArray<std::uint8_t>(kScanBufferSize);
  if (!scan) return kOutOfMemory;
  std::uint32_t p = first;
  if (!SeekTo(p)) return kSeekFailed;
  while (remaining > 0) {
    // Reads the bucket in batches: kScanBatch + 5 entries take two reads, of kScanBatch and of 5.
    // The reads follow one another in the file without a new seek.
    const std::uint32_t k = std::min(remaining, kScanBatch);
    if (!ReadExact(scan.get(), std::size_t{k} * kDirectoryEntrySize)) return kShortRead;
    for (std::uint32_t i = 0; i < k; ++i, p += kDirectoryEntrySize) {
      const std::uint8_t* e = scan.get() + std::size_t{i} * kDirectoryEntrySize;
      // The hash is the cheap filter, but different names can share one, so the name field
      // decides. Deleted entries still take up a slot of the bucket and are passed over here.
      if (DirectoryEntry::DecodeHash(e) != h) continue;
      const std::uint32_t itemOffset = DirectoryEntry::DecodeItemOffset(e);
      if (itemOffset == kDeletedOffset || !NameFieldEquals(e, name.c_str())) continue;
      TItemHeader itemHeader;
      // This call moves the file position away from the scan. That does no harm because each path
      // from here returns; a loop that went on would have to seek back first.
      if (const Status code = ReadItemHeader(itemOffset, itemHeader); !code.ok()) {
        return code;
      }
      // The item carries its own name: an entry that points at another item
      // (offsets swapped or shared by a damaged directory) must not serve it.
      if (!NameFieldEquals(reinterpret_cast<const std::uint8_t*>(itemHeader.name.data()),
                           name.c_str()))
        return kCorrupt;
      item.reset(new (std::nothrow) TDataBaseItem(*this, itemHeader, p, itemOffset));
      return item ? kOk : kOutOfMemory;
    }
    remaining -= k;
  }
  return kNotFound;
}

Status TDataBase::Close() {
  if (!m_handle) {
    Release();
    return kOk;
  }
  if (m_mode == OpenMode::kUpdate) {
    // An item that was begun but never ended is dropped: its header still
    // says length 0, so moving it would lose its data silently.
    if (m_writeHeader) {
      m_writeHeader.reset();
      // BeginItem counted the item already, and the rewrite must expect only items that were
      // ended.
      --m_newItemCount;
    }
    bool moved = false;
    const Status code = CloseForUpdate(moved);
    if (!code.ok()) {
      // Before anything moved the archive stays open for update and intact;
      // once items have moved, running the rewrite again is not safe.
      if (moved) Release();
      return code;
    }
  }
  Release();
  return kOk;
}

// ---------------------------------------------------------------------------
// TDataBase: writing

Status TDataBase::BeginItem(const TItemHeader& templ) {
  // One item is written at a time; the next may begin only after EndItem has succeeded.
  if (m_writeHeader) return kCannotCreate;
  if (!SeekTo(m_appendOffset)) return kSeekFailed;
  auto fresh = std::unique_ptr<TItemHeader>(new (std::nothrow) TItemHeader(templ));
  if (!fresh) return kOutOfMemory;
  // The length is not known yet, so the header goes out with 0 and EndItem writes it again. The
  // checksum and original size are taken from the template and are not computed here.
  fresh->length = 0;
  fresh->deleted = 0;
  std::uint8_t bytes[kItemHeaderSize];
  fresh->Encode(bytes);
  if (!WriteExact(bytes, sizeof bytes)) return kShortWrite;
  m_writeHeader = std::move(fresh);
  m_writePosition = 0;
  ++m_newItemCount;
  return kOk;
}

// Writes at the current file position, which BeginItem, SeekItem or the last WriteItem left at
// m_writePosition. Reading or looking up items in between moves it; SeekItem with kCurrent and 0
// brings it back.
Status TDataBase::WriteItem(const void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (!m_writeHeader) return kNoItemWritten;
  // Every offset in the archive is 32-bit: refuse bytes that no offset could reach.
  if (std::uint64_t{m_appendOffset} + kItemHeaderSize + m_writePosition + count > kMaxOffset) {
    return kShortWrite;
  }
  if (!WriteExact(buffer, count)) return kShortWrite;
  done = count;
  std::uint32_t& length = m_writeHeader->length;
  // At the end the item grows by the whole count, while inside it only the part past the end adds
  // length. With length 100 and position 90, 5 bytes leave it at 100 and 20 bytes make it 110.
  if (m_writePosition >= length) {
    length += count;
  } else if (length < m_writePosition + count) {
    length = m_writePosition + count;
  }
  m_writePosition += count;
  return kOk;
}

Status TDataBase::SeekItem(std::int32_t offset, SeekOrigin origin, std::uint32_t& newPosition) {
  if (!m_writeHeader) return kNoItemWritten;
  const std::int64_t length = m_writeHeader->length;
  const std::uint64_t data = std::uint64_t{m_appendOffset} + kItemHeaderSize;
  std::int64_t target = m_writePosition;
  switch (origin) {
    case SeekOrigin::kStart:
      target = std::clamp<std::int64_t>(offset, 0, length);
      break;
    case SeekOrigin::kCurrent:
      target = std::clamp<std::int64_t>(std::int64_t{m_writePosition} + offset, 0, length);
      break;
    case SeekOrigin::kEnd:
      // The offset counts back from the end and is limited to the item: with length 100, +20 gives
      // 100 and -130 gives 0. Since no origin can pass the end, an item gets no unwritten gap.
      target = length + std::clamp<std::int64_t>(offset, -length, 0);
      break;
    default:
      // An unknown origin succeeds and reports the unchanged position, unlike TDataBaseItem::Seek,
      // which fails.
      newPosition = m_writePosition;
      return kOk;
  }
  if (!SeekTo(data + static_cast<std::uint64_t>(target))) return kSeekFailed;
  m_writePosition = static_cast<std::uint32_t>(target);
  newPosition = m_writePosition;
  return kOk;
}

// Seeks back to write the header with its final length, then moves the append offset past the
// item. If either step fails the item stays begun, so the call can be repeated.
Status TDataBase::EndItem() {
  if (!m_writeHeader) return kNoItemWritten;
  if (!SeekTo(m_appendOffset)) return kSeekFailed;
  std::uint8_t bytes[kItemHeaderSize];
  m_writeHeader->Encode(bytes);
  if (!WriteExact(bytes, sizeof bytes)) return kShortWrite;
  m_appendOffset += m_writeHeader->length + kItemHeaderSize;
  m_fileLength = std::max<std::uint64_t>(m_fileLength, m_appendOffset);
  m_writeHeader.reset();
  return kOk;
}

// Sets two marks: the blanked directory entry hides the item from lookups, and the flag in the
// item header tells the rewrite to drop it. Bucket counts stay as they are because the entry keeps
// its slot. The space is regained at close.
Status TDataBase::DeleteItem(const TDataBaseItem& item) {
  if (&item.database != this) return kBadArgument;
  if (item.entryOffset != kDeletedOffset) {
    if (!SeekTo(item.entryOffset)) return kSeekFailed;
    DirectoryEntry deleted;
    deleted.itemOffset = kDeletedOffset;
    std::uint8_t blank[kDirectoryEntrySize];
    deleted.Encode(blank);
    if (!WriteExact(blank, sizeof blank)) return kShortWrite;
  }
  if (item.headerOffset != kDeletedOffset) {
    if (!SeekTo(item.headerOffset)) return kSeekFailed;
    std::uint8_t bytes[kItemHeaderSize];
    if (!ReadExact(bytes, sizeof bytes)) return kShortRead;
    // Reading the header moved the file position past it, so go back before writing over it.
    if (!SeekTo(item.headerOffset)) return kSeekFailed;
    TItemHeader::EncodeDeleted(bytes);
    if (!WriteExact(bytes, sizeof bytes)) return kShortWrite;
  }
  ++m_deletedCount;
  return kOk;
}

// ---------------------------------------------------------------------------
// TDataBase: directory access

Status TDataBase::GetItem(std::uint32_t index, std::unique_ptr<TDataBaseItem>& item) {
  if (index >= m_header.itemCount) return kBadArgument;
  // Index order is directory order, grouped by bucket, not the order of the items in the file. The
  // sum fits 32 bits because OpenExisting limits the directory's end.
  return LoadItem(m_header.directoryOffset + index * kDirectoryEntrySize, item);
}

// `count` is the wish on entry and the result on return: with 10 items, first 8 and count 5 it
// becomes 2. Past the end the call succeeds with 0 and no array, which can end a caller's loop.
// Deleted entries are included.
Status TDataBase::ReadDirectory(std::unique_ptr<DirectoryEntry[]>& entries, std::uint32_t first,
                                std::uint32_t& count) {
  entries.reset();
  if (first >= m_header.itemCount) {
    count = 0;
  } else if (count > m_header.itemCount - first) {
    count = m_header.itemCount - first;
  }
  count = std::min(count, kReadDirectoryMax);
  if (count == 0 || m_header.itemCount == 0) return kOk;
  auto raw = AllocateArray<std::uint8_t>(std::size_t{count} * kDirectoryEntrySize);
  auto block = AllocateArray<DirectoryEntry>(count);
  if (!raw || !block) return kOutOfMemory;
  if (!SeekTo(std::uint64_t{m_header.directoryOffset} +
              std::uint64_t{first} * kDirectoryEntrySize)) {
    return kSeekFailed;
  }
  if (!ReadExact(raw.get(), std::size_t{count} * kDirectoryEntrySize)) return kShortRead;
  for (std::uint32_t i = 0; i < count; ++i) {
    block[i] = DirectoryEntry::Decode(raw.get() + std::size_t{i} * kDirectoryEntrySize);
  }
  entries = std::move(block);
  return kOk;
}

// The directory is in bucket order, so it has to be scanned whole to find the smallest matching
// name. Names are ranked by their bytes, case included, although the matching ignores ASCII case.
// `name` is set only on success.
Status TDataBase::FindFirstMatch(const std::string& pattern, std::string& name) {
  if (m_header.itemCount == 0) return kNotFound;
  auto scan = AllocateArray<std::uint8_t>(kScanBufferSize);
  if (!scan) return kOutOfMemory;
  if (!SeekTo(m_header.directoryOffset)) return kSeekFailed;
  bool found = false;
  std::string best;
  std::uint32_t remaining = m_header.itemCount;
  while (remaining > 0) {
    const std::uint32_t k = std::min(remaining, kScanBatch);
    if (!ReadExact(scan.get(), std::size_t{k} * kDirectoryEntrySize)) return kShortRead;
    for (std::uint32_t i = 0; i < k; ++i) {
      const std::uint8_t* e = scan.get() + std::size_t{i} * kDirectoryEntrySize;
      // A deleted entry has an empty name; it names no item, so it matches nothing.
      if (DirectoryEntry::DecodeItemOffset(e) == kDeletedOffset) continue;
      std::string candidate = FieldName(reinterpret_cast<const char*>(e));
      if (!WildcardMatch(pattern, candidate)) continue;
      if (!found || candidate < best) best = std::move(candidate);
      found = true;
    }
    remaining -= k;
  }
  if (!found) return kNotFound;
  name = best;
  return kOk;
}

// Compares only what follows the last backslash or colon of each string.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  const auto tail = [](const std::string& s) {
    const std::size_t cut = s.find_last_of("\\:");
    return cut == std::string::npos ? s : s.substr(cut + 1);
  };
  const std::string p = tail(pattern);
  const std::string n = tail(name);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < p.size() && j < n.size()) {
    if (p[i] == '?') {
      ++i;
      ++j;
    } else if (p[i] == '*') {
      // A star skips to the next dot in both strings, or to their ends. For "*.txt" and "a.txt"
      // both indexes land on 1, and ".txt" is then compared character by character. A lone "*"
      // stops at the dot of "a.txt", so it matches only names without one.
      i = std::min(p.find('.', i + 1), p.size());
      j = std::min(n.find('.', j), n.size());
    } else {
      if (AsciiUpper(static_cast<unsigned char>(p[i])) !=
          AsciiUpper(static_cast<unsigned char>(n[j]))) {
        return false;
      }
      ++i;
      ++j;
    }
  }
  return i == p.size() && j == n.size();
}

// ---------------------------------------------------------------------------
// TDataBase: the rewrite at close

Status TDataBase::CheckItemChain(std::uint64_t start, std::uint32_t count, std::uint64_t limit,
                                 std::uint64_t& end) {
  // Kept in 64 bits so that adding a damaged length cannot wrap around and slip under the limit.
  // Deleted items are walked too, since they keep their length. With a count of 0 the end is the
  // start.
  std::uint64_t cursor = start;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (cursor + kItemHeaderSize > limit) return kShortRead;
    if (!SeekTo(cursor)) return kSeekFailed;
    std::uint8_t bytes[kItemHeaderSize];
    if (!ReadExact(bytes, sizeof bytes)) return kShortRead;
    cursor += kItemHeaderSize + std::uint64_t{TItemHeader::DecodeLength(bytes)};
    if (cursor > limit) return kShortRead;
  }
  end = cursor;
  return kOk;
}

Status TDataBase::CloseForUpdate(bool& moved) {
  moved = false;
  if (!SeekTo(kArchiveHeaderSize)) return kSeekFailed;
  // Without deletions or a requested rewrite, the old items stay where they are and only new ones
  // are moved. With nothing new either, the file needs no change.
  const bool compact = (m_deletedCount > 0 || m_rewriteRequested) && m_header.itemCount > 0;
  if (!compact && m_newItemCount == 0) return kOk;

  // Walk both item chains before moving a byte: a damaged length stops the
  // rewrite here, with the file untouched, instead of copying garbage.
  const std::uint64_t directoryEnd = DirectoryEnd();
  std::uint64_t chainEnd = 0;
  if (const Status code = CheckItemChain(kArchiveHeaderSize, m_header.itemCount,
                                         m_header.directoryOffset, chainEnd);
      !code.ok()) {
    return code;
  }
  if (m_newItemCount > 0) {
    std::uint64_t newEnd = 0;
    if (const Status code = CheckItemChain(directoryEnd, m_newItemCount, m_fileLength, newEnd);
        !code.ok()) {
      return code;
    }
  }

  // Everything lands right after the last live item, so the items always run
  // without a gap from the header to the directory: the next rewrite walks
  // them from the header and must never step into stale bytes.
  moved = true;
  // Fits 32 bits because the chain was checked against the directory offset. New items will be
  // copied over the old directory, so from here the old state cannot be restored.
  auto destination = static_cast<std::uint32_t>(chainEnd);
  std::uint32_t removed = 0;
  if (compact) {
    std::uint32_t source = kArchiveHeaderSize;
    bool seenDeleted = false;
    for (std::uint32_t i = 0; i < m_header.itemCount; ++i) {
      TItemHeader item;
      if (const Status code = ReadItemHeader(source, item); !code.ok()) return code;
      const std::uint32_t size = kItemHeaderSize + item.length;
      if (item.deleted != 0) {
        // Only the first deleted item sets the destination. With items of 300, 400 and 500 bytes
        // and the second deleted, it becomes 300; the third is copied from 700 to 300, and the
        // destination moves on to 800.
        if (!seenDeleted) destination = source;
        seenDeleted = true;
        ++removed;
      } else if (seenDeleted) {
        if (const Status code = BlockCopy(source, destination, size); !code.ok()) {
          return code;
        }
        if (m_progressCallback) m_progressCallback();
        destination += size;
      }
      source += size;
    }
  }
  if (m_newItemCount > 0) {
    if (const Status code = MoveItems(static_cast<std::uint32_t>(directoryEnd), destination);
        !code.ok()) {
      return code;
    }
  }
  // Lowered only after the compaction loop, which still had to walk the old number of items.
  // MoveItems has already added the new ones.
  m_header.itemCount -= removed;
  return RebuildDirectory(destination);
}

// The destination starts below the source and moves no faster, so a copy cannot overwrite the
// header of an item that is still to be read. Deleted items only advance the source.
Status TDataBase::MoveItems(std::uint32_t source, std::uint32_t& destination) {
  for (std::uint32_t n = 0; n < m_newItemCount; ++n) {
    TItemHeader item;
    if (const Status code = ReadItemHeader(source, item); !code.ok()) return code;
    const std::uint32_t size = kItemHeaderSize + item.length;
    if (item.deleted == 0) {
      if (m_progressCallback) m_progressCallback();
      if (const Status code = BlockCopy(source, destination, size); !code.ok()) return code;
      ++m_header.itemCount;
      destination += size;
    }
    source += size;
  }
  return kOk;
}

Status TDataBase::BlockCopy(std::uint32_t source, std::uint32_t destination, std::uint32_t n) {
  if (source == destination) {
    return SeekTo(std::uint64_t{source} + n) ? kOk : kSeekFailed;
  }
  auto buffer = AllocateArray<std::uint8_t>(kCopyBufferSize);
  if (!buffer) return kOutOfMemory;
  // Copies only ever go down the file, so front to back is safe when ranges overlap.
  while (n > 0) {
    // For 150000 bytes the chunks are 61440, 61440 and 27120. Each is read completely before it is
    // written, so overlap within a chunk does no harm either.
    const std::uint32_t chunk = std::min(n, kCopyBufferSize);
    if (!SeekTo(source)) return kSeekFailed;
    if (!ReadExact(buffer.get(), chunk)) return kShortRead;
    if (!SeekTo(destination)) return kSeekFailed;
    if (!WriteExact(buffer.get(), chunk)) return kShortWrite;
    source += chunk;
    destination += chunk;
    n -= chunk;
  }
  return kOk;
}

// Takes names and offsets from the items themselves, because the moved items may have overwritten
// the old directory. `start` must be the end of the item chain, and m_header.itemCount must
// already be the final count.
Status TDataBase::RebuildDirectory(std::uint32_t start) {
  const std::uint32_t count = m_header.itemCount;
  if (std::uint64_t{start} + std::uint64_t{count} * kDirectoryEntrySize > kMaxOffset) {
    return kShortWrite;
  }

  // One list per bucket, each new entry pushed in front: buckets come out in
  // ascending order and, inside a bucket, later items before earlier ones.
  std::vector<TSingleList> nodes;
  try {
    nodes.resize(count);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  std::array<std::int64_t, kBuckets> heads;
  // -1 marks the end of a list, since 0 is a valid node index. The signed 64-bit type holds both
  // it and any 32-bit index.
  heads.fill(-1);
  std::uint32_t cursor = kArchiveHeaderSize;
  for (std::uint32_t i = 0; i < count; ++i) {
    TItemHeader item;
    if (const Status code = ReadItemHeader(cursor, item); !code.ok()) return code;
    if (std::uint64_t{cursor} + kItemHeaderSize + item.length > start) return kShortRead;
    DirectoryEntry& entry = nodes[i].entry;
    const std::string name = item.Name();
    std::memcpy(entry.name.data(), name.data(), name.size());
    entry.hash = NameHash(name.c_str());
    entry.itemOffset = cursor;
    if (m_progressCallback) m_progressCallback();
    const std::uint32_t b = BucketOf(entry.hash);
    // If items 0 and 3 share a bucket, its head ends as 3, node 3 leads to 0 and node 0 to -1.
    nodes[i].next = heads[b];
    heads[b] = i;
    cursor += kItemHeaderSize + item.length;
  }

  m_header.directoryOffset = start;
  for (std::uint32_t b = 0; b < kBuckets; ++b) {
    m_header.bucketFirst[b] = 0;
    m_header.bucketCount[b] = 0;
  }
  if (!SeekTo(start)) return kSeekFailed;
  auto batch = AllocateArray<std::uint8_t>(kScanBufferSize);
  if (!batch) return kOutOfMemory;
  std::uint32_t inBatch = 0;
  std::uint32_t entryOffset = start;
  for (std::uint32_t b = 0; b < kBuckets; ++b) {
    for (std::int64_t at = heads[b]; at >= 0; at = nodes[static_cast<std::size_t>(at)].next) {
      const DirectoryEntry& entry = nodes[static_cast<std::size_t>(at)].entry;
      entry.Encode(batch.get() + std::size_t{inBatch} * kDirectoryEntrySize);
      // The first entry written for a bucket fixes its start. Testing for 0 works because entries
      // lie behind the archive header; an empty bucket keeps the 0 that FindItem looks for.
      if (m_header.bucketFirst[b] == 0) m_header.bucketFirst[b] = entryOffset;
      ++m_header.bucketCount[b];
      entryOffset += kDirectoryEntrySize;
      if (++inBatch == kScanBatch) {
        if (!WriteExact(batch.get(), kScanBufferSize)) return kShortWrite;
        inBatch = 0;
      }
    }
  }
  // Writes the last, partly filled batch; when the entries filled the batches exactly, this is a
  // write of 0 bytes and succeeds.
  if (!WriteExact(batch.get(), std::size_t{inBatch} * kDirectoryEntrySize)) return kShortWrite;

  // The header goes last, so that it is stored only after the directory it points to has been
  // written.
  if (!SeekTo(0)) return kSeekFailed;
  std::uint8_t bytes[kArchiveHeaderSize];
  m_header.Encode(bytes);
  if (!WriteExact(bytes, sizeof bytes)) return kShortWrite;
  if (!SeekTo(entryOffset)) return kSeekFailed;
  // After compaction the directory may end before the file does, and the file is not shortened
  // here. OpenExisting accepts such trailing bytes, and later items are appended over them.
  m_fileLength = std::max<std::uint64_t>(m_fileLength, entryOffset);
  return kOk;
}

}  // namespace veltrix::storage
