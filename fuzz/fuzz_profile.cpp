// The settings file: parsing, lookups, the settings and history readers,
// edits, and writing back what was read.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/back_record.h"
#include "app/profile.h"
#include "app/settings.h"
#include "fuzz/fuzz_support.h"

using namespace veltrix;
using namespace veltrix::app;

namespace {

class Lines final : public HistoryListModel {
 public:
  std::optional<int> count() const override { return static_cast<int>(m_lines.size()); }
  std::string text(int index) const override {
    return m_lines.at(static_cast<std::size_t>(index)).first;
  }
  std::uint32_t itemData(int index) const override {
    return m_lines.at(static_cast<std::size_t>(index)).second;
  }
  int append(const std::string& text) override {
    m_lines.emplace_back(text, 0);
    return static_cast<int>(m_lines.size() - 1);
  }
  bool setItemData(int index, std::uint32_t data) override {
    if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size()) return false;
    m_lines[static_cast<std::size_t>(index)].second = data;
    return true;
  }

 private:
  std::vector<std::pair<std::string, std::uint32_t>> m_lines;
};

std::string WithoutCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

}  // namespace

// Input: a section name, a key, a value (each a short string), then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(24);
  const std::string key = in.ConsumeRandomLengthString(24);
  const std::string value = in.ConsumeRandomLengthString(40);
  const std::string text = in.ConsumeRemainingBytesAsString();

  ProfileFile profile = ProfileFile::fromText(text);
  // Writing back keeps every line as it stands, except that a line end
  // written as CR LF comes back as LF (so a line ending in CRs loses one).
  const std::string written = profile.text();
  FUZZ_CHECK(WithoutCr(ProfileFile::fromText(written).text()) == WithoutCr(written));

  (void)profile.value(section, key);
  (void)profile.intValue(section, key, -7);
  (void)profile.intValue("Dictionary", "HistorySize", 50);

  Settings settings;
  LoadSettings(settings, "Dictionary", profile);
  FUZZ_CHECK(settings.HistorySize >= 5 && settings.HistorySize <= 200);
  Lines history;
  std::unique_ptr<TPrevious> back;
  LoadHistory("Dictionary", profile, &history, back);
  SaveSettings(settings, "Dictionary", profile, &history, back.get());

  if (profile.setValue(section, key, value)) {
    const auto back_value = profile.value(section, key);
    FUZZ_CHECK(back_value.has_value());
    const std::string reread =
        ProfileFile::fromText(profile.text()).value(section, key).value_or("\x01");
    FUZZ_CHECK(reread == *back_value);
  }
  profile.removeKey(section, key);
  profile.removeSection(section);
  FUZZ_CHECK(!profile.value(section, key).has_value());
  return 0;
}
