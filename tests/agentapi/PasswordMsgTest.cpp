#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QxPasswordMsg.h"
#include "crypto/Base64.h"
#include "crypto/Digest.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

constexpr auto kCurrent = QX_PASSWORD_FIELD_CURRENT_PASSWORD;
constexpr auto kNew = QX_PASSWORD_FIELD_NEW_PASSWORD;
constexpr auto kNumber = static_cast<QxPasswordMsg_Field_t>(9);
constexpr char kMissing[] = "(missing)";

// Made by tests/vectors/ciphers.py.
constexpr char kPinned[] =
    "ELgOvqlZJqlXEW6JDWaOngAAAAEAAAABAAAAUAAAAAMAAAADAAAACm9sZCBzZWNyZXQAAAAEAAAACm5ldyBzZWNyZXQAAAAJAAAABAEC"
    "AwQ=";

std::string MessageOf(CQxPasswordMsgWriter& writer) {
  char text[QX_MAX_PASSWORD_MSG_TEXT_SIZE];
  return writer.WriteMessage(text, sizeof text) ? text : kMissing;
}

std::string FieldOf(CQxPasswordMsgReader& reader, QxPasswordMsg_Field_t field) {
  char value[1024] = {};
  return reader.GetArg(field, value, sizeof value) ? value : kMissing;
}

// A message with a right digest, whatever the rest says, and perhaps some bytes behind it.
SecretString Digested(std::string_view restHex, std::string_view trailingHex = {}) {
  const std::string digest = ToHex(Md5({FromHex(restHex)}));
  return Base64Encode(FromHex(digest + std::string(restHex) + std::string(trailingHex)));
}

TEST(PasswordMsg, WritesThePinnedMessageAfterAnother) {
  CQxPasswordMsgWriter writer;
  EXPECT_EQ(writer.AddParm(kCurrent, "not started"), 0);
  EXPECT_EQ(MessageOf(writer), kMissing);
  writer.Start(static_cast<QxPasswordMsg_Message_t>(7));
  EXPECT_EQ(writer.AddParm(kNew, "left over"), 1);

  writer.Start(QX_PASSWORD_MSG_CHANGE);
  EXPECT_EQ(writer.AddParm(kCurrent, "old secret"), 1);
  EXPECT_EQ(writer.AddParm(kNew, nullptr), 0);
  EXPECT_EQ(writer.AddParm(kNew, "new secret"), 1);
  EXPECT_EQ(writer.AddParm(kNumber, 0x01020304U), 1);
  EXPECT_EQ(MessageOf(writer), kPinned);

  char tooSmall[sizeof kPinned - 1];
  EXPECT_EQ(writer.WriteMessage(tooSmall, sizeof tooSmall), 0);
  EXPECT_EQ(writer.WriteMessage(nullptr, 4096), 0);
}

TEST(PasswordMsg, ReadsThePinnedMessage) {
  CQxPasswordMsgReader reader;
  ASSERT_EQ(reader.SetMsg(kPinned), 1);
  EXPECT_EQ(reader.GetVersion(), 1U);
  EXPECT_EQ(reader.GetMessageID(), QX_PASSWORD_MSG_CHANGE);
  EXPECT_EQ(reader.GetNumArgs(), 3U);
  EXPECT_EQ(FieldOf(reader, kCurrent), "old secret");
  EXPECT_EQ(FieldOf(reader, QX_PASSWORD_FIELD_ADDITIONAL_TEXT), kMissing);

  char value[] = "...........";
  EXPECT_EQ(reader.GetArg(kNew, value, 9), 0);
  EXPECT_EQ(reader.GetArg(kNew, nullptr, 10), 0);
  EXPECT_EQ(reader.GetArg(kNew, value, 10), 1);
  EXPECT_STREQ(value, "new secret.");

  unsigned int number = 0;
  EXPECT_EQ(reader.GetArg(kNew, number), 0);
  EXPECT_EQ(reader.GetArg(kNumber, number), 1);
  EXPECT_EQ(number, 0x01020304U);
}

