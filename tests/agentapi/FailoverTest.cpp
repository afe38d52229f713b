/*
 * Tests how requests move between clusters of servers as connections break and return, and what a
 * health pass does to the clusters' states. The fixture freezes the clock and starts three echo
 * servers. A test arranges them in clusters, breaks or stops some, sends requests and compares the
 * states in cluster order. Health passes come from the service thread once the clock is moved, or
 * directly from a test through RunHealthPass.
 */
#include "tests/agentapi/EngineFixture.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using Greeting = StandInServer::Greeting;

// The clock stands still, so the service thread does nothing until a test moves it.
class Failover : public testing::Test {
 protected:
  static void Break(StandInServer& server) {
    // The greeting changes before the connections are cut; the other way round, a client that
    // reconnects at once could still get a handshake.
    server.SetGreeting(Greeting::Drop);
    server.DropConnections();
  }
  static void Mend(StandInServer& server) { server.SetGreeting(Greeting::Handshake); }

  // Keeps the order of logging, so a test can check the direction of the switches as well as their
  // number.
  std::vector<std::string> Switches() const {
    std::vector<std::string> texts;
    for (const auto& message : capture.Messages()) {
      if (message.id == MessageId::FailedOver || message.id == MessageId::FailedBack) {
        texts.push_back(message.text);
      }
    }
    return texts;
  }

  // Members are built in this order and destroyed in reverse, so the clock is frozen before the
  // servers start and until they have gone. An agent is local to its test and goes before them.
  FrozenClock clock;
  TraceCapture capture;
  EchoServer a;
  EchoServer b;
  EchoServer c;
};

TEST_F(Failover, MovesToTheNextClusterAndBackWhenTheFirstReturns) {
  const InspectedAgent agent(InClusters({a, b}));
  EXPECT_EQ(b.AcceptedCount(), 0);
  a.Stop();
  EXPECT_EQ(agent.Ask(), EngineResult::Success);
  EXPECT_THAT(agent.States(), ElementsAre("INACTIVE", "ACTIVE"));

  a.Start();
  // Once a health pass has brought a back, the set has no current cluster, and the next request
  // chooses anew.
  ASSERT_TRUE(
      AdvanceClockUntil([&] { return agent.Set().GetCurrentCluster() == CQxClusterSet::kNoCluster; }));
  EXPECT_EQ(agent.Ask(), EngineResult::Success);
  EXPECT_EQ(a.RequestCount(), 1U);
  // The return to cluster 0 does not disable cluster 1 at once; that is left to a later health
  // pass.
  EXPECT_THAT(agent.States(), ElementsAre("ACTIVE", "ACTIVE"));
  EXPECT_THAT(Switches(), ElementsAre(HasSubstr("over from cluster 0 to cluster 1"),
                                      HasSubstr("back from cluster 1 to cluster 0")));
}

TEST_F(Failover, HappensOnceForAllThreadsThatMeetTheFailure) {
  const InspectedAgent agent(InClusters({a, b, c}));
  Break(a);
  // A thread that meets the failure late must join the switch already made. If it made one of its
  // own, c would be enabled and a second message logged.
  RunOnThreads(8, [&](int thread) { EXPECT_EQ(agent.Ask(std::to_string(thread)), EngineResult::Success); });
  EXPECT_THAT(agent.States(), ElementsAre("INACTIVE", "ACTIVE", "DISABLED"));
  EXPECT_EQ(Switches().size(), 1U);
}

TEST_F(Failover, ReportsATimeOutOfTheLastClusterAndThenFailsAtOnce) {
  AgentSettings settings = InClusters({a, b}).SetRequestTimeout(1);
  settings.servers[1].minSocketsPerPort = 2;
  const InspectedAgent agent(settings);
  Break(a);
  b.Answer(NoReply());
  // The broken connection of a is passed over, and the silence of b, the last cluster tried,
  // decides the result.
  EXPECT_EQ(agent.Ask(), EngineResult::TimedOut);
  EXPECT_THAT(agent.States(), ElementsAre("INACTIVE", "INACTIVE"));

  capture.Clear();
  EXPECT_EQ(agent.Ask(), EngineResult::Failure);
  EXPECT_THAT(capture.Texts(), ElementsAre("Enter function ProcessRequest", "No active clusters found.",
                                           "Leave function ProcessRequest"));
}

