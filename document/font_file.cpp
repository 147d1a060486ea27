#include "document/font_file.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "document/cp1252.h"
#include "storage/coding.h"

namespace veltrix::document {

namespace {

using storage::EncodeBig16;
using storage::EncodeBig32;
using storage::FitsIn;
using storage::ReadBig16;
using storage::ReadBig32;

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint32_t Tag(std::string_view name) {
  return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
         (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kAppleTrueType = Tag("true");
constexpr std::uint32_t kOpenTypeCff = Tag("OTTO");
constexpr std::uint32_t kCmap = Tag("cmap");
constexpr std::uint32_t kHead = Tag("head");
constexpr std::uint32_t kMaxp = Tag("maxp");
// A font has a dozen or two tables; more is damage.
constexpr std::uint16_t kMaxTables = 64;
constexpr std::uint32_t kCheckSumMagic = 0xB1B0AFBA;
constexpr char32_t kPrivateBase = 0xF000;

struct TableRecord {
  std::uint32_t tag = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The table directory, each table inside the file; nothing when it is damaged.
std::optional<std::vector<TableRecord>> ReadDirectory(Bytes font) {
  std::uint32_t version = 0;
  std::uint16_t count = 0;
  if (!ReadBig32(font, 0, version) || !ReadBig16(font, 4, count)) return std::nullopt;
  if (version != kTrueTypeVersion && version != kAppleTrueType && version != kOpenTypeCff)
    return std::nullopt;
  if (count == 0 || count > kMaxTables || !FitsIn(font.size(), 12, std::uint64_t(count) * 16))
    return std::nullopt;
  std::vector<TableRecord> tables;
  tables.reserve(count);
  // Tables do not overlap: together they are never longer than the file,
  // which bounds what a rebuilt font takes.
  std::uint64_t total = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint64_t at = 12 + std::uint64_t(i) * 16;
    TableRecord record;
    ReadBig32(font, at, record.tag);
    ReadBig32(font, at + 8, record.offset);
    ReadBig32(font, at + 12, record.length);
    if (!FitsIn(font.size(), record.offset, record.length)) return std::nullopt;
    total += record.length;
    if (total > font.size()) return std::nullopt;
    for (const TableRecord& other : tables)
      if (other.tag == record.tag) return std::nullopt;
    tables.push_back(record);
  }
  return tables;
}

Bytes TableBytes(Bytes font, const std::vector<TableRecord>& tables, std::uint32_t tag) {
  for (const TableRecord& t : tables)
    if (t.tag == tag) return font.subspan(t.offset, t.length);
  return {};
}

// One Unicode subtable of a cmap table, bounded by the table's end.
class UnicodeMap {
 public:
  // The Unicode subtable Qt draws with: the last one of the records (Qt
  // takes the last charmap FreeType lists as Unicode). Nothing when that
  // one is of a format read by nobody here: the glyphs a text engine would
  // find through it are then unknown.
  static std::optional<UnicodeMap> Find(Bytes cmap) {
    std::uint16_t count = 0;
    if (!ReadBig16(cmap, 2, count) || !FitsIn(cmap.size(), 4, std::uint64_t(count) * 8))
      return std::nullopt;
    for (std::uint32_t i = count; i-- > 0;) {
      const std::uint64_t at = 4 + std::uint64_t(i) * 8;
      std::uint16_t platform = 0;
      std::uint16_t encoding = 0;
      std::uint32_t offset = 0;
      ReadBig16(cmap, at, platform);
      ReadBig16(cmap, at + 2, encoding);
      ReadBig32(cmap, at + 4, offset);
      const bool unicode = (platform == 0 && encoding != 5) || (platform == 2 && encoding == 1) ||
                           (platform == 3 && (encoding == 1 || encoding == 10));
      if (!unicode) continue;
      if (offset >= cmap.size()) return std::nullopt;
      UnicodeMap map(cmap.subspan(offset));
      if (!map.valid()) return std::nullopt;
      return map;
    }
    return std::nullopt;
  }

  std::uint16_t glyph(char32_t c) const {
    return m_format == 4 ? glyph4(c) : glyph12(c);
  }

 private:
  explicit UnicodeMap(Bytes sub) : m_sub(sub) {
    std::uint16_t format = 0;
    if (!ReadBig16(sub, 0, format)) return;
    if (format == 4) {
      std::uint16_t segCountX2 = 0;
      if (!ReadBig16(sub, 6, segCountX2) || segCountX2 == 0 || segCountX2 % 2 != 0) return;
      // endCode[], a pad, startCode[], idDelta[], idRangeOffset[]
      if (!FitsIn(sub.size(), 16, std::uint64_t(segCountX2) * 4)) return;
      m_count = segCountX2 / 2u;
      m_format = 4;
    } else if (format == 12) {
      std::uint32_t groups = 0;
      if (!ReadBig32(sub, 12, groups) || groups > (sub.size() - 16) / 12) return;
      m_count = groups;
      m_format = 12;
    }
  }

  bool valid() const { return m_format != 0; }

  std::uint16_t glyph4(char32_t c) const {
    if (c > 0xFFFF) return 0;
    const std::uint64_t ends = 14;
    const std::uint64_t starts = 16 + std::uint64_t(m_count) * 2;
    const std::uint64_t deltas = starts + std::uint64_t(m_count) * 2;
    const std::uint64_t ranges = deltas + std::uint64_t(m_count) * 2;
    // The first segment whose end is at or past c (the ends ascend).
    std::uint32_t lo = 0;
    std::uint32_t hi = m_count;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      std::uint16_t end = 0;
      ReadBig16(m_sub, ends + std::uint64_t(mid) * 2, end);
      if (end < c) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == m_count) return 0;
    std::uint16_t start = 0;
    std::uint16_t delta = 0;
    std::uint16_t rangeOffset = 0;
    const std::uint64_t rangeAt = ranges + std::uint64_t(lo) * 2;
    ReadBig16(m_sub, starts + std::uint64_t(lo) * 2, start);
    ReadBig16(m_sub, deltas + std::uint64_t(lo) * 2, delta);
    ReadBig16(m_sub, rangeAt, rangeOffset);
    if (c < start) return 0;
    if (rangeOffset == 0) return static_cast<std::uint16_t>(c + delta);
    std::uint16_t g = 0;
    if (!ReadBig16(m_sub, rangeAt + rangeOffset + std::uint64_t(c - start) * 2, g)) return 0;
    return g == 0 ? 0 : static_cast<std::uint16_t>(g + delta);
  }

  std::uint16_t glyph12(char32_t c) const {
    // The first group whose end is at or past c (the groups ascend).
    std::uint32_t lo = 0;
    std::uint32_t hi = m_count;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      std::uint32_t end = 0;
      ReadBig32(m_sub, 16 + std::uint64_t(mid) * 12 + 4, end);
      if (end < c) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo == m_count) return 0;
    std::uint32_t start = 0;
    std::uint32_t first = 0;
    ReadBig32(m_sub, 16 + std::uint64_t(lo) * 12, start);
    ReadBig32(m_sub, 16 + std::uint64_t(lo) * 12 + 8, first);
    if (c < start) return 0;
    const std::uint64_t g = std::uint64_t(first) + (c - start);
    return g > 0xFFFF ? 0 : static_cast<std::uint16_t>(g);
  }

  Bytes m_sub;
  std::uint32_t m_count = 0;
  std::uint16_t m_format = 0;
};

using Mapping = std::pair<std::uint16_t, std::uint16_t>;  // code point, glyph

// Runs of consecutive code points mapped to consecutive glyphs.
struct Run {
  std::uint16_t first;
  std::uint16_t last;
  std::uint16_t glyph;  // of the first
};

std::vector<Run> Runs(const std::vector<Mapping>& mappings) {
  std::vector<Run> runs;
  for (const auto& [c, g] : mappings) {
    if (!runs.empty() && runs.back().last + 1 == c &&
        runs.back().glyph + (c - runs.back().first) == g) {
      runs.back().last = c;
    } else {
      runs.push_back({c, c, g});
    }
  }
  return runs;
}

// The cmap table the reader loads, of two subtables:
// - (0, 4), format 12: the file's own map. FreeType's automatic hinter and
//   fontconfig take the full-repertoire subtable, so glyphs are hinted and
//   fonts matched exactly as from the file;
// - (3, 1), format 4: `letters`, the last Unicode subtable, which Qt draws
//   with and from which its PDF writer names each glyph.
// Both ascend by code point, none at U+FFFF.
std::vector<std::uint8_t> BuildCmap(const std::vector<Mapping>& file,
                                    const std::vector<Mapping>& letters) {
  const std::vector<Run> groups = Runs(file);
  std::vector<Run> segments = Runs(letters);
  segments.push_back({0xFFFF, 0xFFFF, 0});  // the closing segment, to glyph 0
  const auto segCount = static_cast<std::uint16_t>(segments.size());
  std::uint16_t searchRange = 2;
  std::uint16_t entrySelector = 0;
  while (searchRange * 2 <= segCount * 2) {
    searchRange = static_cast<std::uint16_t>(searchRange * 2);
    ++entrySelector;
  }
  const std::size_t length12 = 16 + groups.size() * 12;
  const std::size_t length4 = 16 + std::size_t(segCount) * 8;
  const std::size_t at12 = 20;
  const std::size_t at4 = at12 + length12;
  std::vector<std::uint8_t> out(at4 + length4, 0);
  std::uint8_t* p = out.data();
  EncodeBig16(p + 2, 2);  // version 0, two encoding records
  EncodeBig16(p + 4, 0);
  EncodeBig16(p + 6, 4);
  EncodeBig32(p + 8, static_cast<std::uint32_t>(at12));
  EncodeBig16(p + 12, 3);
  EncodeBig16(p + 14, 1);
  EncodeBig32(p + 16, static_cast<std::uint32_t>(at4));

  std::uint8_t* f = p + at12;
  EncodeBig16(f, 12);
  EncodeBig32(f + 4, static_cast<std::uint32_t>(length12));
  EncodeBig32(f + 12, static_cast<std::uint32_t>(groups.size()));
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EncodeBig32(f + 16 + i * 12, groups[i].first);
    EncodeBig32(f + 20 + i * 12, groups[i].last);
    EncodeBig32(f + 24 + i * 12, groups[i].glyph);
  }

