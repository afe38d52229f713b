#include "tests/client/ServerFixture.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using ServerPool = ServerFixture;

TEST_F(ServerPool, GivesMoreThreadsThanConnectionsEachTheirOwnReply) {
  settings.step = 3;
  ASSERT_EQ(Connect(), Result::Success);
  RunOnThreads(16, [&](int thread) {
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Ask(Format("%d of %d", i, thread)), Result::Success);
  });
  EXPECT_LE(server.AcceptedCount(), settings.maxConnections);
  EXPECT_TRUE(StatsShow("busy connection count is 0"));
}

// A waiter who missed a closed slot would sleep for ten minutes here.
TEST_F(ServerPool, ServesEverybodyWhileConnectionsKeepClosing) {
  settings.maxConnections = 2;
  server.OnRequest(
      [](const ReceivedRequest& r) { return r.Value(kEchoId) == "bad" ? Echo(r).Corrupt() : Echo(r); });
  ASSERT_EQ(Connect(), Result::Success);
  RunOnThreads(8, [&](int thread) {
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(Ask(std::to_string(thread)), Result::Success);
      EXPECT_EQ(Ask("bad"), Result::RequestFailed);
    }
  });
  EXPECT_TRUE(StatsShow("busy connection count is 0"));
}

TEST_F(ServerPool, LendsTheLowestFreeSlotAndRefillsTheLowestClosedOne) {
  ASSERT_EQ(Connect(3), Result::Success);
  CQxServerConnection* lent[3];
  for (auto& connection : lent) connection = handle.AcquireConnection(false);
  EXPECT_EQ(handle.AcquireConnection(false), nullptr);
  handle.ReturnConnection(*lent[1]);
  handle.ReleaseConnectionLocked(*lent[0]);
  handle.ReleaseConnectionLocked(*lent[0]);
  handle.ReturnConnection(*lent[2]);
  EXPECT_EQ(handle.GetOpenConnectionCount(), 2);

  ASSERT_EQ(handle.CreateConnection(), Result::Success);
  for (auto* connection : lent) EXPECT_EQ(handle.AcquireConnection(false), connection);
}

TEST_F(ServerPool, ServesWaitersInOrderWhenItsOnlySlotCloses) {
  settings.maxConnections = 1;
  ASSERT_EQ(Connect(), Result::Success);
  CQxServerConnection* lent = handle.AcquireConnection(false);
  auto first = AskLater("first");
  ASSERT_TRUE(Waiting(1));
  auto second = AskLater("second");
  ASSERT_TRUE(Waiting(2));

  handle.ReleaseConnectionLocked(*lent);
  EXPECT_EQ(first.get(), Result::Success);
  EXPECT_EQ(second.get(), Result::Success);
  EXPECT_EQ(server.Requests().at(0).Value(kEchoId), "first");
}

TEST_F(ServerPool, LetsNoWaiterSleepOnWhenTheServerIsGone) {
  settings.maxConnections = 1;
  ASSERT_EQ(Connect(), Result::Success);
  CQxServerConnection* lent = handle.AcquireConnection(false);
  std::future<Result> waiters[] = {AskLater(), AskLater(), AskLater()};
  ASSERT_TRUE(Waiting(3));
  server.Stop();
  handle.ReleaseConnectionLocked(*lent);
  for (auto& waiter : waiters) EXPECT_EQ(waiter.get(), Result::TimedOut);
}

