#include "tools/veltrix-build/build_phases.h"

#include <malloc.h>

#include <algorithm>
#include <optional>

#include "document/hot_spots.h"
#include "document/restart_table.h"
#include "document/tmz_writer.h"
#include "search/query_marking.h"
#include "search/word_list.h"
#include "storage/compress.h"
#include "storage/data_files.h"
#include "tools/veltrix-build/dictd_entry.h"
#include "tools/veltrix-build/parallel.h"

namespace veltrix::build {

namespace {

constexpr std::size_t kMaxPhraseWords = 6;

// The key a headword is found under in entry text: folded for searching, cut
// before a qualifier in parentheses, without trailing blanks and full stops.
std::string OccurrenceKey(std::string_view headword) {
  std::string key;
  for (char c : headword) {
    if (c == '(') break;
    key += static_cast<char>(search::FoldTableSearch[static_cast<std::uint8_t>(c)]);
  }
  while (!key.empty() && (key.back() == ' ' || key.back() == '.')) key.pop_back();
  return key;
}

// A hash table of strings that lie elsewhere (they must outlive it): open
// addressing in one array, so that a look-up costs one or two cache lines
// instead of a walk along a chain of nodes.
template <typename Value>
class FlatKeyTable {
 public:
  explicit FlatKeyTable(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    m_slots.assign(capacity, Slot{});
    m_mask = capacity - 1;
  }
  // The value stored under `key`, a default one added when it is new.
  Value& operator[](std::string_view key) {
    const std::uint64_t h = std::hash<std::string_view>{}(key);
    for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
      Slot& s = m_slots[i];
      if (s.index == 0) {
        if ((m_keys.size() + 1) * 2 > m_slots.size()) {
          Grow();
          return (*this)[key];
        }
        m_keys.push_back(key);
        m_values.emplace_back();
        s = {static_cast<std::uint32_t>(h >> 32), static_cast<std::uint32_t>(m_keys.size())};
        return m_values.back();
      }
      if (s.tag == static_cast<std::uint32_t>(h >> 32) && m_keys[s.index - 1] == key)
        return m_values[s.index - 1];
    }
  }
  const Value* Find(std::string_view key) const {
    const std::uint64_t h = std::hash<std::string_view>{}(key);
    for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
      const Slot& s = m_slots[i];
      if (s.index == 0) return nullptr;
      if (s.tag == static_cast<std::uint32_t>(h >> 32) && m_keys[s.index - 1] == key)
        return &m_values[s.index - 1];
    }
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;    // high half of the key's hash
    std::uint32_t index = 0;  // 1 + index into m_keys; 0: empty
  };
  void Grow() {
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    m_mask = m_slots.size() - 1;
    for (std::uint32_t k = 0; k < m_keys.size(); ++k) {
      const std::uint64_t h = std::hash<std::string_view>{}(m_keys[k]);
      std::size_t i = h & m_mask;
      while (m_slots[i].index != 0) i = (i + 1) & m_mask;
      m_slots[i] = {static_cast<std::uint32_t>(h >> 32), k + 1};
    }
  }
  std::vector<Slot> m_slots;
  std::size_t m_mask = 0;
  std::vector<std::string_view> m_keys;
  std::vector<Value> m_values;
};

// Finds the occurrence keys named in entry text: every word, and every phrase
// of two to six words, that equals a key, scanning words as query marking
// does. A phrase is looked up only when its first word begins some key of
// several words and its last word ends one, which spares most look-ups.
class PhraseScanner {
 public:
  // `keys[g]` is the key of group g (not empty); the strings must outlive the scanner.
  explicit PhraseScanner(const std::vector<std::string_view>& keys)
      : m_words(keys.size()), m_phrases(keys.size() / 4) {
    // Words never hold a blank, so a phrase that equals a key has the key's
    // words; should a blank ever be a word byte, every phrase is looked up.
    m_everyPhrase = IsWordByte(' ');
    for (std::uint32_t g = 0; g < keys.size(); ++g) {
      const std::string_view key = keys[g];
      m_longestKey = std::max(m_longestKey, key.size());
      const std::size_t first = key.find(' ');
      if (first == std::string_view::npos) {
        m_words[key].group = g;
        continue;
      }
      m_phrases[key] = g;
      m_words[key.substr(0, first)].flags |= kBeginsPhrase;
      m_words[key.substr(key.rfind(' ') + 1)].flags |= kEndsPhrase;
    }
  }

