#include "tools/veltrix-build/dictd.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "document/cp1252.h"
#include "storage/file.h"
#include "tools/veltrix-build/parallel.h"

namespace veltrix::build {

namespace {

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// An index or a data file of a dictd database is read whole; neither may exceed 1 GiB.
constexpr std::uint64_t kMaxDictdFile = std::uint64_t{1} << 30;

bool ReadWholeFile(const std::string& path, std::string& out, std::string& error,
                   std::uint64_t limit = kMaxDictdFile) {
  const storage::Status read = storage::ReadRegularFile(path, limit, out);
  if (!read.ok()) error = read.message();
  return read.ok();
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Inflates `packed` through a fixed 64 KiB buffer into `data`, stopping with an error before
// `data` would grow past `limit`. `path` serves only the messages.
bool Gunzip(const std::string& path, const std::string& packed, std::string& data,
            std::string& error, std::uint64_t limit) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) {  // gzip header, detected
    error = path + ": cannot start inflating";
    return false;
  }
  data.clear();
  // The trailer gives the size of the (last) member modulo 2^32: a hint that
  // spares growing the text in steps, which would leave it up to twice its
  // size. Deflate expands at most 1032 times, which bounds a false hint.
  if (packed.size() >= 18) {
    // The size is stored low byte first, so reading back from the last byte puts the high byte
    // first: trailing bytes 00 10 00 00 give 0x1000, or 4096.
    std::uint64_t size = 0;
    for (std::size_t k = 1; k <= 4; ++k)
      size = (size << 8) | static_cast<unsigned char>(packed[packed.size() - k]);
    data.reserve(std::min({size, limit, std::uint64_t{packed.size()} * 1032}));
  }
  // Set only once: inflate advances next_in itself and the input is one contiguous block, so a
  // refill needs only a new avail_in.
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  std::size_t remainingIn = packed.size();
  char chunk[1 << 16];
  int rc = Z_OK;
  while (true) {
    if (zs.avail_in == 0 && remainingIn > 0) {
      // avail_in is a uInt, narrower than size_t on 64-bit systems, so the input is handed over in
      // pieces of at most 1 GiB.
      const auto take = static_cast<uInt>(std::min<std::size_t>(remainingIn, 1u << 30));
      zs.avail_in = take;
      remainingIn -= take;
    }
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = sizeof chunk - zs.avail_out;
    if (data.size() + produced > limit) {
      inflateEnd(&zs);
      error = path + ": inflates past " + std::to_string(limit) + " bytes";
      return false;
    }
    data.append(chunk, produced);
    if (rc == Z_STREAM_END) {
      // dictzip writes one member; a further member (concatenated gzip) continues.
      if (zs.avail_in == 0 && remainingIn == 0) break;
      // The reset keeps next_in and avail_in, so the next member is read from where this one ended
      // and its text is appended to the same `data`.
      if (inflateReset(&zs) != Z_OK) break;
      continue;
    }
    // Z_OK with the input used up is not yet an error, since zlib may still hold output. Only a
    // further call that makes no progress shows that the stream was cut short.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && remainingIn == 0) {
      inflateEnd(&zs);
      error = path + ": compressed data ends early";
      return false;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      inflateEnd(&zs);
      error =
          path + ": compressed data is damaged" + (zs.msg ? std::string(" (") + zs.msg + ")" : "");
      return false;
    }
  }
  inflateEnd(&zs);
  return true;
}

// The chunks of a dictzip file: gzip whose header's extra field holds an "RA"
// table of chunks deflated each on its own (the compressor flushed fully
// after each), all of `length` bytes inflated but the last.
struct DictzipChunks {
  std::uint32_t length = 0;
  std::vector<std::uint64_t> start;  // where each chunk's deflated bytes begin; one more: the end
  std::uint64_t inflated = 0;        // the whole text's size
  std::uint32_t crc = 0;             // of the whole text, from the trailer
};

