// RTF and plain-text export of the entries of any loadable document, with
// the same document as the copyright tail.

#include <algorithm>
#include <cstdint>

#include "document/tmz_file.h"
#include "export/rtf_writer.h"
#include "fuzz/fuzz_support.h"

using namespace veltrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  document::TTMZFile doc;
  if (!doc.OpenImage(std::span<const std::uint8_t>(data, size)).ok()) return 0;
  const exports::ExportPart tail = exports::CopyrightPart(doc);
  const std::uint32_t entries = std::min<std::uint32_t>(doc.EntryCount(), 6);
  // Inclusive, so a document of 2 entries is also asked for part 2, just past its last.
  for (std::uint32_t n = 0; n <= entries; ++n) {
    const exports::ExportPart part = exports::EntryPart(doc, n);
    FUZZ_CHECK(part.position + part.length <= doc.TextLength());
    // Odd parts carry the tail in RTF and even ones in plain text, so both exports run with and
    // without it.
    const auto rtf = exports::ExportRtf(part, n % 2 ? &tail : nullptr);
    if (rtf) {
      FUZZ_CHECK(!rtf->empty() && rtf->front() == '{');
      // Every group the writer opens it closes again.
      long depth = 0;
      // The byte after a backslash is skipped, so \{ and \} do not count as groups, while a brace
      // after an escaped backslash does.
      bool escaped = false;
      for (std::uint8_t c : *rtf) {
        if (escaped) {
          escaped = false;
          continue;
        }
        if (c == '\\') escaped = true;
        if (c == '{') ++depth;
        if (c == '}') --depth;
        FUZZ_CHECK(depth >= 0);
      }
      FUZZ_CHECK(depth == 0);
    }
    const auto text = exports::ExportText(part, n % 2 ? nullptr : &tail);
    if (text) {
      for (char c : *text) FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
    }
  }
  // States 1000 bytes with at most 2 left: a text of 10 gives position 8. The exporters must stop
  // at the end of the text themselves.
  const exports::ExportPart past{&doc, doc.TextLength() > 2 ? doc.TextLength() - 2 : 0, 1000};
  (void)exports::ExportRtf(past, &tail);
  (void)exports::ExportText(past, &tail);
  return 0;
}
