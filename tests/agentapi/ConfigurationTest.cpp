#include <gmock/gmock.h>

#include "agentapi/AttributeArray.h"
#include "agentapi/ConfigurationData.h"
#include "crypto/pkcs11/Cryptoki.h"
#include "tests/config/ConfigTesting.h"
#include "tests/support/TestAgent.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestToken.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Pair;
using testing::StartsWith;

// The array that a call hands out.
struct Records {
  Records() = default;
  // A copy would hold the same pointer, and the array would be freed twice.
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  // Also runs with count 0 and a null array, when the call handed out nothing.
  ~Records() { Qx_AgentApi_FreeAttributes(count, array); }

  // Takes the bytes by length and not up to a NUL. The strings are copies, so they stay usable
  // after the array is freed.
  std::vector<std::string> Values() const {
    std::vector<std::string> values;
    for (const QxAttribute& record : RecordsOf(count, array)) {
      values.emplace_back(record.value, record.length);
    }
    return values;
  }

  int count = 0;
  QxAttribute* array = nullptr;
};

std::string HostFileFor(const StandInServer& server, std::string_view secret, std::string_view more = {}) {
  return Format("hostname=\"web1\"\npolicyserver=\"127.0.0.1,1,2,%d\"\nsharedsecret=\"", server.Port())
      .append(secret)
      .append("\"\n")
      .append(more);
}

// The result of one request through a new handle.
int AskWith(const QxInitDef& init) {
  void* handle = nullptr;
  // A failed Init is reported as QX_NO_HANDLE, so a caller that expects QX_ACCEPTED notices a
  // failure in either step.
  if (Qx_AgentApi_Init(&init, &handle) != QX_SUCCESS) return QX_NO_HANDLE;
  const QxSession session{};
  // The result is kept in a variable because the handle has to be closed before the function
  // returns, whatever the logout gave.
  const int result = Qx_AgentApi_Logout(handle, nullptr, &session);
  Qx_AgentApi_UnInit(&handle);
  return result;
}

TEST(GetAgentConfig, SendsKindAndNameAndSplitsTheValues) {
  StandInServer server;
  // The byte \3 separates values within one record. "n=x\3yz" comes back as two records, n=x and
  // n=yz, the second with the name repeated in front. The record with id 1 and the one without an
  // equals sign are not split, so four attributes become five records.
  server.Answer(
      Reply(kAccept).Add(144, "n=x\3yz", "label", 7, 8).Add(1, "n=x\3y").Add(144, "x\3y").Add(144, "m=1"));
  const TestAgent agent(server);
  // Starts after the agent exists, because opening a handle writes traces of the Init component
  // too, and the test expects none from the request.
  const TraceCapture traces;

  Records records;
  ASSERT_EQ(Qx_AgentApi_GetAgentConfig(agent.Handle(), "web", &records.count, &records.array), QX_ACCEPTED);
  EXPECT_EQ(server.Requests().at(0).type, 12);
  EXPECT_THAT(server.Requests().at(0).attributes, ElementsAre(Pair(143, "agent"), Pair(144, "web")));
  ASSERT_THAT(records.Values(), ElementsAre("n=x", "n=yz", "n=x\3y", "x\3y", "m=1"));
  // A record made by splitting keeps the id, both numbers and the name of the attribute it came
  // from.
  const QxAttribute& second = records.array[1];
  EXPECT_EQ(Format("%d %d %d %s", second.id, second.word1, second.word2, second.name), "144 7 8 label");
  EXPECT_THAT(traces.Records(TraceComponent::Init), IsEmpty());

  Records unnamed;
  // With a null name and kind 2 the request is still sent, as the server's second one, but carries
  // no attributes.
  FetchConfigurationData(agent.Handle(), nullptr, QxConfigObjectKind{2}, {&unnamed.count, &unnamed.array});
  EXPECT_THAT(server.Requests().at(1).attributes, IsEmpty());
}

