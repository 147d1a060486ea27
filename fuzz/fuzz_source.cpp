// Our dictionary source format, typeset as the compiler does.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/typeset_check.h"
#include "tools/veltrix-build/source_format.h"

using namespace veltrix;

// Parses the input as source text, where a refusal must come with an error message. Accepted
// entries are typeset and loaded first; the front matter then goes through a writer of its own,
// whose image must open again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  build::SourceDocument document;
  std::string error;
  if (!build::ParseSource(text, "fuzz.vsrc", document, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  fuzz::TypesetAndLoad(document.entries);
  build::HouseStyle style;
  style.Collect(document.copyrightPage);
  document::TTMZWriter writer = style.NewDocument();
  build::TextStats stats;
  style.WriteParagraphs(document.copyrightNotice, writer, stats);
  style.WriteParagraphs(document.abbreviations, writer, stats);
  document::TTMZFile loaded;
  FUZZ_CHECK(loaded.OpenImage(writer.Image()).ok());
  return 0;
}
