#pragma once
// dictd databases: an index of "headword TAB offset TAB length" lines whose
// numbers are written in base 64 (A-Z a-z 0-9 + /), and a data file, plain
// or gzip-compressed (.dz), whose byte ranges the index names.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrix::build {

struct DictdIndexLine {
  std::string headword;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  unsigned line = 0;  // 1-based line in the index file
};

// Whether an index key names information about the database rather than a
// headword: dictd's own "00-database-..." and "00database..." entries and
// those a database adds in their manner ("00-gcide-url", "00-web1913-info").
// Their texts belong to the title and copyright documents only.
bool IsDictdInformationKey(std::string_view key);

// The language of a dictd database's headwords, from its name (the index
// file's stem): the first of the language pair of a FreeDict name
// ("freedict-eng-rus", as dictd serves it "fd-eng-rus": "eng"), and the two
// German dictionaries ("german-english": "deu"). Empty for other names: the
// monolingual databases (gcide, wn, jargon ...) are English, as every
// dictionary without a declared language is.
std::string DictdHeadwordLanguage(std::string_view stem);

// Decodes one base-64 number; false on an empty field, a character outside
// the alphabet or a value above 2^48.
bool DecodeDictdNumber(std::string_view field, std::uint64_t& value);

// Parses an index. Every line must hold three TAB-separated fields and name a
// range inside `dataSize`; the first bad line ends the parse with an error
// "NAME:LINE: what". A line whose key no word can be looked up by (empty,
// or only blanks and punctuation, as dictd accepts them) is left out and
// counted in `skippedKeys` when given.
bool ParseDictdIndex(std::string_view text, std::uint64_t dataSize, const std::string& name,
                     std::vector<DictdIndexLine>& lines, std::string& error,
                     std::uint64_t* skippedKeys = nullptr);

// Whether a key holds nothing a word is made of: empty, or only ASCII blanks
// and punctuation.
bool IsDictdKeyWithoutWord(std::string_view key);

// Whether an index declares its text UTF-8 (a "00-database-utf8" key, or
// "00databaseutf8"); without it the text is Latin-1.
bool DeclaresUtf8(const std::vector<DictdIndexLine>& lines);

// Rewrites Latin-1 `data` and the keys of `lines` as UTF-8 and moves each
// line's range to where its bytes went. Bytes 0x80-0x9F, which Latin-1
// leaves to control codes, are read as code page 1252 has them, as the
// dictionaries that hold them mean.
void Latin1ToUtf8(std::string& data, std::vector<DictdIndexLine>& lines);

// Appends Latin-1 `latin1` to `utf8` as Latin1ToUtf8 rewrites it.
void AppendLatin1AsUtf8(std::string_view latin1, std::string& utf8);

// Rewrites the keys of `lines` alone as Latin1ToUtf8 does, their ranges
// left naming the Latin-1 text.
void Latin1KeysToUtf8(std::vector<DictdIndexLine>& lines);

// Reads a data file whole; a name ending in ".dz" (or a file that starts with
// the gzip magic) is inflated, a dictzip file's chunks on `threads` threads (0:
// one per core). Refuses output above `limit` bytes.
bool ReadDictdData(const std::string& path, std::string& data, std::string& error,
                   std::uint64_t limit = std::uint64_t{1} << 30, unsigned threads = 0);

class DictdDatabase {
 public:
  // Reads the database; its keys are UTF-8 afterwards, whichever of the two
  // encodings the index declares, and so is its text but with `keepLatin1`,
  // which leaves a Latin-1 text as it is (Latin1() then tells) rather than
  // rewrite it whole, which would hold it twice.
  // The data file is inflated on `threads` threads (0: one per core).
  bool Load(const std::string& indexPath, const std::string& dataPath, std::string& error,
            unsigned threads = 0, bool keepLatin1 = false);
  // Whether the text was kept in Latin-1 (Load's `keepLatin1`).
  bool Latin1() const { return m_latin1; }
  // Index lines left out for a key without a word.
  std::uint64_t SkippedKeys() const { return m_skippedKeys; }
  const std::vector<DictdIndexLine>& Index() const { return m_index; }
  std::string_view Text(const DictdIndexLine& line) const { return Text(line.offset, line.length); }
  // A range the index names (checked when it was read), as the data file holds it.
  std::string_view Text(std::uint64_t offset, std::uint64_t length) const {
    return std::string_view(m_data).substr(offset, length);
  }
  // The same in UTF-8: a view of the text, or of `converted` where it was kept Latin-1.
  std::string_view Utf8Text(std::uint64_t offset, std::uint64_t length,
                            std::string& converted) const {
    if (!m_latin1) return Text(offset, length);
    converted.clear();
    AppendLatin1AsUtf8(Text(offset, length), converted);
    return converted;
  }
  // Hands the index over; the database holds none afterwards.
  std::vector<DictdIndexLine> TakeIndex() {
    std::vector<DictdIndexLine> lines;
    lines.swap(m_index);
    return lines;
  }
  // Hands the data over (the index lines still name ranges of it); the
  // database holds none afterwards.
  std::string TakeData() {
    std::string data;
    data.swap(m_data);
    return data;
  }

 private:
  std::string m_data;
  std::vector<DictdIndexLine> m_index;
  std::uint64_t m_skippedKeys = 0;
  bool m_latin1 = false;
};

}  // namespace veltrix::build
