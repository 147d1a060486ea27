#pragma once
// Archive container (.qvn): named items and a hashed directory.
//
// All integers little-endian; offsets from the start of the file.
//
// Archive header (TDataBaseHeader), 2096 bytes at offset 0:
//   OFFSET  SIZE  FIELD
//   0       4     magic "QARC"
//   4       4     version, 16
//   8       4     directoryOffset: first directory entry (2096 when empty)
//   12      4     itemCount: directory entries
//   16      1040  bucketFirst[260]: offset of bucket i's first entry, 0 = empty
//   1056    1040  bucketCount[260]: entries in bucket i (256-259 always 0)
//
// Items follow from 2096, each an item header (TItemHeader, 274 bytes) and its data:
//   0       256   name, NUL-terminated, zero-filled
//   256     1     deleted: 0 live, 1 deleted
//   257     1     reserved
//   258     2     reserved
//   260     2     reserved
//   262     4     length: data bytes after the header
//   266     4     crc: CRC-32 of the content after decompression
//   270     4     originalSize: content size after decompression
//
// The directory (itemCount entries of 264 bytes) starts at directoryOffset:
//   0       256   name, NUL-terminated, zero-filled
//   256     4     hash: NameHash(name)
//   260     4     itemOffset: offset of the item header; 0xFFFFFFFF = deleted
//
// Entries of one bucket are contiguous, buckets ascend, and inside a bucket
// items stored later in the file come first, so a lookup finds the newest of
// two items of the same name.
//
// Every offset, count and length read from the file is checked before use:
// the directory must lie inside the file (checked at Open), a bucket must
// start on an entry of the directory and end inside it, and an item's header
// and data must lie inside the file (checked when the item is created).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "storage/file.h"
#include "storage/result.h"

namespace veltrix::storage {

constexpr std::uint32_t kArchiveHeaderSize = 2096;
constexpr std::uint32_t kItemHeaderSize = 274;
constexpr std::uint32_t kDirectoryEntrySize = 264;
constexpr std::uint32_t kNameSize = 256;
constexpr std::uint32_t kBucketSlots = 260;
constexpr std::uint32_t kBuckets = 256;    // slots in use: BucketOf is below 256
constexpr std::uint32_t kScanBatch = 232;  // entries per directory read (61248 bytes)
constexpr std::uint32_t kReadDirectoryMax = 248;
constexpr std::uint32_t kDeletedOffset = 0xFFFFFFFFu;
constexpr std::uint32_t kArchiveVersion = 16;

// Field offsets inside the three records, as in the tables above.
constexpr std::uint32_t kHeaderVersionAt = 4;
constexpr std::uint32_t kHeaderDirectoryOffsetAt = 8;
constexpr std::uint32_t kHeaderItemCountAt = 12;
constexpr std::uint32_t kHeaderBucketFirstAt = 16;
constexpr std::uint32_t kHeaderBucketCountAt = kHeaderBucketFirstAt + 4 * kBucketSlots;  // 1056
constexpr std::uint32_t kItemDeletedAt = 256;
constexpr std::uint32_t kItemLengthAt = 262;
constexpr std::uint32_t kItemCrcAt = 266;
constexpr std::uint32_t kItemOriginalSizeAt = 270;
constexpr std::uint32_t kEntryHashAt = 256;
constexpr std::uint32_t kEntryItemOffsetAt = 260;

// How an archive is opened, and the state an open archive reports.
enum class OpenMode : std::uint16_t {
  kClosed = 0,  // only ever reported: Open refuses it
  kRead = 1,    // read-only
  kUpdate = 2,  // read-write: items can be added and deleted; Close rewrites
  kCreate = 3,  // create or truncate, write an empty archive, then open for update
};

std::uint32_t NameHash(const char* name);
std::uint32_t BucketOf(std::uint32_t hash);

struct TDataBaseHeader {
  std::array<char, 4> magic{};
  std::uint32_t version = 0;
  std::uint32_t directoryOffset = 0;
  std::uint32_t itemCount = 0;
  std::array<std::uint32_t, kBucketSlots> bucketFirst{};
  std::array<std::uint32_t, kBucketSlots> bucketCount{};

