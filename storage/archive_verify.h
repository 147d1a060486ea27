#pragma once
// A check of a whole open archive: the header's buckets, every directory
// entry's hash and bucket, that each entry has an item of its own whose header
// carries the entry's name, every item's header and data, every compressed
// item's content, and that a lookup by name finds each item. It reports what
// it finds and leaves the choice of what counts as damage, and the wording,
// to the caller: an archive tool accepts an item hidden by a newer one of the
// same name, a data check of a built dictionary does not.

#include <cstdint>
#include <string>
#include <vector>

#include "storage/archive.h"
#include "storage/result.h"

namespace veltrix::storage {

enum class ArchiveFault {
  kBucketTotal,     // the bucket counts do not add up to itemCount (no entry)
  kDeletedEntry,    // the entry is marked deleted: loading its item gives `code`
  kHashMismatch,    // the stored hash is not the hash of the stored name
  kOutsideBucket,   // the entry lies outside the entries of `bucket`, its hash's bucket
  kSharedItem,      // the entry points at the item of an earlier entry, `sharedWith`
  kUnreadableItem,  // the entry's item header cannot be loaded: `code`
  kNameMismatch,    // the item header names another item than the entry does (`code` kCorrupt)
  kUnreadableData,  // the item's data cannot be read in full: `code`
  kBadCompressed,   // a compressed item does not decompress to its CRC and size: `code`
  kBadPicture,      // a picture the reader's decoder refuses: `code`, kOutOfMemory when it
                    // is larger than PictureSizeAccepted takes
  kPictureHeader,   // a picture's item header gives another CRC or size than the picture
  kHiddenByName,    // a lookup by the item's name does not find this item (`code` of the lookup)
};

struct ArchiveProblem {
  ArchiveFault fault = ArchiveFault::kBucketTotal;
  std::uint32_t entry = 0;        // directory index
  std::string entryName;          // the name in the directory entry
  std::string itemName;           // the name in the item header, once that is loaded
  StorageCode code = kOk;         // for the faults that name a code
  std::uint32_t bucket = 0;       // kOutsideBucket
  std::uint64_t bucketTotal = 0;  // kBucketTotal: the sum of the bucket counts
  std::uint32_t sharedWith = 0;   // kSharedItem: the directory index of the earlier entry
};

struct ArchiveVerification {
  // kOk, or why the directory could not be read from entry `directoryStop` on;
  // the entries before it were checked.
  StorageCode directoryCode = kOk;
  std::uint32_t directoryStop = 0;
  std::uint32_t liveEntries = 0;  // entries checked that are not marked deleted
  std::uint32_t itemsRead = 0;    // items whose data was read in full
  // In directory order, an entry's problems in the order of the list of faults;
  // after a problem that leaves nothing to read, that entry has no more.
  std::vector<ArchiveProblem> problems;
};

// What a kBadPicture problem with `code` means, for a person.
std::string DescribePictureProblem(StorageCode code);

// Checks `archive`, which must be open. Reads every item whole, one at a time.
ArchiveVerification VerifyArchive(TDataBase& archive);

}  // namespace veltrix::storage