// Reads the table of a dictzip file that is one gzip member and nothing after
// it; false for any other file or a table that does not add up. The last
// chunk runs to the trailer.
bool ReadDictzipChunks(std::string_view packed, DictzipChunks& chunks) {
  const auto byte = [&](std::uint64_t at) { return static_cast<std::uint8_t>(packed[at]); };
  const auto word = [&](std::uint64_t at) { return std::uint32_t{byte(at)} | byte(at + 1) << 8; };
  if (packed.size() < 18 || byte(0) != 0x1F || byte(1) != 0x8B || byte(2) != 8) return false;
  const std::uint8_t flags = byte(3);
  if ((flags & 0xE0) != 0 || (flags & 4) == 0) return false;
  const std::uint64_t extraEnd = 12 + std::uint64_t{word(10)};
  if (extraEnd > packed.size()) return false;
  bool found = false;
  for (std::uint64_t at = 12; at + 4 <= extraEnd && !found;) {
    const std::uint64_t size = word(at + 2);
    if (at + 4 + size > extraEnd) return false;
    if (byte(at) == 'R' && byte(at + 1) == 'A') {
      if (size < 6 || word(at + 4) != 1) return false;
      chunks.length = word(at + 6);
      const std::uint32_t count = word(at + 8);
      if (chunks.length == 0 || count == 0 || size < 6 + 2 * std::uint64_t{count}) return false;
      chunks.start.resize(count + 1);
      for (std::uint32_t c = 0; c < count; ++c) chunks.start[c + 1] = word(at + 10 + 2 * c);
      found = true;
    }
    at += 4 + size;
  }
  if (!found) return false;
  std::uint64_t at = extraEnd;
  for (const std::uint8_t field : {std::uint8_t{8}, std::uint8_t{16}}) {  // name, comment
    if ((flags & field) == 0) continue;
    while (at < packed.size() && packed[at] != '\0') ++at;
    ++at;
  }
  if ((flags & 2) != 0) at += 2;  // the header's CRC
  chunks.start[0] = at;
  for (std::size_t c = 1; c < chunks.start.size(); ++c) chunks.start[c] += chunks.start[c - 1];
  // The stream's empty final block follows the last chunk, outside the table.
  const std::uint64_t trailer = packed.size() - 8;
  if (chunks.start.back() > trailer) return false;
  chunks.start.back() = trailer;
  chunks.crc = word(trailer) | word(trailer + 2) << 16;
  const std::uint32_t size = word(trailer + 4) | word(trailer + 6) << 16;  // modulo 2^32
  const std::uint64_t before = std::uint64_t{chunks.length} * (chunks.start.size() - 2);
  const std::uint32_t last = size - static_cast<std::uint32_t>(before);
  if (last > chunks.length) return false;
  chunks.inflated = before + last;
  return true;
}

// Inflates chunk `c` of `chunks` into `out`, which has room for exactly what it
// inflates to; false when it inflates to anything else.
bool InflateDictzipChunk(std::string_view packed, const DictzipChunks& chunks, std::size_t c,
                         char* out, std::uint64_t room) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return false;
  const bool last = c + 2 == chunks.start.size();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + chunks.start[c]));
  zs.avail_in = static_cast<uInt>(chunks.start[c + 1] - chunks.start[c]);
  zs.next_out = reinterpret_cast<Bytef*>(out);
  zs.avail_out = static_cast<uInt>(room);
  int rc = inflate(&zs, Z_SYNC_FLUSH);
  bool ok = last ? rc == Z_STREAM_END : rc == Z_OK || rc == Z_BUF_ERROR;
  ok = ok && zs.avail_in == 0 && zs.avail_out == 0;
  if (ok && !last) {
    // Nothing more may come of it.
    char more = 0;
    zs.next_out = reinterpret_cast<Bytef*>(&more);
    zs.avail_out = 1;
    rc = inflate(&zs, Z_SYNC_FLUSH);
    ok = zs.avail_out == 1 && (rc == Z_OK || rc == Z_BUF_ERROR);
  }
  inflateEnd(&zs);
  return ok;
}

// Inflates a dictzip file on `threads` threads (0: one per core), its chunks
// taken in runs; false, `data` left to the inflater of any gzip file (which
// says what is wrong), for a file that is not dictzip, that inflates past
// `limit` or whose chunks or CRC do not add up.
bool InflateDictzip(std::string_view packed, std::string& data, std::uint64_t limit,
                    unsigned threads) {
  DictzipChunks chunks;
  if (!ReadDictzipChunks(packed, chunks) || chunks.inflated > limit) return false;
  data.resize(chunks.inflated);
  constexpr std::size_t kChunksPerRun = 64;
  const std::size_t count = chunks.start.size() - 1;
  struct Run {
    bool ok = false;
    uLong crc = 0;
    std::uint64_t length = 0;
  };
  uLong crc = crc32(0, nullptr, 0);
  const bool whole = MakeInParallelTakeInOrder(
      (count + kChunksPerRun - 1) / kChunksPerRun, threads,
      [&](std::size_t r) {
        Run run;
        run.ok = true;
        run.crc = crc32(0, nullptr, 0);
        for (std::size_t c = r * kChunksPerRun; c < std::min(count, (r + 1) * kChunksPerRun); ++c) {
          const std::uint64_t at = std::uint64_t{chunks.length} * c;
          const std::uint64_t room = std::min<std::uint64_t>(chunks.length, chunks.inflated - at);
          if (!InflateDictzipChunk(packed, chunks, c, data.data() + at, room)) {
            run.ok = false;
            break;
          }
          run.crc = crc32_z(run.crc, reinterpret_cast<const Bytef*>(data.data() + at), room);
          run.length += room;
        }
        return run;
      },
      [&](std::size_t, Run run) {
        if (!run.ok) return false;
        crc = crc32_combine64(crc, run.crc, static_cast<z_off64_t>(run.length));
        return true;
      });
  return whole && crc == chunks.crc;
}

}  // namespace

