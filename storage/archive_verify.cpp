/*
 * Walks the directory of an open archive batch by batch and tests each entry in two stages.
 * VerifyArchive checks the stored hash, the bucket range and the item offset from the directory
 * alone, then hands a live entry to VerifyItem, which loads, reads and decodes the item behind it.
 * Both append to one ArchiveVerification, so a fault in one entry does not stop the walk, while a
 * directory batch that cannot be read does. An entry's problems start as copies of a base record
 * with its index and name.
 */
#include "storage/archive_verify.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "storage/ascii.h"
#include "storage/compress.h"
#include "storage/picture.h"
#include "storage/streams.h"

namespace veltrix::storage {
namespace {

// Accepts the picture and drops its rows, so a decode can be run for its status alone.
class DiscardingSink final : public DibSink {
 public:
  bool Begin(const DibImage&) override { return true; }
  void Band(std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
};

// The checks of one live entry after its hash and bucket: load, read whole,
// decompress, look up by name.
void VerifyItem(TDataBase& archive, std::uint32_t index, ArchiveProblem base,
                ArchiveVerification& result) {
  // Copies `base` at the moment of the call: a problem reported before the item loads has an empty
  // itemName, later ones carry it.
  const auto report = [&](ArchiveFault fault, StorageCode code) {
    ArchiveProblem problem = base;
    problem.fault = fault;
    problem.code = code;
    result.problems.push_back(std::move(problem));
  };
  std::unique_ptr<TDataBaseItem> item;
  if (const Status code = archive.GetItem(index, item); !code.ok()) {
    report(ArchiveFault::kUnreadableItem, code.code());
    return;
  }
  base.itemName = item->Header().Name();
  // A lookup of the entry's name would refuse this item; the rest is still read.
  const bool nameMatches = AsciiEqualNoCase(base.itemName, base.entryName);
  if (!nameMatches) report(ArchiveFault::kNameMismatch, kCorrupt);
  std::vector<std::uint8_t> bytes(item->GetLength());
  std::uint32_t done = 0;
  const Status read = item->Read(bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
  // A read that succeeds but gives fewer bytes than GetLength has no error code of its own, so it
  // is reported as kShortRead.
  if (!read.ok() || done != bytes.size()) {
    report(ArchiveFault::kUnreadableData, !read.ok() ? read.code() : kShortRead);
    return;
  }
  ++result.itemsRead;

  CompressedHeader compressed;
  // A picture with another method than deflate falls through to the second branch, where
  // ReadCompressedItem refuses it and it becomes kBadCompressed.
  if (CompressedHeader::Decode(bytes, compressed) && compressed.kind == kKindPicture &&
      compressed.method == kMethodDeflate) {
    // A picture is decoded as the reader decodes it, pixels streamed and
    // dropped: one the reader would refuse (too large, damaged) is reported,
    // and never inflated whole.
    TVirtualMemory stream{std::span<const std::uint8_t>(bytes)};
    DiscardingSink sink;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (const Status code = TInflateStuff::DecodePicture(
            stream, compressed.crc, compressed.originalSize, sink, width, height);
        !code.ok()) {
      report(ArchiveFault::kBadPicture, code.code());
    } else if (item->GetCrc() != compressed.crc ||
               item->GetOriginalSize() != compressed.originalSize) {
      // The picture decoder takes CRC and size from the item header.
      report(ArchiveFault::kPictureHeader, kOk);
    }
  } else if (CompressedHeader::Decode(bytes, compressed)) {
    std::vector<std::uint8_t> content;
    if (const Status code = ReadCompressedItem(bytes, content); !code.ok()) {
      report(ArchiveFault::kBadCompressed, code.code());
    }
  }

  if (!nameMatches) return;
  std::unique_ptr<TDataBaseItem> found;
  const Status lookup = archive.FindItem(base.itemName, found);
  // Offsets tell which item the lookup gave. When two items carry the same name, the one not found
  // is reported here with the code of a successful lookup.
  if (!lookup.ok() || found->HeaderOffset() != item->HeaderOffset()) {
    report(ArchiveFault::kHiddenByName, lookup.code());
  }
}

}  // namespace

std::string DescribePictureProblem(StorageCode code) {
  if (code == kOutOfMemory) {
    return "the picture is larger than the reader shows (" + std::to_string(kMaxPictureSide) +
           " pixels a side)";
  }
  return std::string("the picture does not decode: ") + DescribeCode(code);
}

ArchiveVerification VerifyArchive(TDataBase& archive) {
  ArchiveVerification result;
  const TDataBaseHeader& h = archive.Header();

  // Summed in 64 bits: two counts of 0x80000000 would add up to 0 in 32 bits and match an
  // itemCount of 0.
  std::uint64_t bucketTotal = 0;
  for (std::uint32_t b = 0; b < kBuckets; ++b) bucketTotal += h.bucketCount[b];
  if (bucketTotal != h.itemCount) {
    ArchiveProblem problem;
    problem.fault = ArchiveFault::kBucketTotal;
    problem.bucketTotal = bucketTotal;
    result.problems.push_back(std::move(problem));
  }

  std::unordered_map<std::uint32_t, std::uint32_t> owners;  // item offset -> first entry
  for (std::uint32_t first = 0; first < h.itemCount;) {
    std::unique_ptr<DirectoryEntry[]> entries;
    // In: the most entries wanted. Out: the number delivered, by which `first` advances.
    std::uint32_t count = kReadDirectoryMax;
    if (const Status code = archive.ReadDirectory(entries, first, count); !code.ok()) {
      result.directoryCode = code.code();
      result.directoryStop = first;
      return result;
    }
    // Without this an empty batch would leave `first` where it is and the loop would not end.
    if (count == 0) break;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t index = first + i;
      const DirectoryEntry& e = entries[i];
      ArchiveProblem base;
      base.entry = index;
      base.entryName = e.Name();
      // Tested before `owners` is touched, so several deleted entries are not taken for entries
      // that share an item.
      if (e.itemOffset == kDeletedOffset) {
        // Legal until the directory is rebuilt; the entry names no item.
        std::unique_ptr<TDataBaseItem> none;
        base.fault = ArchiveFault::kDeletedEntry;
        base.code = archive.GetItem(index, none).code();
        result.problems.push_back(std::move(base));
        continue;
      }
      ++result.liveEntries;
      // Two entries never share an item: each item header lies in front of its own data.
      if (const auto [at, added] = owners.emplace(e.itemOffset, index); !added) {
        ArchiveProblem problem = base;
        problem.fault = ArchiveFault::kSharedItem;
        problem.sharedWith = at->second;
        result.problems.push_back(std::move(problem));
      }
      const std::uint64_t entryOffset =
          std::uint64_t{h.directoryOffset} + std::uint64_t{index} * kDirectoryEntrySize;
      // The bucket comes from the stored hash, not the recomputed one, so a wrong hash and a wrong
      // position are reported independently.
      const std::uint32_t b = BucketOf(e.hash);
      const std::uint64_t bucketEnd =
          std::uint64_t{h.bucketFirst[b]} + std::uint64_t{h.bucketCount[b]} * kDirectoryEntrySize;
      if (e.hash != NameHash(base.entryName.c_str())) {
        ArchiveProblem problem = base;
        problem.fault = ArchiveFault::kHashMismatch;
        result.problems.push_back(std::move(problem));
      }
      // The bucket covers the file offsets from bucketFirst up to but not including bucketEnd. A
      // bucketFirst of 0 puts the entry outside whatever the count says.
      if (h.bucketFirst[b] == 0 || entryOffset < h.bucketFirst[b] || entryOffset >= bucketEnd) {
        ArchiveProblem problem = base;
        problem.fault = ArchiveFault::kOutsideBucket;
        problem.bucket = b;
        result.problems.push_back(std::move(problem));
      }
      VerifyItem(archive, index, std::move(base), result);
    }
    first += count;
  }
  return result;
}

}  // namespace veltrix::storage
