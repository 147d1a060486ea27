#include "app/settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/ascii.h"
#include "storage/file.h"

namespace veltrix::app {
namespace {

// Takes a long long so that a sum such as left + width can be formed without overflow and only
// then limited: 30000 + 5000 = 35000 gives 32767, where a bare cast would wrap to a negative
// coordinate.
std::int16_t clamp16(long long v) {
  return static_cast<std::int16_t>(std::clamp<long long>(v, INT16_MIN, INT16_MAX));
}

// The file holds width and height, the record right and bottom, so left and top must be read
// first. With no keys, "Main" gives left 30000 and right 30000 + 486 = 30486, the same as the
// initial values in Settings.
void loadPlacement(Placement& p, const ProfileFile& file, std::string_view section,
                   const std::string& prefix, int defaultWidth, int defaultHeight) {
  p.left = clamp16(file.intValue(section, prefix + "X", 30000));
  p.top = clamp16(file.intValue(section, prefix + "Y", 30000));
  p.right =
      clamp16(static_cast<long long>(p.left) + file.intValue(section, prefix + "W", defaultWidth));
  p.bottom =
      clamp16(static_cast<long long>(p.top) + file.intValue(section, prefix + "H", defaultHeight));
}

// Clamps before the cast, so -1 becomes 0 and 70000 becomes 65535 instead of wrapping to another
// state.
std::uint16_t loadState(const ProfileFile& file, std::string_view section, const char* key,
                        int defaultValue) {
  return static_cast<std::uint16_t>(
      std::clamp(file.intValue(section, key, defaultValue), 0, 0xFFFF));
}

// Any nonzero number counts as set. Text that is no number reads as 0 through intValue and so
// leaves the flag clear.
std::uint8_t loadFlag(const ProfileFile& file, std::string_view section, const char* key) {
  return file.intValue(section, key, 0) != 0 ? 1 : 0;
}

void write(ProfileFile& file, std::string_view section, const std::string& key, long value) {
  file.setValue(section, key, std::to_string(value));
}

// The inverse of loadPlacement: left 100 and right 586 are written as X=100 and W=486. The
// difference is taken in long because two 16-bit edges can lie up to 65535 apart.
void savePlacement(ProfileFile& file, std::string_view section, const std::string& prefix,
                   const Placement& p) {
  write(file, section, prefix + "X", p.left);
  write(file, section, prefix + "Y", p.top);
  write(file, section, prefix + "W", static_cast<long>(p.right) - p.left);
  write(file, section, prefix + "H", static_cast<long>(p.bottom) - p.top);
}

// One decimal number as the "%ld" conversion reads it: blanks, an optional
// sign, at least one digit; saturated to 32 bits. Advances `s` past it.
std::optional<std::int32_t> scanNumber(std::string_view& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t digits = i;
  long long v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Capping at 2147483648 on each digit keeps v * 10 far from overflow however long the digit
    // run is. The cap is one above INT32_MAX so that a negated value can still reach INT32_MIN;
    // the final clamp brings a positive one down to 2147483647.
    v = std::min<long long>(v * 10 + (s[i] - '0'), static_cast<long long>(INT32_MAX) + 1);
  }
  // A lone sign or an empty text has no digits; `s` is then left where it was, since it is
  // advanced only on success.
  if (i == digits) return std::nullopt;
  s.remove_prefix(i);
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// "position,foundInIndex,dictionary"; nothing unless all three numbers are there.
std::unique_ptr<TPrevious> parseBackRecord(std::string_view s) {
  // Each scanNumber call moves `s` to the character after the number, which must be the comma
  // itself: "120,3,1" gives position 120, foundInIndex 3 and dictionary 1, while "120 ,3,1" is
  // refused. Text after the third number is ignored.
  const auto position = scanNumber(s);
  if (!position || s.empty() || s.front() != ',') return nullptr;
  s.remove_prefix(1);
  const auto foundIn = scanNumber(s);
  if (!foundIn || s.empty() || s.front() != ',') return nullptr;
  s.remove_prefix(1);
  const auto dictionary = scanNumber(s);
  if (!dictionary) return nullptr;
  // The constructor takes the dictionary first, although it stands last in the text. Any nonzero
  // value becomes 1, so that LoadHistory can compare it with the owner's flag.
  return std::make_unique<TPrevious>(*dictionary != 0 ? 1 : 0, *position, *foundIn);
}

constexpr const char* kOwnerKey = "HistoryDictionary";

// Needs at least one character after the prefix, and digits only: "History12" matches, "History"
// and "HistorySize" do not. Case is ignored, as it is in the profile's own key lookup.
bool isNumbered(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !storage::AsciiStartsWithNoCase(name, prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// The keys the reader writes; a save replaces these and keeps any other.
bool isReadersKey(std::string_view name) {
  static constexpr std::string_view kKeys[] = {
      "SaveWindowPos", "SaveListSizes", "SaveHistory",  "HistorySize",  "MainX",
      "MainY",         "MainW",         "MainH",        "FoundX",       "FoundY",
      "FoundW",        "FoundH",        "HistoryX",     "HistoryY",     "HistoryW",
      "HistoryH",      "ResultsX",      "ResultsY",     "ResultsW",     "ResultsH",
      "MainState",     "FoundState",    "HistoryState", "ResultsState", kOwnerKey,
      "Zoom",          "PageColours"};
  for (std::string_view key : kKeys) {
    if (storage::AsciiEqualNoCase(key, name)) return true;
  }
  return isNumbered(name, "History") || isNumbered(name, "Previous");
}

// Whether the records of `file` may be used by `owner`: a file that names
// no dictionary is taken to be of any.
bool ownedBy(const ProfileFile& file, std::string_view section, const HistoryOwner* owner) {
  if (owner == nullptr) return true;
  const std::optional<std::string> key = file.value(section, kOwnerKey);
  // The comparison is exact, case included, unlike that of key names. A missing or empty value is
  // accepted.
  return !key || key->empty() || *key == owner->key;
}

// An advisory lock held for the lifetime of the object, on "<file>.lock", or
// on SaveLockFallbackPath when that name is taken by something that cannot
// be locked (a directory, a FIFO, a symbolic link, another user's file): all
// readers find the same state there, so they all meet on the same file. It
// waits a bounded time for another reader's save; when no lock could be had,
// problem() says why (the save goes on, atomic still, but its merge may miss
// the lines another reader saves at the same moment).
class SaveLock final {
 public:
  explicit SaveLock(const std::string& file) {
    for (const std::string& path : {file + ".lock", SaveLockFallbackPath(file)}) {
      m_fd = openLockFile(path);
      if (m_fd < 0) continue;
      for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      release();
      m_problem = "another reader kept '" + path + "' locked";
      return;
    }
    m_problem = "neither '" + file + ".lock' nor '" + SaveLockFallbackPath(file) +
                "' is a file that can be locked";
  }
  ~SaveLock() { release(); }
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;

  // Empty while the lock is held.
  const std::string& problem() const { return m_problem; }

 private:
  // A regular file of this user at `path`, created when missing; -1 otherwise.
  static int openLockFile(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  void release() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int m_fd = -1;
  std::string m_problem;
};

}  // namespace

// --- HistoryLines ------------------------------------------------------------

std::string HistoryLines::text(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_lines.size()
             ? m_lines[static_cast<std::size_t>(index)].first
             : std::string();
}

std::uint32_t HistoryLines::itemData(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_lines.size()
             ? m_lines[static_cast<std::size_t>(index)].second
             : 0xFFFFFFFFu;
}

int HistoryLines::append(const std::string& text) {
  // 0xFFFFFFFF stands for "no position" until setItemData is called, and itemData returns the same
  // value for an index out of range. The session count is not raised, so appended lines count as
  // loaded ones.
  m_lines.emplace_back(text, 0xFFFFFFFFu);
  return static_cast<int>(m_lines.size()) - 1;
}

bool HistoryLines::setItemData(int index, std::uint32_t data) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size()) return false;
  m_lines[static_cast<std::size_t>(index)].second = data;
  return true;
}

// The first m_sessionLines lines are this session's. With A, B from the session and C, D loaded,
// adding C gives C, A, B, D and a count of 3; adding B instead gives B, A, C, D and leaves the
// count at 2.
void HistoryLines::addNewest(const std::string& text, std::uint32_t position) {
  const auto at = std::find_if(m_lines.begin(), m_lines.end(),
                               [position](const auto& line) { return line.second == position; });
  // Must be worked out before the erase, which invalidates `at`.
  const bool sessions =
      at != m_lines.end() && static_cast<std::size_t>(at - m_lines.begin()) < m_sessionLines;
  if (at != m_lines.end()) m_lines.erase(at);
  m_lines.insert(m_lines.begin(), {text, position});
  if (!sessions) ++m_sessionLines;
  m_sessionLines = std::min(m_sessionLines, m_lines.size());
}

void HistoryLines::truncate(std::size_t size) {
  if (m_lines.size() > size) m_lines.resize(size);
  // The session's lines are at the top, so the cut may reach into them: 8 session lines truncated
  // to 5 leave a count of 5.
  m_sessionLines = std::min(m_sessionLines, m_lines.size());
}

std::string HistoryOwnerKey(std::string_view listFileName, std::uint32_t wordCount,
                            std::uint32_t signature) {
  // The longest result is a blank, ten digits, a blank and eight hex digits, 20 characters and the
  // NUL, so 32 bytes are enough. A count of 1200 and a signature of 0xAB give " 1200 000000AB".
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, " %u %08X", static_cast<unsigned>(wordCount),
                static_cast<unsigned>(signature));
  return std::string(listFileName) + numbers;
}

namespace {

// The history part of a section: SaveHistory, the owner, the History lines
// and the Back records.
void writeHistory(ProfileFile& file, std::string_view section, const Settings& record,
                  const HistoryListModel* historyList, const TPrevious* backList,
                  const HistoryOwner* owner) {
  if (historyList != nullptr) {
    write(file, section, "SaveHistory", record.SaveHistory);
    if (owner != nullptr && !owner->key.empty()) file.setValue(section, kOwnerKey, owner->key);
    if (const std::optional<int> count = historyList->count()) {
      // A line the file cannot hold (a line end in its text) is left out rather
      // than leaving a gap, which would end the load early.
      long number = 0;
      for (int i = 0; i < *count; ++i) {
        // Item data is written as a signed number, so "none" reads "-1".
        const long data = static_cast<std::int32_t>(historyList->itemData(i));
        if (file.setValue(section, "History" + std::to_string(number),
                          historyList->text(i) + "," + std::to_string(data))) {
          ++number;
        }
      }
    }
  }
  long number = static_cast<long>(CountBackRecords(backList));
  for (const TPrevious* r = backList; r != nullptr; r = r->next.get()) {
    --number;
    file.setValue(section, "Previous" + std::to_string(number),
                  std::to_string(static_cast<long>(r->position)) + "," +
                      std::to_string(static_cast<long>(r->foundInIndex)) + "," +
                      std::to_string(static_cast<unsigned>(r->dictionary)));
  }
}

}  // namespace

void LoadSettings(Settings& record, std::string_view section, const ProfileFile& file) {
  record.SaveWindowPos = loadFlag(file, section, "SaveWindowPos");
  record.SaveListSizes = loadFlag(file, section, "SaveListSizes");
  record.SaveHistory = loadFlag(file, section, "SaveHistory");
  record.HistorySize = static_cast<std::uint16_t>(
      std::clamp<int>(file.intValue(section, "HistorySize", 50), kMinHistorySize, kMaxHistorySize));
  loadPlacement(record.main, file, section, "Main", 486, 448);
  loadPlacement(record.found, file, section, "Found", 108, 350);
  loadPlacement(record.history, file, section, "History", 108, 98);
  loadPlacement(record.results, file, section, "Results", 188, 116);
  record.main.state = loadState(file, section, "MainState", 0);
  record.found.state = loadState(file, section, "FoundState", 0);
  record.history.state = loadState(file, section, "HistoryState", 0);
  record.results.state = loadState(file, section, "ResultsState", 4);
  // A value that is no number reads 0: the default, not the smallest zoom.
  const int zoom = file.intValue(section, "Zoom", 100);
  record.Zoom = static_cast<std::uint16_t>(
      zoom <= 0 ? 100 : std::clamp<int>(zoom, kMinZoomPercent, kMaxZoomPercent));
  const int page = file.intValue(section, "PageColours", 0);
  record.PageColours = static_cast<std::uint8_t>(page >= 0 && page <= 2 ? page : 0);
}

void LoadSettings(Settings& record, std::string_view section, const std::string& file) {
  LoadSettings(record, section, ProfileFile(file));
}

void SaveSettings(const Settings& record, std::string_view section, ProfileFile& file,
                  const HistoryListModel* historyList, const TPrevious* backList,
                  const HistoryOwner* owner) {
  file.removeKeysIf(section, isReadersKey);
  if (record.Zoom != 100) write(file, section, "Zoom", record.Zoom);
  if (record.PageColours != 0) write(file, section, "PageColours", record.PageColours);
  if (!record.SaveWindowPos && !record.SaveListSizes && !record.SaveHistory) {
    // Nothing of the reader's is kept: a section left empty goes with it.
    if (!file.hasEntries(section)) file.removeSection(section);
    return;
  }
  if (record.SaveWindowPos) {
    write(file, section, "SaveWindowPos", record.SaveWindowPos);
    savePlacement(file, section, "Main", record.main);
    savePlacement(file, section, "Found", record.found);
    savePlacement(file, section, "History", record.history);
    savePlacement(file, section, "Results", record.results);
    write(file, section, "MainState", record.main.state);
    write(file, section, "FoundState", record.found.state);
    write(file, section, "HistoryState", record.history.state);
    write(file, section, "ResultsState", record.results.state);
  }
  if (record.SaveListSizes) {
    write(file, section, "SaveListSizes", record.SaveListSizes);
    write(file, section, "HistorySize", record.HistorySize);
  }
  if (!record.SaveHistory) return;
  writeHistory(file, section, record, historyList, backList, owner);
}

namespace {

// `history` with the lines another session saved into `section` since
// merged in: this session's own lines first, then theirs, then the rest;
// each position once; at most `size`. Null when nothing is to be merged.
std::unique_ptr<HistoryLines> mergedHistory(const ProfileFile& profile, std::string_view section,
                                            const HistoryListModel* history,
                                            const HistoryOwner* owner, std::size_t size) {
  if (history == nullptr || profile.state() != ProfileFile::State::kLoaded ||
      !ownedBy(profile, section, owner))
    return nullptr;
  HistoryLines theirs;
  std::unique_ptr<TPrevious> ignored;
  LoadHistory(section, profile, &theirs, ignored, nullptr);
  const int ours = history->count().value_or(0);
  const std::size_t own =
      std::min<std::size_t>(history->sessionLines(), static_cast<std::size_t>(ours));
  std::vector<std::pair<std::string, std::uint32_t>> lines;
  std::unordered_set<std::uint32_t> listed;
  auto add = [&](const HistoryListModel& from, int i) {
    if (lines.size() >= size) return;
    if (listed.insert(from.itemData(i)).second) lines.emplace_back(from.text(i), from.itemData(i));
  };
  for (int i = 0; i < static_cast<int>(own); ++i) add(*history, i);
  for (int i = 0; i < theirs.count().value_or(0); ++i) add(theirs, i);
  for (int i = static_cast<int>(own); i < ours; ++i) add(*history, i);
  auto merged = std::make_unique<HistoryLines>();
  for (const auto& [text, position] : lines) {
    const int line = merged->append(text);
    merged->setItemData(line, position);
  }
  return merged;
}

// Writes one dictionary's records into the section of its own (not the
// record's), merged with what another session saved there.
void saveSession(ProfileFile& profile, const Settings& record, const DictionarySession& session) {
  const std::string section = HistorySectionFor(profile, session.name, session.owner);
  const std::unique_ptr<HistoryLines> merged =
      mergedHistory(profile, section, session.historyList, session.owner, record.HistorySize);
  const HistoryListModel* history = merged ? merged.get() : session.historyList;
  if (section == kSettingsSection) {
    profile.removeKeysIf(section, [](std::string_view key) {
      return storage::AsciiEqualNoCase(key, kOwnerKey) ||
             storage::AsciiEqualNoCase(key, "SaveHistory") || isNumbered(key, "History") ||
             isNumbered(key, "Previous");
    });
  } else {
    profile.removeKeysIf(section, isReadersKey);
  }
  if (record.SaveHistory) writeHistory(profile, section, record, history, session.backList,
                                       session.owner);
  if (!profile.hasEntries(section)) profile.removeSection(section);
}

}  // namespace

std::string HistorySectionFor(const ProfileFile& file, std::string_view name,
                              const HistoryOwner* owner) {
  if (name.empty()) return kSettingsSection;
  const std::string own = std::string(kSettingsSection) + " " + std::string(name);
  if (file.hasEntries(own)) return own;
  if (ownedBy(file, kSettingsSection, owner)) return kSettingsSection;
  return own;
}

std::string HistorySectionFor(const std::string& file, std::string_view name,
                              const HistoryOwner* owner) {
  return HistorySectionFor(ProfileFile(file), name, owner);
}

storage::Status SaveSettingsFile(const Settings& record, std::string_view section,
                                 const std::string& file, const SaveRequest& request) {
  if (file.empty()) return storage::SystemFailure(storage::kCannotCreate, ENOENT);
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(parent, ec)) {
      std::filesystem::create_directories(parent, ec);
      if (!ec) std::filesystem::permissions(parent, std::filesystem::perms::owner_all, ec);
    }
  }
  const SaveLock lock(file);
  if (request.lockProblem != nullptr) *request.lockProblem = lock.problem();
  // Read again under the lock: another reader may have saved since this one started.
  ProfileFile profile(file);

  // The record's section holds the records of the dictionary that owns it;
  // one that no dictionary owns yet goes to the dictionary left first in the
  // session (the one it started on), else to the one shown.
  const std::optional<std::string> ownerKey = profile.value(section, kOwnerKey);
  const bool unowned = !ownerKey || ownerKey->empty();
  const bool currentInRecordSection =
      section == kSettingsSection &&
      HistorySectionFor(profile, request.name, request.owner) == kSettingsSection &&
      !(unowned && !request.others.empty());
  if (section != kSettingsSection || currentInRecordSection) {
    const std::unique_ptr<HistoryLines> merged =
        record.SaveHistory ? mergedHistory(profile, section, request.historyList, request.owner,
                                           record.HistorySize)
                           : nullptr;
    SaveSettings(record, section, profile, merged ? merged.get() : request.historyList,
                 request.backList, request.owner);
    for (const DictionarySession& other : request.others) saveSession(profile, record, other);
  } else {
    HistoryLines kept;
    std::unique_ptr<TPrevious> keptBack;
    LoadHistory(section, profile, &kept, keptBack, nullptr);
    HistoryOwner keptOwner;
    keptOwner.key = ownerKey.value_or("");
    SaveSettings(record, section, profile, &kept, keptBack.get(),
                 keptOwner.key.empty() ? nullptr : &keptOwner);
    for (const DictionarySession& other : request.others) saveSession(profile, record, other);
    saveSession(profile, record,
                {request.name, request.historyList, request.backList, request.owner});
  }
  // What goes to disk must read back as what was merged: a file that would
  // come back with fewer history lines (or none) in a section it wrote is not
  // written.
  if (record.SaveHistory) {
    std::vector<std::string> written{std::string(section)};
    for (const DictionarySession& other : request.others)
      written.push_back(HistorySectionFor(profile, other.name, other.owner));
    written.push_back(HistorySectionFor(profile, request.name, request.owner));
    const ProfileFile readBack = ProfileFile::fromText(profile.text());
    for (const std::string& at : written) {
      const auto lines = [&at](const ProfileFile& from) {
        HistoryLines read;
        std::unique_ptr<TPrevious> ignored;
        LoadHistory(at, from, &read, ignored, nullptr);
        return read.count().value_or(0);
      };
      if (lines(readBack) < lines(profile))
        return {storage::kCorrupt, kSettingsDoNotReadBack,
                "the file would not read back with this session's history"};
    }
  }
  return profile.save();
}

