#include "agentapi/Management.h"

#include "QxMonApi.h"
#include "agentapi/QxAgentHandle.h"
#include "agentapi/QxAgentKeyStore.h"
#include "tests/agentapi/Caller.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::Key;
using testing::Not;
using testing::Pair;

std::string KeyOf(char filler) { return std::string(24, filler); }

class Management : public CallTest {
 protected:
  int Poll(const Reply& reply) {
    server_.Answer(reply);
    caller_.Release();
    return caller_.DoManagement();
  }

  // Whether the handle opens a token that was sealed with that key.
  bool Holds(char filler) const {
    QxAgentKeyStore sealer;
    sealer.SetKey192(AsBytes(KeyOf(filler)));
    char token[128];
    int length = sizeof(token);
    return sealer.EncryptToken("text", token, length) && store_.DecryptToken(token);
  }

  const FrozenClock clock_;
  QxAgentHandle& handle_ = *static_cast<QxAgentHandle*>(agent_.Handle());
  const QxAgentKeyStore& store_ = *handle_.keyStore;
};

TEST_F(Management, TakesTheDataTextAndLeavesNoEmptyArray) {
  EXPECT_EQ(Poll(Reply(kAccept).Add(149, std::string(300, 'd')).Add(199, "1")), QX_ACCEPTED);
  EXPECT_EQ(caller_.management->data, std::string(255, 'd'));
  EXPECT_TRUE(caller_.HasNoArray());

  Poll(Reply(kReject).Add(149, "new"));
  EXPECT_EQ(std::string(caller_.management->data, 256), "new" + std::string(253, '\0'));
}

TEST_F(Management, SendsBackTheSequenceNumberOfTheLastReply) {
  const std::pair<std::string, std::string> cases[] = {
      {" -5x", "-5"}, {"letters", "0"}, {std::string(29, '0') + "12" + std::string(5000, '3'), "12"}};
  for (const auto& [received, sent] : cases) {
    Poll(Reply(kAccept).Add(199, received));
    Poll(Reply(kAccept));
    EXPECT_EQ(Sent().front(), (ReceivedRequest::Attribute{199, sent}));
  }
}

TEST_F(Management, StoresKeysFromAnAcceptingReplyWhileTheStoreIsStale) {
  EXPECT_EQ(Poll(Reply(kReject).Add(192, KeyOf('a'))), QX_REJECTED);
  EXPECT_EQ(Poll(Reply(kAccept).Add(192, KeyOf('a')).ClaimCount(2)), QX_FAILURE);
  EXPECT_FALSE(store_.IsValid());

  Poll(Reply(kAccept).Add(193, KeyOf('s')));
  EXPECT_TRUE(Holds('s'));

  const Reply rolled = Reply(kAccept)
                           .Add(192, KeyOf('x'))
                           .Add(190, KeyOf('c'))
                           .Add(191, KeyOf('b'))
                           .Add(192, KeyOf('a') + "more");
  Poll(rolled);
  EXPECT_THAT(caller_.Returned(), ElementsAre(Key(192), Key(190), Pair(191, KeyOf('b')), Key(192)));
  EXPECT_FALSE(Holds('a'));

  AdvanceClock(31s);
  Poll(rolled);
  EXPECT_TRUE(Holds('a') && Holds('b') && Holds('c'));
  EXPECT_FALSE(Holds('x') || Holds('s'));
}

TEST_F(Management, IgnoresKeysThatAreShortOrStartWithZero) {
  const auto addBadKeys = [](Reply reply) {
    return reply.Add(192, std::string(23, 'x')).Add(192, '\0' + KeyOf('x')).Add(193, "");
  };
  Poll(addBadKeys(Reply(kAccept)));
  EXPECT_FALSE(store_.IsValid());
  EXPECT_TRUE(store_.IsStale());

  Poll(addBadKeys(Reply(kAccept).Add(192, KeyOf('a'))));
  EXPECT_TRUE(Holds('a'));
}

TEST_F(Management, TakesAReplyWithoutRecordsAsConfirmingTheKeys) {
  Poll(Reply(kAccept));
  EXPECT_TRUE(store_.IsStale());

  Poll(Reply(kAccept).Add(192, KeyOf('a')));
  AdvanceClock(31s);
  Poll(Reply(kAccept).Add(999, "another record"));
  EXPECT_TRUE(store_.IsStale());
  Poll(Reply(kAccept).Add(199, "7"));
  EXPECT_FALSE(store_.IsStale());
}

TEST_F(Management, RefreshPollsOnceForAllThreadsAndAgainAfterAFailure) {
  server_.Answer(Reply(0));
  EXPECT_EQ(QxAgentKeyStore_Refresh(handle_), 1);
  EXPECT_THAT(Sent(), testing::IsSupersetOf({Pair(148, "1"), Pair(149, "")}));

  server_.Answer(Reply(kAccept).Add(192, KeyOf('a')).Delay(20ms));
  RunOnThreads(8, [&](int) {
    QxAgentKeyStore_Refresh(handle_);
    EXPECT_TRUE(Holds('a'));
  });
  EXPECT_EQ(server_.RequestCount(), 2U);
}

TEST_F(Management, PollsMayOverlap) {
  server_.Answer(Reply(kAccept).Add(199, "1234567").Add(192, KeyOf('a')));
  RunOnThreads(8, [&](int) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Caller(agent_.Handle()).DoManagement(), QX_ACCEPTED);
  });
  EXPECT_EQ(handle_.managementSeq, 1234567);
}

TEST_F(Management, CarriesMonitoringDataOfUpTo4095Characters) {
  static std::string data;
  const QxMonComponentCallbacks callbacks{.getData = [](void*) { return data.data(); }};
  const QxMonComponentDescriptor descriptor{.componentPath = "/agent", .callbacks = &callbacks};
  QxMonComponentHandle* component = nullptr;
  ASSERT_TRUE(Qx_MonApi_RegisterComponent(&component, &descriptor));

  data = "<hits>1</hits>";
  Poll(Reply(kAccept));
  EXPECT_THAT(Sent().back(), Pair(145, testing::HasSubstr(data)));

  data.append(4095 - Sent().back().second.size(), ' ');
  Poll(Reply(kAccept));
  EXPECT_THAT(Sent().back(), Pair(145, testing::SizeIs(4095)));

  data += ' ';
  EXPECT_EQ(Poll(Reply(kAccept)), QX_ACCEPTED);
  EXPECT_THAT(Sent(), Not(Contains(Key(145))));

  // One more poll delivers the component's last report, and then it is gone.
  data.clear();
  Qx_MonApi_UnRegisterComponent(component);
  Poll(Reply(kAccept));
  EXPECT_THAT(Sent(), Contains(Key(145)));
  Poll(Reply(kAccept));
  EXPECT_THAT(Sent(), Not(Contains(Key(145))));
}

}  // namespace
}  // namespace qx::test
