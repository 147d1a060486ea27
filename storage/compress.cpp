/*
 * Packs and unpacks raw deflate data behind an 18-byte header that holds the CRC-32 and size of
 * the content. Inflate and Deflate pull input and push output through callbacks, and CompressFile,
 * MakeCompressedItem and ReadCompressedItem supply those callbacks for files or memory.
 * MakeRestartableItem writes the same kind of item with full flushes at chosen content offsets,
 * and InflatePiece inflates a single stretch between them. Zlib does the streaming work,
 * libdeflate the CRC and the one-call InflateWhole.
 */
#include "storage/compress.h"

#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "storage/coding.h"
#include "storage/file.h"

namespace veltrix::storage {
namespace {

constexpr std::uint8_t kMagic[4] = {'Q', 'C', 'M', 'P'};
constexpr std::uint32_t kInflateReadSize = 16384;
constexpr std::uint32_t kInflateChunk = 16384;
constexpr std::uint32_t kDeflateReadSize = 32768;
constexpr std::uint32_t kDeflateChunk = 1024;
// CompressFile uses one buffer of this size for the header and then for the copy, so it must not
// be smaller than kCopyReadSize.
constexpr std::uint32_t kCopyBufferSize = 65535;
constexpr std::uint32_t kCopyReadSize = 65520;
// The last number tried, which gives TemporaryFile 9999 names, 0000 to 9998.
constexpr unsigned kTempNameLimit = 9998;
// Enough for the largest dynamic block header (17 + 19 * 3 + 320 * 14 bits).
constexpr std::size_t kHeaderCaptureLimit = 1024;

// Reports progress only when the percentage grows.
class ProgressReporter {
 public:
  ProgressReporter(ProgressCallback callback, std::uint64_t total, void* userData)
      : m_callback(callback), m_total(total), m_userData(userData) {}

  void update(std::uint64_t done) {
    // A total of 0 switches reporting off, which also keeps the division below from dividing by
    // zero.
    if (m_callback == nullptr || m_total == 0) return;
    // With a total of 200, 1 byte done gives 0 and stays silent because m_last starts at 0; 5
    // bytes give 2. The cap holds the value at 100 when more arrives than the total announced.
    const int percent = static_cast<int>(std::min<std::uint64_t>(done * 100 / m_total, 100));
    if (percent > m_last) {
      m_last = percent;
      m_callback(percent, m_userData);
    }
  }

 private:
  ProgressCallback m_callback;
  std::uint64_t m_total;
  void* m_userData;
  int m_last = 0;
};

// Reads deflate bits least significant first, the way the format packs them.
class BitReader {
 public:
  // Keeps a reference, so the vector must outlive the reader. `startBit` counts from the lowest
  // bit of the first byte.
  BitReader(const std::vector<std::uint8_t>& bytes, unsigned startBit)
      : m_bytes(bytes), m_bit(startBit) {}

  // False when the bits run past the captured bytes.
  bool take(unsigned count, unsigned& value) {
    value = 0;
    for (unsigned i = 0; i < count; ++i) {
      const std::size_t byte = m_bit / 8;
      if (byte >= m_bytes.size()) return false;
      // The first bit taken becomes bit 0 of the value: three bits from the byte 0x06 arrive as 0,
      // 1, 1 and give 6.
      value |= static_cast<unsigned>((m_bytes[byte] >> (m_bit % 8)) & 1u) << i;
      ++m_bit;
    }
    return true;
  }

