#include <gtest/gtest.h>

#include <future>

#include "base/Text.h"
#include "platform/Socket.h"
#include "tests/support/Helpers.h"
#include "tli/QxRadius.h"

namespace qx::test {
namespace {

using platform::Socket;
using Secret = std::optional<std::string_view>;

// From the first example of RFC 2865, section 7.1.
constexpr char kSecret[] = "xyzzy5461";
const Bytes kAuthenticatorBytes = FromHex("0f403f9473978057bd83d5cb98f4227a");
const QxRadiusAuthenticator kAuthenticator(kAuthenticatorBytes);
const Bytes kAccessRequest = FromHex(
    "01 00 0038 0f403f9473978057bd83d5cb98f4227a  01 06 6e656d6f  02 12 0dbe708d93d413ce3196e43f782a0aee"
    "04 06 c0a80110  05 06 00000003");

Bytes EmptyPacket(std::size_t room) {
  Bytes packet(room, 0xEE);
  QxRadius_InitPacket(packet, 1, 0, kAuthenticator);
  return packet;
}

TEST(Radius, BuildsTheExampleOfTheRfc) {
  Bytes packet = EmptyPacket(56);
  QxRadius_AddAttribute(packet, 1, AsBytes("nemo"), std::nullopt);
  QxRadius_AddAttribute(packet, 2, AsBytes("arctangent"), kSecret);
  QxRadius_AddLongAttribute(packet, 4, FromHex("c0a80110"), std::nullopt);
  EXPECT_EQ(QxRadius_AddAttribute(packet, 5, FromHex("00000003"), std::nullopt), QxRadiusResult::Success);
  EXPECT_EQ(ToHex(packet), ToHex(kAccessRequest));
  EXPECT_EQ(QxRadius_InitPacket(MutableByteSpan(packet).first(19), 1, 0, kAuthenticator),
            QxRadiusResult::DoesNotFit);
}

TEST(Radius, HidesWholeBlocksWithinTheBuffer) {
  const std::string secret(250, 's');
  for (const std::size_t length : {0, 1, 16, 24, 256}) {
    const std::size_t padded = (length + 15) / 16 * 16;
    Bytes buffer(300, 'v');
    ASSERT_TRUE(QxRadius_HideAttribute(buffer, length, kAuthenticator, secret));
    QxRadius_UnhideAttribute({buffer.data(), padded}, kAuthenticator, secret);
    EXPECT_EQ(AsText(buffer),
              std::string(length, 'v') + std::string(padded - length, 0) + std::string(300 - padded, 'v'));
  }

  Bytes buffer(300, 'v');
  EXPECT_FALSE(QxRadius_HideAttribute(buffer, 257, kAuthenticator, secret));
  EXPECT_FALSE(QxRadius_HideAttribute({buffer.data(), 31}, 17, kAuthenticator, secret));
  EXPECT_EQ(buffer, Bytes(300, 'v'));
}

TEST(Radius, SplitsLongValuesAndNeedsRoomForAllOfThem) {
  const struct {
    std::size_t length;
    Secret secret;
    std::vector<std::size_t> pieces;
  } kCases[] = {
      {0, std::nullopt, {0}}, {253, std::nullopt, {253}}, {507, std::nullopt, {253, 253, 1}},
      {240, kSecret, {240}},  {241, kSecret, {240, 16}},  {500, kSecret, {240, 240, 32}},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.length);
    const Bytes value(test.length, 'v');
    std::size_t needed = 20;
    for (const std::size_t piece : test.pieces) needed += 2 + piece;

    Bytes tight = EmptyPacket(needed - 1);
    EXPECT_EQ(QxRadius_AddLongAttribute(tight, 9, value, test.secret), QxRadiusResult::DoesNotFit);
    EXPECT_EQ(tight, EmptyPacket(needed - 1));
    Bytes roomy = EmptyPacket(1000);
    EXPECT_EQ(QxRadius_AddAttribute(roomy, 9, value, test.secret) == QxRadiusResult::Success,
              test.pieces.size() == 1);

    Bytes packet = EmptyPacket(needed);
    ASSERT_EQ(QxRadius_AddLongAttribute(packet, 9, value, test.secret), QxRadiusResult::Success);
    EXPECT_TRUE(QxRadius_IsValid(packet));
    std::string joined;
    for (int n = 1; n <= QxRadius_GetAttributeCount(packet); ++n) {
      const ByteSpan attribute = QxRadius_GetAttribute(n, packet);
      Bytes piece(attribute.begin() + 2, attribute.end());
      EXPECT_EQ(piece.size(), test.pieces.at(n - 1));
      if (test.secret) QxRadius_UnhideAttribute(piece, kAuthenticator, kSecret);
      joined += AsText(piece);
    }
    EXPECT_EQ(UpToNul(joined), AsText(value));
  }