  std::uint8_t* s = p + at4;
  EncodeBig16(s, 4);
  EncodeBig16(s + 2, static_cast<std::uint16_t>(length4));
  EncodeBig16(s + 6, static_cast<std::uint16_t>(segCount * 2));
  EncodeBig16(s + 8, searchRange);
  EncodeBig16(s + 10, entrySelector);
  EncodeBig16(s + 12, static_cast<std::uint16_t>(segCount * 2 - searchRange));
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // idRangeOffset stays 0: glyph = code point + delta, modulo 65536.
    const auto delta = static_cast<std::uint16_t>(segments[i].glyph - segments[i].first);
    EncodeBig16(s + 14 + i * 2, segments[i].last);
    EncodeBig16(s + 16 + (segCount + i) * 2, segments[i].first);
    EncodeBig16(s + 16 + (2 * segCount + i) * 2, delta);
  }
  return out;
}

std::uint32_t CheckSum(Bytes table) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = (word << 8) | (i + k < table.size() ? table[i + k] : 0u);
    sum += word;
  }
  return sum;
}

// The font with its cmap table replaced, tables in their order, each
// starting on four bytes, with the checksums a font carries.
std::vector<std::uint8_t> Rebuild(Bytes font, const std::vector<TableRecord>& tables,
                                  const std::vector<std::uint8_t>& cmap) {
  const auto count = static_cast<std::uint16_t>(tables.size());
  std::size_t size = 12 + std::size_t(count) * 16;
  for (const TableRecord& t : tables)
    size += ((t.tag == kCmap ? cmap.size() : t.length) + 3) & ~std::size_t(3);
  std::vector<std::uint8_t> out(size, 0);
  std::copy_n(font.begin(), 4, out.begin());  // the version
  std::uint16_t searchRange = 16;
  std::uint16_t entrySelector = 0;
  while (searchRange * 2 <= count * 16) {
    searchRange = static_cast<std::uint16_t>(searchRange * 2);
    ++entrySelector;
  }
  EncodeBig16(out.data() + 4, count);
  EncodeBig16(out.data() + 6, searchRange);
  EncodeBig16(out.data() + 8, entrySelector);
  EncodeBig16(out.data() + 10, static_cast<std::uint16_t>(count * 16 - searchRange));
  std::size_t at = 12 + std::size_t(count) * 16;
  std::size_t headAt = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const TableRecord& t = tables[i];
    const Bytes data = t.tag == kCmap ? Bytes(cmap) : font.subspan(t.offset, t.length);
    std::copy(data.begin(), data.end(), out.begin() + std::ptrdiff_t(at));
    if (t.tag == kHead && data.size() >= 12) {
      headAt = at;
      EncodeBig32(out.data() + at + 8, 0);  // checkSumAdjustment, set below
    }
    std::uint8_t* record = out.data() + 12 + std::size_t(i) * 16;
    EncodeBig32(record, t.tag);
    EncodeBig32(record + 4, CheckSum(Bytes(out).subspan(at, data.size())));
    EncodeBig32(record + 8, static_cast<std::uint32_t>(at));
    EncodeBig32(record + 12, static_cast<std::uint32_t>(data.size()));
    at += (data.size() + 3) & ~std::size_t(3);
  }
  if (headAt != 0) EncodeBig32(out.data() + headAt + 8, kCheckSumMagic - CheckSum(out));
  return out;
}

}  // namespace

