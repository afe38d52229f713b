// How the request calls read the caller's records and fill them.
#include <cstring>

#include "base/Text.h"
#include "tests/agentapi/Caller.h"
#include "tests/support/Helpers.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {
namespace {

using namespace std::string_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::Key;
using testing::Not;
using testing::Pair;

using RequestRecords = CallTest;
using ReplyRecords = CallTest;

TEST_F(RequestRecords, TravelAsTheseBytes) {
  *caller_.resource = {"ab", "", "GET", "/"};
  caller_.client = nullptr;
  server_.Answer(
      Reply::Raw(FromHex("02000000 00000000 00000066 00000001 00000000"
                         "000000CB 00000000 00000000" +
                         std::string(128, '0') + "00000002 6869")));

  EXPECT_EQ(caller_.IsProtected(), QX_PROTECTED);
  EXPECT_EQ(server_.Requests().back().bytes, FromHex("09000000 00000600 0000003A 00000004 00000000"
                                                     "000000C8 00000002 6162    000000D9 00000000"
                                                     "000000C9 00000001 2F      000000CA 00000003 474554"));
  EXPECT_STREQ(caller_.realm->attr203, "hi");
}

TEST_F(RequestRecords, FallBackOnTheDefaultAgentName) {
  caller_.resource->agentName[0] = '\0';
  caller_.IsProtected();
  EXPECT_THAT(Sent(), Contains(Pair(200, "")));

  ASSERT_EQ(Qx_AgentApi_SetDefaultAgentId("default", agent_.Handle()), QX_SUCCESS);
  caller_.IsProtected();
  EXPECT_THAT(Sent(), Contains(Pair(200, "default")));

  caller_.resource = nullptr;
  caller_.variableCount = -1;
  caller_.variables = nullptr;
  EXPECT_EQ(caller_.Variables(Qx_AgentApi_SetSessionVariables), QX_ACCEPTED);
  EXPECT_THAT(Sent(), ElementsAre(Pair(200, "default"), Pair(205, "given id")));
}

TEST_F(RequestRecords, LeaveOutEmptyCredentialsButNotAnEmptySession) {
  *caller_.credentials = {.binaryLength = -1};
  *caller_.session = {};
  caller_.Login();
  const Attributes sent = Sent();
  EXPECT_THAT(Attributes(sent.end() - 3, sent.end()),
              ElementsAre(Pair(205, ""), Pair(209, ""), Pair(212, "\0\0\0\0"s)));

  caller_.Logout();
  EXPECT_THAT(Sent(), Not(Contains(Key(212))));
  caller_.Authorize();
  EXPECT_THAT(Sent(), Not(Contains(Key(212))));
}

TEST_F(RequestRecords, AreReadNoFurtherThanEachFieldsEnd) {
  std::memset(caller_.resource, 'r', sizeof(QxResourceContext));
  std::memset(caller_.session, 's', sizeof(QxSession));
  std::memset(caller_.credentials->userName, 'u', sizeof(QxUserCredentials::userName));
  const TraceCapture traces;

  EXPECT_EQ(caller_.Login(), QX_ACCEPTED);
  const ReceivedRequest sent = server_.Requests().back();
  EXPECT_EQ(sent.Value(200), std::string(256, 'r'));
  EXPECT_EQ(sent.Value(205), std::string(64, 's'));
  EXPECT_EQ(sent.Value(209), std::string(2048, 's'));
  EXPECT_EQ(sent.Value(210), std::string(256, 'u'));
  EXPECT_THAT(traces.Find(TraceField::UserName, std::string(256, 'u')), testing::SizeIs(1));
}

TEST_F(RequestRecords, AreNotSentWithAnAttributeMissing) {
  caller_.credentials->binaryData = nullptr;
  EXPECT_EQ(caller_.Login(), QX_FAILURE);

  // More than a packet can hold: refused before a byte of it is read.
  caller_.credentials->binaryData = "";
  caller_.credentials->binaryLength = INT32_MAX;
  EXPECT_EQ(caller_.Login(), QX_FAILURE);
  EXPECT_EQ(server_.RequestCount(), 0U);
}

TEST_F(RequestRecords, MayLieInTheRecordThatTheReplyFills) {
  caller_.client = caller_.realm->attr220;
  caller_.IsProtected();
  EXPECT_THAT(Sent(), Contains(Pair(208, "m220")));
  EXPECT_TRUE(IsZeroed(*caller_.realm));
}

TEST_F(ReplyRecords, FillTheRealmAndCutWhatIsTooLong) {
  server_.Answer(Reply(kReject)
                     .Add(150, "a first, longer value")
                     .Add(150, "later")
                     .Add(204, "up to\0the NUL"s)
                     .Add(203, std::string(300, 'x'))
                     .Add(999, "skipped")
                     .Add(220, std::string(9000, 'y')));
  EXPECT_EQ(caller_.IsProtected(), QX_NOT_PROTECTED);

  QxRealmContext expected{"later", "up to"};
  std::memset(expected.attr203, 'x', 255);
  std::memset(expected.attr220, 'y', 8191);
  EXPECT_EQ(std::memcmp(caller_.realm, &expected, sizeof(expected)), 0);
}

TEST_F(ReplyRecords, ReadADecimalFromItsFirst31Characters) {
  const std::pair<std::string, int> cases[] = {
      {"  42abc", 42}, {"-7", -7}, {"x1", 0}, {"", 0}, {std::string(29, '0') + "123456", 12}};
  for (const auto& [text, number] : cases) {
    server_.Answer(Reply(kAccept).Add(219, text));
    EXPECT_EQ(caller_.IsProtected(), QX_PROTECTED);
    EXPECT_EQ(caller_.realm->attr219, number) << text;
  }
}

TEST_F(ReplyRecords, FillTheSessionInEveryCallThatRenewsIt) {
  server_.Answer(Reply(kAccept)
                     .AddNumber(212, 11)
                     .AddNumber(225, 12)
                     .AddNumber(226, 13)
                     .Add(153, "\xFF\xFF\xFF\xFEmore")
                     .AddNumber(154, 15)
                     .AddNumber(155, 16)
                     .Add(205, std::string(100, 'i'))
                     .Add(209, std::string(3000, 's')));
  QxSession expected{11, 12, 13, -2, 15, 16};
  std::memset(expected.sessionId, 'i', 63);
  std::memset(expected.sessionSpec, 's', 2047);

  for (const auto call : {&Caller::Login, &Caller::Authorize, &Caller::Audit}) {
    Caller caller(agent_.Handle());
    EXPECT_EQ((caller.*call)(), QX_ACCEPTED);
    EXPECT_EQ(std::memcmp(caller.session, &expected, sizeof(expected)), 0);
    if (call == &Caller::Audit) continue;
    EXPECT_EQ(*caller.count, 0);
    EXPECT_NE(*caller.array, nullptr);
  }
  for (const auto call : {&Caller::Logout, &Caller::UpdateAttributes}) {
    const QxSession before = *caller_.session;
    EXPECT_EQ((caller_.*call)(), QX_ACCEPTED);
    EXPECT_EQ(std::memcmp(caller_.session, &before, sizeof(before)), 0);
  }
  EXPECT_THAT(caller_.Returned(),
              ElementsAre(Key(225), Key(226), Key(153), Key(154), Key(155), Key(205), Key(209)));
}

TEST_F(ReplyRecords, KeepOnlyWhatCameBeforeANumberThatIsTooShort) {
  server_.Answer(Reply(kAccept).Add(205, "new").Add(210, "user").Add(225, "abc").Add(209, "not reached"));
  for (const auto call : {&Caller::Login, &Caller::Authorize, &Caller::Audit}) {
    Caller caller(agent_.Handle());
    EXPECT_EQ((caller.*call)(), QX_FAILURE);
    const QxSession expected{.sessionId = "new"};
    EXPECT_EQ(std::memcmp(caller.session, &expected, sizeof(expected)), 0);
    EXPECT_EQ(caller.HasNoArray(), call != &Caller::Audit);
  }
}

TEST_F(ReplyRecords, FindAShortMethodUnreadableInEveryCallThatGetsOne) {
  // UpdateAttributes has no field for the method and drops it, but must still read it as the others do.
  server_.Answer(Reply(kAccept).Add(210, "user").Add(212, "\0\0\1"s));
  for (const auto call : {&Caller::Login, &Caller::Authorize, &Caller::Audit, &Caller::UpdateAttributes}) {
    Caller caller(agent_.Handle());
    EXPECT_EQ((caller.*call)(), QX_FAILURE);
    EXPECT_EQ(caller.HasNoArray(), call != &Caller::Audit);
  }
}

TEST_F(ReplyRecords, CarryEveryOtherAttributeUnchangedIntoTheArray) {
  server_.Answer(Reply(kAccept)
                     .Add(218, "a\0b"s, std::string(64, 'n'), 0x80000001, 2)
                     .Add(205, "id")
                     .Add(210, "", "short\0rest"s)
                     .Add(211, "beyond the count")
                     .ClaimCount(3));
  ASSERT_EQ(caller_.Login(), QX_ACCEPTED);
  ASSERT_THAT(caller_.Returned(), ElementsAre(Pair(218, "a\0b"s), Pair(210, "")));

  const QxAttribute* records = *caller_.array;
  EXPECT_EQ(records[0].word1, INT32_MIN + 1);
  EXPECT_EQ(records[0].word2, 2);
  EXPECT_EQ(records[0].name, std::string(63, 'n'));
  EXPECT_EQ(records[0].value[3], '\0');
  EXPECT_EQ(std::string(records[1].name, 64), "short" + std::string(59, '\0'));
  EXPECT_STREQ(records[1].value, "");

  caller_.Release();
  server_.Answer(Reply(kAccept));
  EXPECT_EQ(caller_.Login(), QX_ACCEPTED);
  EXPECT_TRUE(caller_.HasNoArray());
}

TEST_F(ReplyRecords, StayZeroedWhenNoUsableReplyComes) {
  const TestAgent impatient(AgentSettings({server_}).SetRequestTimeout(1));
  Caller caller(impatient.Handle());
  server_.Answer(NoReply());
  EXPECT_EQ(caller.Login(), QX_TIMED_OUT);
  EXPECT_TRUE(IsZeroed(*caller.session));
  EXPECT_TRUE(caller.HasNoArray());

  server_.Answer(Reply(kAccept).Add(203, "damaged on the way").Corrupt());
  EXPECT_EQ(caller_.IsProtected(), QX_FAILURE);
  EXPECT_TRUE(IsZeroed(*caller_.realm));
}

TEST(LocalCalls, HashACertificateOrSayThatTheyDidNot) {
  Bytes hash(24, 0xEE);
  EXPECT_EQ(Qx_AgentApi_MakeCertificateHash("abc", 3, hash.data(), 19), QX_FAILURE);
  EXPECT_EQ(Qx_AgentApi_MakeCertificateHash(nullptr, 3, hash.data(), 20), QX_FAILURE);
  EXPECT_EQ(Qx_AgentApi_MakeCertificateHash("abc", 3, nullptr, 20), QX_FAILURE);
  EXPECT_EQ(hash, Bytes(24, 0xEE));

  // The digests of FIPS 180-1 and of no bytes.
  EXPECT_EQ(Qx_AgentApi_MakeCertificateHash("abc", 3, hash.data(), 24), QX_SUCCESS);
  EXPECT_EQ(hash, FromHex("a9993e364706816aba3e25717850c26c9cd0d89d eeeeeeee"));
  EXPECT_EQ(Qx_AgentApi_MakeCertificateHash(nullptr, 0, hash.data(), 20), QX_SUCCESS);
  EXPECT_EQ(hash, FromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709 eeeeeeee"));
}

TEST(LocalCalls, FreeAnyArrayAndTraceOnlyTheirEntry) {
  const TraceCapture traces;
  Qx_AgentApi_FreeAttributes(3, nullptr);
  EXPECT_THAT(traces.Texts(TraceComponent::FreeAttributes),
              ElementsAre("Enter function Qx_AgentApi_FreeAttributes"));

  Qx_AgentApi_FreeAttributes(-1, new QxAttribute[1]);
  Qx_AgentApi_FreeAttributes(2, new QxAttribute[2]{{.id = 192, .length = 24}, {.value = new char[1]}});
}

TEST(LocalCalls, ReportTheUpdateLevel) { EXPECT_EQ(Qx_AgentApi_GetAgentApiUpdateVersion(), 2); }

}  // namespace
}  // namespace qx::test
