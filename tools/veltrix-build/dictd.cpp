#include "tools/veltrix-build/dictd.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "document/cp1252.h"
#include "storage/file.h"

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
  return storage::ReadRegularFile(path, limit, out, error);
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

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
    std::uint64_t size = 0;
    for (std::size_t k = 1; k <= 4; ++k)
      size = (size << 8) | static_cast<unsigned char>(packed[packed.size() - k]);
    data.reserve(std::min({size, limit, std::uint64_t{packed.size()} * 1032}));
  }
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  std::size_t remainingIn = packed.size();
  char chunk[1 << 16];
  int rc = Z_OK;
  while (true) {
    if (zs.avail_in == 0 && remainingIn > 0) {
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
      if (inflateReset(&zs) != Z_OK) break;
      continue;
    }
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
                   std::uint64_t limit) {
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
  return Gunzip(path, raw, data, error, limit);
}

bool DeclaresUtf8(const std::vector<DictdIndexLine>& lines) {
  for (const DictdIndexLine& line : lines)
    if (line.headword == "00-database-utf8" || line.headword == "00databaseutf8") return true;
  return false;
}

void Latin1ToUtf8(std::string& data, std::vector<DictdIndexLine>& lines) {
  const auto convert = [](std::string_view latin1, std::string& out) {
    for (const char c : latin1) {
      const auto b = static_cast<std::uint8_t>(c);
      if (b < 0x80)
        out += c;
      else
        document::appendUtf8(document::cp1252ToUnicode(b), out);
    }
  };
  // Every start and end of a range, in order, and where each lands.
  std::vector<std::uint64_t> points;
  points.reserve(lines.size() * 2);
  for (const DictdIndexLine& line : lines) {
    points.push_back(line.offset);
    points.push_back(line.offset + line.length);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  std::vector<std::uint64_t> moved(points.size());
  std::string out;
  std::uint64_t high = 0;
  for (const char c : data) high += static_cast<std::uint8_t>(c) >= 0x80;
  out.reserve(data.size() + high * 2);
  std::size_t next = 0;
  for (std::uint64_t i = 0; i <= data.size(); ++i) {
    while (next < points.size() && points[next] == i) moved[next++] = out.size();
    if (i == data.size()) break;
    convert(std::string_view(data).substr(i, 1), out);
  }
  const auto where = [&](std::uint64_t point) {
    return moved[static_cast<std::size_t>(
        std::lower_bound(points.begin(), points.end(), point) - points.begin())];
  };
  for (DictdIndexLine& line : lines) {
    const std::uint64_t start = where(line.offset);
    line.length = where(line.offset + line.length) - start;
    line.offset = start;
    std::string key;
    convert(line.headword, key);
    line.headword = std::move(key);
  }
  data = std::move(out);
}

bool DictdDatabase::Load(const std::string& indexPath, const std::string& dataPath,
                         std::string& error) {
  if (!ReadDictdData(dataPath, m_data, error)) return false;
  std::string index;
  if (!ReadWholeFile(indexPath, index, error)) return false;
  if (!ParseDictdIndex(index, m_data.size(), indexPath, m_index, error, &m_skippedKeys))
    return false;
  if (!DeclaresUtf8(m_index)) Latin1ToUtf8(m_data, m_index);
  return true;
}

}  // namespace veltrix::build