  // Appends the group of every key named in `text` to `found` (repeats included).
  void Scan(std::string_view text, std::vector<std::uint32_t>& found) const {
    Window window;
    std::string word;
    std::size_t i = 0;
    while (i < text.size()) {
      const auto b = static_cast<std::uint8_t>(text[i]);
      if (!search::IsMarkWordCharacter(b)) {
        ++i;
        continue;
      }
      if (b == '-') ++i;
      word.clear();
      while (i < text.size() && IsWordByte(static_cast<std::uint8_t>(text[i]))) {
        const auto c = static_cast<std::uint8_t>(text[i]);
        if (c != 0x95 && c != 0xBF) word += static_cast<char>(search::FoldTableSearch[c]);
        ++i;
      }
      while (!word.empty() && (word.back() == '-' || word.back() == '.')) word.pop_back();
      Add(word, window, found);
    }
  }

  // The same over UTF-8 text, its words read as query marking reads them
  // for a UTF-8 word list.
  void ScanUnicode(std::string_view utf8, std::vector<std::uint32_t>& found) const {
    Window window;
    for (const search::UnicodeWord& w : search::UnicodeWords(utf8)) Add(w.folded, window, found);
  }

 private:
  // The last words, folded, joined by blanks.
  struct Window {
    std::string text;
    std::vector<std::size_t> wordStarts;  // where each of them starts in `text`
    std::vector<std::uint8_t> wordFlags;  // their kBeginsPhrase and kEndsPhrase bits
  };

  // Takes the next word of the text: the keys it and the phrases it ends name.
  void Add(std::string_view word, Window& w, std::vector<std::uint32_t>& found) const {
    std::string& window = w.text;
    std::vector<std::size_t>& wordStarts = w.wordStarts;
    std::vector<std::uint8_t>& wordFlags = w.wordFlags;
    if (wordStarts.size() == kMaxPhraseWords) {
      const std::size_t drop = wordStarts[1];
      window.erase(0, drop);
      wordStarts.erase(wordStarts.begin());
      wordFlags.erase(wordFlags.begin());
      for (std::size_t& s : wordStarts) s -= drop;
    }
    if (!window.empty()) window += ' ';
    wordStarts.push_back(window.size());
    window += word;
    const WordInfo* info = word.size() <= m_longestKey ? m_words.Find(word) : nullptr;
    wordFlags.push_back(info ? info->flags : 0);
    if (info && info->group != kNoGroup) found.push_back(info->group);
    if (!m_everyPhrase && (!info || !(info->flags & kEndsPhrase))) return;
    for (std::size_t k = 2; k <= wordStarts.size(); ++k) {
      const std::size_t first = wordStarts.size() - k;
      const std::string_view phrase = std::string_view(window).substr(wordStarts[first]);
      if (phrase.size() > m_longestKey) break;
      if (!m_everyPhrase && !(wordFlags[first] & kBeginsPhrase)) continue;
      if (const std::uint32_t* g = m_phrases.Find(phrase)) found.push_back(*g);
    }
    if (m_everyPhrase && word.size() <= m_longestKey) {
      if (const std::uint32_t* g = m_phrases.Find(word)) found.push_back(*g);
    }
  }

