#include "tools/veltrix-build/dictd_headwords.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "document/cp1252.h"
#include "search/word_list.h"
#include "tools/veltrix-build/dictd_notation.h"
#include "tools/veltrix-build/house_style.h"
#include "tools/veltrix-build/parallel.h"

namespace veltrix::build {

using notation::IsAsciiLetter;
using notation::ToValidUtf8;

std::string DictdMatchKey(std::string_view utf8) {
  std::string out;
  bool blank = false;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    std::size_t n = document::decodeUtf8(utf8.substr(i), c);
    if (n == 0) {
      c = document::cp1252ToUnicode(static_cast<std::uint8_t>(utf8[i]));
      n = 1;
    }
    i += n;
    if (c == '\'' || c == '"' || c == '`' || c == '*' || c == 0xB4 || c == 0xB7 || c == 0x2CB ||
        (c >= 0x300 && c < 0x370))
      continue;
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    std::uint8_t byte = 0;
    if (c == 0xC6 || c == 0xE6)
      out += "AE";
    else if (c == 0x152 || c == 0x153)
      out += "OE";
    else if (c == 0xDF)
      out += "SS";
    else if (document::unicodeToCp1252(c, byte))
      out += static_cast<char>(search::FoldTableUpper[byte]);
    else
      document::appendUtf8(c, out);
  }
  return out;
}