bool SaveSettings(const Settings& record, std::string_view section, const std::string& file,
                  const HistoryListModel* historyList, const TPrevious* backList) {
  return SaveSettingsFile(record, section, file, SaveRequest{historyList, backList, nullptr}).ok();
}

std::string SaveLockFallbackPath(const std::string& file) {
  const std::filesystem::path path(file);
  return (path.parent_path() / ("." + path.filename().string() + ".savelock")).string();
}

int RemoveStaleTemporaries(const std::string& file, std::int64_t before) {
  return static_cast<int>(storage::RemoveStaleReplacements(file, before).size());
}

void LoadHistory(std::string_view section, const ProfileFile& file, HistoryListModel* historyList,
                 std::unique_ptr<TPrevious>& backList, const HistoryOwner* owner) {
  // Without a history list, or with another owner, the Back records are skipped too and `backList`
  // stays untouched.
  if (historyList == nullptr || !ownedBy(file, section, owner)) return;
  for (int i = 0; i < kMaxHistorySize; ++i) {
    const std::optional<std::string> value = file.value(section, "History" + std::to_string(i));
    if (!value || value->empty()) break;
    // The text is split from its position at the last comma: a headword may
    // hold commas, the number never does.
    const std::size_t comma = value->rfind(',');
    // "Smith, John,57" gives the text "Smith, John" and position 57. Without any comma the whole
    // value is the text, and the line keeps the item data that append gave it.
    std::string text = value->substr(0, comma);
    if (text.size() > kMaxHistoryText) text.resize(kMaxHistoryText);
    const int line = historyList->append(text);
    if (line >= 0 && comma != std::string::npos) {
      std::string_view rest = std::string_view(*value).substr(comma + 1);
      // "-1" turns back into 0xFFFFFFFF, matching the signed form SaveSettings writes. Text after
      // the comma that is no number gives position 0.
      const std::int32_t position = scanNumber(rest).value_or(0);
      historyList->setItemData(line, static_cast<std::uint32_t>(position));
    }
  }
  for (int i = 0; i < kMaxHistorySize; ++i) {
    const std::optional<std::string> value = file.value(section, "Previous" + std::to_string(i));
    if (!value || value->empty()) break;
    std::unique_ptr<TPrevious> record = parseBackRecord(*value);
    // A malformed record or one with the other dictionary flag is skipped and the loop goes on;
    // only a missing or empty key ends it.
    if (record && (owner == nullptr || record->dictionary == owner->flag)) {
      PushBackRecord(backList, std::move(record));
    }
  }
}

