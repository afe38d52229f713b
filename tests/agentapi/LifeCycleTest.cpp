/*
 * Tests a handle from Qx_AgentApi_Init to Qx_AgentApi_UnInit: which settings are accepted, how
 * clusters are formed, what becomes of the secret, and what remains after closing. A test changes
 * AgentSettings, opens a handle with them and checks the cluster states, the logged messages and
 * the server's connections. A weak pointer to the cluster set shows whether the set has been
 * freed. The last two tests close a handle while its service thread is held up, first by a silent
 * server and then inside a trace callback.
 */
#include <cstring>
#include <functional>

#include "config/StoredSecret.h"
#include "tests/agentapi/EngineFixture.h"

namespace qx::test {
namespace {

using enum MessageId;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Greeting = StandInServer::Greeting;

void ExpectInitFails(const QxInitDef* record) {
  // Starts as its own address, which is not null, so a failed Init that leaves the handle alone is
  // noticed.
  void* handle = &handle;
  EXPECT_EQ(Qx_AgentApi_Init(record, &handle), QX_FAILURE);
  EXPECT_EQ(handle, nullptr);
}

TEST(LifeCycle, OpensTheMinimumAndLeavesNothingBehind) {
  EchoServer server;
  AgentSettings settings({server});
  settings.servers[0].minSocketsPerPort = 3;
  const auto closed = [&] { return server.OpenConnectionCount() == 0; };
  const TraceCapture capture;

  InspectedAgent agent(settings);
  // Weak, so that the test itself does not keep the set alive.
  const std::weak_ptr set = agent.Inside().clusterSet;
  // The minimum must be connected by the time Init returns.
  EXPECT_EQ(server.HandshakeCount(), 3);
  EXPECT_EQ(agent.Ask(), EngineResult::Success);
  EXPECT_EQ(agent.UnInit(), QX_SUCCESS);
  EXPECT_TRUE(set.expired());
  EXPECT_TRUE(Eventually(closed));
  EXPECT_EQ(agent.UnInit(), QX_NO_HANDLE);

  EXPECT_THAT(capture.MessageIds(), ElementsAre(Initialized, Uninitialized));
  EXPECT_THAT(capture.Texts(TraceComponent::Init),
              ElementsAre("Enter function Qx_AgentApi_Init", "Initializing clusters", "Con Api initialized",
                          "Leave function Qx_AgentApi_Init"));
  EXPECT_TRUE(capture.Has("Leave function ConnectionService"));
  EXPECT_TRUE(capture.Has("Con Api released"));
}

TEST(LifeCycle, RefusesMissingArguments) {
  const EchoServer server;
  const AgentSettings settings({server});
  QxInitDef record = settings.Record();
  EXPECT_EQ(Qx_AgentApi_Init(&record, nullptr), QX_FAILURE);
  EXPECT_EQ(Qx_AgentApi_UnInit(nullptr), QX_NO_HANDLE);
  ExpectInitFails(nullptr);
  record.serverCount = -1;
  ExpectInitFails(&record);
  // Puts the count right again, so that the null list is the one reason left for the failure.
  record.serverCount = 1;
  record.servers = nullptr;
  ExpectInitFails(&record);
}

TEST(LifeCycle, FailsSilentlyWithoutASecret) {
  const EchoServer server;
  const TraceCapture capture;
  // Covers blank texts, prefixes with nothing or nothing decodable behind them, and file
  // references without a file.
  for (const char* secret :
       {"", "   ", "{RC2}", "{RC2}not a secret", "{DES3}AAAA", "{HF}", " {HF}no-such-file"}) {
    SCOPED_TRACE(secret);
    // No server is set. Init would log NoUsableServer if it got that far, so the empty log also
    // shows that the secret is examined first.
    const QxInitDef record = AgentSettings().SetSecret(secret).Record();
    ExpectInitFails(&record);
  }
  EXPECT_THAT(capture.MessageIds(), IsEmpty());
}

TEST(LifeCycle, DecodesTrimsAndMasksTheSecret) {
  const std::string sealed(EncodeStoredSecret(SecretForm::Rc2, "sealed secret  ").value());
  // The stored form stands on the left, the secret that the server expects on the right. Spaces at
  // both ends are dropped, but a tab at the end stays. An encrypted secret is trimmed after
  // decoding. Its prefix may be in lower case, while the mixed {Rc2} is taken as part of a plain
  // secret.
  const std::pair<std::string, std::string> kCases[] = {
      {"  plain secret\t  ", "plain secret\t"},
      {"{Rc2}a plain secret", "{Rc2}a plain secret"},
      {" " + sealed, "sealed secret"},
      {"{rc2}" + sealed.substr(5), "sealed secret"},
  };
  for (const auto& [stored, secret] : kCases) {
    const StandInServer server({.secret = secret});
    AgentSettings settings({server});
    CopyCut(settings.SetSecret(stored).init.hostName, "  spaced host  ");
    const InspectedAgent agent(settings);
    // A cluster becomes active through a handshake, which needs the same secret on both sides.
    EXPECT_THAT(agent.States(), ElementsAre("ACTIVE")) << stored;

    const QxInitDef& kept = agent.Set().InitDef();
    EXPECT_STREQ(kept.hostName, "spaced host");
    // Searches the whole array, since remains of the secret could stand behind the first NUL.
    EXPECT_THAT(std::string(kept.sharedSecret, sizeof kept.sharedSecret), testing::Not(HasSubstr("secret")));
  }
}

TEST(LifeCycle, ReadsFieldsWithoutANulNoFurtherThanTheirEnd) {
  // The field below is filled to its last byte, yet 255 characters are what the server expects.
  // Reading more would make the handshake fail.
  const StandInServer server({.secret = std::string(255, 's')});
  AgentSettings settings({server});
  std::memset(settings.init.hostName, 'h', sizeof settings.init.hostName);
  std::memset(settings.init.sharedSecret, 's', sizeof settings.init.sharedSecret);
  EXPECT_THAT(InspectedAgent(settings).States(), ElementsAre("ACTIVE"));
}

TEST(LifeCycle, LogsWhyNoClusterCanBeUsed) {
  // The reasons are the messages that come before the common ending. Two equal ones stand for the
  // two clusters; an unusable sequence number or an empty server list adds none.
  const struct {
    const char* name;
    std::function<void(AgentSettings&)> spoil;
    std::vector<MessageId> reasons;
  } kCases[] = {
      {"no server", [](auto& s) { s.servers.clear(); }, {}},
      {"sequence 0", [](auto& s) { s.servers[1].clusterSeq = 0; }, {}},
      {"sequence 4097", [](auto& s) { s.servers[1].clusterSeq = QX_MAX_CLUSTERS + 1; }, {}},
      {"threshold", [](auto& s) { s.init.failover = 101; }, {ClusterInitFailed, ClusterInitFailed}},
      {"host name", [](auto& s) { CopyCut(s.init.hostName, " "); }, {AddServerFailed, AddServerFailed}},
      {"wrong secret", [](auto& s) { s.SetSecret("wrong"); }, {ClusterEnableFailed, ClusterEnableFailed}},
  };
  const EchoServer server;
  // Taken by value, because the common ending is appended to the case's own list.
  for (auto c : kCases) {
    SCOPED_TRACE(c.name);
    const TraceCapture capture;
    AgentSettings settings = InClusters({server, server});
    c.spoil(settings);
    const QxInitDef record = settings.Record();
    ExpectInitFails(&record);
    c.reasons.insert(c.reasons.end(), {NoUsableServer, InitFailed, Uninitialized});
    EXPECT_EQ(capture.MessageIds(), c.reasons);
  }
}

TEST(LifeCycle, PassesOverEmptyClustersAndBadDefinitions) {
  const EchoServer server;
  const TraceCapture capture;
  AgentSettings settings;
  // Sequence numbers count from 1 and cluster indexes from 0, so this is index 1. The bad port
  // costs the cluster one server, and the next definition keeps it usable. Sequences 1 and 3 have
  // no server: index 0 fails, while index 2 lies behind the active cluster and is disabled like
  // index 3.
  settings.Add(server, 2).port = 70000;
  settings.Add(server, 2);
  settings.Add(server, 4);
  const InspectedAgent agent(settings);
  EXPECT_THAT(agent.States(), ElementsAre("FAILED", "ACTIVE", "DISABLED", "DISABLED"));
  EXPECT_EQ(agent.Set().GetCurrentCluster(), 1);
  ASSERT_THAT(capture.MessageIds(), ElementsAre(AddServerFailed, ClusterEnableFailed, Initialized));
  EXPECT_THAT(capture.Messages()[0].text, HasSubstr("127.0.0.1, port 70000"));
}

TEST(LifeCycle, FormsClustersByTheFailoverFlagBeforeVersionSix) {
  EchoServer servers[3];
  AgentSettings settings;
  settings.init.version = QX_API_VERSION_5;
  // Sequence 0 makes Init fail in the table above. With version 5 it plays no part, and the
  // failover flag decides between one cluster of three servers and three clusters of one.
  for (const auto& server : servers) settings.Add(server, 0);
  // After the swaps the servers listen on the main, the first alternate and the second alternate
  // port, so three active servers mean that all three fields were tried.
  std::swap(settings.servers[1].port, settings.servers[1].altPort1);
  std::swap(settings.servers[2].port, settings.servers[2].altPort2);
  {
    const InspectedAgent together(settings);
    ASSERT_THAT(together.States(), ElementsAre("ACTIVE"));
    EXPECT_EQ(together.Set().Cluster(0).GetActiveServerCount(), 3);
  }
  servers[0].Stop();
  settings.init.failover = 1;
  EXPECT_THAT(InspectedAgent(settings).States(), ElementsAre("INACTIVE", "ACTIVE", "DISABLED"));
}

TEST(LifeCycle, StoresASecretThatTheServerRollsOver) {
  const TempDir folder;
  const std::string path =
      folder.Write("host.conf", "sharedsecret=\"stand-in secret\"\nsharedsecrettime=\"100\"\n");
  EchoServer server;
  // The prefix {HF} names a file as the place of the secret, which gives the agent somewhere to
  // store a new one.
  const InspectedAgent agent(AgentSettings({server}).SetSecret("{HF}" + path));

  for (const std::uint32_t time : {200, 300}) {
    server.RollSecret("secret of " + std::to_string(time), time);
    // Forces a new handshake, in which the agent receives the rolled secret. The second round
    // starts from the secret that the first one stored.
    server.DropConnections();
    EXPECT_EQ(agent.Ask(), EngineResult::Success);
  }
  EXPECT_THAT(Lines(ReadFile(path)),
              ElementsAre("sharedsecret=\"secret of 300\"", "sharedsecrettime=\"300\""));

  const TraceCapture capture;
  // The agent reads the file again when it reconnects, so emptying the file is enough to make the
  // request fail.
  WriteFile(path, "");
  server.DropConnections();
  EXPECT_NE(agent.Ask(), EngineResult::Success);
  EXPECT_TRUE(capture.Has("Unable to get shared secret"));
}

TEST(LifeCycle, UnInitInterruptsAServiceThreadThatWaitsOnASilentServer) {
  // The first server says nothing from the greeting on, the second falls silent at a later step.
  const std::function<void(StandInServer&)> kSilences[] = {
      [](auto& server) { server.SetGreeting(Greeting::Silence); },
      [](auto& server) { server.OnBufferLimit([](const auto&) { return NoReply(); }); },
  };
  for (const auto& silence : kSilences) {
    EchoServer server;
    // Down while Init runs, so that the first connection is made by the service thread, which then
    // waits on it.
    server.Stop();
    InspectedAgent agent(AgentSettings({server, server}).SetRequestTimeout(0));
    silence(server);
    server.Start();
    ASSERT_TRUE(AdvanceClockUntil([&] { return server.AcceptedCount() > 0; }));

    const std::weak_ptr set = agent.Inside().clusterSet;
    EXPECT_EQ(agent.UnInit(), QX_SUCCESS);
    EXPECT_TRUE(set.expired());
    // The server is listed twice. An interrupted thread must give up altogether and not go on to
    // the second entry.
    EXPECT_EQ(server.AcceptedCount(), 1);
  }
}

TEST(LifeCycle, UnInitLeavesAStuckServiceThreadToFinishByItself) {
  const EchoServer first;
  const EchoServer second;
  InspectedAgent agent(InClusters({first, second}));

  // The health pass enables the second cluster, and the host's callback stops it there, with the set's lock
  // and that cluster's.
  static std::atomic<bool> stuck;
  // Static, so the callback can reach both without a capture. They keep their values if the test
  // is repeated, which is why they are reset below.
  static platform::Event release;
  stuck = false;
  release.Reset();
  const auto stopAtConnecting = [](const char* line, int /*severity*/) {
    // The exchange lets the first matching line wait and later ones pass.
    if (std::strstr(line, "Create Connection") && !stuck.exchange(true)) release.Wait();
  };
  ASSERT_TRUE(Qx_AgentApi_EnableTrace(stopAtConnecting, "delim", "|", "*"));
  // With no active cluster left, the next health pass tries to connect, which writes the line that
  // the callback waits for.
  agent.Set().Deactivate(0);
  EXPECT_TRUE(AdvanceClockUntil([] { return stuck.load(); }));
  theLogger.DisableTrace();

  const std::weak_ptr set = agent.Inside().clusterSet;
  EXPECT_EQ(agent.UnInit(), QX_SUCCESS);
  // UnInit has returned without the thread, which still uses the set and so must keep it alive.
  EXPECT_FALSE(set.expired());

  release.Set();
  EXPECT_TRUE(Eventually([] { return !platform::Thread::AnyRunning(); }));
  // The thread held the last reference, so the set goes when the thread ends.
  EXPECT_TRUE(set.expired());
  EXPECT_TRUE(Eventually([&] { return first.OpenConnectionCount() + second.OpenConnectionCount() == 0; }));
  // The connection that was held up must be given up after the release and not completed.
  EXPECT_EQ(second.HandshakeCount(), 0);
}

}  // namespace
}  // namespace qx::test
