/*
 * Checks that the writer and reader agree on the byte format, and that refused reads leave the
 * cursor in place.
 */
#include "lumera/binary.h"

#include <gtest/gtest.h>

namespace lumera {
namespace {

TEST(Binary, RoundTripOfEveryKind) {
  BinaryWriter w;
  w.put_u8(0xAB);
  w.put_bool(true);
  w.put_u32(0x01020304);
  w.put_u64(0x1122334455667788);
  w.put_i128(-2);
  w.put_string("héllo");
  w.put_variant(7);
  const std::vector<uint8_t> bytes = w.bytes();
  // The terms follow the writes in order, 48 bytes in total; the string takes 8 for its length and
  // 6 for its text, as é is two bytes in UTF-8.
  ASSERT_EQ(bytes.size(), 1 + 1 + 4 + 8 + 16 + 8 + 6 + 4u);
  EXPECT_EQ(bytes[2], 0x04);  // little-endian

  BinaryReader r(bytes);
  EXPECT_EQ(*r.u8(), 0xAB);
  EXPECT_EQ(*r.boolean(), true);
  EXPECT_EQ(*r.u32(), 0x01020304u);
  EXPECT_EQ(*r.u64(), 0x1122334455667788u);
  EXPECT_EQ(*r.i128(), -2);
  EXPECT_EQ(*r.string(), "héllo");
  EXPECT_EQ(*r.u32(), 7u);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Binary, ShortInputIsUnexpectedEndAndConsumesNothing) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  BinaryReader r(bytes);
  EXPECT_EQ(r.u32().error(), unexpected_end());
  EXPECT_EQ(r.u64().error().message, "io error: unexpected end of file");
  EXPECT_EQ(r.u128().error(), unexpected_end());
  EXPECT_EQ(r.position(), 0u);
  // The three failed reads left the cursor at 0, so the first byte is still there.
  EXPECT_EQ(*r.u8(), 1);
}

TEST(Binary, LengthLargerThanTheInputIsRefused) {
  BinaryWriter w;
  w.put_len(~0ull);  // a count no input can hold
  w.put_u64(0);
  BinaryReader r(w.bytes());
  // After the count 8 bytes remain, room for one item of 8, so the huge count fails and the cursor
  // returns to 0.
  EXPECT_EQ(r.len(8).error(), unexpected_end());
  EXPECT_EQ(r.position(), 0u);
  BinaryWriter s;
  s.put_len(5);
  s.put_u8('a');
  BinaryReader rs(s.bytes());
  EXPECT_EQ(rs.string().error(), unexpected_end());
}

TEST(Binary, BooleanIsStrict) {
  const std::vector<uint8_t> bytes = {0, 1, 2};
  BinaryReader r(bytes);
  EXPECT_EQ(*r.boolean(), false);
  EXPECT_EQ(*r.boolean(), true);
  EXPECT_FALSE(r.boolean().has_value());
}

}  // namespace
}  // namespace lumera
