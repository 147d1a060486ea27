#pragma once
// The document a writer builds, opened from its image; a test failure when
// the image does not open.

#include <gtest/gtest.h>

#include "document/tmz_file.h"
#include "document/tmz_writer.h"

namespace veltrix::document::testing {

inline TTMZFile Load(const TTMZWriter& writer) {
  TTMZFile document;
  EXPECT_EQ(document.OpenImage(writer.Image()).code(), storage::kOk);
  return document;
}

}  // namespace veltrix::document::testing