  static constexpr std::uint8_t kBeginsPhrase = 1;
  static constexpr std::uint8_t kEndsPhrase = 2;
  struct WordInfo {
    std::uint32_t group = kNoGroup;  // the key that is this word alone
    std::uint8_t flags = 0;
  };
  static bool IsWordByte(std::uint8_t b) {
    return search::IsMarkWordCharacter(b) || b == '\'' || b == '/';
  }
  FlatKeyTable<WordInfo> m_words;
  FlatKeyTable<std::uint32_t> m_phrases;  // keys of several words -> group
  std::size_t m_longestKey = 0;
  bool m_everyPhrase = false;
};

// A document of its own (title, copyright, abbreviations): entry 0 a heading,
// then one entry per group of paragraphs.
bool SmallDocument(const HouseStyle& style, int level, const std::string& heading,
                   const std::vector<std::vector<Paragraph>>& entries,
                   std::vector<std::uint8_t>& item, TextStats& stats, std::string& error) {
  document::TTMZWriter writer = style.NewDocument();
  Paragraph head;
  Span span;
  span.role = Role::kHeadword;
  span.text = heading;
  head.spans.push_back(span);
  style.WriteParagraphs({head}, writer, stats);
  writer.EndEntry();
  for (const auto& paragraphs : entries) {
    style.WriteParagraphs(paragraphs, writer, stats);
    writer.EndEntry();
  }
  const storage::Status rc = writer.CompressedImage(level, item);
  if (!rc.ok())
    error = "cannot compress the " + heading + " document: " + storage::DescribeCode(rc.code());
  return rc.ok();
}

// Whether an entry that names its definition by range names one inside the text.
bool DefinitionInside(const SourceDocument& source, const Entry& entry) {
  const std::uint64_t size = source.dictdText.size();
  return entry.definitionOffset <= size && entry.definitionLength <= size - entry.definitionOffset;
}

// An entry's paragraphs: its own, or those of its definition, converted into
// `converted` (the range is checked before the build begins).
template <typename EntryLike>
const std::vector<Paragraph>& ParagraphsOf(const SourceDocument& source, const EntryLike& entry,
                                           std::vector<Paragraph>& converted) {
  if (!entry.paragraphs.empty() || entry.definitionLength == 0) return entry.paragraphs;
  std::string utf8;
  converted = ConvertDictdDefinition(
                  source.DictdRange(entry.definitionOffset, entry.definitionLength, utf8))
                  .paragraphs;
  return converted;
}
}  // namespace

void DocumentOccurrences::AddEntry(const std::vector<std::uint32_t>& sortedGroups) {
  std::uint32_t previous = 0;
  for (std::uint32_t g : sortedGroups) {
    for (std::uint32_t rest = g - previous; true; rest >>= 7) {
      const auto low = static_cast<std::uint8_t>(rest & 0x7F);
      if (rest < 0x80) {
        groups.push_back(low);
        break;
      }
      groups.push_back(low | 0x80);
    }
    previous = g;
  }
  named.push_back(static_cast<std::uint32_t>(sortedGroups.size()));
}

BuildState::BuildState(const SourceDocument& built, const BuildOptions& chosenOptions,
                       BuildSummary& filled, SourceDocument* letGo)
    : source(built),
      options(chosenOptions),
      summary(filled),
      owned(letGo),
      stem(storage::files::StemOf(chosenOptions.children)),
      entryCount(built.entries.size()) {}

bool ImportSource(BuildState& state, std::string& error) {
  const SourceDocument& source = state.source;
  for (const Entry& e : source.entries) {
    if (!DefinitionInside(source, e)) {
      error = source.Origin(e) + ": the definition lies outside the text read";
      return false;
    }
    state.style.Collect(e);
  }
  state.style.Collect(source.copyrightNotice);
  state.style.Collect(source.copyrightPage);
  state.style.Collect(source.abbreviations);
  return true;
}