std::uint16_t UnicodeGlyph(std::span<const std::uint8_t> font, char32_t codePoint) {
  if (font.size() > kMaxFaceFontBytes || codePoint > 0xFFFF) return 0;
  const auto tables = ReadDirectory(font);
  if (!tables) return 0;
  const auto map = UnicodeMap::Find(TableBytes(font, *tables, kCmap));
  return map ? map->glyph(codePoint) : 0;
}

std::optional<std::vector<std::uint8_t>> WithLetterCharacterMap(
    GlyphFace face, std::span<const std::uint8_t> font) {
  if (font.size() > kMaxFaceFontBytes) return std::nullopt;
  const auto tables = ReadDirectory(font);
  if (!tables) return std::nullopt;
  const auto map = UnicodeMap::Find(TableBytes(font, *tables, kCmap));
  if (!map) return std::nullopt;
  // Glyph ids past the font's glyph count are damage, mapped by nobody.
  std::uint16_t glyphCount = 0xFFFF;
  const Bytes maxp = TableBytes(font, *tables, kMaxp);
  if (!maxp.empty() && !ReadBig16(maxp, 4, glyphCount)) return std::nullopt;

  std::array<std::uint16_t, 256> glyphOf{};
  bool any = false;
  for (int byte = 0; byte < 256; ++byte) {
    const std::uint16_t g = map->glyph(kPrivateBase + char32_t(byte));
    if (g != 0 && g < glyphCount) {
      glyphOf[std::size_t(byte)] = g;
      any = true;
    }
  }
  if (!any) return std::nullopt;

  std::vector<Mapping> mappings;
  std::vector<bool> taken(0x10000, false);
  const auto add = [&](char32_t c, std::uint16_t g) {
    if (c == 0 || c >= 0xFFFF || taken[c]) return;
    taken[c] = true;
    mappings.emplace_back(static_cast<std::uint16_t>(c), g);
  };
  for (int byte = 0; byte < 256; ++byte)
    if (glyphOf[std::size_t(byte)]) add(kPrivateBase + char32_t(byte), glyphOf[std::size_t(byte)]);
  // The glyph rows' letters first, so that a letter is never the code-page
  // character of another byte (é is 0xC9 in QVN Pronunciation1; 0xE9 is ɛ).
  for (int byte = 0; byte < 256; ++byte) {
    const GlyphEntry* entry = EntryForByte(face, static_cast<std::uint8_t>(byte));
    if (entry && entry->text.size() == 1 && glyphOf[std::size_t(byte)])
      add(entry->text.front(), glyphOf[std::size_t(byte)]);
  }
  for (int byte = 0x20; byte < 256; ++byte) {
    const std::uint16_t g = glyphOf[std::size_t(byte)];
    if (!g || EntryForByte(face, static_cast<std::uint8_t>(byte))) continue;
    const char32_t c = cp1252ToUnicode(static_cast<std::uint8_t>(byte));
    if (c >= 0x20 && (c < 0x7F || c >= 0xA0) && map->glyph(c) == g) add(c, g);
  }
  std::sort(mappings.begin(), mappings.end());
  std::vector<Mapping> file;
  for (char32_t c = 1; c < 0xFFFF; ++c) {
    const std::uint16_t g = map->glyph(c);
    if (g != 0 && g < glyphCount) file.emplace_back(static_cast<std::uint16_t>(c), g);
  }
  return Rebuild(font, *tables, BuildCmap(file, mappings));
}

}  // namespace veltrix::document
