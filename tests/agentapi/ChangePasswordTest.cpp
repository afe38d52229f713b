#include "QxPasswordMsg.h"
#include "tests/agentapi/Caller.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {
namespace {

using ChangePassword = CallTest;

// The three texts together: a message's 1023 bytes, less its header and three field headers.
constexpr std::size_t kRoom = 1023 - 32 - 3 * 8;

TEST_F(ChangePassword, LeavesOutTheTextsThatAreNotGiven) {
  EXPECT_EQ(caller_.ChangePassword(nullptr, nullptr), QX_ACCEPTED);
  // From tests/vectors/change_password.py.
  EXPECT_EQ(server_.Requests().back().Value(211),
            "Cj7ktRhcdxqxuKkSK6DMOgAAAAEAAAABAAAAMAAAAAEAAAADAAAACHBhc3N3b3Jk");
  EXPECT_STREQ(caller_.credentials->password, "password");
}

TEST_F(ChangePassword, SendsTheLargestMessageWhole) {
  const std::string newPassword(kRoom - std::string("password").size(), 'n');
  ASSERT_EQ(caller_.ChangePassword(newPassword.c_str(), ""), QX_ACCEPTED);

  CQxPasswordMsgReader reader;
  std::string received(newPassword.size(), '\0');
  ASSERT_TRUE(reader.SetMsg(server_.Requests().back().Value(211).c_str()));
  EXPECT_EQ(reader.GetNumArgs(), 3U);
  EXPECT_TRUE(
      reader.GetArg(QX_PASSWORD_FIELD_NEW_PASSWORD, received.data(), static_cast<unsigned>(received.size())));
  EXPECT_EQ(received, newPassword);
}

TEST_F(ChangePassword, SendsNothingWhenAnyTextDoesNotFit) {
  const struct {
    std::size_t current, next, additional;
  } lengths[] = {{1000, 1, 1}, {1, 1000, 1}, {1, 1, kRoom - 1}, {sizeof(QxUserCredentials::password), 1, 1}};

  for (const auto& length : lengths) {
    for (void* handle : {agent_.Handle(), static_cast<void*>(nullptr)}) {
      Caller caller(handle);
      std::ranges::fill(caller.credentials->password, '\0');
      std::fill_n(caller.credentials->password, length.current, 'c');
      EXPECT_EQ(caller.ChangePassword(std::string(length.next, 'n').c_str(),
                                      std::string(length.additional, 'a').c_str()),
                handle ? QX_FAILURE : QX_NO_HANDLE);
      EXPECT_TRUE(caller.HasNoArray());
    }
  }
  EXPECT_EQ(server_.RequestCount(), 0U);
}

TEST_F(ChangePassword, TracesNoPassword) {
  const TraceCapture traces;
  ASSERT_EQ(caller_.ChangePassword("new password", "a text"), QX_ACCEPTED);
  const std::string message = server_.Requests().back().Value(211);

  ASSERT_TRUE(traces.Has("Enter function Qx_AgentApi_Login"));
  for (const TraceRecord& record : traces.Records()) {
    for (const auto& [field, value] : record.fields) {
      EXPECT_THAT(value,
                  testing::Not(testing::AnyOf(testing::HasSubstr("password"), testing::HasSubstr(message))));
    }
  }
}

}  // namespace
}  // namespace qx::test