TEST(PasswordMsg, TakesFieldsUpTo1023BytesAndWritesThemWhole) {
  const struct {
    std::size_t textLength;
    int textTaken;
    int numberTaken;
  } kCases[] = {{971, 1, 1}, {972, 1, 0}, {983, 1, 0}, {984, 0, 1}};
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.textLength);
    const std::string text(test.textLength, 'p');
    CQxPasswordMsgWriter writer;
    writer.Start(QX_PASSWORD_MSG_CHANGE);
    EXPECT_EQ(writer.AddParm(kCurrent, text.c_str()), test.textTaken);
    EXPECT_EQ(writer.AddParm(kNumber, 1U), test.numberTaken);

    CQxPasswordMsgReader reader;
    ASSERT_EQ(reader.SetMsg(MessageOf(writer).c_str()), 1);
    EXPECT_EQ(static_cast<int>(reader.GetNumArgs()), test.textTaken + test.numberTaken);
    EXPECT_EQ(FieldOf(reader, kCurrent), test.textTaken ? text : kMissing);
  }
}

TEST(PasswordMsg, ADamagedMessageLeavesTheReaderEmpty) {
  const SecretBytes whole = Base64Decode(kPinned).value();
  std::vector<SecretString> texts = {"not base64!"};
  for (std::size_t i = 0; i < whole.size(); ++i) {
    SecretBytes changed = whole;
    changed[i] ^= 0x80;
    texts.push_back(Base64Encode(changed));
    texts.push_back(Base64Encode(ByteSpan(whole).first(i)));
  }
  CQxPasswordMsgReader reader;
  for (const SecretString& text : texts) {
    ASSERT_EQ(reader.SetMsg(kPinned), 1);
    EXPECT_EQ(reader.SetMsg(text.c_str()), 0) << text.c_str();
    EXPECT_EQ(reader.GetNumArgs(), 0U);
    EXPECT_EQ(FieldOf(reader, kCurrent), kMissing);
  }
  EXPECT_EQ(reader.SetMsg(nullptr), 0);
}

TEST(PasswordMsg, ARightDigestVouchesForNothingElse) {
  const struct {
    const char* name;
    const char* rest;  // version, kind, length, count, fields
    int taken;
    const char* value;
    const char* trailing = "";
  } kCases[] = {
      {"version 0", "00000000 00000001 00000029 00000001 00000003 00000001 61", 1, "a"},
      {"version 2", "00000002 00000001 00000029 00000001 00000003 00000001 61", 0, kMissing},
      {"length inside the header", "00000001 00000001 0000001f 000000", 0, kMissing, "00"},
      {"the first of two", "00000001 00000001 00000032 00000002 00000003 00000001 61 00000003 00000001 62", 1,
       "a"},
      {"field beyond the count", "00000001 00000001 00000029 00000000 00000003 00000001 61", 1, kMissing},
      {"count beyond the end", "00000001 00000001 00000029 ffffffff 00000004 00000001 61", 1, kMissing},
      {"length that wraps", "00000001 00000001 00000029 ffffffff 00000004 fffffff8 61", 1, kMissing},
      {"value beyond the end", "00000001 00000001 00000029 00000001 00000003 00000002 61", 1, kMissing, "62"},
      {"field behind the end", "00000001 00000001 00000020 00000001", 1, kMissing, "00000003 00000001 61"},
  };
  for (const auto& test : kCases) {
    CQxPasswordMsgReader reader;
    EXPECT_EQ(reader.SetMsg(Digested(test.rest, test.trailing).c_str()), test.taken) << test.name;
    EXPECT_EQ(FieldOf(reader, kCurrent), test.value) << test.name;
  }
}

TEST(PasswordMsg, ACopyOutlivesItsSource) {
  auto writer = std::make_unique<CQxPasswordMsgWriter>();
  writer->Start(QX_PASSWORD_MSG_CHANGE);
  writer->AddParm(kCurrent, "old secret");
  CQxPasswordMsgWriter copiedWriter = *writer;
  writer->AddParm(kNew, "another");
  writer.reset();
  copiedWriter.AddParm(kNew, "new secret");
  copiedWriter.AddParm(kNumber, 0x01020304U);
  EXPECT_EQ(MessageOf(copiedWriter), kPinned);
  copiedWriter = CQxPasswordMsgWriter();
  EXPECT_EQ(MessageOf(copiedWriter), kMissing);

  auto reader = std::make_unique<CQxPasswordMsgReader>();
  reader->SetMsg(kPinned);
  CQxPasswordMsgReader copiedReader = *reader;
  reader.reset();
  EXPECT_EQ(FieldOf(copiedReader, kNew), "new secret");
  copiedReader = CQxPasswordMsgReader();
  EXPECT_EQ(FieldOf(copiedReader, kNew), kMissing);
}

}  // namespace
}  // namespace qx::test