TEST(GetAgentConfig, ReportsAndTracesEachKindOfReply) {
  // Fields that a case leaves out are empty: no trace and no records. A rejection still hands out
  // its records, whereas a reply that claims 2 attributes but holds 1 yields QX_FAILURE, no
  // records and no trace.
  const struct {
    std::optional<Reply> reply;  // none: the server is down
    int result;
    std::vector<std::string> traced;
    std::vector<std::string> values;
  } kCases[] = {
      {Reply(kAccept), QX_ACCEPTED},
      {Reply(kReject).Add(144, "why=no"), QX_REJECTED, {}, {"why=no"}},
      {Reply(kAccept).Add(144, "a=1").ClaimCount(2), QX_FAILURE},
      {Reply(9).Add(144, "a=1"), QX_FAILURE, {"Packet Response header indicates connection problems."}},
      {Reply::Raw(FromHex("02")), QX_FAILURE, {"Failed to retrieve header from TLI packet."}},
      {std::nullopt, QX_FAILURE, {"Failed processing request."}},
      {NoReply(), QX_TIMED_OUT, {"Timed out processing request."}},
  };
  for (const auto& c : kCases) {
    StandInServer server;
    // The server is stopped before the agent is built, so the handle begins without a connection
    // and the request finds nobody to talk to.
    c.reply ? server.Answer(*c.reply) : server.Stop();
    AgentSettings settings({server});
    // Set for the silent server alone, where the test has to sit out the whole time-out. The other
    // cases keep the default.
    if (c.result == QX_TIMED_OUT) settings.SetRequestTimeout(2);
    const TestAgent agent(settings);
    const TraceCapture traces;

    Records records;
    EXPECT_EQ(Qx_AgentApi_GetAgentConfig(agent.Handle(), "web", &records.count, &records.array), c.result);
    EXPECT_EQ(records.Values(), c.values);
    // Without records the pointer itself must be null; a count of 0 is not enough.
    EXPECT_EQ(records.array == nullptr, c.values.empty());
    EXPECT_EQ(traces.Texts(TraceComponent::Init), c.traced);
  }
}

TEST(ConfigurationCalls, RefuseMissingArguments) {
  StandInServer server;
  const TestAgent agent(server);
  // The outputs start with a count of 1 and a valid address, so the first refused call must
  // visibly reset them to 0 and null.
  QxAttribute stale{};
  QxAttribute* array = &stale;
  int count = 1;
  EXPECT_EQ(Qx_AgentApi_GetAgentConfig(agent.Handle(), "", &count, &array), QX_NO_HANDLE);
  EXPECT_TRUE(count == 0 && array == nullptr);
  EXPECT_EQ(Qx_AgentApi_GetAgentConfig(nullptr, "web", &count, &array), QX_NO_HANDLE);
  EXPECT_EQ(Qx_AgentApi_GetAgentConfig(agent.Handle(), "web", nullptr, &array), QX_FAILURE);
  EXPECT_EQ(Qx_AgentApi_GetHostConfig(nullptr, "file", &count, &array), QX_FAILURE);
  EXPECT_EQ(Qx_AgentApi_GetConfig(nullptr, nullptr, "file"), QX_FAILURE);
  // The calls must be refused before anything is sent.
  EXPECT_EQ(server.RequestCount(), 0U);
}

TEST(SetDefaultAgentId, NamesTheAgentOfResourcesThatNameNone) {
  StandInServer server;
  const TestAgent agent(server);
  // 255 characters are the most that is accepted. The refused calls after it, with 256 characters
  // and with null, must leave this name in force, as the request below shows.
  const std::string longest(255, 'a');
  EXPECT_EQ(Qx_AgentApi_SetDefaultAgentId(nullptr, nullptr), QX_NO_HANDLE);
  EXPECT_EQ(Qx_AgentApi_SetDefaultAgentId(longest.c_str(), agent.Handle()), QX_SUCCESS);
  EXPECT_EQ(Qx_AgentApi_SetDefaultAgentId(std::string(256, 'b').c_str(), agent.Handle()), QX_FAILURE);
  EXPECT_EQ(Qx_AgentApi_SetDefaultAgentId(nullptr, agent.Handle()), QX_FAILURE);

  // An empty resource names no agent, so the default has to fill the gap. The result of the call
  // is ignored, since the test is about the attribute that was sent.
  const QxResourceContext resource{};
  QxRealmContext realm{};
  Qx_AgentApi_IsProtected(agent.Handle(), nullptr, &resource, &realm);
  EXPECT_EQ(server.Requests().at(0).Value(QX_ATTR_AGENT_NAME), longest);
}

