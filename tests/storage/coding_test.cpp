/*
 * Pins the byte layout of the fixed-width integer helpers and the bounds rule of the checked
 * readers. The first test ties the little-endian decoders to literal bytes, and the second uses
 * those decoders to judge the encoders. The last two work on six-byte buffers, where moving the
 * offset by one separates the last field that fits from the first that is refused.
 */
#include "storage/coding.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrix::storage {
namespace {

TEST(Coding, DecodesLittleEndianFields) {
  const std::uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(DecodeFixed16(bytes), 0x5678u);
  EXPECT_EQ(DecodeFixed24(bytes), 0x345678u);
  EXPECT_EQ(DecodeFixed32(bytes), 0x12345678u);
}

TEST(Coding, EncodesWhatItDecodes) {
  for (std::uint32_t v : {0u, 1u, 0x80u, 0xFFFFu, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    std::uint8_t b[4];
    EncodeFixed32(b, v);
    EXPECT_EQ(DecodeFixed32(b), v);
    EncodeFixed16(b, static_cast<std::uint16_t>(v));
    EXPECT_EQ(DecodeFixed16(b), static_cast<std::uint16_t>(v));
    EncodeFixed24(b, v & 0xFFFFFFu);
    EXPECT_EQ(DecodeFixed24(b), v & 0xFFFFFFu);
  }
  std::vector<std::uint8_t> out;
  PutFixed32(out, 0x01020304u);
  PutFixed24(out, 0x050607u);
  PutFixed16(out, 0x0809u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{4, 3, 2, 1, 7, 6, 5, 9, 8}));
}

TEST(Coding, RefusesFieldsThatRunPastTheBuffer) {
  const std::vector<std::uint8_t> buf(6, 0xAB);
  std::uint32_t v32 = 7;
  std::uint16_t v16 = 7;
  EXPECT_TRUE(ReadFixed32(buf, 2, v32));
  EXPECT_FALSE(ReadFixed32(buf, 3, v32));
  EXPECT_TRUE(ReadFixed16(buf, 4, v16));
  EXPECT_FALSE(ReadFixed16(buf, 5, v16));
  EXPECT_FALSE(ReadFixed32(buf, 0xFFFFFFFFFFFFFFFFull, v32));  // no wrap-around
  // Offset plus length would wrap round to 1 in 64 bits and seem to fit, so a plain sum cannot be
  // the test.
  EXPECT_FALSE(FitsIn(6, 2, 0xFFFFFFFFFFFFFFFFull));
  EXPECT_TRUE(FitsIn(6, 6, 0));
}

TEST(Coding, BigEndianFieldsReadWhatIsStoredAndRefuseWhatRunsPast) {
  std::vector<std::uint8_t> buf(6, 0);
  EncodeBig32(buf.data(), 0x12345678u);
  EncodeBig16(buf.data() + 4, 0x9ABCu);
  EXPECT_EQ(buf, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
  std::uint32_t v32 = 7;
  std::uint16_t v16 = 7;
  EXPECT_TRUE(ReadBig32(buf, 0, v32));
  EXPECT_EQ(v32, 0x12345678u);
  EXPECT_TRUE(ReadBig16(buf, 4, v16));
  EXPECT_EQ(v16, 0x9ABCu);
  // Offset 2 straddles both stored fields, taking 56 78 from the first and 9A BC from the second.
  EXPECT_TRUE(ReadBig32(buf, 2, v32));
  EXPECT_EQ(v32, 0x56789ABCu);
  EXPECT_FALSE(ReadBig32(buf, 3, v32));
  EXPECT_FALSE(ReadBig16(buf, 5, v16));
  EXPECT_FALSE(ReadBig16(buf, 0xFFFFFFFFFFFFFFFFull, v16));
  EXPECT_EQ(v32, 0x56789ABCu);  // untouched by the refused reads
  EXPECT_EQ(v16, 0x9ABCu);
}

}  // namespace
}  // namespace veltrix::storage