void ChooseHeadwords(BuildState& state) {
  const SourceDocument& source = state.source;
  std::vector<ChosenHeadword>& chosen = state.chosen;
  std::size_t total = 0;
  // The headwords of entry e are in[first[e] ...] in code page 1252, made on
  // several threads, a run of entries at a time; those that cannot be are left
  // out, and a headword the code page cannot hold but UTF-8 can is noted.
  std::vector<std::size_t> first(source.entries.size() + 1, 0);
  for (std::size_t e = 0; e < source.entries.size(); ++e)
    first[e + 1] = total += source.entries[e].headwords.size();
  std::vector<std::string> in(total);
  std::vector<bool> kept(total, false);
  bool needsUtf8 = false;
  struct Run {
    std::vector<bool> kept;
    bool needsUtf8 = false;
  };
  constexpr std::size_t kRun = 4096;
  MakeInParallelTakeInOrder(
      (source.entries.size() + kRun - 1) / kRun, state.options.threads,
      [&](std::size_t r) {
        Run run;
        for (std::size_t e = r * kRun; e < std::min(source.entries.size(), (r + 1) * kRun); ++e) {
          for (std::size_t k = 0; k < source.entries[e].headwords.size(); ++k) {
            const std::string& h = source.entries[e].headwords[k];
            TextStats local;
            std::string text = ToCp1252(h, local);
            const bool fits = local.replaced == 0 && !text.empty() &&
                              text.size() <= search::kMaxHeadwordLength - 4;
            run.needsUtf8 = run.needsUtf8 || (!text.empty() && local.replaced != 0 &&
                                              h.size() <= search::kMaxHeadwordLength - 4 &&
                                              search::IsValidUtf8(h));
            run.kept.push_back(fits);
            if (fits) in[first[e] + k] = std::move(text);
          }
        }
        return run;
      },
      [&](std::size_t r, Run run) {
        // vector<bool> packs bits: the whole vector is written on this thread.
        const std::size_t from = first[std::min(source.entries.size(), r * kRun)];
        for (std::size_t i = 0; i < run.kept.size(); ++i) kept[from + i] = run.kept[i];
        needsUtf8 = needsUtf8 || run.needsUtf8;
        return true;
      });
  chosen.clear();
  chosen.reserve(total);  // never moved: the table holds views of the texts
  struct Spelling {
    std::size_t last = 0;     // the latest headword of the spelling
    std::uint32_t count = 0;  // how many entries have it
  };
  FlatKeyTable<Spelling> bySpelling(total);
  // Code page 1252 while it holds every headword (dictionaries of English
  // keep the bytes they always had), else UTF-8 for all of them.
  state.coding = needsUtf8 ? search::HeadwordCoding::kUtf8 : search::HeadwordCoding::kCp1252;
  const bool utf8 = state.coding == search::HeadwordCoding::kUtf8;
  for (std::size_t e = 0; e < source.entries.size(); ++e) {
    for (std::size_t k = 0; k < source.entries[e].headwords.size(); ++k) {
      const bool primary = k == 0;
      std::string text;
      if (utf8) {
        text = source.entries[e].headwords[k];
        if (!search::IsValidUtf8(text) || text.empty() ||
            text.size() > search::kMaxHeadwordLength - 4)
          text.clear();
      } else if (kept[first[e] + k]) {
        text = std::move(in[first[e] + k]);
      }
      if (text.empty()) {
        ++state.summary.skippedHeadwords;
        continue;
      }
      chosen.push_back({std::move(text), e, primary, 0});
      Spelling& spelling = bySpelling[chosen.back().text];
      if (spelling.count != 0 && chosen[spelling.last].entry == e) {
        chosen.pop_back();  // the same entry twice
        continue;
      }
      spelling.last = chosen.size() - 1;
      chosen.back().ordinal = ++spelling.count;
    }
  }
  std::vector<std::string>().swap(in);
  if (state.owned != nullptr && !state.options.children) {
    // The headwords are the chosen ones' now; only the recordings of a
    // children's dictionary and its messages need them again. The documents
    // need only the entries' texts, which are kept: the entries go before
    // the word list is made.
    state.texts.resize(state.owned->entries.size());
    for (std::size_t e = 0; e < state.texts.size(); ++e) {
      Entry& entry = state.owned->entries[e];
      state.texts[e] = {std::move(entry.paragraphs), entry.definitionOffset,
                        entry.definitionLength};
    }
    std::vector<Entry>().swap(state.owned->entries);
    ::malloc_trim(0);
  }
  // Texts change only once the table is done with them.
  std::vector<std::uint32_t> shared(chosen.size());
  for (std::size_t i = 0; i < chosen.size(); ++i)
    shared[i] = bySpelling.Find(chosen[i].text)->count;
  bySpelling = FlatKeyTable<Spelling>(0);
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    if (shared[i] < 2) continue;
    chosen[i].text += " (" + std::to_string(chosen[i].ordinal) + ")";
    ++state.summary.homographs;
  }
}