TEST_F(Failover, IsNotSetOffByARequestsOwnFailure) {
  const InspectedAgent agent(InClusters({a, b}));
  // The first request fails because of its size, the second because of a corrupt reply. Neither
  // speaks against the cluster, so it stays active and b is not enabled.
  EXPECT_EQ(agent.Ask(std::string(40'000, 'x')), EngineResult::Failure);
  a.Answer(Reply(kAccept).Corrupt());
  EXPECT_EQ(agent.Ask(), EngineResult::Failure);
  EXPECT_THAT(agent.States(), ElementsAre("ACTIVE", "DISABLED"));
}

TEST_F(Failover, EndsEvenIfClustersReturnAsFastAsARequestWearsThemOut) {
  const InspectedAgent agent(InClusters({a, b}).SetRequestTimeout(0));
  for (StandInServer* server : {&a, &b}) {
    // Each request that arrives costs a second, lets a health pass revive a cluster and then loses
    // its connection. The request could wander between the two servers for ever if nothing limited
    // it as a whole.
    server->OnRequest([&](const auto&) {
      AdvanceClock(1s);
      agent.Set().RunHealthPass();
      return ResetConnection();
    });
  }
  EXPECT_EQ(agent.Ask(), EngineResult::TimedOut);
  // The handlers' threads must be gone before the agent is.
  a.Stop();
  b.Stop();
}

TEST_F(Failover, AHandleWithoutServersStartsAndRecovers) {
  a.Stop();
  const InspectedAgent agent(a);
  // Init succeeds although the server is down, and a health pass later makes the same handle
  // usable.
  EXPECT_THAT(agent.States(), ElementsAre("INACTIVE"));
  EXPECT_EQ(agent.Ask(), EngineResult::Failure);
  a.Start();
  agent.Set().RunHealthPass();
  EXPECT_EQ(agent.Ask(), EngineResult::Success);
}

TEST_F(Failover, AStoppedSetTakesNoRequest) {
  const InspectedAgent agent(a);
  agent.Set().Stop();
  EXPECT_EQ(agent.Ask(), EngineResult::Failure);
  EXPECT_THAT(agent.States(), ElementsAre("DISABLED"));
  // This is the connection made by Init; the refused request opened no other.
  EXPECT_EQ(a.AcceptedCount(), 1);
}

using HealthPass = Failover;

TEST_F(HealthPass, DisablesAFailedClusterBehindAnActiveOne) {
  const InspectedAgent agent(InClusters({a, b, c}));
  agent.Set().RunHealthPass();
  EXPECT_THAT(agent.States(), ElementsAre("ACTIVE", "DISABLED", "DISABLED"));

  for (StandInServer* server : {&a, &b, &c}) Break(*server);
  EXPECT_NE(agent.Ask(), EngineResult::Success);
  Mend(b);
  // The first pass brings back b, the one mended server. By the second, c stands behind an active
  // cluster and is disabled, while a comes before b and stays INACTIVE.
  agent.Set().RunHealthPass();
  EXPECT_THAT(agent.States(), ElementsAre("INACTIVE", "ACTIVE", "INACTIVE"));
  agent.Set().RunHealthPass();
  EXPECT_THAT(agent.States(), ElementsAre("INACTIVE", "ACTIVE", "DISABLED"));
}

TEST_F(HealthPass, EnablesEveryClusterThatNoActiveOnePrecedes) {
  const InspectedAgent agent(InClusters({a, b, c}));
  agent.Set().Deactivate(0);
  // No cluster is active when the pass begins, so it enables all three and does not stop at the
  // first that answers.
  agent.Set().RunHealthPass();
  EXPECT_THAT(agent.States(), ElementsAre("ACTIVE", "ACTIVE", "ACTIVE"));
  EXPECT_EQ(agent.Set().GetCurrentCluster(), 2);
}

TEST_F(HealthPass, ComesWithEverySecondPrintOfTheStatistics) {
  Break(b);
  const InspectedAgent agent(AgentSettings({a, b}));
  ASSERT_TRUE(AdvanceClockUntil([&] { return b.AcceptedCount() >= 3; }));
  agent.Set().Stop();

  // S marks a print of the statistics and H a new attempt on the broken server, so SSH is one
  // round.
  std::string events;
  for (const std::string& text : capture.Texts()) {
    if (text == "Request handler statistics") events += 'S';
    if (text.starts_with("State transition from INACTIVE to INTER")) events += 'H';
  }
  // Compares the beginning alone, as further events may follow the two rounds.
  EXPECT_THAT(events, testing::StartsWith("SSHSSH"));
}

TEST(EngineHelpers, BoundedStrLenLooksAt4096Bytes) {
  EXPECT_EQ(BoundedStrLen(nullptr), -1);
  EXPECT_EQ(BoundedStrLen(""), 0);
  // With its NUL this text fills the 4096 bytes exactly. One more character leaves no NUL within
  // the limit, and the answer is -1, as for a null pointer.
  EXPECT_EQ(BoundedStrLen(std::string(4095, 'x').c_str()), 4095);
  EXPECT_EQ(BoundedStrLen(std::vector<char>(4096, 'x').data()), -1);
}

}  // namespace
}  // namespace qx::test
