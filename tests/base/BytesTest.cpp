/*
 * Checks the bounds of the byte reader and writer: an operation that does not fit leaves the
 * position and the buffer as they were.
 */
#include "base/Bytes.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

TEST(ByteReader, ReadsBigEndianAndStaysPutWhenBytesRunOut) {
  const Bytes bytes = FromHex("81 8203 84050607 0809");
  ByteReader reader(bytes);
  EXPECT_EQ(reader.ReadU8(), 0x81);
  EXPECT_EQ(reader.ReadU16(), 0x8203);
  EXPECT_EQ(reader.ReadU32(), 0x84050607);
  EXPECT_FALSE(reader.ReadU32());
  // From offset 7, adding SIZE_MAX would wrap round to 6 and seem to fit.
  EXPECT_FALSE(reader.Read(SIZE_MAX));
  EXPECT_EQ(ToHex(reader.Rest()), "0809");
}

TEST(ByteWriter, WritesNothingMoreAfterAValueThatDoesNotFit) {
  std::array<std::uint8_t, 10> buffer;
  buffer.fill(0xEE);
  ByteWriter writer(buffer);
  EXPECT_TRUE(writer.WriteU32(0x81020304).WriteZeros(1).WriteU16(0x0506).Write(AsBytes("a")).Ok());
  // Two bytes are left, enough for the second value, but the failed first one blocks it.
  EXPECT_FALSE(writer.WriteU32(1).WriteU8(2).Ok());
  EXPECT_EQ(writer.Written().size(), 8u);
  EXPECT_EQ(ToHex(buffer), "8102030400050661eeee");
}

}  // namespace
}  // namespace qx::test