namespace {

// The index spells an accented vowel with an apostrophe before it ("Linn'e",
// "r'egime"); an apostrophe after a word's first letter ("o'er") or before
// anything else ("Adam's") is one.
std::string IndexSpellingInLetters(std::string_view key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const bool afterLetter = i >= 2 && IsAsciiLetter(static_cast<unsigned char>(key[i - 1])) &&
                             IsAsciiLetter(static_cast<unsigned char>(key[i - 2]));
    if (key[i] == '\'' && afterLetter && i + 1 < key.size()) {
      const std::string code = GcideCode(std::string("'") + key[i + 1]);
      if (!code.empty() &&
          std::string_view("aeiouAEIOU").find(key[i + 1]) != std::string_view::npos) {
        out += code;
        ++i;
        continue;
      }
    }
    out += key[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> DictdMentionedKeys(std::string_view definition,
                                            const std::vector<std::string>& keys) {
  // Punctuation counts as a blank: "E. diadema" names the key "E diadema".
  const auto blanked = [](std::string s) {
    for (char& c : s)
      if (std::string_view("\n\r{}.,;:()[]").find(c) != std::string_view::npos) c = ' ';
    return s;
  };
  const std::string folded = DictdMatchKey(blanked(ReplaceGcideCodes(ToValidUtf8(definition))));
  const auto wordByte = [](unsigned char c) { return std::isalnum(c) || c >= 0x80; };
  std::vector<std::string> named;
  for (const std::string& key : keys) {
    // A key with a run of blanks or a blank at an end ("As   as") is a
    // mangled one, whatever its words.
    if (key.empty() || key.front() == ' ' || key.back() == ' ' ||
        key.find("  ") != std::string::npos)
      continue;
    const std::string k = DictdMatchKey(blanked(key));
    if (k.empty()) continue;
    for (std::size_t at = folded.find(k); at != std::string::npos; at = folded.find(k, at + 1)) {
      const bool before = at > 0 && wordByte(static_cast<unsigned char>(folded[at - 1]));
      const std::size_t after = at + k.size();
      if (!before &&
          !(after < folded.size() && wordByte(static_cast<unsigned char>(folded[after])))) {
        named.push_back(key);
        break;
      }
    }
  }
  return named;
}

namespace {
// The match keys of the spellings on the entries' headword lines, each true
// when it is some entry's headword proper.
using HeadSpellings = std::unordered_map<std::string, bool>;

// The headwords of the entries `first + begin` to `first + end` (see
// ChooseDictdHeadwords), what became of their keys added to `counts`.
void ChooseDictdHeadwordsOf(std::vector<Entry>& entries, std::size_t first,
                            const std::vector<DictdForms>& forms, const HeadSpellings& heads,
                            std::size_t begin, std::size_t end, DictdHeadwordCounts& counts);
}  // namespace

void ChooseDictdHeadwords(std::vector<Entry>& entries, std::size_t first,
                          const std::vector<DictdForms>& forms, DictdHeadwordCounts& counts,
                          unsigned threads) {
  // Every spelling some entry has on its headword line, true for those that are
  // a headword proper. Their keys are made on several threads, a run of
  // entries at a time.
  HeadSpellings heads;
  constexpr std::size_t kRun = 1024;
  heads.reserve(forms.size());
  MakeInParallelTakeInOrder(
      (forms.size() + kRun - 1) / kRun, threads,
      [&](std::size_t r) {
        std::vector<std::string> keys;  // of each entry's heads, its headword proper first
        for (std::size_t k = r * kRun; k < std::min(forms.size(), (r + 1) * kRun); ++k)
          for (const std::string& h : forms[k].heads) keys.push_back(DictdMatchKey(h));
        return keys;
      },
      [&](std::size_t r, std::vector<std::string> keys) {
        std::size_t at = 0;
        for (std::size_t k = r * kRun; k < std::min(forms.size(), (r + 1) * kRun); ++k) {
          for (std::size_t h = 0; h < forms[k].heads.size(); ++h) {
            const bool headwordProper = h == 0;
            heads.try_emplace(std::move(keys[at++]), false).first->second |= headwordProper;
          }
        }
        return true;
      });
  // The entries are chosen for in runs on several threads, each run counting
  // on its own; the counts are added in run order.
  const std::size_t count =
      std::min(forms.size(), entries.size() - std::min(entries.size(), first));
  MakeInParallelTakeInOrder(
      (count + kRun - 1) / kRun, threads,
      [&](std::size_t r) {
        DictdHeadwordCounts run;
        ChooseDictdHeadwordsOf(entries, first, forms, heads, r * kRun,
                               std::min(count, (r + 1) * kRun), run);
        return run;
      },
      [&](std::size_t, const DictdHeadwordCounts& c) {
        static_assert(sizeof(DictdHeadwordCounts) == 13 * sizeof(std::uint64_t),
                      "every count is added below");
        counts.keys += c.keys;
        counts.information += c.information;
        counts.ownForms += c.ownForms;
        counts.alternates += c.alternates;
        counts.inflections += c.inflections;
        counts.phrases += c.phrases;
        counts.mentions += c.mentions;
        counts.unmatched += c.unmatched;
        counts.sole += c.sole;
        counts.dropped += c.dropped;
        counts.plainSpellings += c.plainSpellings;
        counts.fragments += c.fragments;
        counts.skippedKeys += c.skippedKeys;
        return true;
      });
}

namespace {

void ChooseDictdHeadwordsOf(std::vector<Entry>& entries, std::size_t first,
                            const std::vector<DictdForms>& forms, const HeadSpellings& heads,
                            std::size_t begin, std::size_t end, DictdHeadwordCounts& counts) {
  std::vector<std::string> headKeys, inflectionKeys, phraseKeys;
  const auto keysOf = [](const std::vector<std::string>& list, std::vector<std::string>& keys) {
    keys.clear();
    for (const std::string& form : list) keys.push_back(DictdMatchKey(form));
  };
  const auto find = [](const std::vector<std::string>& list, const std::vector<std::string>& keys,
                       const std::string& key) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &list[i];
    return static_cast<const std::string*>(nullptr);
  };
  TextStats ignored;
  const auto folded = [&](std::string_view utf8) {
    std::string s = ToCp1252(utf8, ignored);
    for (char& c : s) c = static_cast<char>(search::FoldTableUpper[static_cast<std::uint8_t>(c)]);
    return s;
  };
  for (std::size_t k = begin; k < end; ++k) {
    Entry& entry = entries[first + k];
    const DictdForms& f = forms[k];
    keysOf(f.heads, headKeys);
    keysOf(f.inflections, inflectionKeys);
    keysOf(f.phrases, phraseKeys);
    const std::string ownProper = headKeys.empty() ? std::string() : headKeys.front();
    // An alternate spelling that is another entry's headword proper leads there.
    const auto shadowedAlternate = [&](const std::string& key) {
      const auto it = heads.find(key);
      return key != ownProper && it != heads.end() && it->second;
    };
    std::vector<std::string> keys = std::move(entry.headwords);
    std::vector<std::string>& out = entry.headwords;
    out.clear();
    const auto add = [&out](const std::string& word) {
      if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(word);
    };
    for (std::size_t h = 0; h < f.heads.size(); ++h)
      if (h == 0 || !shadowedAlternate(headKeys[h])) add(f.heads[h]);
    std::vector<std::pair<std::string, std::uint64_t*>> shadowed;  // each with its count
    for (const std::string& key : keys) {
      ++counts.keys;
      const std::string match = DictdMatchKey(key);
      const auto drop = [&](std::uint64_t& kind) {
        ++kind;
        shadowed.emplace_back(key, &kind);
      };
      if (const std::string* form = find(f.heads, headKeys, match)) {
        if (shadowedAlternate(match)) {
          drop(counts.dropped);
          continue;
        }
        ++(match == ownProper ? counts.ownForms : counts.alternates);
        // A spelling the reader's folding does not equate with the form
        // ("AEsculapius" for "Æsculapius") stays as a way in; the index's
        // apostrophe before an accented letter ("Caf'e") is not part of it.
        std::string plain = key;
        if (form->find('\'') == std::string::npos)
          plain.erase(std::remove(plain.begin(), plain.end(), '\''), plain.end());
        if (folded(plain) != folded(*form) &&
            std::find(out.begin(), out.end(), plain) == out.end()) {
          ++counts.plainSpellings;
          add(plain);
        }
        continue;
      }
      // Everything else leads here only while no entry has it on its headword line.
      if (heads.count(match) != 0) {
        drop(counts.dropped);
        continue;
      }
      if (const std::string* form = find(f.inflections, inflectionKeys, match)) {
        ++counts.inflections;
        add(*form);
      } else if (const std::string* phrase = find(f.phrases, phraseKeys, match)) {
        ++counts.phrases;
        add(*phrase);
      } else if (std::find(f.mentioned.begin(), f.mentioned.end(), key) != f.mentioned.end()) {
        ++counts.mentions;
        add(IndexSpellingInLetters(key));
      } else {
        drop(counts.unmatched);
      }
    }
    // An entry is never left without a way in.
    if (out.empty()) {
      for (const auto& [key, kind] : shadowed) {
        add(IndexSpellingInLetters(key));
        --*kind;
        ++counts.sole;
      }
    }
  }
}

}  // namespace

}  // namespace veltrix::build
