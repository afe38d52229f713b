/*
 * Checks what becomes of a request and its connection when the exchange goes wrong. A broken
 * connection is closed and the request sent again on another; a reply that fails its check closes
 * the connection without a second try. After a time-out the connection is set aside, and polling
 * retries it until the late reply has been read and dropped, or until it is given up. The count of
 * accepted connections shows whether an old one was used again or a new one opened.
 */
#include <thread>

#include "tests/client/ServerFixture.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

class ServerExchange : public ServerFixture {
 protected:
  // Leaves one connection, on which a request has timed out.
  void TimeOut() {
    // The server must already have been told to withhold its reply, or the request below would
    // succeed.
    settings.timeoutSeconds = 1;
    ASSERT_EQ(Connect(), Result::Success);
    ASSERT_EQ(Ask("late"), Result::TimedOut);
    ASSERT_TRUE(StatsShow("timedout connection count is 1"));
  }

  // The result of the first retry that finds something to do.
  Result Retry() {
    // This value means that the late reply is still incomplete, so polling goes on until another
    // result comes.
    Result result = Result::NoUsableConnection;
    EXPECT_TRUE(Eventually(
        [&] { return (result = handle.RetryTimedoutConnections()) != Result::NoUsableConnection; }));
    return result;
  }
};

TEST_F(ServerExchange, CarriesLargeAndTrickledMessages) {
  // Set before connecting, because the handle learns the limit then; 1048576 bytes leave room for
  // the 500,000 below.
  server.SetBufferLimit(1 << 20);
  ASSERT_EQ(Connect(), Result::Success);
  EXPECT_EQ(Ask(std::string(500'000, 'x')), Result::Success);
  server.OnRequest([](const auto& request) { return Echo(request).Trickle(); });
  EXPECT_EQ(Ask(), Result::Success);
  EXPECT_EQ(server.AcceptedCount(), 1);
}

TEST_F(ServerExchange, FailsARequestThatCannotBeSentAndKeepsTheConnection) {
  ASSERT_EQ(Connect(), Result::Success);
  // The header, the attribute's id and length, and the cipher's check value take 48 bytes.
  const std::string largest(CQxServerHandle::kMinBufferLimit - 48, 'x');
  EXPECT_EQ(Ask(largest + "x"), Result::RequestFailed);
  CQxTliBuffer empty;
  EXPECT_EQ(handle.SendRequest(empty), Result::RequestFailed);
  EXPECT_EQ(Ask(largest), Result::Success);
  // Only the last request reached the server; the other two failed before anything was sent.
  EXPECT_EQ(server.RequestCount(), 1U);
  EXPECT_EQ(server.AcceptedCount(), 1);
}

TEST_F(ServerExchange, ClosesAConnectionWhoseReplyFailsItsCheck) {
  ASSERT_EQ(Connect(2), Result::Success);
  server.Answer(Reply(kAccept).Corrupt());
  EXPECT_EQ(Ask(), Result::RequestFailed);
  EXPECT_EQ(server.RequestCount(), 1U);
  EXPECT_EQ(handle.GetOpenConnectionCount(), 1);
  server.OnRequest(Echo);
  EXPECT_EQ(Ask(), Result::Success);
}

TEST_F(ServerExchange, SendsTheRequestAgainWhenAConnectionBreaks) {
  ASSERT_EQ(Connect(), Result::Success);
  for (const Reply& reply : {ResetConnection(), CloseConnection(), Reply(kAccept).CutOff(2),
                             Reply(kAccept).CutOff(9), Reply(kAccept).FollowedBy(AsBytes("more"))}) {
    // Connections are numbered from 0, so this is the newest. The retry opens the next one, which
    // in turn is the doomed one of the next round.
    const int doomed = server.AcceptedCount() - 1;
    server.OnRequest(
        [=](const auto& request) { return request.connection == doomed ? reply : Echo(request); });
    EXPECT_EQ(Ask(), Result::Success);
    EXPECT_EQ(server.Requests().back().connection, doomed + 1);
    EXPECT_EQ(handle.GetOpenConnectionCount(), 1);
  }
}

TEST_F(ServerExchange, TriesEveryFreeConnectionAndOneNewOne) {
  ASSERT_EQ(Connect(3), Result::Success);
  server.Answer(ResetConnection());
  EXPECT_EQ(Ask(), Result::Failure);
  // Three free connections and one new one, each tried once.
  EXPECT_EQ(server.RequestCount(), 4U);
}

TEST_F(ServerExchange, GivesUpEvenIfConnectionsAppearAsFastAsItBreaksThem) {
  ASSERT_EQ(Connect(), Result::Success);
  server.OnRequest([&](const auto&) {
    // A new connection is ready each time the old one breaks, so only a bound on the number of
    // tries can end the request.
    handle.CreateConnection();
    return ResetConnection();
  });
  EXPECT_EQ(Ask(), Result::Failure);
  // The handler uses the fixture's handle, so the server is stopped while that still exists.
  server.Stop();
}

TEST_F(ServerExchange, SurvivesARestartOfTheServer) {
  ASSERT_EQ(Connect(3), Result::Success);
  server.Stop();
  server.Start();
  // All three connections died with the old server; the request gets past them and opens a new
  // one.
  EXPECT_EQ(Ask(), Result::Success);
  EXPECT_EQ(handle.GetOpenConnectionCount(), 1);
}

TEST_F(ServerExchange, TimesOutAndClosesWhenTheServerStopsReading) {
  settings.timeoutSeconds = 1;
  // Otherwise the request would be refused for its size and never sent.
  server.SetBufferLimit(INT32_MAX);
  ASSERT_EQ(Connect(), Result::Success);
  server.StopReading();
  // More than the two ends of a connection hold between them.
  EXPECT_EQ(Ask(std::string(48 << 20, 'x')), Result::TimedOut);
  // A request sent in part cannot be followed by another, so this connection is closed, not set
  // aside.
  EXPECT_EQ(handle.GetOpenConnectionCount(), 0);
}

// The parameter is how much of the frame comes in time: nothing, a part of its length, or a part of its body.
class LateReply : public ServerExchange, public testing::WithParamInterface<int> {};

TEST_P(LateReply, IsDroppedAndItsConnectionUsedAgain) {
  const auto release = HoldEchoes(server, GetParam());
  ASSERT_NO_FATAL_FAILURE(TimeOut());
  // The late reply must not count as a response time, so the average is compared again after the
  // retry.
  const auto average = handle.GetStatistics().averageResponseTicks;
  EXPECT_EQ(handle.RetryTimedoutConnections(), Result::NoUsableConnection);
  // A connection still waiting for its late reply must not be handed out.
  EXPECT_EQ(handle.AcquireConnection(false), nullptr);

  release->Set();
  EXPECT_EQ(Retry(), Result::Success);
  EXPECT_EQ(handle.GetStatistics().averageResponseTicks, average);
  // The echo is compared with the text sent, so the dropped reply "late" cannot pass for this one.
  EXPECT_EQ(Ask("next"), Result::Success);
  EXPECT_EQ(server.AcceptedCount(), 1);
  // With no timed-out connection left, a retry reports success.
  EXPECT_EQ(handle.RetryTimedoutConnections(), Result::Success);
}

INSTANTIATE_TEST_SUITE_P(Bytes, LateReply, testing::Values(0, 2, 30));

TEST_F(ServerExchange, ResumesALateReplyThatAPollFoundUnfinished) {
  const auto begin = std::make_shared<platform::Event>();
  const auto finish = std::make_shared<platform::Event>();
  server.OnRequest([=](const auto& request) {
    // Nothing comes before the time-out; then 30 bytes arrive and the rest is held back, so that
    // polls find a reply begun but unfinished.
    begin->Wait();
    return Echo(request).HoldUntil(finish, 30);
  });
  TimeOut();
  begin->Set();
  // Polling goes on for some 40 ms, so that some polls should meet the first 30 bytes. What they
  // read must be kept for the next poll.
  for (int poll = 0; poll < 20; ++poll) {
    EXPECT_EQ(handle.RetryTimedoutConnections(), Result::NoUsableConnection);
    std::this_thread::sleep_for(2ms);
  }
  finish->Set();
  EXPECT_EQ(Retry(), Result::Success);
  EXPECT_EQ(Ask("next"), Result::Success);
}

TEST_F(ServerExchange, ClosesAConnectionWhoseLateReplyFailsItsCheck) {
  const TraceCapture capture;
  const auto release = std::make_shared<platform::Event>();
  server.Answer(Reply(kAccept).Corrupt().HoldUntil(release));
  TimeOut();
  release->Set();
  EXPECT_EQ(Retry(), Result::ConnectFailed);
  EXPECT_EQ(handle.GetOpenConnectionCount(), 0);
  EXPECT_TRUE(capture.Has("Failed to resurrect timedout connection, decrypt failed."));
}

TEST_F(ServerExchange, GivesUpALateReplyAfterSixtySeconds) {
  const FrozenClock clock;
  server.Answer(NoReply());
  TimeOut();
  AdvanceClock(60s);
  // At exactly 60 seconds the connection is still waited for; one second more ends it.
  EXPECT_EQ(handle.RetryTimedoutConnections(), Result::NoUsableConnection);
  EXPECT_FALSE(handle.DeleteIdleConnections(false));
  AdvanceClock(1s);
  EXPECT_EQ(handle.RetryTimedoutConnections(), Result::ConnectFailed);
  EXPECT_EQ(handle.GetOpenConnectionCount(), 0);
}

TEST_F(ServerExchange, DeletesATimedOutConnectionThatHadBeenIdleBefore) {
  settings.timeoutSeconds = 1;
  server.Answer(NoReply());
  ASSERT_EQ(Connect(), Result::Success);
  // This idle time before the request is what allows the deletion. In the test above, 60 seconds
  // of waiting for a late reply did not.
  AdvanceClock(32s);
  ASSERT_EQ(Ask(), Result::TimedOut);
  EXPECT_TRUE(handle.DeleteIdleConnections(false));
  EXPECT_EQ(handle.GetOpenConnectionCount(), 0);
}

}  // namespace
}  // namespace qx::test
