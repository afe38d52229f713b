#include <gtest/gtest.h>

#include "QxAgentTliPacket.h"
#include "base/Text.h"
#include "tests/support/Helpers.h"
#include "tli/ListedAttributes.h"
#include "tli/QxTliFrame.h"

namespace qx::test {
namespace {

const Bytes kRequest = FromHex("09000000 00000500 0000001f 00000001 00000000  000000c8 00000003 616263");
const Bytes kReply = FromHex("02000000 00000600 00000066 00000001 00000000  000000e0 00000001 fffffffe 6e" +
                             ToHex(Bytes(63)) + "00000002 6869");

CQxAgentTliPacket Reading(Bytes& message, int version = 0x500) {
  const auto size = static_cast<std::int32_t>(message.size());
  return {message.data(), size, size, version};
}

TEST(Packet, WritesARequestAndAReply) {
  CQxAgentTliPacket packet;
  EXPECT_EQ(ToHex(DataOf(packet)), ToHex(Bytes(20)));
  EXPECT_EQ(packet.GetAvailableBufferLength(), 32680);
  ASSERT_TRUE(packet.SetReqAttr(200, "abc", 3) && packet.SetHdr(0x500, QxAgentTliPacketType::IsProtectedEx));
  EXPECT_EQ(ToHex(DataOf(packet)), ToHex(kRequest));

  ASSERT_TRUE(packet.Reset());
  char value[] = "hi";
  QxAgentTli_RespAttr_s attr{224, 1, -2, 2, "n", value};
  ASSERT_TRUE(packet.SetRespAttr(attr) && packet.SetHdr(0x600, 0x102));
  EXPECT_EQ(ToHex(DataOf(packet)), ToHex(kReply));
}

TEST(Packet, ReadsARequest) {
  Bytes message = kRequest;
  message[16] = 1;
  CQxAgentTliPacket packet = Reading(message);
  for (const bool consume : {false, true}) {
    QxAgentTli_Hdr_s header{};
    ASSERT_EQ(packet.GetHdr(header, consume), 1);
    EXPECT_EQ(std::tuple(header.type, header.version, header.totalLength, header.attributeCount),
              std::tuple(9, 0x500, 31, 1));
    EXPECT_EQ(ToHex(AsBytes(&header.reserved, 4)), "01000000");
    EXPECT_EQ(packet.GetDataPosition(), consume ? 20 : 0);
  }

  QxAgentTli_ReqAttr_s attr{};
  ASSERT_EQ(packet.GetReqAttr(attr), 1);
  EXPECT_EQ(std::tuple(attr.id, attr.length, attr.value), std::tuple(200, 3, &message[28]));
  EXPECT_EQ(packet.GetReqAttr(attr), 0);
  ASSERT_TRUE(packet.Reset());
  EXPECT_EQ(std::pair(packet.GetDataPosition(), packet.GetDataLength()), std::pair(0, 31));
}

TEST(Packet, ReadsAReplyOnlyWhenItIsWhole) {
  Bytes message = kReply;
  QxAgentTli_Hdr_s header{};
  QxAgentTli_RespAttr_s attr{};
  for (std::int32_t length = 0; length <= 102; ++length) {
    CQxAgentTliPacket packet(message.data(), 102, length, 0x500);
    EXPECT_EQ(packet.GetHdr(header, true), length >= 20) << length;
    EXPECT_EQ(packet.GetRespAttr(attr), length == 102) << length;
  }
  EXPECT_EQ(std::tuple(attr.id, attr.word1, attr.word2, TextOf(attr.name), attr.length, attr.value),
            std::tuple(224, 1, -2, "n", 2, &message[100]));
}

TEST(Packet, RefusesTheWrongDirectionAndVersion0) {
  QxAgentTli_Hdr_s header{};
  QxAgentTli_ReqAttr_s request{};
  QxAgentTli_RespAttr_s response{.id = 7};
  Bytes message = kReply;

  CQxAgentTliPacket writing;
  EXPECT_FALSE(writing.GetReqAttr(request) || writing.GetRespAttr(response));
  EXPECT_EQ(response.id, 7);
  CQxAgentTliPacket reading = Reading(message);
  EXPECT_FALSE(reading.SetReqAttr(1, "", 0) || reading.SetRespAttr(response) || reading.ResetRespAttrs() ||
               reading.GetAvailableBufferLength());

  CQxAgentTliPacket writing0(0);
  EXPECT_FALSE(writing0.SetHdr(0x500, 1) || writing0.SetReqAttr(1, "", 0) || writing0.SetRespAttr(response));
  CQxAgentTliPacket reading0 = Reading(message, 0);
  EXPECT_FALSE(reading0.GetHdr(header, false) || reading0.GetReqAttr(request) ||
               reading0.GetRespAttr(response));
  EXPECT_EQ(response.id, 0);
  EXPECT_EQ(message, kReply);
}

TEST(Packet, GrowsForAttributesAndCountsOnlyThoseThatFit) {
  const Bytes value(30000, 'v');
  CQxAgentTliPacket packet;
  packet.SetMaxAllowedSize(70000);
  for (const int expected : {1, 1, 0}) EXPECT_EQ(packet.SetReqAttr(1, value.data(), 30000), expected);
  EXPECT_EQ(std::pair(packet.GetAttributeCount(), packet.GetDataLength()), std::pair(2, 20 + 2 * 30008 + 4));
  EXPECT_EQ(packet.ResetRespAttrs(), 1);
  EXPECT_EQ(std::pair(packet.GetAttributeCount(), packet.GetDataLength()), std::pair(0, 20));

  char memory[19];
  CQxAgentTliPacket tooSmall(memory, sizeof memory, 0x500);
  EXPECT_FALSE(tooSmall.IsValid() || tooSmall.Reset() || tooSmall.SetHdr(0x500, 1) ||
               tooSmall.GetDataLength());
}

TEST(Packet, NamesItsType) {
  CQxAgentTliPacket packet;
  std::string named;
  for (int type = 0; type < 256; ++type) {
    packet.SetHdr(0x500, type);
    if (std::string_view(packet.GetName()) != "Unknown") named += Format("%d %s ", type, packet.GetName());
  }
  EXPECT_EQ(named,
            "1 Login 2 Logout 3 IsProtected 4 Authorize 5 Audit 6 UpdateAttributes 7 DoManagement "
            "9 IsProtectedEx 10 AuthorizeEx 12 GetConfig 131 IsAuthenticatedV3 132 IsProtectedV3 133 IsOkV3 "
            "134 DoAccountingV3 135 DoManagementV3 136 Transact 137 GetSessionVariables "
            "138 SetSessionVariables 139 DelSessionVariables 140 BufferLimit 141 GetExpiryTableVariables "
            "142 SetExpiryTableVariables 143 DelExpiryTableVariables ");
}

TEST(Packet, SixteenAttributeIdsAreListed) {
  int listed = 0;
  for (int id = -1; id < 1000; ++id) listed += QxAgentTli_IsListedAttributeId(id);
  EXPECT_EQ(listed, 16);
  EXPECT_TRUE(QxAgentTli_IsListedAttributeId(197));
  EXPECT_FALSE(QxAgentTli_IsListedAttributeId(196));
}

}  // namespace
}  // namespace qx::test