void LoadHistory(std::string_view section, const std::string& file, HistoryListModel* historyList,
                 std::unique_ptr<TPrevious>& backList, const HistoryOwner* owner) {
  LoadHistory(section, ProfileFile(file), historyList, backList, owner);
}

PreferencesChoices PreferencesSetup(const Settings& record) {
  return {record.SaveWindowPos != 0, record.SaveHistory != 0, record.PageColours};
}

void PreferencesClose(Settings& record, bool ok, const PreferencesChoices& choices) {
  if (!ok) return;
  record.SaveWindowPos = choices.SaveWindowPos ? 1 : 0;
  record.SaveHistory = choices.SaveHistory ? 1 : 0;
  record.SaveListSizes = 0;
  record.PageColours = choices.PageColours <= 2 ? choices.PageColours : 0;
}

std::string SettingsFilePath(const Environment& environment) {
  const std::optional<std::string> config = environment("XDG_CONFIG_HOME");
  if (config && !config->empty() && config->front() == '/') {
    return (std::filesystem::path(*config) / kSettingsFileName).string();
  }
  const std::string home = HomeDirectory(environment);
  // The empty path is passed on as a value; SaveSettingsFile answers it with ENOENT.
  if (home.empty()) return {};
  return (std::filesystem::path(home) / ".config" / kSettingsFileName).string();
}

}  // namespace veltrix::app