  Bytes huge = EmptyPacket(70000);
  EXPECT_EQ(QxRadius_AddLongAttribute(huge, 9, Bytes(65300), std::nullopt), QxRadiusResult::DoesNotFit);
}

TEST(Radius, ReadsAttributesUpToTheFirstMalformedOne) {
  const struct {
    const char* name;
    int lengthField;
    const char* attributes;
    bool valid;
    std::vector<std::string> read;
  } kCases[] = {
      {"none", 20, "", true, {}},
      {"two, and bytes behind the packet", 25, "010361 0202 030361", true, {"010361", "0202"}},
      {"inside a vendor's", 29, "1a09 00000137 070361", true, {"070361"}},
      {"a vendor's with two", 30, "1a0a 00000137 0702 0802", true, {"1a0a0000013707020802"}},
      {"a vendor's with nothing", 26, "1a06 00000137", true, {"1a0600000137"}},
      {"length 0", 25, "010361 0200", false, {"010361"}},
      {"length 1", 24, "0101 0202", false, {}},
      {"a lone type", 24, "010361 02", false, {"010361"}},
      {"beyond the packet", 23, "01046162", false, {}},
      {"beyond the buffer", 900, "010361 02ff", false, {"010361"}},
      {"shorter than a header", 19, "010361", false, {}},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    const Bytes packet =
        FromHex(Format("0207%04x", test.lengthField) + ToHex(kAuthenticator) + test.attributes);
    EXPECT_EQ(QxRadius_IsValid(packet), test.valid);
    EXPECT_EQ(QxRadius_GetAttributeCount(packet), static_cast<int>(test.read.size()));
    int n = 1;
    for (const std::string& attribute : test.read) {
      EXPECT_EQ(ToHex(QxRadius_GetAttribute(n++, packet)), attribute);
    }
    EXPECT_TRUE(QxRadius_GetAttribute(n, packet).empty());
  }
}

TEST(Radius, CopiesOutAnAttribute) {
  char text[5];
  std::uint8_t type = 0;
  ASSERT_TRUE(QxRadius_GetAttributeString(-3, kAccessRequest, text));
  EXPECT_STREQ(text, "nemo");
  EXPECT_FALSE(QxRadius_GetAttributeString(1, kAccessRequest, {text, 4}));
  EXPECT_FALSE(QxRadius_GetAttributeString(5, kAccessRequest, text));
  EXPECT_TRUE(QxRadius_GetAttributeType(4, kAccessRequest, type));
  EXPECT_FALSE(QxRadius_GetAttributeType(5, kAccessRequest, type));
  EXPECT_EQ(type, 5);
}

TEST(Radius, TakesAReplyOnlyFromTheHostItAsked) {
  // Whichever loopback address is asked, the answer comes from 127.0.0.1.
  Socket answering;
  ASSERT_TRUE(answering.Open(Socket::Kind::Datagram) && answering.Bind({platform::kLoopbackAddress}));

  for (const bool sameHost : {true, false}) {
    const char* const host = sameHost ? "localhost" : "127.0.0.2";
    Socket asked;
    ASSERT_TRUE(asked.Open(Socket::Kind::Datagram) && asked.Bind({platform::ResolveHost(host).value()}));
    const std::uint16_t port = asked.LocalEndpoint().value().port;
    Bytes packet = kAccessRequest;
    packet.resize(100);
    const Bytes before = packet;
    auto result = std::async(std::launch::async, QxRadius_Exchange, QxRadiusPacket(packet), host, port,
                             sameHost ? 30 : 1);

    Bytes request(100);
    platform::Endpoint agent;
    request.resize(asked.ReceiveFrom(request, agent).size);
    EXPECT_EQ(request, kAccessRequest);
    EXPECT_TRUE(answering.SendTo(FromHex("0309 0014" + ToHex(Bytes(200))), agent));

    EXPECT_EQ(result.get(), sameHost ? QxRadiusResult::Success : QxRadiusResult::NoReply);
    if (sameHost) {
      EXPECT_EQ(std::pair(+QxRadius_GetCode(packet), +QxRadius_GetIdentifier(packet)), std::pair(3, 9));
    } else {
      EXPECT_EQ(packet, before);
    }
  }
}

TEST(Radius, SendsNothingWithoutAHostOrAWholePacket) {
  Bytes packet = kAccessRequest;
  EXPECT_EQ(QxRadius_Exchange(packet, "127.0.0.256", 9, 0), QxRadiusResult::UnknownHost);
  packet.pop_back();
  EXPECT_EQ(QxRadius_Exchange(packet, "127.0.0.1", 9, 0), QxRadiusResult::SendFailed);
}

}  // namespace
}  // namespace qx::test