TEST_F(ServerPool, EndsAWaitAtTheRequestTimeOut) {
  settings.maxConnections = 1;
  settings.timeoutSeconds = 20;
  ASSERT_EQ(Connect(), Result::Success);
  ASSERT_NE(handle.AcquireConnection(false), nullptr);
  auto waiter = AskLater();
  EXPECT_TRUE(AdvanceClockUntil([&] { return waiter.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(waiter.get(), Result::TimedOut);
  EXPECT_TRUE(Waiting(0));
}

TEST_F(ServerPool, WithoutATimeOutWaitsForRepliesButNotForConnections) {
  settings.maxConnections = 1;
  settings.timeoutSeconds = 0;
  const auto release = HoldEchoes(server);
  ASSERT_EQ(Connect(0), Result::Success);
  auto patient = AskLater();
  ASSERT_TRUE(ServerHasSeen(1));
  EXPECT_EQ(Ask(), Result::TimedOut);
  release->Set();
  EXPECT_EQ(patient.get(), Result::Success);
}

TEST_F(ServerPool, ReleasingAllInterruptsARequestAndSendsWaitersAway) {
  settings.maxConnections = 1;
  server.Answer(NoReply());
  ASSERT_EQ(Connect(), Result::Success);
  auto inFlight = AskLater();
  ASSERT_TRUE(ServerHasSeen(1));
  auto waiter = AskLater();
  ASSERT_TRUE(Waiting(1));

  handle.ReleaseAllConnections();
  EXPECT_EQ(inFlight.get(), Result::Failure);
  EXPECT_EQ(waiter.get(), Result::TimedOut);
}

TEST_F(ServerPool, ReleasingAllLeavesALentSocketForItsBorrowerToClose) {
  ASSERT_EQ(Connect(2), Result::Success);
  CQxServerConnection* lent = handle.AcquireConnection(false);
  handle.ReleaseAllConnections();
  handle.ReleaseAllConnections();
  EXPECT_TRUE(lent->socket.IsOpen());
  EXPECT_EQ(handle.GetOpenConnectionCount(), 1);

  handle.ReturnConnection(*lent);
  EXPECT_EQ(handle.GetOpenConnectionCount(), 0);
  EXPECT_EQ(Ask(), Result::Success);
}

TEST_F(ServerPool, ClosesConnectionsIdleForMoreThanThirtySeconds) {
  const FrozenClock clock;
  ASSERT_EQ(Connect(2), Result::Success);
  AdvanceClock(30s);
  EXPECT_FALSE(handle.DeleteIdleConnections(true));
  ASSERT_EQ(Ask(), Result::Success);
  AdvanceClock(1s);
  EXPECT_TRUE(handle.DeleteIdleConnections(false));
  EXPECT_EQ(handle.GetOpenConnectionCount(), 1);
}

TEST_F(ServerPool, DropsANegativeResponseTimeWithAMessage) {
  ASSERT_EQ(Connect(), Result::Success);
  const TraceCapture capture;
  const auto before = handle.GetStatistics().averageResponseTicks;
  CQxServerConnection* lent = handle.AcquireConnection(false);
  lent->requestStart = INT64_MAX;
  handle.ReturnConnection(*lent);
  EXPECT_THAT(capture.MessageIds(), testing::ElementsAre(MessageId::NegativeResponseTime));
  EXPECT_EQ(handle.GetStatistics().averageResponseTicks, before);
}

TEST_F(ServerPool, PrintsItsStatistics) {
  const FrozenClock clock;
  server.OnRequest([](const ReceivedRequest& request) {
    AdvanceClock(15s);
    return Echo(request);
  });
  ASSERT_EQ(Connect(3), Result::Success);
  ASSERT_EQ(Ask(), Result::Success);
  ASSERT_NE(handle.AcquireConnection(false), nullptr);

  std::string text;
  handle.PrintStats(&text);
  EXPECT_EQ(text, "    Server [127.0.0.1:" + std::to_string(server.Port()) +
                      "]: \n"
                      "        state is INIT \n"
                      "        average response time is 149 (msec)\n"
                      "        average response time tics is 149999856 (ticks)\n"
                      "        throughput is 0 (req/sec)\n"
                      "        max throughput is 0 (req/sec)\n"
                      "        min throughput is 0 (req/sec)\n"
                      "        avg throughput is 0 (req/sec)\n"
                      "        Connections:\n"
                      "            connection count is 3\n"
                      "            free connection count is 2\n"
                      "            busy connection count is 1\n"
                      "            timedout connection count is 0\n"
                      "        Queue:\n"
                      "            entry count is 0\n"
                      "            free entry count is 0\n"
                      "            allocated entry count is 0\n");
}

}  // namespace
}  // namespace qx::test
