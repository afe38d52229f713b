/*
 * Exercises the socket wrapper over real loopback connections: time-outs, closing, interruption,
 * connecting and waiting on several sockets, and then the name and address functions. Calls that
 * are expected to block run in std::async, and the test looks at the future to see whether they
 * still wait. Such a future waits for its call when destroyed, so each test has to end the wait by
 * sending data or interrupting.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <array>
#include <future>
#include <memory>

#include "tests/support/SocketPair.h"

namespace qx::test {
namespace {

using namespace platform;
using namespace std::chrono_literals;

// More than the kernel will buffer for a peer that does not read.
const Bytes kFlood(64 << 20);

// For tests that care only how the wait ended. Up to 16 received bytes are thrown away.
IoStatus ReceiveStatus(Socket& socket, Timeout timeout) {
  std::array<std::uint8_t, 16> buffer;
  return socket.Receive(buffer, timeout).status;
}

TEST(Socket, TellsSilenceDataAndCloseApart) {
  SocketPair pair;
  // A time-out of zero only polls, and silence then counts as a time-out, not as a failure.
  EXPECT_EQ(ReceiveStatus(pair.client, 0ms), IoStatus::TimedOut);
  EXPECT_EQ(ReceiveStatus(pair.client, 20ms), IoStatus::TimedOut);

  // The short time-out must not linger in the socket.
  auto waiting = std::async(std::launch::async, [&] { return ReceiveStatus(pair.client, kNoTimeout); });
  EXPECT_EQ(waiting.wait_for(150ms), std::future_status::timeout);
  ASSERT_EQ(pair.server.Send(AsBytes("x"), kNoTimeout), IoStatus::Ok);
  EXPECT_EQ(waiting.get(), IoStatus::Ok);

  // The one byte has been read by now, so the closed connection is all that is left to report.
  pair.server.Close();
  EXPECT_EQ(ReceiveStatus(pair.client, kNoTimeout), IoStatus::Closed);
}

TEST(Socket, SendGivesUpOnAPeerThatStoppedReading) {
  SocketPair pair;
  // Windows takes a first send whole, however large.
  IoStatus status = IoStatus::Ok;
  // A first send that is taken whole gives Ok, and a later one then has to time out. The limit of
  // four rounds ends the test even if no send ever stalls.
  for (int round = 0; round < 4 && status == IoStatus::Ok; ++round) status = pair.client.Send(kFlood, 50ms);
  EXPECT_EQ(status, IoStatus::TimedOut);
}

TEST(Socket, InterruptEndsEveryWait) {
  SocketPair pair;
  Socket listener;
  ListenOnLoopback(listener);
  std::future<bool> failed[] = {
      std::async(std::launch::async,
                 [&] { return ReceiveStatus(pair.client, kNoTimeout) == IoStatus::Failed; }),
      std::async(std::launch::async,
                 [&] {
                   // Sends until one fails, because some may succeed before the buffers are full.
                   IoStatus status = IoStatus::Ok;
                   while (status == IoStatus::Ok) status = pair.client.Send(kFlood, kNoTimeout);
                   return status == IoStatus::Failed;
                 }),
      std::async(std::launch::async, [&] { return listener.Accept() == kNoSocket; }),
  };
  // Also gives the other two calls time to start waiting. One interrupt of the client must then
  // end both its receive and its send.
  EXPECT_EQ(failed[0].wait_for(100ms), std::future_status::timeout);
  pair.client.Interrupt();
  listener.Interrupt();
  for (auto& call : failed) EXPECT_TRUE(call.get());
}

TEST(Socket, ConnectFailsWhenRefusedOrInterruptedBeforehand) {
  Socket listener;
  const Endpoint address = ListenOnLoopback(listener);
  Socket socket;
  // This socket has not been opened yet.
  EXPECT_FALSE(socket.Connect(address));

  ASSERT_TRUE(socket.Open(Socket::Kind::Stream));
  // An interrupt sticks to the open socket, so even a later connect to a willing listener fails.
  // Opening it again clears that, as the next connect shows.
  socket.Interrupt();
  EXPECT_FALSE(socket.Connect(address));
  ASSERT_TRUE(socket.Open(Socket::Kind::Stream));
  EXPECT_TRUE(socket.Connect(address));

  Socket notListening;
  // Bound but not listening, so the connect is refused. Keeping the socket open holds the port,
  // and no other program can start to listen there.
  ASSERT_TRUE(notListening.Open(Socket::Kind::Stream) && notListening.Bind({kLoopbackAddress}));
  ASSERT_TRUE(socket.Open(Socket::Kind::Stream));
  EXPECT_FALSE(socket.Connect(*notListening.LocalEndpoint()));
}

TEST(Socket, WaitingOnManyLeavesTheReadyOnes) {
  SocketPair quiet;
  SocketPair talking;
  ASSERT_EQ(talking.server.Send(AsBytes("x"), kNoTimeout), IoStatus::Ok);
  const auto readable =
      std::make_unique<SocketList>(SocketList{2, {quiet.client.Handle(), talking.client.Handle()}});
  const auto writable = std::make_unique<SocketList>();
  // The lists are changed in place: of the two handles only the ready one remains, moved to the
  // front.
  ASSERT_EQ(WaitForSockets(*readable, *writable, kNoTimeout), 1);
  EXPECT_EQ(readable->count, 1u);
  EXPECT_EQ(readable->handles[0], talking.client.Handle());

  // The count is still 1 from the last wait, so replacing the first handle is enough to use the
  // list again.
  readable->handles[0] = quiet.client.Handle();
  EXPECT_EQ(WaitForSockets(*readable, *writable, 0ms), 0);
  EXPECT_EQ(readable->count, 0u);
}

TEST(Network, ResolvesNamesAndDottedTexts) {
  EXPECT_EQ(ResolveHost("localhost"), kLoopbackAddress);
  // The first number is the highest byte: 10 is 0x0A, 200 is 0xC8 and 7 is 0x07.
  EXPECT_EQ(ResolveHost("10.0.200.7"), 0x0A00C807u);
  EXPECT_EQ(ToDottedText(0x0A00C807), "10.0.200.7");
  EXPECT_FALSE(ResolveHost(""));
  EXPECT_FALSE(ParseDottedAddress("10.0.200.256"));
}

}  // namespace
}  // namespace qx::test
