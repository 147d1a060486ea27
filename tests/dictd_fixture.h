#pragma once
// dictd databases for tests, built in code: the index's base-64 numbers, the
// index and data of a list of definitions, gzip data as a .dz holds it (a
// plain member, or dictzip's chunks).

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace veltrix::testing {

inline std::string DictdNumber(std::uint64_t v) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  do {
    out.insert(out.begin(), kAlphabet[v % 64]);
    v /= 64;
  } while (v != 0);
  return out;
}

// `text` as one gzip member; empty when zlib fails.
inline std::vector<std::uint8_t> Gzip(const std::string& text) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(text.size())) + 64);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const bool done = deflate(&zs, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? zs.total_out : 0);
  deflateEnd(&zs);
  return out;
}

// `text` as dictzip writes it: one gzip member whose header's extra field
// holds the "RA" table of chunks of `chunk` bytes, each deflated to a full
// flush, and the stream's empty final block after the last chunk.
inline std::vector<std::uint8_t> Dictzip(const std::string& text, std::uint16_t chunk) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<std::vector<std::uint8_t>> pieces;
  const auto deflated = [&](const char* in, std::size_t size, int flush) {
    std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(size)) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    zs.avail_in = static_cast<uInt>(size);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, flush);
    out.resize(out.size() - zs.avail_out);
    return out;
  };
  for (std::size_t at = 0; at < text.size(); at += chunk)
    pieces.push_back(
        deflated(text.data() + at, std::min<std::size_t>(chunk, text.size() - at), Z_FULL_FLUSH));
  const std::vector<std::uint8_t> last = deflated(nullptr, 0, Z_FINISH);
  deflateEnd(&zs);
  std::vector<std::uint8_t> out = {0x1F, 0x8B, 8, 4 | 8, 0, 0, 0, 0, 2, 3};
  const auto put16 = [&](std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put16(4 + 6 + 2 * pieces.size());
  out.push_back('R');
  out.push_back('A');
  put16(6 + 2 * pieces.size());
  put16(1);
  put16(chunk);
  put16(pieces.size());
  for (const auto& piece : pieces) put16(piece.size());
  for (const char c : std::string("test.dict")) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(0);
  for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  out.insert(out.end(), last.begin(), last.end());
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
  put16(crc & 0xFFFF);
  put16(crc >> 16);
  put16(text.size() & 0xFFFF);
  put16((text.size() >> 16) & 0xFFFF);
  return out;
}

// A dictd database: its index and its definitions.
struct DictdFixture {
  std::string index;
  std::string data;
};

using DictdDefinitions = std::vector<std::pair<std::vector<std::string>, std::string>>;

// The database of `definitions`, each with the index keys that name it; the
// index lines are in key order, those of one key in the definitions' order.
inline DictdFixture DictdOf(const DictdDefinitions& definitions) {
  DictdFixture f;
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& [keys, text] : definitions) {
    const std::uint64_t offset = f.data.size();
    f.data += text;
    for (const std::string& k : keys)
      lines.emplace_back(k,
                         k + "\t" + DictdNumber(offset) + "\t" + DictdNumber(text.size()) + "\n");
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& line : lines) f.index += line.second;
  return f;
}

// Writes a database as STEM.index and STEM.dict in `dir`.
inline void WriteDictd(const std::filesystem::path& dir, const DictdFixture& f,
                       const std::string& stem = "test") {
  std::ofstream(dir / (stem + ".index"), std::ios::binary) << f.index;
  std::ofstream(dir / (stem + ".dict"), std::ios::binary) << f.data;
}

// A small installed database titled "Test Words" (its whales, Narwhal and
// Porpoise, as GCIDE writes them), as DIR/words.index and DIR/words.dict;
// DIR is made.
inline void WriteTestWords(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  WriteDictd(dir,
             DictdOf({
                 {{"00-database-short"}, "00-database-short\n     Test Words\n"},
                 {{"Narwhal"}, "Narwhal \\Nar\"whal\\, n.\n   A whale with one long tusk.\n"},
                 {{"Porpoise"}, "Porpoise \\Por\"poise\\, n.\n   A small whale.\n"},
             }),
             "words");
}

}  // namespace veltrix::testing
