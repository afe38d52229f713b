#include <gmock/gmock.h>

#include <future>

#include "QxAgentTliSocketProvider.h"
#include "base/Text.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Helpers.h"
#include "tests/support/SocketPair.h"
#include "tests/support/System.h"
#include "tli/QxTliFrame.h"
#include "tli/QxTliSockets.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using platform::Socket;
using testing::ElementsAre;
using testing::IsEmpty;

std::uint16_t PortOf(unsigned int handle) { return Socket::Borrow(handle).LocalEndpoint().value().port; }

std::vector<unsigned int> HandlesOf(CQxAgentTliHandleSet& set, int flags) {
  std::vector<unsigned int> handles;
  CQxAgentTliHandleSetIterator iterator(set, flags);
  for (unsigned int handle = 0; (handle = iterator.Next()) != QX_TLI_NO_SOCKET;) handles.push_back(handle);
  return handles;
}

TEST(SocketProvider, AcceptsExchangesFramesAndCloses) {
  CQxAgentTliServerSocketProvider listener;
  int error = -1;
  ASSERT_EQ(listener.Init(error, 0), 0);
  ASSERT_EQ(listener.Listen(error), 0);
  Socket agent;
  ASSERT_TRUE(agent.Open(Socket::Kind::Stream) &&
              agent.Connect({platform::kLoopbackAddress, PortOf(listener.GetHandle())}));
  unsigned int accepted = 0;
  ASSERT_EQ(listener.Accept(accepted, error), 0);
  EXPECT_EQ(error, 0);

  CQxAgentTliClientSocketProvider connection(accepted);
  EXPECT_STREQ(connection.GetPeerAddress(), "127.0.0.1");
  const auto port = static_cast<std::uint16_t>(connection.GetPeerPort());
  EXPECT_EQ(ToHex(AsBytes(&port, 2)), Format("%04x", PortOf(agent.Handle())));
  EXPECT_EQ(connection.Init(QX_TLI_NO_SOCKET), -1);

  CQxTliBuffer buffer;
  EXPECT_EQ(connection.ReceiveBuffer(buffer, -1), QX_TLI_TIMED_OUT);
  agent.Send(FromHex("00000002 6162 00000001 63"), platform::kNoTimeout);
  unsigned char* const message = connection.Allocate_TLI_Buffer(2);
  EXPECT_EQ(connection.ReceiveMsg(message, 2, 30), 2);
  EXPECT_EQ(connection.ReceiveBuffer(buffer, 0), 1);
  EXPECT_EQ(connection.SendMsg(message, 2), 2);
  connection.Free_TLI_Buffer(message);
  EXPECT_EQ(QxTli_ReceiveFrame(agent, buffer, 0), 2);
  EXPECT_EQ(AsText(DataOf(buffer)), "ab");

  connection.CloseConnection();
  EXPECT_EQ(std::tuple(connection.GetHandle(), connection.GetPeerPort(), *connection.GetPeerAddress()),
            std::tuple(QX_TLI_NO_SOCKET, 0U, '\0'));
  EXPECT_LE(QxTli_ReceiveFrame(agent, buffer, 0), 0);
}

TEST(SocketProvider, ReportsErrorsAndLeaksNoSocket) {
  const int before = CountResources().descriptors;
  {
    int error = 0;
    const auto fails = [&](int result) { return result == -1 && std::exchange(error, 0) != 0; };
    CQxAgentTliServerSocketProvider first;
    CQxAgentTliServerSocketProvider second;
    unsigned int accepted = 0;
    EXPECT_TRUE(fails(first.Listen(error)));
    EXPECT_TRUE(fails(first.Accept(accepted, error)));
    EXPECT_EQ(accepted, QX_TLI_NO_SOCKET);

    ASSERT_TRUE(first.Init(error, 0) == 0 && first.Listen(error) == 0);
    EXPECT_TRUE(fails(second.Init(error, PortOf(first.GetHandle()))));
    EXPECT_NE(second.GetHandle(), QX_TLI_NO_SOCKET);
    EXPECT_EQ(second.Init(error, 0), 0);

    CQxAgentTliServerUDPSocketProvider datagrams;
    char byte = 0;
    ASSERT_EQ(datagrams.Init(error, 0), 0);
    EXPECT_TRUE(fails(CQxAgentTliServerUDPSocketProvider().Init(error, PortOf(datagrams.GetHandle()))));
    EXPECT_TRUE(fails(datagrams.SendTo(error, &byte, 1, 9, "no address")));
    EXPECT_TRUE(fails(datagrams.SendTo(error, &byte, -1, 9, "127.0.0.1")));

    Socket unconnected;
    ASSERT_TRUE(unconnected.Open(Socket::Kind::Stream));
    EXPECT_EQ(CQxAgentTliClientSocketProvider().Init(unconnected.Release()), -1);
  }
  EXPECT_EQ(CountResources().descriptors, before);
}