bool IsDictdInformationKey(std::string_view key) {
  if (key.substr(0, 10) == "00database") return true;
  return key.size() > 3 && key.substr(0, 3) == "00-" &&
         ((key[3] | 0x20) >= 'a' && (key[3] | 0x20) <= 'z');
}

std::string DictdHeadwordLanguage(std::string_view stem) {
  if (stem == "german-english") return "deu";
  if (stem == "english-german") return "eng";
  for (std::string_view prefix : {"freedict-", "fd-"}) {
    if (!stem.starts_with(prefix)) continue;
    const std::string_view pair = stem.substr(prefix.size());
    const auto isCode = [](std::string_view code) {
      return code.size() == 3 &&
             std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    };
    const std::size_t dash = pair.find('-');
    if (dash != std::string_view::npos && isCode(pair.substr(0, dash)) &&
        isCode(pair.substr(dash + 1)))
      return std::string(pair.substr(0, dash));
  }
  return {};
}

// Reads the digits most significant first: "BA" is 1 * 64 + 0 = 64. `value` is left untouched on
// failure.
bool DecodeDictdNumber(std::string_view field, std::uint64_t& value) {
  if (field.empty() || field.size() > 8) return false;  // 8 digits = 48 bits
  std::uint64_t v = 0;
  for (char c : field) {
    const int d = Base64Digit(c);
    if (d < 0) return false;
    v = v * 64 + static_cast<std::uint64_t>(d);
  }
  value = v;
  return true;
}

bool IsDictdKeyWithoutWord(std::string_view key) {
  for (const char c : key) {
    const auto b = static_cast<unsigned char>(c);
    const bool blank = b == ' ' || b == '\t' || b == '\v' || b == '\f' || b == '\r';
    const bool punctuation = (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) ||
                             (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E);
    if (!blank && !punctuation) return false;
  }
  return true;
}

bool ParseDictdIndex(std::string_view text, std::uint64_t dataSize, const std::string& name,
                     std::vector<DictdIndexLine>& lines, std::string& error,
                     std::uint64_t* skippedKeys) {
  lines.clear();
  if (skippedKeys) *skippedKeys = 0;
  unsigned lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const auto fail = [&](const std::string& what) {
      error = name + ":" + std::to_string(lineNo) + ": " + what;
      return false;
    };
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) return fail("expected headword, offset and length");
    // Some indexes carry a fourth field (the original headword); it is ignored.
    std::size_t tab3 = line.find('\t', tab2 + 1);
    if (tab3 == std::string_view::npos) tab3 = line.size();
    DictdIndexLine entry;
    entry.headword = std::string(line.substr(0, tab1));
    entry.line = lineNo;
    if (!DecodeDictdNumber(line.substr(tab1 + 1, tab2 - tab1 - 1), entry.offset))
      return fail("bad offset");
    if (!DecodeDictdNumber(line.substr(tab2 + 1, tab3 - tab2 - 1), entry.length))
      return fail("bad length");
    if (entry.offset > dataSize || entry.length > dataSize - entry.offset)
      return fail("range " + std::to_string(entry.offset) + "+" + std::to_string(entry.length) +
                  " runs past the end of the data (" + std::to_string(dataSize) + " bytes)");
    if (IsDictdKeyWithoutWord(entry.headword)) {
      if (skippedKeys) ++*skippedKeys;
      continue;
    }
    lines.push_back(std::move(entry));
  }
  return true;
}

