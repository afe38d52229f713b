/*
 * Checks how decimals are parsed and how texts are read from and copied into fixed fields, chiefly
 * at the edges: overflow, missing digits and fields without a terminator.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

TEST(Text, DecimalsAreReadUpToTheFirstOtherCharacter) {
  // Leading blanks and one sign are skipped, values out of range stop at the nearest limit, and a
  // text without a digit there gives no value.
  const std::pair<const char*, std::optional<std::int32_t>> kCases[] = {
      {" \t42abc", 42},
      {"+7", 7},
      {"-1294967296", -1294967296},
      {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MAX},
      {"-99999999999999999999999", INT32_MIN},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"+-1", std::nullopt},
      {"- 1", std::nullopt},
  };
  for (const auto& [text, expected] : kCases) EXPECT_EQ(TryParseDecimal(text), expected) << text;
}

TEST(Text, FieldsAreNeverOverrun) {
  char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(TextOf(field), "abcd");
  EXPECT_EQ(TextOf(std::span<const char>(field).first(3)), "abc");
  // Four characters and a terminator need five bytes, so nothing is copied.
  EXPECT_FALSE(CopyWhole(field, "wxyz"));
  EXPECT_EQ(TextOf(field), "abcd");
  CopyCut(field, "wxyz");
  EXPECT_EQ(TextOf(field), "wxy");
  EXPECT_TRUE(CopyWhole(field, "q"));
  // The rest of the field is zeroed too, leaving nothing of "wxy".
  EXPECT_EQ(std::string_view(field, 4), std::string_view("q\0\0\0", 4));
}

}  // namespace
}  // namespace qx::test