TEST(GetHostConfig, LeavesWhatEachOutcomeOfTheRequestPromises) {
  // The accepted list is split at \3 into the servers a and b, in that order. A rejection passes
  // its records on but puts no server into init. An accepted reply without a policyserver entry
  // counts as a failure, and its records are not handed out.
  const struct {
    Reply reply;
    int result;
    std::vector<std::string> values;
    std::string servers;
  } kCases[] = {
      {Reply(kAccept).Add(144, "policyserver=a,1,2,3\3b,4,5,6"),
       QX_HOST_CONFIG_FROM_SERVER,
       {"policyserver=a,1,2,3", "policyserver=b,4,5,6"},
       "a:1,2,3#1 b:4,5,6#1 "},
      {Reply(kReject).Add(144, "policyserver=a"), QX_HOST_CONFIG_REJECTED, {"policyserver=a"}},
      {Reply(9), QX_HOST_CONFIG_REQUEST_FAILED},
      {Reply(kAccept), QX_FAILURE},
      {Reply(kAccept).Add(144, "requesttimeout=1"), QX_FAILURE},
  };
  for (const auto& c : kCases) {
    StandInServer server;
    server.Answer(c.reply);
    // The policyserver entry in the file tells where to send the request for the object "Web
    // Hosts". After a usable reply, init holds the servers from the reply and not this one.
    const ManagedFile file(HostFileFor(server, StandInServer::kSecret, "hostconfigobject=\"Web Hosts\""));

    Configuration init;
    QxAttribute stale{};
    Records records;
    // Both outputs start out stale, and each outcome must overwrite them. A leftover pointer would
    // make the destructor free a local variable.
    records.count = 1;
    records.array = &stale;
    EXPECT_EQ(Qx_AgentApi_GetHostConfig(&init, file.path.c_str(), &records.count, &records.array), c.result);
    EXPECT_THAT(server.Requests().at(0).attributes, ElementsAre(Pair(143, "host"), Pair(144, "Web Hosts")));
    EXPECT_EQ(records.Values(), c.values);
    EXPECT_EQ(records.count, static_cast<int>(c.values.size()));
    // These values are the same for each outcome, also when the server rejects or fails. The
    // secret appears as an {HF} reference and not as its text.
    EXPECT_EQ(init.version, QX_API_VERSION_6);
    EXPECT_STREQ(init.hostName, "web1");
    EXPECT_THAT(init.sharedSecret, StartsWith("{HF}"));
    EXPECT_EQ(init.Servers(), c.servers);
    // The server may notice the closed connection a little later than the call returns, hence the
    // repeated check.
    EXPECT_TRUE(Eventually([&] { return server.OpenConnectionCount() == 0; }));
  }
}

TEST(GetHostConfig, AsksNoServerWithoutAnObjectOrAUsableFile) {
  // Without hostconfigobject the file is sufficient. With it, a server is needed: a file that
  // names none counts as not read, and one whose three numbers are 0 fails at initialization.
  const std::pair<const char*, int> kCases[] = {
      {"hostname=web1\npolicyserver=ps\n", QX_HOST_CONFIG_FROM_FILE},
      {"hostname=web1\nhostconfigobject=o\n", QX_HOST_CONFIG_FILE_NOT_READ},
      {"hostname=web1\nhostconfigobject=o\npolicyserver=ps,0,0,0\n", QX_HOST_CONFIG_INIT_FAILED},
  };
  for (const auto& [content, result] : kCases) {
    Configuration init;
    Records records;
    // The temporary file object lives until the whole comparison has been evaluated, so the file
    // is there while the call reads it.
    EXPECT_EQ(
        Qx_AgentApi_GetHostConfig(&init, ManagedFile(content).path.c_str(), &records.count, &records.array),
        result);
    // A failure must leave no partial result: the third file does name a server, yet serverCount
    // stays 0.
    EXPECT_EQ(init.version, result == QX_HOST_CONFIG_FROM_FILE ? QX_API_VERSION_5 : 0);
    EXPECT_EQ(init.serverCount, result == QX_HOST_CONFIG_FROM_FILE ? 1 : 0);
  }
}

