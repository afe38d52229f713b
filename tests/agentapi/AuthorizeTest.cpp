// The two texts and the flag of an authorization.
#include "agentapi/AttributeArray.h"
#include "tests/agentapi/Caller.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::Pair;

constexpr std::uint8_t kDefer = 5;

using Authorize = CallTest;

TEST_F(Authorize, SendsTheTextsLastAndReleasesThem) {
  *caller_.firstText = NewText("first");
  *caller_.secondText = NewText("");
  EXPECT_EQ(caller_.AuthorizeEx(), QX_ACCEPTED);

  const Attributes sent = Sent();
  EXPECT_THAT(Attributes(sent.end() - 2, sent.end()), ElementsAre(Pair(146, "first"), Pair(147, "")));
  EXPECT_EQ(*caller_.firstText, nullptr);
  EXPECT_EQ(*caller_.secondText, nullptr);
}

TEST_F(Authorize, HandsOutTheServersTextsOnlyWhenItDefers) {
  const auto withTexts = [](std::uint8_t type) { return Reply(type).Add(146, "one\0more"s).Add(147, "two"); };
  const struct {
    const char* what;
    const char* secondIn;
    Reply reply;
    int result;
    const char* first;
    const char* second;
    int flag;
  } cases[] = {
      {"deferred", nullptr, withTexts(kDefer), 4, "one", "two", 0},
      {"replaced by an empty one", nullptr, withTexts(kDefer).Add(146, ""), 4, nullptr, "two", 0},
      {"accepted", "", withTexts(kAccept), 1, nullptr, nullptr, 1},
      {"rejected", nullptr, withTexts(kReject), 2, nullptr, nullptr, 1},
      {"a second text given", "x", withTexts(kAccept), 1, nullptr, nullptr, 0},
      {"unreadable", nullptr, withTexts(kDefer).ClaimCount(3), -1, nullptr, nullptr, 1},
      {"damaged on the way", "x", withTexts(kDefer).Corrupt(), -1, nullptr, nullptr, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    server_.Answer(test.reply);
    Caller caller(agent_.Handle());
    if (test.secondIn) *caller.secondText = NewText(test.secondIn);

    EXPECT_EQ(caller.AuthorizeEx(), test.result);
    EXPECT_STREQ(*caller.firstText, test.first);
    EXPECT_STREQ(*caller.secondText, test.second);
    EXPECT_EQ(*caller.flag, test.flag);
    EXPECT_EQ(*caller.count, 0);
  }
}

TEST_F(Authorize, LeavesTheTextsWithTheCallerWithoutAHandle) {
  caller_.handle = nullptr;
  *caller_.secondText = NewText("kept");
  EXPECT_EQ(caller_.AuthorizeEx(), QX_NO_HANDLE);
  EXPECT_STREQ(*caller_.secondText, "kept");
  EXPECT_EQ(*caller_.flag, 0);
}

TEST_F(Authorize, PlainFormRejectsWhatIsDeferredToAPostedForm) {
  const std::pair<Reply, int> cases[] = {
      {Reply(kDefer).Add(146, "<var vtype=\"post\">"), QX_DEFERRED},
      {Reply(kDefer).Add(147, "<var vtype=\"Post\">"), QX_DEFERRED},
      {Reply(kAccept).Add(146, "<var vtype=\"Post\">"), QX_ACCEPTED},
      {Reply(kDefer).Add(146, "<var vtype=\"Post\">"), QX_REJECTED},
  };
  TraceCapture traces;
  for (const auto& [reply, result] : cases) {
    server_.Answer(reply);
    traces.Clear();
    EXPECT_EQ(caller_.Authorize(), result);
    caller_.Release();
  }

  const std::vector<TraceRecord> records = traces.Records(TraceComponent::Authorize);
  ASSERT_EQ(records.size(), 6U);
  EXPECT_EQ(records[4].Field(TraceField::ReturnCode), "4");
  EXPECT_EQ(records[5].Field(TraceField::ReturnCode), "2");
}

}  // namespace
}  // namespace qx::test
