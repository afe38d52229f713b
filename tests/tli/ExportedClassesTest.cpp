// The wire classes as another program meets them: imported from the shared library, with none of its layers
// linked in. What the library fails to export is a link error here.
#undef QX_BUILDING_LIBRARY

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "QxAgentAPI.h"
#include "QxAgentTliHandleSet.h"
#include "QxAgentTliPacket.h"
#include "QxAgentTliSocketProvider.h"
#include "base/Text.h"
#include "platform/Socket.h"

namespace qx::test {
namespace {

constexpr int kPatienceSeconds = 30;
constexpr char kSecret[] = "shared secret";

// Reads the port back from the listening socket, which is set up with 0 instead of a fixed number.
// The handle is only borrowed, so the listener keeps it.
std::uint16_t PortOf(unsigned int handle) {
  return platform::Socket::Borrow(handle).LocalEndpoint().value().port;
}

// Gives the same secret for each selector; 0 tells the handshake that the look-up succeeded.
int LookUpSecret(void* /*context*/, const char* /*agentName*/, int /*selector*/, SHAREDSECRETINFO& info) {
  CopyCut(info.secret, kSecret);
  return 0;
}

// The agent's side, run through the C interface on a thread of its own. It returns what the agent
// concludes from the answers that the test gives as the server.
int AskAsAnAgent(std::uint16_t port) {
  // With one socket as both minimum and maximum, the agent's requests share a single connection.
  // The test relies on this, as it accepts only once.
  QxServerDef server{.address = "127.0.0.1",
                     .minSocketsPerPort = 1,
                     .maxSocketsPerPort = 1,
                     .newSocketStep = 1,
                     .requestTimeout = kPatienceSeconds,
                     .port = port,
                     .clusterSeq = 1};
  QxInitDef init{.version = QX_API_VERSION_6, .hostName = "host", .serverCount = 1, .servers = &server};
  CopyCut(init.sharedSecret, kSecret);
  void* agent = nullptr;
  Qx_AgentApi_Init(&init, &agent);

  const QxResourceContext resource{.agentName = "web"};
  QxRealmContext realm{};
  const int result = Qx_AgentApi_IsProtected(agent, nullptr, &resource, &realm);
  Qx_AgentApi_UnInit(&agent);
  return result;
}

// Receives a request, and answers it with at most one attribute. Returns the request's name.
std::string Answer(CQxAgentTliClientSocketProvider& connection, CQxAgentTliCryptoProvider& cipher,
                   QxAgentTliReplyType type, std::string value = {}) {
  CQxTliBuffer wire;
  CQxAgentTliPacket request;
  QxAgentTli_Hdr_s header{};
  request.SetDirection(CQxSerializable::Read);
  const int length = connection.ReceiveBuffer(wire, kPatienceSeconds);
  cipher.Decrypt(length, wire.GetBuffer(), request, nullptr);
  // If nothing usable arrived, the text returned here fails the caller's comparison of names, and
  // no reply is sent.
  if (!request.GetHdr(header, true)) return "no request";

  CQxAgentTliPacket reply;
  QxAgentTli_RespAttr_s attribute{.length = static_cast<std::int32_t>(value.size()), .value = value.data()};
  if (!value.empty()) reply.SetRespAttr(attribute);
  reply.SetHdr(header.version, static_cast<int>(type));
  // The buffer that held the request is used again for the encrypted reply; the request was
  // already decrypted into a packet of its own.
  cipher.Encrypt(reply.GetDataLength(), reply.GetBuffer(), wire, nullptr);
  connection.SendMsg(wire.GetBuffer(), wire.GetDataLength());
  return request.GetName();
}

TEST(ExportedClasses, MakeAServerThatAnAgentCanAsk) {
  CQxAgentTliServerSocketProvider listener;
  int error = 0;
  // Listening has to begin before the agent's thread starts, or its connection could be refused.
  ASSERT_TRUE(listener.Init(error, 0) == 0 && listener.Listen(error) == 0);
  auto answer = std::async(std::launch::async, AskAsAnAgent, PortOf(listener.GetHandle()));

  unsigned int accepted = QX_TLI_NO_SOCKET;
  ASSERT_EQ(listener.Accept(accepted, error), 0);
  CQxAgentTliClientSocketProvider connection(accepted);
  EXPECT_STREQ(connection.GetPeerAddress(), "127.0.0.1");
  CQxAgentTliCryptoProvider cipher;
  std::int32_t agentVersion = 0;
  // The cipher keyed here is the one with which Answer reads the requests and seals the replies,
  // so nothing can be exchanged before this succeeds.
  ASSERT_EQ(connection.Handshake(nullptr, LookUpSecret, cipher, nullptr, 0, agentVersion, 0),
            QX_HANDSHAKE_OK);
  // The agent asks about the buffer limit before it sends its actual question. The value needs its
  // explicit length of 4, because a plain literal would end at the first zero byte.
  EXPECT_EQ(Answer(connection, cipher, QxAgentTliReplyType::Accept, {"\x10\x80\0\0", 4}), "BufferLimit");
  EXPECT_EQ(Answer(connection, cipher, QxAgentTliReplyType::Reject), "IsProtectedEx");
  EXPECT_EQ(answer.get(), QX_NOT_PROTECTED);
}

TEST(ExportedClasses, CanBeDerivedFrom) {
  struct Counting : CQxAgentTliPacket {
    // The library's own code has to reach this override through the virtual table. Adding up the
    // counts makes the total independent of how many calls they are spread over.
    bool CanFit(std::int32_t count) override {
      asked += count;
      return CQxAgentTliPacket::CanFit(count);
    }
    std::int32_t asked = 0;
  };
  // Held by its base class, so that the casts need the type information of the imported classes
  // and the deletion goes through the base's destructor.
  const std::unique_ptr<CQxSerializable> buffer = std::make_unique<Counting>();
  EXPECT_EQ(dynamic_cast<CQxAgentTliPacket&>(*buffer).SetReqAttr(1, "abc", 3), 1);
  // The value accounts for 3 of the 11 bytes asked for; the other 8 are what the packet stores
  // along with it.
  EXPECT_EQ(dynamic_cast<Counting&>(*buffer).asked, 11);
}

TEST(ExportedClasses, KeepADatagramSocketInAHandleSet) {
  CQxAgentTliServerUDPSocketProvider datagrams;
  int error = 0;
  ASSERT_EQ(datagrams.Init(error, 0), 0);
  CQxAgentTliHandleSet set;
  set.Set(datagrams.GetHandle(), QX_TLI_READ_SET);
  // The iterator runs over the copy, so the handle must have been carried over by the copy
  // constructor.
  CQxAgentTliHandleSet copy = set;
  EXPECT_EQ(CQxAgentTliHandleSetIterator(copy, QX_TLI_READ_SET).Next(), datagrams.GetHandle());
}

}  // namespace
}  // namespace qx::test
