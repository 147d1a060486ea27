#include "app/settings.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

namespace veltrix::app {
namespace {

std::int16_t clamp16(long long v) {
  return static_cast<std::int16_t>(std::clamp<long long>(v, INT16_MIN, INT16_MAX));
}

void loadPlacement(Placement& p, const ProfileFile& file, std::string_view section,
                   const std::string& prefix, int defaultWidth, int defaultHeight) {
  p.left = clamp16(file.intValue(section, prefix + "X", 30000));
  p.top = clamp16(file.intValue(section, prefix + "Y", 30000));
  p.right =
      clamp16(static_cast<long long>(p.left) + file.intValue(section, prefix + "W", defaultWidth));
  p.bottom =
      clamp16(static_cast<long long>(p.top) + file.intValue(section, prefix + "H", defaultHeight));
}

std::uint16_t loadState(const ProfileFile& file, std::string_view section, const char* key,
                        int defaultValue) {
  return static_cast<std::uint16_t>(
      std::clamp(file.intValue(section, key, defaultValue), 0, 0xFFFF));
}

std::uint8_t loadFlag(const ProfileFile& file, std::string_view section, const char* key) {
  return file.intValue(section, key, 0) != 0 ? 1 : 0;
}

void write(ProfileFile& file, std::string_view section, const std::string& key, long value) {
  file.setValue(section, key, std::to_string(value));
}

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
    v = std::min<long long>(v * 10 + (s[i] - '0'), static_cast<long long>(INT32_MAX) + 1);
  }
  if (i == digits) return std::nullopt;
  s.remove_prefix(i);
  if (negative) v = -v;
  return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// "position,foundInIndex,dictionary"; nothing unless all three numbers are there.
std::unique_ptr<TPrevious> parseBackRecord(std::string_view s) {
  const auto position = scanNumber(s);
  if (!position || s.empty() || s.front() != ',') return nullptr;
  s.remove_prefix(1);
  const auto foundIn = scanNumber(s);
  if (!foundIn || s.empty() || s.front() != ',') return nullptr;
  s.remove_prefix(1);
  const auto dictionary = scanNumber(s);
  if (!dictionary) return nullptr;
  return std::make_unique<TPrevious>(*dictionary != 0 ? 1 : 0, *position, *foundIn);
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
}

void LoadSettings(Settings& record, std::string_view section, const std::string& file) {
  LoadSettings(record, section, ProfileFile(file));
}

void SaveSettings(const Settings& record, std::string_view section, ProfileFile& file,
                  const HistoryListModel* historyList, const TPrevious* backList) {
  file.removeSection(section);
  if (!record.SaveWindowPos && !record.SaveListSizes && !record.SaveHistory) return;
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
  if (historyList != nullptr) {
    write(file, section, "SaveHistory", record.SaveHistory);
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

bool SaveSettings(const Settings& record, std::string_view section, const std::string& file,
                  const HistoryListModel* historyList, const TPrevious* backList) {
  ProfileFile profile(file);
  SaveSettings(record, section, profile, historyList, backList);
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(parent, ec)) {
      std::filesystem::create_directories(parent, ec);
      if (!ec) std::filesystem::permissions(parent, std::filesystem::perms::owner_all, ec);
    }
  }
  return profile.save();
}

void LoadHistory(std::string_view section, const ProfileFile& file, HistoryListModel* historyList,
                 std::unique_ptr<TPrevious>& backList) {
  if (historyList == nullptr) return;
  for (int i = 0; i < kMaxHistorySize; ++i) {
    const std::optional<std::string> value = file.value(section, "History" + std::to_string(i));
    if (!value || value->empty()) break;
    // The text is split from its position at the last comma: a headword may
    // hold commas, the number never does.
    const std::size_t comma = value->rfind(',');
    std::string text = value->substr(0, comma);
    if (text.size() > kMaxHistoryText) text.resize(kMaxHistoryText);
    const int line = historyList->append(text);
    if (line >= 0 && comma != std::string::npos) {
      std::string_view rest = std::string_view(*value).substr(comma + 1);
      const std::int32_t position = scanNumber(rest).value_or(0);
      historyList->setItemData(line, static_cast<std::uint32_t>(position));
    }
  }
  for (int i = 0; i < kMaxHistorySize; ++i) {
    const std::optional<std::string> value = file.value(section, "Previous" + std::to_string(i));
    if (!value || value->empty()) break;
    if (std::unique_ptr<TPrevious> record = parseBackRecord(*value)) {
      PushBackRecord(backList, std::move(record));
    }
  }
}

void LoadHistory(std::string_view section, const std::string& file, HistoryListModel* historyList,
                 std::unique_ptr<TPrevious>& backList) {
  LoadHistory(section, ProfileFile(file), historyList, backList);
}

PreferencesChoices PreferencesSetup(const Settings& record) {
  return {record.SaveWindowPos != 0, record.SaveHistory != 0};
}

void PreferencesClose(Settings& record, bool ok, const PreferencesChoices& choices) {
  if (!ok) return;
  record.SaveWindowPos = choices.SaveWindowPos ? 1 : 0;
  record.SaveHistory = choices.SaveHistory ? 1 : 0;
  record.SaveListSizes = 0;
}

std::string SettingsFilePath(const Environment& environment) {
  const std::optional<std::string> config = environment("XDG_CONFIG_HOME");
  if (config && !config->empty() && config->front() == '/') {
    return (std::filesystem::path(*config) / kSettingsFileName).string();
  }
  const std::string home = HomeDirectory(environment);
  if (home.empty()) return {};
  return (std::filesystem::path(home) / ".config" / kSettingsFileName).string();
}

}  // namespace veltrix::app