 private:
  const std::vector<std::uint8_t>& m_bytes;
  std::size_t m_bit;
};

enum class CodeSet { kComplete, kOversubscribed, kIncomplete };

// `lenient` accepts what zlib accepts in literal/length and distance sets:
// no codes at all, or a single code of one bit.
CodeSet CheckCodeSet(const std::uint8_t* lengths, unsigned count, bool lenient) {
  // Counts the codes of each length; slot 0 collects the unused symbols and plays no part in the
  // sum below. Lengths must be below 16, which 3-bit fields and symbols under 16 guarantee.
  std::array<unsigned, 16> perLength{};
  unsigned longest = 0;
  for (unsigned i = 0; i < count; ++i) {
    ++perLength[lengths[i]];
    longest = std::max<unsigned>(longest, lengths[i]);
  }
  if (lenient && longest <= 1 && perLength[1] <= 1) return CodeSet::kComplete;
  std::int64_t left = 1;
  for (unsigned len = 1; len < 16; ++len) {
    // `left` is the number of codes of this length still free. Lengths 1, 2, 2 give 1, then 0, and
    // are complete; 2, 2, 2 leave 1 free at length 2 and are incomplete; 1, 1, 1 give -1 at once.
    left = left * 2 - perLength[len];
    if (left < 0) return CodeSet::kOversubscribed;
  }
  return left > 0 ? CodeSet::kIncomplete : CodeSet::kComplete;
}

// Decodes one symbol of a canonical code given by `lengths`; -1 on failure.
int DecodeSymbol(BitReader& bits, const std::uint8_t* lengths, unsigned count) {
  // Takes one bit at a time and compares the code so far with the first code of that length, so no
  // table is built. With lengths 1, 2, 2 the bits 1, 1 miss at length 1, then give code 3 against
  // a first code of 2, which is the second symbol of length 2: index 2.
  unsigned code = 0;
  unsigned first = 0;
  for (unsigned len = 1; len < 16; ++len) {
    unsigned bit = 0;
    if (!bits.take(1, bit)) return -1;
    code |= bit;
    unsigned perLength = 0;
    for (unsigned i = 0; i < count; ++i) perLength += lengths[i] == len;
    if (code - first < perLength) {
      unsigned wanted = code - first;
      for (unsigned i = 0; i < count; ++i) {
        if (lengths[i] != len) continue;
        if (wanted-- == 0) return static_cast<int>(i);
      }
    }
    // The first code of the next length follows the last one of this length, shifted by one bit.
    // `code` is never below `first` here, so the unsigned subtraction above does not wrap.
    first = (first + perLength) << 1;
    code <<= 1;
  }
  return -1;
}

// zlib reports an over-subscribed and an incomplete code set with the same
// message. Re-reads the dynamic block header that failed (captured from its
// first bit) to tell the two apart: 9 when a set leaves codes unassigned, 7
// for everything else, including a header that cannot be re-read.
Status ClassifyCodeSetError(const std::vector<std::uint8_t>& capture, unsigned startBit) {
  BitReader bits(capture, startBit);
  unsigned last = 0, type = 0, hlit = 0, hdist = 0, hclen = 0;
  // Only a dynamic block, type 2, carries code sets of its own.
  if (!bits.take(1, last) || !bits.take(2, type) || type != 2) return kCorrupt;
  if (!bits.take(5, hlit) || !bits.take(5, hdist) || !bits.take(4, hclen)) return kCorrupt;
  hlit += 257;
  hdist += 1;
  hclen += 4;
  // Besides following the format, this limit keeps hlit + hdist within the 316 slots of `lengths`
  // below.
  if (hlit > 286 || hdist > 30) return kCorrupt;

  // The order in which deflate sends the code-length lengths. Those past hclen are not sent and
  // stay 0.
  static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::array<std::uint8_t, 19> codeLengths{};
  for (unsigned i = 0; i < hclen; ++i) {
    unsigned value = 0;
    if (!bits.take(3, value)) return kCorrupt;
    codeLengths[kOrder[i]] = static_cast<std::uint8_t>(value);
  }
  // Checked strictly: the lenient exception for a single one-bit code does not extend to this set.
  switch (CheckCodeSet(codeLengths.data(), 19, false)) {
    case CodeSet::kOversubscribed:
      return kCorrupt;
    case CodeSet::kIncomplete:
      return kIncompleteCodes;
    case CodeSet::kComplete:
      break;
  }

  // Both sets are filled as one run, since a repeat may start in the literal/length part and
  // continue into the distance part.
  std::array<std::uint8_t, 286 + 30> lengths{};
  unsigned filled = 0;
  while (filled < hlit + hdist) {
    const int symbol = DecodeSymbol(bits, codeLengths.data(), 19);
    if (symbol < 0) return kCorrupt;
    if (symbol < 16) {
      lengths[filled++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    unsigned repeat = 0;
    std::uint8_t value = 0;
    // Symbol 16 repeats the previous length 3 to 6 times and so needs one before it; 17 and 18
    // write runs of zeros, 3 to 10 and 11 to 138 long.
    if (symbol == 16) {
      if (filled == 0 || !bits.take(2, repeat)) return kCorrupt;
      value = lengths[filled - 1];
      repeat += 3;
    } else if (symbol == 17) {
      if (!bits.take(3, repeat)) return kCorrupt;
      repeat += 3;
    } else {
      if (!bits.take(7, repeat)) return kCorrupt;
      repeat += 11;
    }
    // Checked before the copy, because a run of up to 138 could otherwise write past the array.
    if (filled + repeat > hlit + hdist) return kCorrupt;
    while (repeat-- > 0) lengths[filled++] = value;
  }
  // Symbol 256 ends a block, so a set without a code for it is damaged whatever else it holds.
  if (lengths[256] == 0) return kCorrupt;

  // The literal/length set is judged before the distance set, so the first one at fault decides
  // the code.
  for (const auto& [first, count] : {std::pair<unsigned, unsigned>{0, hlit}, {hlit, hdist}}) {
    const CodeSet set = CheckCodeSet(lengths.data() + first, count, true);
    if (set == CodeSet::kOversubscribed) return kCorrupt;
    if (set == CodeSet::kIncomplete) return kIncompleteCodes;
  }
  return kCorrupt;
}

// Compares with zlib's own message texts. Any other text makes Inflate return plain kCorrupt
// without re-reading the block header.
bool IsCodeSetMessage(const char* msg) {
  if (msg == nullptr) return false;
  return std::strcmp(msg, "invalid code lengths set") == 0 ||
         std::strcmp(msg, "invalid literal/lengths set") == 0 ||
         std::strcmp(msg, "invalid distances set") == 0;
}

// Owns a zlib inflate state and ends it only if init succeeded, so early returns need no cleanup.
// It cannot be copied, because two destructors would then end the same state.
class InflateStream {
 public:
  InflateStream() = default;
  ~InflateStream() {
    if (m_initialised) inflateEnd(&zs);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  int init() {
    // Negative window bits select raw deflate, with no zlib header or checksum; the CRC has to
    // come from CompressedHeader instead.
    const int ret = inflateInit2(&zs, -MAX_WBITS);
    m_initialised = ret == Z_OK;
    return ret;
  }

  z_stream zs{};

 private:
  bool m_initialised = false;
};

// The deflate counterpart of InflateStream, with the same ownership and the same raw format.
class DeflateStream {
 public:
  DeflateStream() = default;
  ~DeflateStream() {
    if (m_initialised) deflateEnd(&zs);
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  int init(int level) {
    const int ret = deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    m_initialised = ret == Z_OK;
    return ret;
  }

  z_stream zs{};

 private:
  bool m_initialised = false;
};

}  // namespace

// `out` must have room for 18 bytes: magic at 0, CRC at 4, size at 8, method at 12, kind at 13 and
// four zero bytes from 14.
void CompressedHeader::Encode(std::uint8_t* out) const {
  std::memcpy(out, kMagic, 4);
  EncodeFixed32(out + 4, crc);
  EncodeFixed32(out + 8, originalSize);
  out[12] = method;
  out[13] = kind;
  std::memset(out + 14, 0, 4);
}

// Checks only the length and the magic. The method, the size and the last four bytes are not
// judged, so callers test `method` themselves. `out` is left as it was when this returns false.
bool CompressedHeader::Decode(std::span<const std::uint8_t> in, CompressedHeader& out) {
  if (in.size() < kCompressedHeaderSize) return false;
  if (std::memcmp(in.data(), kMagic, 4) != 0) return false;
  out.crc = DecodeFixed32(in.data() + 4);
  out.originalSize = DecodeFixed32(in.data() + 8);
  out.method = in[12];
  out.kind = in[13];
  return true;
}

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
  // libdeflate's CRC-32 is zlib's (same polynomial, same chaining of a
  // running value) and several times faster where the processor has
  // carry-less multiplication.
  return length == 0 ? crc : libdeflate_crc32(crc, data, length);
}

// Feeds zlib from `read` and hands full output chunks to `write` until the last block ends. Fewer
// bytes than expectedSize are no error here; ReadCompressedItem compares the size afterwards. On
// failure `crc` keeps its old value, but `write` may already have received earlier chunks.
Status Inflate(ReadCallback read, WriteCallback write, ProgressCallback progress,
               std::uint32_t& crc, std::uint32_t expectedSize, std::uint32_t /*compressedSize*/,
               void* userData) {
  // The end of the stream is found by its last block, so the length the caller
  // knows is not needed; output beyond expectedSize is refused before any of
  // it reaches the write callback.
  std::unique_ptr<std::uint8_t[]> input(new (std::nothrow) std::uint8_t[kInflateReadSize]);
  std::unique_ptr<std::uint8_t[]> output(new (std::nothrow) std::uint8_t[kInflateChunk]);
  if (!input || !output) return kOutOfMemory;

  InflateStream stream;
  z_stream& zs = stream.zs;
  const int initResult = stream.init();
  if (initResult == Z_MEM_ERROR) return kOutOfMemory;
  if (initResult != Z_OK) return kCorrupt;

  std::uint32_t running = Crc32(0, nullptr, 0);
  std::uint64_t delivered = 0;
  ProgressReporter reporter(progress, expectedSize, userData);

  // The bytes of the current block from its first bit on (first bytes only),
  // so that a failing block header can be re-read.
  std::vector<std::uint8_t> capture;
  capture.reserve(kHeaderCaptureLimit);
  unsigned captureBit = 0;
  std::uint8_t lastByte = 0;
  bool inputEnded = false;

  // Hands the `n` bytes of the output buffer to the write callback, refusing
  // them when they would take the output past expectedSize.
  auto deliver = [&](std::uint32_t n) -> Status {
    if (n == 0) return kOk;
    // With an expectedSize of 20000 the first chunk of 16384 passes, and a second full one, which
    // would make 32768, is refused unwritten.
    if (delivered + n > expectedSize) return kCorrupt;
    running = Crc32(running, output.get(), n);
    if (write(output.get(), n, userData) != n) return kShortWrite;
    delivered += n;
    return kOk;
  };

  zs.next_out = output.get();
  zs.avail_out = kInflateChunk;
  for (;;) {
    if (zs.avail_in == 0 && !inputEnded) {
      const std::uint32_t got = read(input.get(), kInflateReadSize, userData);
      // A callback that claims more than the buffer holds would send zlib past its end.
      if (got > kInflateReadSize) return kCorrupt;
      if (got == 0) {
        inputEnded = true;
      } else {
        zs.next_in = input.get();
        zs.avail_in = got;
      }
    }
    const Bytef* before = zs.next_in;
    const uInt outBefore = zs.avail_out;
    // Z_BLOCK makes inflate stop at each block boundary, so the bytes consumed by one call belong
    // to one block and `capture` can be restarted exactly where the next begins.
    const int ret = inflate(&zs, Z_BLOCK);
    const auto consumed = static_cast<std::size_t>(zs.next_in - before);

    // Z_BUF_ERROR is left out on purpose of this test: it only says that no progress was possible,
    // and the check at the end of the loop decides whether that is final.
    if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT || ret == Z_STREAM_ERROR) {
      if (ret == Z_DATA_ERROR && IsCodeSetMessage(zs.msg)) {
        // The bytes of the failing call are not in `capture` yet and must be added before the
        // header can be re-read.
        const std::size_t room =
            kHeaderCaptureLimit - std::min(capture.size(), kHeaderCaptureLimit);
        capture.insert(capture.end(), before, before + std::min(consumed, room));
        return ClassifyCodeSetError(capture, captureBit);
      }
      return kCorrupt;
    }
    if (ret == Z_MEM_ERROR) return kOutOfMemory;

    // Remembered across calls, since a boundary can be reported by a call that consumed nothing.
    if (consumed > 0) lastByte = zs.next_in[-1];
    // Bit 7 of data_type marks a block boundary and the low three bits count the unused bits of
    // the last byte. With 3 unused, the next block starts at bit 5 of that byte, which therefore
    // opens the new capture; with 0 it starts at the next byte read.
    if ((zs.data_type & 128) != 0) {
      const unsigned unused = static_cast<unsigned>(zs.data_type & 7);
      capture.clear();
      if (unused > 0) capture.push_back(lastByte);
      captureBit = unused > 0 ? 8 - unused : 0;
    } else if (capture.size() < kHeaderCaptureLimit) {
      const std::size_t room = kHeaderCaptureLimit - capture.size();
      capture.insert(capture.end(), before, before + std::min(consumed, room));
    }

    if (zs.avail_out == 0) {
      if (const Status code = deliver(kInflateChunk); !code.ok()) return code;
      zs.next_out = output.get();
      zs.avail_out = kInflateChunk;
    }
    reporter.update(zs.total_out);

    if (ret == Z_STREAM_END) break;
    // With the input exhausted, a call that moves nothing means the stream
    // was cut short before its last block.
    if (inputEnded && zs.avail_in == 0 && consumed == 0 && zs.avail_out == outBefore) {
      return kCorrupt;
    }
  }

  // Delivers the rest of the last chunk, which may be empty.
  if (const Status code = deliver(kInflateChunk - zs.avail_out); !code.ok()) {
    return code;
  }
  crc = running;
  return kOk;
}

// Inflates a stream held in memory with one libdeflate call. A stream that gives more than maxSize
// bytes fails with kCorrupt, one that gives fewer succeeds and `out` takes its real length. No CRC
// is computed, and `out` changes only on success.
Status InflateWhole(std::span<const std::uint8_t> stream, std::uint32_t maxSize,
                    std::vector<std::uint8_t>& out) {
  // No stream gives more than kMaxDeflateRatio bytes a byte, so a small item
  // that declares a large size cannot make this reserve a large block.
  const std::uint64_t room =
      std::min<std::uint64_t>(maxSize, MaxInflatedSize(stream.size()));
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!decompressor) return kOutOfMemory;
  std::vector<std::uint8_t> image;
  try {
    image.resize(static_cast<std::size_t>(room));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  std::size_t used = 0;  // asked for, so bytes may follow the stream
  std::size_t produced = 0;
  const libdeflate_result result =
      libdeflate_deflate_decompress_ex(decompressor.get(), stream.data(), stream.size(),
                                       image.data(), image.size(), &used, &produced);
  if (result != LIBDEFLATE_SUCCESS) return kCorrupt;
  image.resize(produced);
  out = std::move(image);
  return kOk;
}

// Compresses everything `read` gives, with the CRC taken over the uncompressed bytes. `totalSize`
// serves only the progress percentage. `crc` and `compressedSize` are set only on success.
Status Deflate(int level, ReadCallback read, WriteCallback write, ProgressCallback progress,
               std::uint32_t& crc, std::uint32_t& compressedSize, std::uint32_t totalSize,
               void* userData) {
  if (level < 1 || level > 9) return kBadLevel;
  std::unique_ptr<std::uint8_t[]> input(new (std::nothrow) std::uint8_t[kDeflateReadSize]);
  std::unique_ptr<std::uint8_t[]> output(new (std::nothrow) std::uint8_t[kDeflateChunk]);
  if (!input || !output) return kOutOfMemory;

  DeflateStream stream;
  z_stream& zs = stream.zs;
  const int initResult = stream.init(level);
  if (initResult == Z_MEM_ERROR) return kOutOfMemory;
  if (initResult != Z_OK) return kBadLevel;

  std::uint32_t running = Crc32(0, nullptr, 0);
  std::uint64_t written = 0;
  ProgressReporter reporter(progress, totalSize, userData);

  bool readFailed = false;
  // Returns 0 both at the end of the input and for a count larger than the buffer; `readFailed`
  // tells the two apart.
  auto pull = [&]() -> std::uint32_t {
    const std::uint32_t got = read(input.get(), kDeflateReadSize, userData);
    if (got > kDeflateReadSize) readFailed = true;
    if (got == 0 || readFailed) return 0;
    running = Crc32(running, input.get(), got);
    zs.next_in = input.get();
    zs.avail_in = got;
    return got;
  };
  // Writes what the output buffer holds, full or not, and makes all of it available again.
  auto flushOutput = [&]() -> bool {
    const std::uint32_t n = kDeflateChunk - zs.avail_out;
    if (n > 0) {
      if (write(output.get(), n, userData) != n) return false;
      written += n;
    }
    zs.next_out = output.get();
    zs.avail_out = kDeflateChunk;
    return true;
  };

  // Empty input is refused here, so no caller gets an item with empty content.
  if (pull() == 0) return kShortRead;
  zs.next_out = output.get();
  zs.avail_out = kDeflateChunk;
  bool inputEnded = false;
  for (;;) {
    if (zs.avail_in == 0 && !inputEnded) {
      inputEnded = pull() == 0;
      if (readFailed) return kShortRead;
    }
    // Once the input has ended, Z_FINISH is repeated with a fresh output buffer until zlib reports
    // the end of the stream.
    const int ret = deflate(&zs, inputEnded ? Z_FINISH : Z_NO_FLUSH);
    if (ret == Z_STREAM_ERROR) return kCorrupt;
    if (zs.avail_out == 0 && !flushOutput()) return kShortWrite;
    reporter.update(zs.total_in);
    if (ret == Z_STREAM_END) break;
  }
  if (!flushOutput()) return kShortWrite;
  // The size is handed back in 32 bits, so a longer stream is refused instead of being cut to its
  // low bits.
  if (written > std::numeric_limits<std::uint32_t>::max()) return kCorrupt;

  crc = running;
  compressedSize = static_cast<std::uint32_t>(written);
  return kOk;
}

namespace {

// The user data of the file callbacks below. The files are borrowed; CompressFile keeps them open
// for the whole Deflate call.
struct FileCallbacks {
  File* source = nullptr;
  File* target = nullptr;
  std::uint64_t bytesRead = 0;
  ProgressCallback progress = nullptr;
};

// The caller of CompressFile gives no user data; its callback gets none.
void ForwardProgress(int percent, void* userData) {
  static_cast<FileCallbacks*>(userData)->progress(percent, nullptr);
}

std::uint32_t ReadFromFile(std::uint8_t* buffer, std::uint32_t count, void* userData) {
  auto* files = static_cast<FileCallbacks*>(userData);
  const std::int64_t got = files->source->Read(buffer, count);
  if (got <= 0) return 0;
  // This count, not the caller's totalSize, becomes originalSize in the header.
  files->bytesRead += static_cast<std::uint64_t>(got);
  return static_cast<std::uint32_t>(got);
}

std::uint32_t WriteToTemporary(const std::uint8_t* buffer, std::uint32_t count, void* userData) {
  auto* files = static_cast<FileCallbacks*>(userData);
  // A partial write counts as 0, which Deflate turns into kShortWrite.
  return files->target->Write(buffer, count) == count ? count : 0;
}

// The temporary file of one compression: created exclusively, so that a name
// that appears after it was found free, or a planted symbolic link, is never
// opened; removed when the object goes away.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() {
    if (m_file) {
      // Closes the file before its name is removed.
      m_file.reset();
      ::unlink(m_name.c_str());
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool create() {
    char name[32];
    for (unsigned n = 0; n <= kTempNameLimit; ++n) {
      std::snprintf(name, sizeof name, "_qvn%04u.tmp", n);
      m_file = CreateNewFile(name, 0600);
      if (m_file) {
        m_name = name;
        return true;
      }
      // Only a name already taken is worth another number; any other error would meet the next
      // name as well.
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // Valid only after create() has returned true.
  File& file() { return *m_file; }

 private:
  std::unique_ptr<File> m_file;
  std::string m_name;
};

}  // namespace

// Compresses into a temporary file first, because the header in front of the stream needs the CRC
// and size that are known only at the end, then writes header and stream to the target. The target
// is not opened until compression has succeeded, so a failure before that leaves it alone.
Status CompressFile(int level, const std::string& sourcePath, const std::string& targetPath,
                    std::uint32_t totalSize, ProgressCallback progress, std::uint8_t kind) {
  std::unique_ptr<File> source = OpenFile(sourcePath, FileMode::kRead);
  if (!source) return kCannotOpen;
  // Deflate makes the same check; made here, it spares a bad level the temporary file.
  if (level < 1 || level > 9) return kBadLevel;

  // Its destructor removes the file on every return below.
  TemporaryFile temporary;
  if (!temporary.create()) return kCannotOpen;

  FileCallbacks files;
  files.source = source.get();
  files.target = &temporary.file();
  files.progress = progress;
  CompressedHeader header;
  std::uint32_t compressedSize = 0;
  const Status result =
      Deflate(level, ReadFromFile, WriteToTemporary, progress ? ForwardProgress : nullptr,
              header.crc, compressedSize, totalSize, &files);
  if (!result.ok()) return result;
  if (files.bytesRead > std::numeric_limits<std::uint32_t>::max()) return kBadArgument;
  header.originalSize = static_cast<std::uint32_t>(files.bytesRead);
  header.method = kMethodDeflate;
  header.kind = kind;
  source.reset();

  // Read the compressed stream back through the descriptor we created rather
  // than reopening the name.
  if (temporary.file().Seek(0, SeekOrigin::kStart) != 0) return kCannotOpen;
  std::unique_ptr<File> target = OpenFile(targetPath, FileMode::kCreate);
  if (!target) return kCannotCreate;
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[kCopyBufferSize]);
  if (!copy) return kOutOfMemory;

  header.Encode(copy.get());
  if (target->Write(copy.get(), kCompressedHeaderSize) != kCompressedHeaderSize) {
    return kShortWrite;
  }
  std::uint32_t remaining = compressedSize;
  std::uint64_t copied = 0;
  while (remaining > 0) {
    const std::int64_t got = temporary.file().Read(copy.get(), kCopyReadSize);
    if (got <= 0) break;
    // Never copies more than the stream length that Deflate reported.
    const auto n = std::min<std::uint32_t>(static_cast<std::uint32_t>(got), remaining);
    const std::int64_t put = target->Write(copy.get(), n);
    if (put > 0) copied += static_cast<std::uint64_t>(put);
    if (put != n) break;
    remaining -= n;
    if (static_cast<std::uint32_t>(got) < kCopyReadSize) break;
  }
  // The byte count decides: whichever way the loop was left, anything short of the whole stream is
  // kShortWrite.
  return copied == compressedSize ? kOk : kShortWrite;
}

namespace {

// The user data of the memory callbacks, for both directions: `bytes` is read from `position` on,
// and output is appended to the borrowed vector.
struct MemoryReader {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
  std::vector<std::uint8_t>* output = nullptr;
};

std::uint32_t ReadFromMemory(std::uint8_t* buffer, std::uint32_t count, void* userData) {
  auto* reader = static_cast<MemoryReader*>(userData);
  // At the end this gives 0, which Deflate and Inflate take as the end of the input.
  const std::size_t n = std::min<std::size_t>(count, reader->bytes.size() - reader->position);
  if (n > 0) std::memcpy(buffer, reader->bytes.data() + reader->position, n);
  reader->position += n;
  return static_cast<std::uint32_t>(n);
}

std::uint32_t AppendToVector(const std::uint8_t* buffer, std::uint32_t count, void* userData) {
  auto* reader = static_cast<MemoryReader*>(userData);
  // Caught here so that running out of memory comes back as a short write, which
  // ReadCompressedItem translates to kOutOfMemory.
  try {
    reader->output->insert(reader->output->end(), buffer, buffer + count);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return count;
}

}  // namespace

// Builds a whole item in memory: header, then stream. `item` is replaced only after Deflate has
// succeeded; empty content gives kShortRead.
Status MakeCompressedItem(int level, std::span<const std::uint8_t> content, std::uint8_t kind,
                          std::vector<std::uint8_t>& item) {
  // originalSize is a 32-bit field.
  if (content.size() > std::numeric_limits<std::uint32_t>::max()) return kBadArgument;
  std::vector<std::uint8_t> stream;
  MemoryReader reader{content, 0, &stream};
  CompressedHeader header;
  header.kind = kind;
  header.originalSize = static_cast<std::uint32_t>(content.size());
  std::uint32_t compressedSize = 0;
  const Status result = Deflate(level, ReadFromMemory, AppendToVector, nullptr, header.crc,
                                compressedSize, header.originalSize, &reader);
  if (!result.ok()) return result;
  item.assign(kCompressedHeaderSize, 0);
  header.Encode(item.data());
  item.insert(item.end(), stream.begin(), stream.end());
  return kOk;
}

// Makes an item that reads like any other but can also be entered at each restart. itemOffsets
// gets one offset per restart, counted from the start of the item with its header; the first
// piece, which begins right after the header, has none. Both outputs change only on success.
Status MakeRestartableItem(int level, std::span<const std::uint8_t> content,
                           std::span<const std::uint32_t> restarts, std::uint8_t kind,
                           std::vector<std::uint8_t>& item,
                           std::vector<std::uint32_t>& itemOffsets) {
  if (level < 1 || level > 9) return kBadLevel;
  if (content.empty()) return kShortRead;
  if (content.size() > std::numeric_limits<std::uint32_t>::max() / 2) return kBadArgument;
  for (std::size_t i = 0; i < restarts.size(); ++i) {
    // Restarts must lie strictly inside the content and rise strictly. For content of 100 bytes,
    // 40 and 80 are accepted; 0, 100 or a repeated 40 are not.
    if (restarts[i] == 0 || restarts[i] >= content.size() ||
        (i > 0 && restarts[i] <= restarts[i - 1]))
      return kBadArgument;
  }
  DeflateStream stream;
  z_stream& zs = stream.zs;
  const int initResult = stream.init(level);
  if (initResult == Z_MEM_ERROR) return kOutOfMemory;
  if (initResult != Z_OK) return kBadLevel;

  // The header's place is reserved first and filled in at the end, so out.size() is already an
  // offset within the item.
  std::vector<std::uint8_t> out(kCompressedHeaderSize);
  std::vector<std::uint32_t> offsets;
  offsets.reserve(restarts.size());
  // Runs deflate over content [from, to) with `flush` at its end.
  const auto run = [&](std::uint32_t from, std::uint32_t to, int flush) -> bool {
    zs.next_in = const_cast<Bytef*>(content.data() + from);
    zs.avail_in = to - from;
    for (;;) {
      const std::size_t at = out.size();
      // At least 64 bytes of room stays well above the six that zlib asks for when a flush is
      // continued; with less it may write the flush marker again.
      const uInt room = static_cast<uInt>(std::max<std::size_t>(deflateBound(&zs, zs.avail_in), 64));
      out.resize(at + room);
      // Set anew each round, since the resize may have moved the vector.
      zs.next_out = out.data() + at;
      zs.avail_out = room;
      const int ret = deflate(&zs, flush);
      out.resize(out.size() - zs.avail_out);
      if (ret == Z_STREAM_ERROR) return false;
      if (ret == Z_STREAM_END) return true;
      // A flush is complete when deflate left output room unused.
      if (zs.avail_in == 0 && zs.avail_out > 0 && flush != Z_FINISH) return true;
    }
  };
  std::uint32_t from = 0;
  for (const std::uint32_t to : restarts) {
    // A full flush ends the output on a byte boundary and makes zlib forget the earlier data, so
    // what follows can be inflated without what came before.
    if (!run(from, to, Z_FULL_FLUSH)) return kCorrupt;
    if (out.size() > std::numeric_limits<std::uint32_t>::max()) return kCorrupt;
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    from = to;
  }
  if (!run(from, static_cast<std::uint32_t>(content.size()), Z_FINISH)) return kCorrupt;
  if (out.size() > std::numeric_limits<std::uint32_t>::max()) return kCorrupt;

  CompressedHeader header;
  header.kind = kind;
  header.originalSize = static_cast<std::uint32_t>(content.size());
  header.crc = Crc32(0, content.data(), content.size());
  header.Encode(out.data());
  item = std::move(out);
  itemOffsets = std::move(offsets);
  return kOk;
}

// Inflates one piece of a restartable item and requires exactly `size` bytes from it. The piece
// must start right after the item header or at one of the itemOffsets, because the decoder begins
// with an empty window. There is no CRC check, and `out` is written in place, so its content means
// nothing after a failure.
Status InflatePiece(std::span<const std::uint8_t> piece, std::uint32_t size,
                    std::vector<std::uint8_t>& out) {
  // Refuses an impossible size before any memory is reserved for it.
  if (size > MaxInflatedSize(piece.size())) return kCorrupt;
  InflateStream stream;
  z_stream& zs = stream.zs;
  const int initResult = stream.init();
  if (initResult == Z_MEM_ERROR) return kOutOfMemory;
  if (initResult != Z_OK) return kCorrupt;
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  // One byte of room beyond `size` tells a piece that gives more.
  std::uint8_t spare = 0;
  zs.next_in = const_cast<Bytef*>(piece.data());
  zs.avail_in = static_cast<uInt>(piece.size());
  zs.next_out = out.data();
  zs.avail_out = size;
  int ret = inflate(&zs, Z_SYNC_FLUSH);
  if (ret == Z_OK || ret == Z_BUF_ERROR) {
    // The output can be full while input remains: a piece that ends in a flush closes with an
    // empty block that gives no bytes. The second call consumes it, and a byte that lands in
    // `spare` shows that the piece is too long.
    if (zs.avail_out == 0 && zs.avail_in > 0) {
      zs.next_out = &spare;
      zs.avail_out = 1;
      ret = inflate(&zs, Z_SYNC_FLUSH);
      if (zs.avail_out == 0) return kCorrupt;
    }
  }
  // Z_STREAM_END comes from the last piece; the others stop at a flush and end with Z_OK or
  // Z_BUF_ERROR.
  if (ret != Z_OK && ret != Z_BUF_ERROR && ret != Z_STREAM_END) return kCorrupt;
  if (zs.avail_in != 0 || zs.total_out != size) return kCorrupt;
  return kOk;
}

// Inflates a whole item and accepts it only when both size and CRC match its header. `content` is
// replaced only on success. An item without the magic, or with another method, gives kWrongMagic.
Status ReadCompressedItem(std::span<const std::uint8_t> item, std::vector<std::uint8_t>& content) {
  CompressedHeader header;
  if (!CompressedHeader::Decode(item, header) || header.method != kMethodDeflate) {
    return kWrongMagic;
  }
  const std::span<const std::uint8_t> stream = item.subspan(kCompressedHeaderSize);
  if (header.originalSize > MaxInflatedSize(stream.size())) return kCorrupt;

  std::vector<std::uint8_t> out;
  MemoryReader reader{stream, 0, &out};
  std::uint32_t crc = 0;
  const Status result = Inflate(ReadFromMemory, AppendToVector, nullptr, crc, header.originalSize,
                                static_cast<std::uint32_t>(stream.size()), &reader);
  if (result.code() == kShortWrite) return kOutOfMemory;  // the vector could not grow
  if (!result.ok()) return result;
  // Inflate refuses only output beyond originalSize, so a stream that ends early is caught here.
  if (out.size() != header.originalSize || crc != header.crc) return kCorrupt;
  content = std::move(out);
  return kOk;
}

}  // namespace veltrix::storage