  void Encode(std::uint8_t* out) const;  // kArchiveHeaderSize bytes
  static TDataBaseHeader Decode(const std::uint8_t* in);
};

struct TItemHeader {
  std::array<char, kNameSize> name{};
  std::uint8_t deleted = 0;
  std::uint32_t length = 0;
  std::uint32_t crc = 0;
  std::uint32_t originalSize = 0;

  void SetName(const std::string& text);  // cut to 255 bytes, zero-filled
  std::string Name() const;               // up to the first NUL (at most 256 bytes)
  void Encode(std::uint8_t* out) const;   // kItemHeaderSize bytes, reserved bytes 0
  static TItemHeader Decode(const std::uint8_t* in);
  // The data length of the header at `in`, without decoding the rest.
  static std::uint32_t DecodeLength(const std::uint8_t* in);
  // Marks the header at `in` deleted: name cleared, reserved bytes kept.
  static void EncodeDeleted(std::uint8_t* in);
};

struct DirectoryEntry {
  std::array<char, kNameSize> name{};
  std::uint32_t hash = 0;
  std::uint32_t itemOffset = 0;

  std::string Name() const;
  void Encode(std::uint8_t* out) const;  // kDirectoryEntrySize bytes
  static DirectoryEntry Decode(const std::uint8_t* in);
  // Single fields of the entry at `in`, for scans that skip most entries.
  static std::uint32_t DecodeHash(const std::uint8_t* in);
  static std::uint32_t DecodeItemOffset(const std::uint8_t* in);
};

// Node of the list that orders directory entries while the directory is rebuilt.
struct TSingleList {
  DirectoryEntry entry;
  std::int64_t next = -1;  // index of the next node, -1 at the end
};

class TDataBase;

// One item of an open archive. Owned by the caller; must not outlive its archive.
class TDataBaseItem {
 public:
  TDataBaseItem(TDataBase& database, const TItemHeader& header, std::uint32_t entryOffset,
                std::uint32_t headerOffset);

  // Reads up to `count` bytes at the item's position; at the end: kOk with done = 0.
  Status Read(void* buffer, std::uint32_t count, std::uint32_t& done);
  // The target is clamped to 0 ... length; an origin outside the enum -> kSeekFailed.
  Status Seek(std::int32_t offset, SeekOrigin origin, std::uint32_t& newPosition);

  std::uint32_t GetLength() const { return header.length; }
  std::uint32_t GetCrc() const { return header.crc; }
  std::uint32_t GetOriginalSize() const { return header.originalSize; }

  const TItemHeader& Header() const { return header; }
  std::uint32_t EntryOffset() const { return entryOffset; }    // of its directory entry
  std::uint32_t HeaderOffset() const { return headerOffset; }  // of its item header
  std::uint32_t Position() const { return position; }          // inside the data

 private:
  friend class TDataBase;

  TDataBase& database;
  TItemHeader header;
  std::uint32_t entryOffset;
  std::uint32_t headerOffset;
  std::uint32_t position = 0;
};

class TDataBase {
 public:
  TDataBase();
  ~TDataBase();
  TDataBase(const TDataBase&) = delete;
  TDataBase& operator=(const TDataBase&) = delete;

  // kRead, kUpdate or kCreate; any other mode -> kBadArgument without touching the file.
  Status Open(const std::string& path, OpenMode mode);
  // The newest live item of that name (ASCII case ignored); kNotFound when there is none.
  // An entry of that name whose item header names another item, or states an
  // original size no item of its length can have, is damage: kCorrupt.
  Status FindItem(const std::string& name, std::unique_ptr<TDataBaseItem>& item);
  // In kUpdate first moves new items down, compacts and rebuilds the directory;
  // a failure there is what the caller must see.
  Status Close();

