// Conversion of dictd definitions into entries, typeset as the compiler does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/typeset_check.h"
#include "tools/veltrix-build/dictd_entry.h"
#include "tools/veltrix-build/dictd_headwords.h"
#include "tools/veltrix-build/dictd_leftovers.h"

using namespace veltrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view borrows the input buffer, which has no terminating zero, so its length has to travel
  // with it.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<build::Entry> entries;
  build::DictdForms forms;
  entries.push_back(build::ConvertDictdDefinition(text, &forms));
  entries.push_back(build::ConvertPlainText(text));
  (void)build::ReplaceGcideCodes(text);
  (void)build::DictdMatchKey(text);
  (void)build::FindLeftovers(text);
  // substr clamps, so input shorter than 16 bytes becomes the headword whole and empty input gives
  // an empty headword. It is set before the headword choice, which receives these entries.
  entries[0].headwords = {std::string(text.substr(0, 16))};
  build::DictdHeadwordCounts counts;
  build::ChooseDictdHeadwords(entries, 0, {forms}, counts);
  fuzz::TypesetAndLoad(entries);
  return 0;
}
