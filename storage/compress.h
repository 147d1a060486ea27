#pragma once
// Compressed items: an 18-byte header, then one raw deflate stream (RFC 1951,
// no zlib or gzip wrapper) that runs to the end of the item.
//
//   OFFSET  SIZE  FIELD
//   0       4     magic "QCMP"
//   4       4     crc: CRC-32 of the uncompressed content
//   8       4     originalSize: uncompressed size in bytes
//   12      1     method: 8 (deflate)
//   13      1     kind: 2 = picture (packed DIB); documents do not examine it
//   14      4     reserved, 0
//
// The codec is zlib's raw inflate and deflate (window bits -15), and
// libdeflate for inflating a whole stream held in memory; what this file adds
// is the framing, the callbacks, progress, size limits and codes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "storage/result.h"

namespace veltrix::storage {

constexpr std::uint32_t kCompressedHeaderSize = 18;
constexpr std::uint8_t kMethodDeflate = 8;
constexpr std::uint8_t kKindPicture = 2;

// The most content `compressedBytes` of deflate stream can give, with room for
// one output chunk: deflate cannot expand data by more than 1032 times (a
// 258-byte match costs at least two bits). A stated size above it is damage.
constexpr std::uint64_t MaxInflatedSize(std::uint64_t compressedBytes) {
  return compressedBytes * 1032 + 16384;
}

struct CompressedHeader {
  std::uint32_t crc = 0;
  std::uint32_t originalSize = 0;
  std::uint8_t method = kMethodDeflate;
  std::uint8_t kind = 0;

  void Encode(std::uint8_t* out) const;  // kCompressedHeaderSize bytes
  // False when `in` is shorter than the header or the magic is not "QCMP".
  static bool Decode(std::span<const std::uint8_t> in, CompressedHeader& out);
};

// Callbacks; each gets the caller's userData last.
// read: bytes delivered into buffer (at most count), 0 at the end of the input.
using ReadCallback = std::uint32_t (*)(std::uint8_t* buffer, std::uint32_t count, void* userData);
// write: bytes accepted; anything other than count is a failure.
using WriteCallback = std::uint32_t (*)(const std::uint8_t* buffer, std::uint32_t count,
                                        void* userData);
// progress: percent 0-100, only ever called with a larger value than before.
using ProgressCallback = void (*)(int percent, void* userData);

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length);

Status Inflate(ReadCallback read, WriteCallback write, ProgressCallback progress,
               std::uint32_t& crc, std::uint32_t expectedSize, std::uint32_t compressedSize,
               void* userData);

// Inflates a whole raw deflate stream held in memory in one call (libdeflate:
// about twice as fast as the chunked zlib path, and no copies through
// callbacks). At most `maxSize` bytes come out; kCorrupt when the stream is
// damaged or would give more, kOutOfMemory when the output cannot be
// allocated. Bytes after the stream's last block are ignored, as Inflate does.
// No CRC is computed: callers that have one compare it themselves.
Status InflateWhole(std::span<const std::uint8_t> stream, std::uint32_t maxSize,
                    std::vector<std::uint8_t>& out);

Status Deflate(int level, ReadCallback read, WriteCallback write, ProgressCallback progress,
               std::uint32_t& crc, std::uint32_t& compressedSize, std::uint32_t totalSize,
               void* userData);

// Writes targetPath as a complete compressed item of sourcePath, through a
// temporary file "_qvn%04u.tmp" in the current directory.
Status CompressFile(int level, const std::string& sourcePath, const std::string& targetPath,
                    std::uint32_t totalSize, ProgressCallback progress, std::uint8_t kind);

// In-memory forms for writers and tests.
// A whole compressed item (header and stream) of `content`.
Status MakeCompressedItem(int level, std::span<const std::uint8_t> content, std::uint8_t kind,
                          std::vector<std::uint8_t>& item);
// A whole compressed item of `content` whose stream can also be entered at
// chosen content offsets: at each offset of `restarts` (ascending, inside the
// content, above 0) the compressor flushes fully, so the stream is byte
// aligned there and nothing after it refers back before it. The stream stays
// one ordinary deflate stream. `itemOffsets` receives, for each restart, the
// offset in the item (header included) of its first compressed byte.
Status MakeRestartableItem(int level, std::span<const std::uint8_t> content,
                           std::span<const std::uint32_t> restarts, std::uint8_t kind,
                           std::vector<std::uint8_t>& item,
                           std::vector<std::uint32_t>& itemOffsets);
// Inflates the piece of a stream between two restart points (or from one to
// the stream's end): `piece` must give exactly `size` bytes and be used up by
// them. kCorrupt otherwise; `out` is then unspecified.
Status InflatePiece(std::span<const std::uint8_t> piece, std::uint32_t size,
                    std::vector<std::uint8_t>& out);
// Decodes a whole compressed item: checks the header, inflates at most
// originalSize bytes and verifies the CRC (kCorrupt on a mismatch).
Status ReadCompressedItem(std::span<const std::uint8_t> item, std::vector<std::uint8_t>& content);

}  // namespace veltrix::storage