namespace {

// std::stable_sort's order (the one order in which equal items keep theirs),
// made on `threads` threads: runs sorted each on its own, then merged in
// pairs, round after round, the earlier run's items first among equals.
template <typename Less>
void StableSortInParallel(std::vector<std::size_t>& items, unsigned threads, const Less& less) {
  constexpr std::size_t kSmallest = 16384;  // a run worth a thread of its own
  const std::size_t runs =
      std::clamp<std::size_t>(items.size() / kSmallest, 1, threads == 0 ? UsableCores() : threads);
  if (runs == 1) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  std::vector<std::size_t> bounds(runs + 1);
  for (std::size_t r = 0; r <= runs; ++r) bounds[r] = items.size() * r / runs;
  const auto at = [](std::vector<std::size_t>& v, std::size_t i) {
    return v.begin() + static_cast<std::ptrdiff_t>(i);
  };
  MakeInParallelTakeInOrder(
      runs, runs,
      [&](std::size_t r) {
        std::stable_sort(at(items, bounds[r]), at(items, bounds[r + 1]), less);
        return true;
      },
      [](std::size_t, bool) { return true; });
  std::vector<std::size_t> merged(items.size());
  while (bounds.size() > 2) {
    const std::size_t pairs = (bounds.size() - 1) / 2;
    MakeInParallelTakeInOrder(
        pairs, pairs,
        [&](std::size_t p) {
          const std::size_t a = bounds[2 * p], b = bounds[2 * p + 1], c = bounds[2 * p + 2];
          std::merge(at(items, a), at(items, b), at(items, b), at(items, c), at(merged, a), less);
          return true;
        },
        [](std::size_t, bool) { return true; });
    std::vector<std::size_t> next;
    for (std::size_t k = 0; k < bounds.size(); k += 2) next.push_back(bounds[k]);
    if (next.back() != bounds.back()) {
      // An odd run out stays as it is.
      std::copy(at(items, bounds[bounds.size() - 2]), items.end(),
                at(merged, bounds[bounds.size() - 2]));
      next.push_back(bounds.back());
    }
    items.swap(merged);
    bounds.swap(next);
  }
}

// Word-list order, and the entry each position stands for.
bool OrderPositions(BuildState& state, std::string& error) {
  const std::vector<ChosenHeadword>& chosen = state.chosen;
  std::vector<std::size_t>& order = state.order;
  order.resize(chosen.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (state.coding == search::HeadwordCoding::kUtf8) {
    // Each headword folded once, not at every comparison.
    std::vector<std::string> keys(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) keys[i] = search::Utf8SortKey(chosen[i].text);
    StableSortInParallel(order, state.options.threads,
                         [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  } else {
    StableSortInParallel(order, state.options.threads, [&](std::size_t a, std::size_t b) {
      return search::CompareBlockKey(chosen[a].text, chosen[b].text) < 0;
    });
  }
  if (order.size() > 0xFFFFFF) {
    error = "more headwords than 24-bit positions can name";
    return false;
  }
  std::vector<std::uint32_t>& entryPosition = state.entryPosition;
  entryPosition.assign(state.entryCount, kNoPosition);
  for (std::uint32_t pos = 0; pos < order.size(); ++pos) {
    const ChosenHeadword& h = chosen[order[pos]];
    if (h.primary) entryPosition[h.entry] = pos;
  }
  for (std::uint32_t pos = 0; pos < order.size(); ++pos) {
    const std::size_t e = chosen[order[pos]].entry;
    if (entryPosition[e] == kNoPosition) entryPosition[e] = pos;
  }
  state.entryOrder.clear();
  for (std::uint32_t pos = 0; pos < order.size(); ++pos) {
    const std::size_t e = chosen[order[pos]].entry;
    if (entryPosition[e] == pos) state.entryOrder.push_back(e);
  }
  return true;
}

// Consecutive entries of the word list share a document.
bool PlaceEntries(BuildState& state, std::string& error) {
  const std::size_t usedEntries = state.entryOrder.size();
  std::uint32_t perDocument = state.options.entriesPerDocument;
  if (perDocument == 0) {
    perDocument = std::max<std::uint32_t>(
        kPreferredEntriesPerDocument,
        static_cast<std::uint32_t>((usedEntries + kMaxDocuments - 1) / kMaxDocuments));
  }
  if (perDocument > kMaxEntriesPerDocument ||
      (usedEntries + perDocument - 1) / perDocument > kMaxDocuments) {
    error = "too many entries for 255 documents of 32767 entries";
    return false;
  }
  state.perDocument = perDocument;
  state.documentCount = (usedEntries + perDocument - 1) / perDocument;
  const std::size_t entryCount = state.entryCount;
  state.entryDocument.assign(entryCount, 0);
  state.entryNumber.assign(entryCount, 0);
  for (std::size_t k = 0; k < usedEntries; ++k) {
    state.entryDocument[state.entryOrder[k]] = static_cast<std::uint8_t>(k / perDocument);
    state.entryNumber[state.entryOrder[k]] = static_cast<std::int16_t>(k % perDocument);
  }
  return true;
}

// The words of the list, and the groups of their occurrence keys.
void GroupKeys(BuildState& state) {
  const std::size_t count = state.order.size();
  state.words.assign(count, {});
  state.keyStorage.assign(count, {});
  state.groupKeys.clear();
  state.groupOf.assign(count, kNoGroup);
  {
    FlatKeyTable<std::uint32_t> keyGroup(count);
    for (std::uint32_t pos = 0; pos < count; ++pos) {
      ChosenHeadword& h = state.chosen[state.order[pos]];
      search::Headword& w = state.words[pos];
      state.keyStorage[pos] = state.coding == search::HeadwordCoding::kUtf8
                                  ? search::UnicodeOccurrenceKey(h.text)
                                  : OccurrenceKey(h.text);
      w.text = std::move(h.text);
      w.document = state.entryDocument[h.entry];
      w.entry = state.entryNumber[h.entry];
      w.icon = state.options.children && !state.source.entries[h.entry].picture.empty() ? 1 : 0;
      if (state.keyStorage[pos].empty()) continue;
      std::uint32_t& group = keyGroup[state.keyStorage[pos]];
      if (group == 0) {
        state.groupKeys.push_back(state.keyStorage[pos]);
        group = static_cast<std::uint32_t>(state.groupKeys.size());  // 1-based: 0 is new
      }
      state.groupOf[pos] = group - 1;
    }
  }
  std::vector<ChosenHeadword>().swap(state.chosen);  // its texts are the words' now
  std::vector<std::size_t>().swap(state.order);
  const std::size_t groupCount = state.groupKeys.size();
  state.groupStart.assign(groupCount + 1, 0);
  for (std::uint32_t g : state.groupOf)
    if (g != kNoGroup) ++state.groupStart[g + 1];
  for (std::size_t g = 0; g < groupCount; ++g) state.groupStart[g + 1] += state.groupStart[g];
  state.groupPositions.assign(state.groupStart.back(), 0);
  std::vector<std::uint32_t> fill(state.groupStart.begin(), state.groupStart.end() - 1);
  for (std::uint32_t pos = 0; pos < state.groupOf.size(); ++pos)
    if (state.groupOf[pos] != kNoGroup) state.groupPositions[fill[state.groupOf[pos]]++] = pos;
}

}  // namespace

bool OrderHeadwords(BuildState& state, std::string& error) {
  if (!OrderPositions(state, error) || !PlaceEntries(state, error)) return false;
  GroupKeys(state);
  return true;
}

namespace {

// Hands an item of the archive on, to the sink or to the items.
bool Hand(BuildState& state, std::string name, std::vector<std::uint8_t> bytes,
          std::string& error) {
  if (!state.sink) {
    state.items.emplace_back(std::move(name), std::move(bytes));
    return true;
  }
  return state.sink({std::move(name), std::move(bytes)}, error);
}

// The title, copyright and abbreviations documents.
bool WriteSmallDocuments(BuildState& state, std::string& error) {
  const SourceDocument& source = state.source;
  const int level = state.options.level;
  std::vector<std::uint8_t> small;
  if (!SmallDocument(state.style, level, source.title.empty() ? "Dictionary" : source.title,
                     {TextParagraphs(source.title.empty() ? "Dictionary" : source.title)}, small,
                     state.stats, error))
    return false;
  if (!Hand(state, storage::files::kTitleDocument, std::move(small), error)) return false;
  if (!SmallDocument(
          state.style, level, "Copyright",
          {source.copyrightNotice.empty() ? TextParagraphs(source.title) : source.copyrightNotice,
           source.copyrightPage.empty() ? TextParagraphs(source.title) : source.copyrightPage},
          small, state.stats, error))
    return false;
  if (!Hand(state, storage::files::kCopyrightDocument, std::move(small), error)) return false;
  if (!SmallDocument(state.style, level, "Abbreviations",
                     {source.abbreviations.empty() ? TextParagraphs("No abbreviations.")
                                                   : source.abbreviations},
                     small, state.stats, error))
    return false;
  if (!Hand(state, storage::files::kAbbreviationsDocument, std::move(small), error)) return false;
  return true;
}

}  // namespace

bool WriteDocuments(BuildState& state, std::string& error) {
  const SourceDocument& source = state.source;
  const BuildOptions& options = state.options;
  const std::size_t usedEntries = state.entryOrder.size();
  const std::size_t perDocument = state.perDocument;
  const std::size_t documentCount = state.documentCount;
  state.style.SetLettersInUtf8(state.coding == search::HeadwordCoding::kUtf8);
  std::optional<PhraseScanner> scanner(std::in_place, state.groupKeys);
  struct DocumentResult {
    std::vector<std::uint8_t> item;
    std::vector<std::uint8_t> restarts;  // the document's restart table
    storage::Status rc;
    TextStats stats;
    DocumentOccurrences occurrences;
  };
  // Each entry's occurrences are found in the bytes written for it, which are
  // what query marking will scan in the reader.
  const auto writeDocument = [&](std::size_t d) {
    DocumentResult result;
    document::TTMZWriter writer = state.style.NewDocument();
    std::vector<std::uint32_t> found;
    std::vector<std::uint32_t> positions;
    std::vector<Paragraph> converted;
    for (std::size_t k = d * perDocument; k < std::min(usedEntries, (d + 1) * perDocument); ++k) {
      const std::uint32_t start = writer.Position();
      state.style.WriteParagraphs(
          state.texts.empty()
              ? ParagraphsOf(source, source.entries[state.entryOrder[k]], converted)
              : ParagraphsOf(source, state.texts[state.entryOrder[k]], converted),
          writer, result.stats);
      found.clear();
      if (state.coding == search::HeadwordCoding::kUtf8) {
        const std::string text = document::UnicodeText(writer.Text().substr(start), start,
                                                       writer.Runs(), positions);
        scanner->ScanUnicode(text, found);
      } else {
        scanner->Scan(writer.Text().substr(start), found);
      }
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
      result.occurrences.AddEntry(found);
      writer.EndEntry();
    }
    result.rc = writer.RestartableImage(options.level, result.item, result.restarts);
    return result;
  };
  state.items.clear();
  if (!state.sink) state.items.reserve(2 * documentCount + 3);
  state.occurrences.assign(documentCount, {});
  state.groupEntries.assign(state.groupKeys.size(), 0);
  const auto takeDocument = [&](std::size_t d, DocumentResult result) {
    if (!result.rc.ok()) {
      error = "cannot compress document " + std::to_string(d) + ": " +
              storage::DescribeCode(result.rc.code());
      return false;
    }
    state.stats.replaced += result.stats.replaced;
    result.occurrences.ForEach([&](std::size_t, std::uint32_t g) { ++state.groupEntries[g]; });
    state.occurrences[d] = std::move(result.occurrences);
    const std::string name = storage::files::DocumentItemName(state.stem, d);
    return Hand(state, document::RestartTableName(name), std::move(result.restarts), error) &&
           Hand(state, name, std::move(result.item), error);
  };
  if (!MakeInParallelTakeInOrder(documentCount, options.threads, writeDocument, takeDocument))
    return false;
  // What only the documents needed.
  scanner.reset();
  std::vector<std::string_view>().swap(state.groupKeys);
  std::vector<std::string>().swap(state.keyStorage);
  std::vector<EntryText>().swap(state.texts);
  if (state.owned != nullptr) std::string().swap(state.owned->dictdText);
  return WriteSmallDocuments(state, error);
}

void ListOccurrences(BuildState& state) {
  // Each group's list goes to its first headword, filled in document order
  // (which is entry order) straight from the documents' results, each freed
  // once read; the other headwords of the group name it.
  std::vector<search::Headword>& words = state.words;
  const std::vector<std::uint32_t>& groupStart = state.groupStart;
  const std::vector<std::uint32_t>& groupPositions = state.groupPositions;
  const std::size_t groupCount = state.groupEntries.size();
  std::vector<std::uint32_t*> fill(groupCount);
  for (std::size_t g = 0; g < groupCount; ++g) {
    std::vector<std::uint32_t>& list = words[groupPositions[groupStart[g]]].occurrences;
    list.resize(state.groupEntries[g]);
    fill[g] = list.data();
  }
  for (std::size_t d = 0; d < state.occurrences.size(); ++d) {
    const DocumentOccurrences done = std::move(state.occurrences[d]);
    done.ForEach([&](std::size_t k, std::uint32_t g) {
      *fill[g]++ = state.entryPosition[state.entryOrder[d * state.perDocument + k]];
    });
  }
  for (std::size_t g = 0; g < groupCount; ++g) {
    for (std::uint32_t i = groupStart[g] + 1; i < groupStart[g + 1]; ++i)
      words[groupPositions[i]].sameOccurrencesAs = groupPositions[groupStart[g]];
  }
}

bool MakeWordList(BuildState& state, search::WordListImages& images, std::string& error) {
  for (const auto& w : state.words)
    state.summary.occurrenceElements +=
        (w.sameOccurrencesAs == search::kOwnOccurrences ? w : state.words[w.sameOccurrencesAs])
            .occurrences.size();
  const storage::Status made =
      search::WriteWordList(state.words, images, {state.coding, state.source.language});
  if (!made.ok()) error = made.message();
  return made.ok();
}

}  // namespace veltrix::build
