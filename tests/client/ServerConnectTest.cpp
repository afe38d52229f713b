/*
 * Checks how a server handle validates its settings, opens connections and learns the server's
 * buffer limit. A connection counts as open only after connecting, a handshake and a query for
 * that limit, and the tests break each of these steps in turn. Connecting with a count of 0 sets
 * the handle up without opening anything, so that a test can then create connections one by one.
 */
#include <functional>

#include "tests/client/ServerFixture.h"

namespace qx::test {
namespace {

using ServerConnect = ServerFixture;
using Greeting = StandInServer::Greeting;

TEST(SecretMask, RepeatsTheHostNamesDigestOverTheWholeField) {
  // The SHA-1 digest of "abc" is a9993e36 4706816a ba3e2571 7850c26c 9cd0d89d.
  std::array<char, kSharedSecretSize> field{'\x01'};
  ToggleSecretMask(field, "abc");
  const ByteSpan bytes = AsBytes(field.data(), field.size());
  // The first byte is a9 xor 01 = a8. The digest has 20 bytes, so bytes 20 and 21 are a9 and 99
  // again.
  EXPECT_EQ(ToHex(bytes.first(22)), ToHex(FromHex("a8993e36 4706816a ba3e2571 7850c26c 9cd0d89d a999")));
  EXPECT_EQ(bytes.back(), 0x6c);
}

TEST_F(ServerConnect, RefusesBadSettings) {
  const std::function<void(ServerSettings&)> kSpoilers[] = {
      [](auto& s) { s.host = ""; },           [](auto& s) { s.port = 0; },
      [](auto& s) { s.port = 65536; },        [](auto& s) { s.agentHostName = ""; },
      [](auto& s) { s.maskedSecret = {}; },   [](auto& s) { s.maxConnections = 0; },
      [](auto& s) { s.minConnections = 0; },  [](auto& s) { s.step = 0; },
      [](auto& s) { s.timeoutSeconds = -1; },
  };
  for (const auto& spoil : kSpoilers) {
    // Each case spoils one setting of a fresh copy, so a wrong result points at that setting,
    // whose index is printed.
    ServerSettings spoiled = settings;
    spoil(spoiled);
    EXPECT_EQ(handle.Init(spoiled), Result::Failure) << &spoil - kSpoilers;
  }
}

TEST_F(ServerConnect, StopsAtTheMaximumHoweverManyAreAskedFor) {
  EXPECT_EQ(Connect(INT32_MAX), Result::Success);
  // At the maximum this succeeds without opening another connection.
  EXPECT_EQ(handle.CreateConnection(), Result::Success);
  EXPECT_EQ(handle.GetOpenConnectionCount(), settings.maxConnections);
  EXPECT_EQ(server.AcceptedCount(), settings.maxConnections);
}

TEST_F(ServerConnect, TakesTheLargestMaximumAndTimeOutAtNoCost) {
  settings.maxConnections = INT32_MAX;
  settings.timeoutSeconds = INT32_MAX;
  // Nothing is opened yet; the request below has to open its own connection.
  ASSERT_EQ(Connect(0), Result::Success);
  EXPECT_EQ(Ask(), Result::Success);
}

TEST_F(ServerConnect, ReportsWhyAConnectionFailedAndFreesItsSlot) {
  const auto breakBufferLimit = [](const Reply& reply) {
    // Captured by value, since the server calls the inner function long after this one has
    // returned.
    return [=](StandInServer& s) { s.OnBufferLimit([=](const auto&) { return reply; }); };
  };
  // The same fault can give one result when a single connection is created and another when
  // several are.
  const struct {
    std::function<void(StandInServer&)> misbehave;
    Result one;
    Result several;
    const char* trace;
  } kCases[] = {
      {[](auto& s) { s.Stop(); }, Result::ConnectFailed, Result::Failure,
       "Connect error while creating connection"},
      {[](auto& s) { s.SetGreeting(Greeting::Drop); }, Result::Refused, Result::Refused,
       "Handshake error while creating connection."},
      {[](auto& s) { s.RollSecret("newer", 1); }, Result::Refused, Result::Refused,
       "Unable to update shared secret."},
      {breakBufferLimit(ResetConnection()), Result::ConnectFailed, Result::Failure,
       "Failed to create connection."},
      {breakBufferLimit(Reply(kAccept).Corrupt()), Result::ConnectFailed, Result::Failure,
       "Release Connection"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.trace);
    // New for each case, so that a record of an earlier case cannot satisfy the check.
    const TraceCapture capture;
    StandInServer bad;
    c.misbehave(bad);
    CQxServerHandle other;
    ASSERT_EQ(other.Init(SettingsFor(bad)), Result::Success);
    EXPECT_EQ(other.InitConnections(3), c.several);
    EXPECT_EQ(other.CreateConnection(), c.one);
    EXPECT_EQ(other.GetOpenConnectionCount(), 0);
    // One attempt for each of the two calls: the first must stop at its first failure instead of
    // trying three times.
    EXPECT_LE(bad.AcceptedCount(), 2);
    EXPECT_TRUE(capture.Has(c.trace));
  }
}

TEST_F(ServerConnect, NamesAHostThatDoesNotResolve) {
  const TraceCapture capture;
  // A label this long cannot be put into a query, so no name server is asked.
  const std::string host(100, 'x');
  settings.host = host;
  EXPECT_EQ(Connect(), Result::Failure);
  EXPECT_THAT(capture.Texts(),
              testing::ElementsAre("gethostbyname() failed", "Hostname presented is " + host));
}

TEST_F(ServerConnect, ReadsTheBufferLimitLowByteFirstAndNeverBelowTheMinimum) {
  using namespace std::string_view_literals;
  // The steps build on each other through one handle. A rejected query does not count, and a fifth
  // byte is ignored. Two bytes replace only the low half of the limit before, so 0x10000 becomes
  // 0x11234. The last two values, -1 and 100, are raised to the minimum.
  const std::pair<Reply, std::int32_t> kSteps[] = {
      {Reply(kAccept), 32784},
      {Reply(kReject).Add(0, "\x00\x00\x01\x00"sv), 32784},
      {Reply(kAccept).Add(0, "\x00\x00\x01\x00\x7F"sv), 0x10000},
      {Reply(kAccept).Add(0, "\x34\x12"sv), 0x11234},
      {Reply(kAccept).Add(0, "\xFF\xFF\xFF\xFF"sv), 32784},
      {Reply(kAccept).Add(0, "\x64\x00\x00\x00"sv), 32784},
  };
  // Each step needs a connection of its own, because the limit is asked for when one is opened.
  settings.maxConnections = std::size(kSteps);
  ASSERT_EQ(Connect(0), Result::Success);
  for (const auto& step : kSteps) {
    server.OnBufferLimit([reply = step.first](const ReceivedRequest& request) {
      EXPECT_EQ(request.bytes, FromHex("8c000000 00000400 00000014 00000000 00000000"));
      return reply;
    });
    EXPECT_EQ(handle.CreateConnection(), Result::Success);
    EXPECT_EQ(handle.GetBufferLimit(), step.second);
  }
}

TEST_F(ServerConnect, KeepsAConnectionWhoseBufferLimitIsLate) {
  settings.timeoutSeconds = 1;
  server.OnBufferLimit([](const auto&) { return NoReply(); });
  // Without an answer the limit stays unknown, yet the connection is kept and counted as timed
  // out.
  EXPECT_EQ(Connect(), Result::Success);
  EXPECT_TRUE(StatsShow("timedout connection count is 1"));
}

TEST_F(ServerConnect, InterruptEndsAHandshakeAndAllLaterConnects) {
  // The server accepts the connection but leaves the handshake hanging, so the connecting thread
  // waits.
  server.SetGreeting(Greeting::Silence);
  ASSERT_EQ(Connect(0), Result::Success);
  auto connecting = std::async(std::launch::async, [&] { return handle.InitConnections(1); });
  // Ensures that the interrupt meets a handshake under way and not a call that has yet to start.
  ASSERT_TRUE(Eventually([&] { return server.AcceptedCount() == 1; }));
  handle.Interrupt();
  EXPECT_NE(connecting.get(), Result::Success);

  EXPECT_EQ(handle.CreateConnection(), Result::ConnectFailed);
  EXPECT_NE(Ask(), Result::Success);
  // The later attempts fail before they reach the server.
  EXPECT_EQ(server.AcceptedCount(), 1);
  EXPECT_EQ(handle.GetOpenConnectionCount(), 0);
}

}  // namespace
}  // namespace qx::test
