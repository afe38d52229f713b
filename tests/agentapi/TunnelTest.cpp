/*
 * Checks the tunnel and transact calls of the C interface against a test server, by what they
 * return and by what reaches that server. A tunnel call is read back as the attributes it sent,
 * while a transact call is compared byte for byte with its frame: a code byte, a big-endian length
 * and the payload. The size a tunnel may have follows from what the server announced to the agent,
 * so a test raises the server's limit before it builds the agent that is to use it.
 */
#include "tests/agentapi/Caller.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

using testing::ElementsAre;
using testing::Key;

using Tunnel = CallTest;

TEST_F(Tunnel, NeedsNoResource) {
  caller_.resource = nullptr;
  caller_.tunnel->payloadLength = 0;
  caller_.tunnel->payload = nullptr;
  EXPECT_EQ(caller_.Tunnel(), QX_ACCEPTED);
  EXPECT_THAT(Sent(), ElementsAre(Key(208), Key(221), Key(161), Key(162), Key(163), Key(164)));
}

TEST_F(Tunnel, TakesPayloadsUpToWhatTheServersAnnounce) {
  EXPECT_EQ(Qx_AgentApi_GetMaxTunnelBufSize(), 32272);
  EXPECT_EQ(Qx_AgentApi_GetAllowedTunnelBufSize(nullptr, 0), 32272);
  EXPECT_EQ(Qx_AgentApi_GetAllowedTunnelBufSize(agent_.Handle(), 0), 32272);

  server_.SetBufferLimit(40000);
  const TestAgent roomy(server_);
  // The allowed size is the announced limit less 512: 40000 - 512 = 39488, as 32784 - 512 = 32272
  // above.
  ASSERT_EQ(Qx_AgentApi_GetAllowedTunnelBufSize(roomy.Handle(), 0), 39488);

  // One byte more than is allowed, so that the refused length 39489 still lies within real memory.
  const std::string payload(39489, 'p');
  Caller caller(roomy.Handle());
  caller.tunnel->payload = payload.data();
  for (const int refused : {39489, -1}) {
    caller.tunnel->payloadLength = refused;
    EXPECT_EQ(caller.Tunnel(), QX_FAILURE);
    EXPECT_TRUE(caller.HasNoArray());
  }
  EXPECT_EQ(server_.RequestCount(), 0U);

  caller.tunnel->payloadLength = 39488;
  EXPECT_EQ(caller.Tunnel(), QX_ACCEPTED);
  EXPECT_EQ(Sent().back().second, payload.substr(1));
}

// The start of an answer.
std::string Head(char code, std::uint32_t length) { return std::string(1, code).append(BigEndian(length)); }

class Transact : public CallTest {
 protected:
  int Send(int length) { return Send(agent_.Handle(), length); }
  int Send(void* handle, int length) {
    // The call takes the payload's length from here and writes the answer's length back, so the
    // tests can read it afterwards.
    length_ = length;
    return Qx_AgentApi_Transact(handle, nullptr, &length_, buffer_.data());
  }

  int length_ = 0;
  // Both the payload and the room for the answer; a dot is 2E in the frames below.
  std::string buffer_ = std::string(32784, '.');
};

TEST_F(Transact, SendsAFrameWithoutAHeader) {
  server_.Answer(Reply::Raw(FromHex("02 00000000")));
  EXPECT_EQ(Send(0), QX_ACCEPTED);
  EXPECT_EQ(server_.Requests().back().bytes, FromHex("88 00000000"));
  EXPECT_EQ(Send(3), QX_ACCEPTED);
  EXPECT_EQ(server_.Requests().back().bytes, FromHex("88 00000003 2E2E2E"));
}

TEST_F(Transact, CopiesOnlyAWholeAnswerThatFits) {
  const std::string largest(32784, 'a');
  // The announced length is reported even when the answer is refused: 32785 is one more than the
  // buffer holds, and FFFFFFFF reads as -1. The last answer ends within its header, so the length
  // keeps the 1 that was sent.
  const struct {
    std::string answer;
    int result;
    int length;
    std::string copied;
  } cases[] = {
      {Head(2, 2) + "hi, and more", 1, 2, "hi"},
      {Head(3, 2) + "no", 2, 2, "no"},
      {Head(0, 0), 2, 0, ""},
      {Head(2, 32784) + largest, 1, 32784, largest},
      {Head(2, 32785) + largest + "a", -1, 32785, ""},
      {Head(2, 3) + "hi", -1, 3, ""},
      {Head(2, 0xFFFFFFFF) + "hi", -1, -1, ""},
      {"\2\1\1", -1, 1, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.length);
    buffer_.assign(buffer_.size(), '.');
    server_.Answer(Reply::Raw(AsBytes(test.answer)));
    EXPECT_EQ(Send(1), test.result);
    EXPECT_EQ(length_, test.length);
    // Behind the copied text, and after a refusal everywhere, the dots must still stand.
    EXPECT_TRUE(buffer_ == test.copied + std::string(buffer_.size() - test.copied.size(), '.'));
  }
}

TEST_F(Transact, RefusesBadArgumentsAndSendsTheLargestPayload) {
  server_.SetBufferLimit(65536);
  const TestAgent roomy(server_);
  EXPECT_EQ(Qx_AgentApi_GetMaxTransactBufSize(), 32784);
  // The length is bad here too, so this also shows that the handle is checked first.
  EXPECT_EQ(Send(nullptr, -1), QX_NO_HANDLE);
  EXPECT_EQ(Send(roomy.Handle(), -1), QX_FAILURE);
  EXPECT_EQ(Send(roomy.Handle(), 32785), QX_FAILURE);
  length_ = 0;
  EXPECT_EQ(Qx_AgentApi_Transact(roomy.Handle(), nullptr, &length_, nullptr), QX_FAILURE);
  EXPECT_EQ(Qx_AgentApi_Transact(roomy.Handle(), nullptr, nullptr, buffer_.data()), QX_FAILURE);
  EXPECT_EQ(server_.RequestCount(), 0U);

  EXPECT_EQ(Send(roomy.Handle(), 32784), QX_ACCEPTED);
  EXPECT_EQ(server_.Requests().back().bytes.size(), 32789U);
}

TEST_F(Transact, TimesOut) {
  const TestAgent impatient(AgentSettings({server_}).SetRequestTimeout(1));
  server_.Answer(NoReply());
  EXPECT_EQ(Send(impatient.Handle(), 1), QX_TIMED_OUT);
}

// Both pass the call's own check, but not the server's limit of 32784 bytes for all of a request.
TEST_F(Transact, LikeATunnelFailsAloneWhenTooLargeForTheServer) {
  // With the payload of 32272 bytes this makes 32872, over the limit of 32784.
  const std::string longAddress(600, 'c');
  caller_.client = longAddress.c_str();
  caller_.tunnel->payload = buffer_.data();
  caller_.tunnel->payloadLength = Qx_AgentApi_GetMaxTunnelBufSize();

  EXPECT_EQ(caller_.Tunnel(), QX_FAILURE);
  EXPECT_EQ(Send(32784), QX_FAILURE);
  EXPECT_EQ(server_.RequestCount(), 0U);
  EXPECT_EQ(caller_.IsProtected(), QX_PROTECTED);
  EXPECT_EQ(server_.HandshakeCount(), 1);
}

}  // namespace
}  // namespace qx::test
