#include <gtest/gtest.h>

#include <limits>

#include "QxTliBuffer.h"
#include "tests/support/Helpers.h"
#include "tli/QxTliFrame.h"

namespace qx::test {
namespace {

constexpr int kWrite = CQxSerializable::Write;
constexpr int kRead = CQxSerializable::Read;
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();

// These bytes, ready to be read.
struct Received {
  explicit Received(std::string_view digits) : bytes(FromHex(digits)) {
    buffer.SetDirection(kRead);
    buffer.SetDataLength(kLargest);
  }

  Bytes bytes;
  CQxSerializable buffer{bytes.data(), static_cast<std::int32_t>(bytes.size())};
};

int Append(CQxSerializable& buffer, std::int32_t count) {
  Bytes bytes(count, 'x');
  return buffer.Serialize(count, bytes.data(), kWrite, 0);
}

constexpr char kEveryForm[] = "fe fedc fedcba98 00000002 6162 00000001 61 07 05 616263 6162";

TEST(Serializable, WritesEveryForm) {
  CQxSerializable buffer(64);
  char byte = '\xFE';
  auto word = static_cast<short>(0xFEDC);
  auto number = static_cast<std::int32_t>(0xFEDCBA98);
  char text[] = "abc";
  void* value = text;
  std::int32_t tag = 0x107, one = 1, three = 3;

  EXPECT_TRUE(buffer.Serialize(byte) && buffer.Serialize(word) && buffer.Serialize(number) &&
              buffer.Serialize(2, "ab", false) && buffer.Serialize(one, value, true) &&
              buffer.Serialize(tag, three, value, false) && buffer.Serialize(2, text, kWrite, 0));
  EXPECT_EQ(ToHex(DataOf(buffer)), ToHex(FromHex(kEveryForm)));
}

TEST(Serializable, ReadsEveryFormWithoutCopyingValues) {
  Received received(kEveryForm);
  CQxSerializable& buffer = received.buffer;
  char byte = 0;
  short word = 0;
  std::int32_t number = 0, tag = 0, length = 0;
  void* value = nullptr;

  ASSERT_TRUE(buffer.Serialize(byte) && buffer.Serialize(word) && buffer.Serialize(number));
  EXPECT_EQ(std::tuple(byte, word, number), std::tuple('\xFE', short{-0x124}, -0x1234568));
  EXPECT_EQ(buffer.Serialize(0, "", false), 0) << "the write-only form";

  buffer.SetDirection(2);
  buffer.SetDataPosition(7);
  EXPECT_EQ(buffer.Serialize(0, "", false), 1) << "steps over in any other direction";
  ASSERT_EQ(buffer.Serialize(length, value, false), 1);
  EXPECT_EQ(std::tuple(length, value), std::tuple(1, &received.bytes[17]));
  ASSERT_EQ(buffer.Serialize(tag, length, value, false), 1);
  EXPECT_EQ(std::tuple(tag, length, value), std::tuple(7, 3, &received.bytes[20]));

  char rest[3] = {};
  EXPECT_EQ(buffer.Serialize(3, rest, kRead, 0), 0);
  EXPECT_EQ(buffer.Serialize(2, rest, kRead, 0), 1);
  EXPECT_STREQ(rest, "ab");
  EXPECT_EQ(buffer.Serialize(byte), 0);
}

TEST(Serializable, AMalformedValueChangesNothing) {
  std::int32_t tag = -1, length = -1;
  void* value = nullptr;
  for (const char* blob :
       {"000000", "00000002 61", "ffffffff 61", "7fffffff 61", "7ffffffb 61", "80000000"}) {
    Received received(std::string("00") + blob);
    received.buffer.SetDataPosition(1);
    EXPECT_EQ(received.buffer.Serialize(length, value, false), 0) << blob;
    EXPECT_EQ(received.buffer.GetDataPosition(), 1) << blob;
  }
  for (const char* item : {"07", "0700", "0701", "070461"}) {
    Received received(item);
    EXPECT_EQ(received.buffer.Serialize(tag, length, value, false), 0) << item;
    EXPECT_EQ(received.buffer.GetDataPosition(), 0) << item;
  }
  EXPECT_EQ(std::tuple(tag, length, value), std::tuple(-1, -1, nullptr));
}

TEST(Serializable, ImpossibleLengthsChangeNothing) {
  Bytes fixed(10, 0xAA);
  CQxSerializable attached(fixed.data(), 10);
  CQxTliBuffer growing(40000);
  char data[16] = {};
  void* value = data;
  for (CQxSerializable* buffer : {&attached, static_cast<CQxSerializable*>(&growing)}) {
    ASSERT_EQ(Append(*buffer, 8), 1);
    for (std::int32_t length : {-1, -4, -kLargest - 1, 40001, kLargest - 4, kLargest}) {
      SCOPED_TRACE(length);
      EXPECT_EQ(buffer->Serialize(length, "", false), 0);
      EXPECT_EQ(buffer->Serialize(length, value, false), 0);
      for (const int form : {0, 1, 2, 3}) {
        EXPECT_EQ(buffer->Serialize(length, data, form & 1, form & 2), 0) << form;
      }
    }
    std::int32_t tag = 1, negative = -1;
    EXPECT_EQ(buffer->Serialize(tag, negative, value, false), 0);
    EXPECT_EQ(buffer->Serialize(1, nullptr, kWrite, 0), 0);
    EXPECT_EQ(AsText(DataOf(*buffer)), "xxxxxxxx");
    EXPECT_EQ(buffer->GetDataPosition(), 0);
  }

  EXPECT_EQ(attached.Serialize(11, data, kWrite, 1), 0);
  EXPECT_EQ(Append(attached, 3), 0);
  EXPECT_EQ(fixed.back(), 0xAA);
  EXPECT_EQ(attached.Serialize(10, data, kWrite, 1), 1);
  EXPECT_EQ(fixed, Bytes(10, 0));
  EXPECT_EQ(attached.GetDataLength(), 8);
}

TEST(Serializable, CutsATaggedValueToItsLengthByte) {
  CQxSerializable buffer(300);
  Bytes bytes(300, 'v');
  void* value = bytes.data();
  std::int32_t tag = 1, length = 300;
  ASSERT_EQ(buffer.Serialize(tag, length, value, false), 1);
  EXPECT_EQ(ToHex(DataOf(buffer)), "01ff" + ToHex(Bytes(253, 'v')));
}

TEST(Serializable, KeepsItsCursorsInBoundsAcrossDirections) {
  CQxSerializable buffer(40);
  const auto cursors = [&] { return std::pair(buffer.GetDataPosition(), buffer.GetDataLength()); };
  Append(buffer, 30);
  buffer.SetDataPosition(99);
  buffer.SetDirection(kWrite);
  EXPECT_EQ(cursors(), std::pair(40, 30));
  char byte = 0;
  EXPECT_EQ(buffer.Serialize(1, &byte, kRead, 0), 0) << "from beyond the data";
  buffer.SetDirection(kRead);
  EXPECT_EQ(cursors(), std::pair(0, 30));
  buffer.SetDirection(kWrite);
  EXPECT_EQ(cursors(), std::pair(0, 0));

  buffer.SetDirection(kRead);
  buffer.Reset();
  EXPECT_EQ(buffer.GetDirection(), kWrite);
  EXPECT_EQ(ToHex(AsBytes(buffer.GetBuffer(), 40)), ToHex(Bytes(40)));

  EXPECT_FALSE(CQxSerializable(-1).IsValid());
  EXPECT_EQ(CQxSerializable(nullptr, 10).GetBufferSize(), 0);
  EXPECT_EQ(CQxSerializable(&byte, -1).GetBufferSize(), 0);
}

TEST(TliBuffer, GrowsByDoublingUpToItsMaximum) {
  const struct {
    std::int32_t maximum, held, added, result, size;
  } kCases[] = {
      {kLargest, 0, 1, 1, 32784},          {kLargest, 32784, 1, 1, 65568},
      {kLargest, 32784, 70000, 1, 102784}, {40000, 32784, 100, 1, 40000},
      {40000, 32784, 8000, 0, 32784},      {40000, 32784, 7216, 1, 40000},
      {100, 100, 200, 1, 32784},           {100, 0, 101, 0, 0},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(testing::Message() << test.held << " + " << test.added << " of " << test.maximum);
    CQxTliBuffer buffer(test.maximum);
    Append(buffer, test.held);
    EXPECT_EQ(Append(buffer, test.added), test.result);
    EXPECT_EQ(buffer.GetBufferSize(), test.size);
    EXPECT_TRUE(AsText(DataOf(buffer)) == std::string(test.held + test.result * test.added, 'x'));
  }
  EXPECT_EQ(CQxTliBuffer(-5).GetMaxAllowedSize(), 0);
  EXPECT_EQ(CQxTliBuffer(kLargest).GetMaxAllowedSize(), 0x7D000000);
  EXPECT_FALSE(CQxTliBuffer(100, 10).IsValid()) << "its smallest block is above its maximum";
}

TEST(TliBuffer, SetSizeTreatsTheContentsAsTold) {
  CQxTliBuffer buffer;
  Append(buffer, 40000);
  unsigned char* const block = buffer.GetBuffer();
  EXPECT_TRUE(buffer.SetSize(1000, CQxTliBuffer::KeepData));
  EXPECT_FALSE(buffer.SetSize(kLargest, CQxTliBuffer::ZeroData));
  EXPECT_EQ(buffer.GetBuffer(), block);

  std::copy_n("abcd", 4, block - 4);
  ASSERT_TRUE(buffer.SetSize(50000, CQxTliBuffer::KeepData));
  EXPECT_EQ(AsText({buffer.GetBuffer() - 4, 6}), "abcdxx");
  buffer.ZeroFill();
  EXPECT_EQ(ToHex({buffer.GetBuffer() - 1, 2}), "6400");

  ASSERT_TRUE(buffer.SetSize(100, CQxTliBuffer::ZeroData));
  EXPECT_EQ(buffer.GetDataLength(), 32784);
  EXPECT_EQ(std::count(buffer.GetBuffer() - 4, buffer.GetBuffer() + 32784, 0), 32788);

  buffer.SetDirection(kRead);
  EXPECT_TRUE(buffer.SetSize(0, CQxTliBuffer::KeepData));
  EXPECT_FALSE(buffer.IsValid() || buffer.IsLocalBuffer());
  EXPECT_EQ(std::tuple(buffer.GetDirection(), buffer.GetDataLength(), buffer.GetBufferSize()),
            std::tuple(0, 0, 0));
}

TEST(TliBuffer, MovesOutOfAttachedMemoryAndLeavesItAlone) {
  char memory[] = "....";
  CQxTliBuffer buffer(memory, 4);
  Append(buffer, 3);
  EXPECT_FALSE(buffer.IsLocalBuffer());
  Append(buffer, 3);
  EXPECT_TRUE(buffer.IsLocalBuffer());
  EXPECT_EQ(AsText(DataOf(buffer)), "xxxxxx");
  EXPECT_STREQ(memory, "xxx.");
}

}  // namespace
}  // namespace qx::test
