// Conversion of dictd definitions into entries, typeset as the compiler does.

#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/typeset_check.h"
#include "tools/veltrix-build/dictd_entry.h"

using namespace veltrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<build::Entry> entries;
  entries.push_back(build::ConvertDictdDefinition(text));
  entries.push_back(build::ConvertPlainText(text));
  (void)build::ReplaceGcideCodes(text);
  fuzz::TypesetAndLoad(entries);
  return 0;
}
