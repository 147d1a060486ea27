#pragma once
// dictd databases for tests, built in code: the index's base-64 numbers, the
// index and data of a list of definitions, gzip data as a .dz holds it.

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