TEST(GetConfig, TakesTheWayThatThePathCallsFor) {
  StandInServer server;
  // Meant for the case with a hostconfigobject. A host file without one leads to no request, as
  // the test above shows.
  server.Answer(Reply(kAccept).Add(144, "policyserver=ps"));
  const TempDir folder;
  // The text ends in a newline, so the "object" case can append its entry as a line of its own.
  const std::string hostFile = folder.Write("host", HostFileFor(server, StandInServer::kSecret));
  // The pointer file gives the same result as the host file it names. Adding an object raises the
  // version from 5 to 6, and a file with agentname gives version 4 and the host name web2, which
  // is also the name passed in.
  const struct {
    std::string path;
    int version;  // 0: the call fails
    const char* hostName;
  } kCases[] = {
      {hostFile, QX_API_VERSION_5, "web1"},
      {folder.Write("pointer", "HostConfigFile=\"" + hostFile + "\"\n"), QX_API_VERSION_5, "web1"},
      {folder.Write("object", ReadFile(hostFile) + "hostconfigobject=o"), QX_API_VERSION_6, "web1"},
      {folder.Write("agent", "agentname=\"a,web2\"\npolicyserver=ps\n"), QX_API_VERSION_4, "web2"},
      {folder.Write("dangling", "HostConfigFile=\"missing\"\n"), 0, ""},
      {folder.Path("missing"), 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    const TraceCapture traces;
    Configuration init;
    // The detailed codes of Qx_AgentApi_GetHostConfig do not come through here; the caller sees
    // success or failure.
    EXPECT_EQ(Qx_AgentApi_GetConfig(&init, "web2", c.path.c_str()), c.version ? QX_SUCCESS : QX_FAILURE);
    EXPECT_EQ(init.version, c.version);
    EXPECT_STREQ(init.hostName, c.hostName);
    EXPECT_THAT(traces.Texts(TraceComponent::GetConfig),
                ElementsAre("Enter function Qx_AgentApi_GetConfig", "Leave function Qx_AgentApi_GetConfig"));
  }
}

TEST(GetConfig, LeadsFromTheRegistryToAnAnsweredRequest) {
  StandInServer server;
  // Lives outside the block, so that the request is made from init alone after the test registry
  // has gone.
  Configuration init;
  {
    TestRegistry registry;
    const std::string stored(*EncodeStoredSecret(SecretForm::Rc2, StandInServer::kSecret));
    // The registry holds the encrypted secret without the prefix that names its form, so the
    // prefix is cut off.
    registry.SetText(TestRegistry::kIisAgent, "sharedsecret",
                     stored.substr(PrefixOf(SecretForm::Rc2).size()));
    registry.SetText(TestRegistry::kIisAgent, "defaultagentname", "web1");
    registry.SetTexts(TestRegistry::kIisAgent, "policyserverlist", {Format("127.0.0.1,%d", server.Port())});
    registry.SetNumber(TestRegistry::kIisAgent, "requesttimeout", AgentSettings::kRequestTimeout);
    for (const char* name : {"enablefailover", "minsocketsperport", "maxsocketsperport", "newsocketstep"}) {
      registry.SetNumber(TestRegistry::kIisAgent, name, 1);
    }
    // With neither an agent name nor a path, the registry is the source.
    ASSERT_EQ(Qx_AgentApi_GetConfig(&init, nullptr, nullptr), QX_SUCCESS);
  }
  EXPECT_EQ(AskWith(init), QX_ACCEPTED);
}

TEST(GetConfig, LeadsFromATokenThroughARolledSecretToAnAnsweredRequest) {
  const TestToken token;
  StandInServer server({.secret = std::string(TestToken::kSecret)});
  // Rolled before a handle exists: the first connection is still made with the token's secret, and
  // receives the new one with the time 500.
  server.RollSecret("the rolled secret", 500);
  const ManagedFile file(HostFileFor(server, TestToken::kStoredSecret,
                                     "cryptoprovider=\"PKCS11\"\npkcs11library=\"" + TestToken::ModulePath() +
                                         "\"\npkcs11tokenlabel=\"" + TestToken::kLabel + "\"\n"));

  // A passphrase in the wrong form fails the reader, and leaves it free to try again.
  Configuration init;
  {
    const ScopedEnvironment malformed("ORAX_CMN_PINFO", "no prefix");
    ASSERT_EQ(Qx_AgentApi_GetConfig(&init, nullptr, file.path.c_str()), QX_FAILURE);
  }
  TestToken::OfferPassphrase();
  ASSERT_EQ(Qx_AgentApi_GetConfig(&init, nullptr, file.path.c_str()), QX_SUCCESS);
  EXPECT_EQ(AskWith(init), QX_ACCEPTED);
  // The request's handle has written the new secret and its time back to the file that the
  // configuration came from.
  EXPECT_EQ(SecretOf(file.manager), "the rolled secret@500");
  // The new secret replaces the token's form in the file. It is stored encrypted, so no part of
  // its plain text may be found there.
  EXPECT_THAT(ReadFile(file.path), HasSubstr("sharedsecret=\"{DES3}"));
  EXPECT_THAT(ReadFile(file.path), Not(HasSubstr("rolled")));

  // A second reading asks for no passphrase, and the server no longer takes the first secret.
  server.RollSecret("the third secret", 600);
  const ScopedEnvironment malformed("ORAX_CMN_PINFO", "no prefix");
  Configuration again;
  ASSERT_EQ(Qx_AgentApi_GetConfig(&again, nullptr, file.path.c_str()), QX_SUCCESS);
  EXPECT_EQ(AskWith(again), QX_ACCEPTED);
  EXPECT_EQ(SecretOf(file.manager), "the third secret@600");

  // A token that fails is no lack of memory, which would spare the server the blame.
  token.Fail("C_OpenSession", CKR_DEVICE_REMOVED);
  std::array<char, kSharedSecretSize> secret{};
  std::int64_t time = 0;
  // Starts as true, so a call that fails without setting the flag is noticed. The same goes for
  // written below.
  bool outOfMemory = true;
  EXPECT_FALSE(file.manager.ReadSharedSecret(secret, time, &outOfMemory));
  EXPECT_FALSE(outOfMemory);
  outOfMemory = true;
  bool written = true;
  EXPECT_FALSE(file.manager.UpdateSharedSecret("the fourth secret", 700, written, &outOfMemory));
  EXPECT_FALSE(outOfMemory || written);
}

}  // namespace
}  // namespace qx::test