bool ReadDictdData(const std::string& path, std::string& data, std::string& error,
                   std::uint64_t limit, unsigned threads) {
  std::string raw;
  if (!ReadWholeFile(path, raw, error, std::min(limit, kMaxDictdFile))) return false;
  const bool gzipped = raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0x1F &&
                       static_cast<unsigned char>(raw[1]) == 0x8B;
  if (!gzipped && EndsWith(path, ".dz")) {
    error = path + ": not gzip data, as a .dz file must be";
    return false;
  }
  if (!gzipped) {
    if (raw.size() > limit) {
      error = path + ": larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    data = std::move(raw);
    return true;
  }
  if (InflateDictzip(raw, data, limit, threads)) return true;
  return Gunzip(path, raw, data, error, limit);
}

bool DeclaresUtf8(const std::vector<DictdIndexLine>& lines) {
  for (const DictdIndexLine& line : lines)
    if (line.headword == "00-database-utf8" || line.headword == "00databaseutf8") return true;
  return false;
}

namespace {

// The UTF-8 of each byte from 0x80 on.
const std::array<std::string, 128>& HighBytesInUtf8() {
  static const std::array<std::string, 128> high = [] {
    std::array<std::string, 128> made;
    for (std::size_t b = 0; b < made.size(); ++b)
      document::appendUtf8(document::cp1252ToUnicode(static_cast<std::uint8_t>(0x80 + b)), made[b]);
    return made;
  }();
  return high;
}

}  // namespace

void AppendLatin1AsUtf8(std::string_view latin1, std::string& utf8) {
  const std::array<std::string, 128>& high = HighBytesInUtf8();
  for (const char c : latin1) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b < 0x80)
      utf8 += c;
    else
      utf8 += high[b - 0x80];
  }
}

void Latin1KeysToUtf8(std::vector<DictdIndexLine>& lines) {
  for (DictdIndexLine& line : lines) {
    if (std::none_of(line.headword.begin(), line.headword.end(),
                     [](char c) { return static_cast<std::uint8_t>(c) >= 0x80; }))
      continue;
    std::string key;
    AppendLatin1AsUtf8(line.headword, key);
    line.headword = std::move(key);
  }
}

void Latin1ToUtf8(std::string& data, std::vector<DictdIndexLine>& lines) {
  const std::array<std::string, 128>& high = HighBytesInUtf8();
  // Where the bytes from 0x80 on stand; the text is rewritten in place, from
  // its end, each byte moving by what the bytes before it grew.
  std::vector<std::uint64_t> highAt;
  std::uint64_t i = 0;
  for (; i + 8 <= data.size(); i += 8) {  // eight bytes at a time: most hold none
    std::uint64_t eight = 0;
    std::memcpy(&eight, data.data() + i, 8);
    if ((eight & 0x8080808080808080u) == 0) continue;
    for (std::uint64_t j = i; j < i + 8; ++j)
      if (static_cast<std::uint8_t>(data[j]) >= 0x80) highAt.push_back(j);
  }
  for (; i < data.size(); ++i)
    if (static_cast<std::uint8_t>(data[i]) >= 0x80) highAt.push_back(i);
  // grownBefore[h]: how much the bytes before the h-th of them grow.
  std::vector<std::uint64_t> grownBefore(highAt.size() + 1, 0);
  for (std::size_t h = 0; h < highAt.size(); ++h)
    grownBefore[h + 1] =
        grownBefore[h] + high[static_cast<std::uint8_t>(data[highAt[h]]) - 0x80].size() - 1;
  const std::uint64_t grown = grownBefore.back();
  if (grown != 0) {
    std::uint64_t end = data.size();  // of the bytes not yet moved
    data.resize(data.size() + grown);
    std::uint64_t to = data.size();
    for (std::size_t k = highAt.size(); k-- > 0;) {
      const std::uint64_t at = highAt[k];
      const std::uint64_t plain = end - (at + 1);
      to -= plain;
      std::memmove(data.data() + to, data.data() + at + 1, plain);
      const std::string& utf8 = high[static_cast<std::uint8_t>(data[at]) - 0x80];
      to -= utf8.size();
      std::memcpy(data.data() + to, utf8.data(), utf8.size());
      end = at;
    }
  }
  // Where a point of the text lands: after the growth of the bytes before it.
  const auto where = [&](std::uint64_t point) {
    return point + grownBefore[static_cast<std::size_t>(
                       std::lower_bound(highAt.begin(), highAt.end(), point) - highAt.begin())];
  };
  if (grown != 0) {
    for (DictdIndexLine& line : lines) {
      const std::uint64_t start = where(line.offset);
      line.length = where(line.offset + line.length) - start;
      line.offset = start;
    }
  }
  Latin1KeysToUtf8(lines);
}

bool DictdDatabase::Load(const std::string& indexPath, const std::string& dataPath,
                         std::string& error, unsigned threads, bool keepLatin1) {
  m_latin1 = false;
  if (!ReadDictdData(dataPath, m_data, error, std::uint64_t{1} << 30, threads)) return false;
  std::string index;
  if (!ReadWholeFile(indexPath, index, error)) return false;
  if (!ParseDictdIndex(index, m_data.size(), indexPath, m_index, error, &m_skippedKeys))
    return false;
  if (DeclaresUtf8(m_index)) return true;
  if (keepLatin1) {
    Latin1KeysToUtf8(m_index);
    m_latin1 = true;
  } else {
    Latin1ToUtf8(m_data, m_index);
  }
  return true;
}

}  // namespace veltrix::build