TEST(SocketProvider, ADatagramComesWithItsSender) {
  CQxAgentTliServerUDPSocketProvider sender;
  CQxAgentTliServerUDPSocketProvider receiver;
  int error = 7;
  ASSERT_TRUE(sender.Init(error, 0) == 0 && receiver.Init(error, 0) == 0);
  char sent[] = "ping";
  EXPECT_EQ(sender.SendTo(error, sent, 4, PortOf(receiver.GetHandle()), "127.0.0.1"), 4);

  char received[8] = {};
  char address[16];
  unsigned short port = 0;
  EXPECT_EQ(receiver.ReceiveMsg(error, received, sizeof received, address, port), 4);
  EXPECT_STREQ(received, "ping");
  EXPECT_STREQ(address, "127.0.0.1");
  EXPECT_EQ(port, PortOf(sender.GetHandle()));
  EXPECT_EQ(error, 7);
}

TEST(HandleSet, KeepsTwoListsInOrderAndCountsCalls) {
  CQxAgentTliHandleSet set;
  for (const unsigned int handle : {5, 9, 5, 7}) set.Set(handle, 3);
  set.Clear(5, 1);
  set.Clear(7, 1);
  set.Clear(99, 3);
  EXPECT_THAT(HandlesOf(set, 1), ElementsAre(9, 5));
  EXPECT_THAT(HandlesOf(set, 2), ElementsAre(5, 9, 5, 7));
  EXPECT_THAT(HandlesOf(set, 3), ElementsAre(9, 5));
  EXPECT_THAT(HandlesOf(set, 0), IsEmpty());
  EXPECT_TRUE(set.IsSet(7, 2));
  EXPECT_FALSE(set.IsSet(7, 3));

  CQxAgentTliHandleSet copy(set);
  copy = *&copy;
  set.ClearAll();
  EXPECT_EQ(std::pair(set.GetNumSet(), copy.GetNumSet()), std::pair(0, 4));
  EXPECT_THAT(HandlesOf(set, 2), IsEmpty());
  EXPECT_THAT(HandlesOf(copy, 2), ElementsAre(5, 9, 5, 7));

  for (unsigned int handle = 0; handle <= 32768; ++handle) set.Set(handle, 1);
  EXPECT_EQ(HandlesOf(set, 1).size(), 32768U);
  EXPECT_EQ(set.GetNumSet(), 32769);
}

TEST(HandleSet, AWaitLeavesTheReadySockets) {
  SocketPair idle;
  QxTliLoopbackSignal signal;
  ASSERT_TRUE(signal.Open());
  CQxAgentTliHandleSet watched;
  watched.Set(idle.client.Handle(), QX_TLI_READ_SET);
  watched.Set(signal.ReceiverHandle(), QX_TLI_READ_SET);

  CQxAgentTliHandleSet set = watched;
  EXPECT_EQ(QxTli_WaitForHandles(set, 0ms), 0);
  set = watched;
  ASSERT_TRUE(signal.Send(AsBytes("wake")));
  EXPECT_EQ(QxTli_WaitForHandles(set, platform::kNoTimeout), 1);
  EXPECT_THAT(HandlesOf(set, QX_TLI_READ_SET), ElementsAre(signal.ReceiverHandle()));

  set.ClearAll();
  set.Set(idle.client.Handle(), QX_TLI_READ_SET | QX_TLI_WRITE_SET);
  EXPECT_EQ(QxTli_WaitForHandles(set, 30s), 1);
  EXPECT_THAT(HandlesOf(set, QX_TLI_WRITE_SET), ElementsAre(idle.client.Handle()));
}

TEST(HandleSet, AWaitOnNothingSleepsWholeSeconds) {
  const FrozenClock clock;
  CQxAgentTliHandleSet empty;
  EXPECT_EQ(QxTli_WaitForHandles(empty, 999ms), 0);
  auto slept = std::async(std::launch::async, [&] { return QxTli_WaitForHandles(empty, 2s); });
  EXPECT_EQ(slept.wait_for(20ms), std::future_status::timeout);
  EXPECT_TRUE(AdvanceClockUntil([&] { return slept.wait_for(0s) == std::future_status::ready; }));
}

TEST(LoopbackSignal, CarriesADatagramWhileItIsOpen) {
  QxTliLoopbackSignal signal;
  ASSERT_TRUE(signal.Open() && signal.Send(AsBytes("123456789")));
  ASSERT_TRUE(signal.Open()) << "and keeps its sockets";
  Bytes buffer(10, '.');
  int received = 0;
  EXPECT_FALSE(signal.Receive({}, nullptr, true)) << "no room for the NUL";
  ASSERT_TRUE(signal.Receive(buffer, &received, true));
  EXPECT_EQ(received, 9);
  EXPECT_EQ(AsText(buffer), std::string_view("123456789", 10));

  EXPECT_TRUE(signal.Close());
  EXPECT_FALSE(signal.Send(AsBytes("x")));
  EXPECT_FALSE(signal.Receive(buffer, &received, false));
  EXPECT_EQ(received, -1);
}

TEST(SocketHelpers, NameThisHostBetweenStartUpAndCleanUp) {
  ASSERT_TRUE(QxTli_StartupSockets());
  int error = 0;
  char name[kHostNameFieldSize] = {};
  EXPECT_EQ(QxTli_GetHostName(error, name), 0);
  EXPECT_STRNE(name, "");
  EXPECT_TRUE(QxTli_CleanupSockets());
}

}  // namespace
}  // namespace qx::test
