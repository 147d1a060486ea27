#pragma once
// What the compiler does with an imported entry, as a check: the house style
// typesets it into a document, and the document must load.

#include <vector>

#include "document/tmz_file.h"
#include "document/tmz_writer.h"
#include "fuzz/fuzz_support.h"
#include "tools/veltrix-build/entry_model.h"
#include "tools/veltrix-build/house_style.h"

namespace veltrix::fuzz {

inline void TypesetAndLoad(const std::vector<build::Entry>& entries) {
  build::HouseStyle style;
  for (const build::Entry& entry : entries) style.Collect(entry);
  document::TTMZWriter writer = style.NewDocument();
  build::TextStats stats;
  for (const build::Entry& entry : entries) {
    style.WriteParagraphs(entry.paragraphs, writer, stats);
    writer.EndEntry();
  }
  document::TTMZFile loaded;
  FUZZ_CHECK(loaded.OpenImage(writer.Image()).ok());
  FUZZ_CHECK(loaded.EntryCount() >= entries.size());
}

}  // namespace veltrix::fuzz