  // Writing (kUpdate).
  Status BeginItem(const TItemHeader& templ);
  Status WriteItem(const void* buffer, std::uint32_t count, std::uint32_t& done);
  Status SeekItem(std::int32_t offset, SeekOrigin origin, std::uint32_t& newPosition);
  Status EndItem();
  Status DeleteItem(const TDataBaseItem& item);

  // Directory access.
  Status GetItem(std::uint32_t index, std::unique_ptr<TDataBaseItem>& item);
  Status ReadDirectory(std::unique_ptr<DirectoryEntry[]>& entries, std::uint32_t first,
                       std::uint32_t& count);
  Status FindFirstMatch(const std::string& pattern, std::string& name);

  // Makes the next Close in kUpdate rewrite the archive even when nothing was
  // deleted or added: the directory then follows the last item directly.
  void RequestRewrite() { m_rewriteRequested = true; }

  // Replaces how files are opened (tests count or break reads). Set before Open.
  void SetFileOpener(FileOpener opener);
  // Called once per item while the directory is rebuilt or items are moved.
  void SetProgressCallback(std::function<void()> callback) {
    m_progressCallback = std::move(callback);
  }

  bool IsOpen() const { return m_handle != nullptr; }
  OpenMode Mode() const { return m_mode; }  // kClosed, kRead or kUpdate
  const std::string& Path() const { return m_path; }
  // The archive header as read at Open (all zero while closed).
  const TDataBaseHeader& Header() const { return m_header; }
  // Where the directory ends: directoryOffset + itemCount entries.
  std::uint64_t DirectoryEnd() const;
  // The item being written, or null.
  const TItemHeader* WriteHeader() const { return m_writeHeader.get(); }

 private:
  friend class TDataBaseItem;

  Status OpenExisting(const std::string& path, OpenMode mode);
  // The rewrite of an archive opened for update. `moved` tells whether any
  // byte of the file changed before a failure.
  Status CloseForUpdate(bool& moved);
  // Walks `count` items from `start`, each of which must end at or before
  // `limit`; `end` is where the last one ends. kShortRead or kSeekFailed on a
  // damaged chain.
  Status CheckItemChain(std::uint64_t start, std::uint32_t count, std::uint64_t limit,
                        std::uint64_t& end);
  // Moves the items appended in this session down to `destination`, which
  // ends up after the last one moved.
  Status MoveItems(std::uint32_t source, std::uint32_t& destination);
  Status BlockCopy(std::uint32_t source, std::uint32_t destination, std::uint32_t n);
  // Writes a directory of the itemCount items from the header at `start`,
  // then the archive header.
  Status RebuildDirectory(std::uint32_t start);
  // Reads the entry at `entryOffset` and the item header it refers to.
  Status LoadItem(std::uint32_t entryOffset, std::unique_ptr<TDataBaseItem>& item);
  // Reads the item header at `offset`; kSeekFailed when the header lies
  // outside the items, kShortRead when it or the item's data runs past the
  // end of the file.
  Status ReadItemHeader(std::uint32_t offset, TItemHeader& out);
  bool SeekTo(std::uint64_t offset);
  bool ReadExact(void* buffer, std::size_t count);
  bool WriteExact(const void* buffer, std::size_t count);
  void Release();

  OpenMode m_mode = OpenMode::kClosed;
  std::unique_ptr<File> m_handle;  // null while closed
  std::string m_path;
  TDataBaseHeader m_header;
  std::unique_ptr<TItemHeader> m_writeHeader;
  std::uint32_t m_newItemCount = 0;
  std::uint32_t m_deletedCount = 0;
  std::uint32_t m_writePosition = 0;
  std::uint32_t m_appendOffset = 0;
  std::function<void()> m_progressCallback;

  FileOpener m_opener;
  std::uint64_t m_fileLength = 0;  // at Open, grown by writes
  bool m_rewriteRequested = false;
};

// Wildcard match of the directory listing: '?' one character, '*' up to the next '.'.
bool WildcardMatch(const std::string& pattern, const std::string& name);

}  // namespace veltrix::storage
