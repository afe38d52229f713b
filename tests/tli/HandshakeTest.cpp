// The two sides over a real connection, against each other and against peers that are old or misbehave.
#include <gmock/gmock.h>

#include <future>
#include <map>
#include <stdexcept>

#include "QxAgentTliSocketProvider.h"
#include "QxDeployment.h"
#include "base/Text.h"
#include "crypto/RC2CryptoProviderTLI.h"
#include "tests/support/FakeEntropy.h"
#include "tests/support/Helpers.h"
#include "tests/support/SocketPair.h"
#include "tests/tli/HandshakeVectors.h"
#include "tli/HandshakeInitiator.h"
#include "tli/HandshakeMessages.h"
#include "tli/QxRadius.h"
#include "tli/QxTliFrame.h"

namespace qx::test {
namespace {

using handshake::Cipher;
using platform::kNoTimeout;
using Secrets = std::map<int, std::string>;  // by selector; the callback fails for one that is missing

// Preset in output values to show whether a handshake wrote to them.
constexpr std::int32_t kUntouched = -7;
// Position in a hello of the byte whose low four bits are the sub-version; the major version is in
// the byte before it.
constexpr std::size_t kMinorByteAt = 17;

// One connection, whose accepting side runs on a thread of its own once Accept is called.
class Connection {
 public:
  // Wakes a server thread that still waits for the agent. Otherwise the future's destructor, which
  // waits for that thread, could hang when a test ends early.
  ~Connection() { agent.Abort(); }

  void Accept(Secrets known, unsigned char flags = 0) {
    // Has to be stored before the thread starts, because the callback reads it there.
    secrets = std::move(known);
    // The handle moves from the pair to the provider, so RawServer is of no use after this.
    server.Init(pair_.server.Release());
    accepted_ = std::async(std::launch::async, [this, flags] {
      const int result = server.Handshake(this, LookUp, serverHolder, seed.data(), 16, agentVersion, flags);
      // After a failure the connection is closed here, so that an agent waiting for a reply sees
      // its end instead of waiting on.
      if (result != QX_HANDSHAKE_OK && result != QX_HANDSHAKE_OK_SECRET_PUSHED) server.CloseConnection();
      return result;
    });
  }
  // Can be called once per Accept. What the thread writes, such as asked, name and agentVersion,
  // may be read only after this has returned.
  int Accepted() { return accepted_.get(); }

  QxClusterResult Initiate(std::string_view secret, std::string_view host = pinned::kHost, int timeout = 30) {
    return QxAgentTli_InitiateHandshake(agent, agentHolder, pinned::kApiVersion, host, secret, newSecret,
                                        newSecretTime, timeout);
  }

  void Send(ByteSpan message) { CopyAndSendFrame(agent, message, kNoTimeout); }
  // Returns an empty message if the connection ends without a frame, which is how the tests
  // recognise a server that closed without replying.
  Bytes Receive() {
    CQxTliBuffer frame;
    QxTli_ReceiveFrame(agent, frame, 0);
    return {DataOf(frame).begin(), DataOf(frame).end()};
  }

  // For a test that plays the server itself.
  platform::Socket& RawServer() { return pair_.server; }

 private:
  static int LookUp(void* context, const char* name, int selector, SHAREDSECRETINFO& info) {
    auto& self = *static_cast<Connection*>(context);
    // Recorded before the search, so that asked also lists the look-ups that fail.
    self.asked.push_back(selector);
    self.name = name;
    const auto found = self.secrets.find(selector);
    if (found == self.secrets.end()) return 1;
    if (found->second == "throw") throw std::runtime_error("from the callback");
    CopyCut(info.secret, found->second);
    // The selector is added so that the time tells which secret was passed on: only the current
    // one, selector 0, gives exactly kPushedTime.
    info.time = pinned::kPushedTime + selector;
    return 0;
  }

  SocketPair pair_;

 public:
  platform::Socket& agent = pair_.client;
  CQxAgentTliCryptoProvider agentHolder;
  std::array<char, kSharedSecretSize> newSecret{};
  std::int64_t newSecretTime = kUntouched;

  CQxAgentTliClientSocketProvider server;
  CQxAgentTliCryptoProvider serverHolder;
  Secrets secrets;
  // Not zero, so that a test can see the handshake wipe it.
  Bytes seed = Bytes(16, 0x5E);
  std::vector<int> asked;
  std::string name;
  std::int32_t agentVersion = kUntouched;

 private:
  std::future<int> accepted_;  // last, so that the thread ends before what it uses
};

const Secrets kOnlyCurrent = {{QX_SECRET_CURRENT, pinned::kSecret}};

bool Understands(CQxAgentTliCryptoProvider& reader, CQxAgentTliCryptoProvider& writer) {
  // Exactly two blocks of 8 bytes, so that no padding can get into the comparison with a block
  // cipher.
  const std::string_view text = "sixteen bytes...";
  CQxTliBuffer wire;
  CQxTliBuffer plain;
  writer.Encrypt(static_cast<int>(text.size()), AsBytes(text).data(), wire, nullptr);
  reader.Decrypt(wire.GetDataLength(), wire.GetBuffer(), plain, nullptr);
  return AsText(DataOf(plain)) == text;
}

// An agent of any version: sends a pinned hello, keys its holder from the reply and returns the plain
// confirmation that is due.
Bytes GreetAs(Connection& connection, const pinned::Handshake& pin, const handshake::Terms& terms) {
  const Bytes hello = FromHex(pin.hello);
  connection.Send(hello);
  Bytes reply = connection.Receive();
  // The fixed offsets used below are only valid for a reply of the recorded length. A server that
  // refused has closed the connection, which gives an empty one.
  if (reply.size() != FromHex(pin.reply).size()) throw std::runtime_error("a reply of another length");

  handshake::SessionKeys keys;
  if (terms.cipher == Cipher::Tea) {
    // In protocol 3 the first 16 bytes are the authenticator under which the next 24 are hidden:
    // 16 of key material and 8 of check value.
    QxRadius_UnhideAttribute({&reply[16], 24}, std::span(reply).first<16>(), pinned::kSecret);
    std::copy_n(&reply[16], 16, keys.material.begin());
    std::copy_n(&reply[32], 8, keys.check.begin());
    // Protocol 3 answers with a fixed byte in the even places; the later protocol changes these
    // bytes with a mask instead.
    for (const int i : {0, 2, 4, 6}) keys.check[i] = deployment::kHandshakeV3CheckByte;
  } else {
    std::array<std::uint8_t, 24> key{};
    // The digest of the secret and the 16-byte nonce has 20 bytes, so the last 4 of the key stay
    // zero.
    std::ranges::copy(Sha1({AsBytes(pinned::kSecret), {&reply[2], 16}}), key.begin());
    auto length = static_cast<int>(reply.size()) - 18;
    // The initialisation vector is the second half of the nonce, and the sealed part starts right
    // behind it at 18. A sub-version of 3 gives 112 here, one of 4 or more gives 128.
    CRC2CryptoProviderTLI(key.data(), &reply[10], (hello[kMinorByteAt] & 0x0F) < 4 ? 112 : 128)
        .Decrypt(&reply[18], length, &reply[18]);
    // The opened block holds 48 bytes of material at 18, then 8 at 66 and 8 at 74.
    std::copy_n(&reply[18], 48, keys.material.begin());
    std::copy_n(&reply[66], 8, keys.iv.begin());
    std::copy_n(&reply[74], 8, keys.check.begin());
    for (const int i : {0, 2, 4, 6}) keys.check[i] ^= deployment::kHandshakeCheckMask;
  }
  auto cipher = handshake::MakeCipher(terms);
  handshake::KeyCipher(*cipher, terms, keys, handshake::Side::Agent);
  // The holder takes over the cipher, which is why it is released from its owner here.
  connection.agentHolder.SetCryptoProvider(cipher.release());
  // Two numbers of 2 bytes, a version of 4 and a filler of 24 put the check value at offset 32.
  return FromHex("0005 0004 00000600" + ToHex(Bytes(24)) + ToHex(keys.check));
}

// Uses the cipher that GreetAs put into agentHolder, so it must come after that call.
void Confirm(Connection& connection, ByteSpan plain) {
  CQxTliBuffer wire;
  connection.agentHolder.Encrypt(static_cast<int>(plain.size()), plain.data(), wire, nullptr);
  connection.Send(DataOf(wire));
}

TEST(Handshake, LeavesBothSidesWithTheSameFreshCipher) {
  std::vector<std::string> firstMessages;
  // Flags are repeated so that two connections under the same terms can be compared: equal seeds
  // must still not lead to equal keys.
  for (const int flags : {0, 0, 2, 2, 3}) {
    SCOPED_TRACE(flags);
    Connection connection;
    connection.Accept(kOnlyCurrent, static_cast<unsigned char>(flags));
    EXPECT_EQ(connection.Initiate(pinned::kSecret, "Web01.Example.COM"), QxClusterResult::Success);
    ASSERT_EQ(connection.Accepted(), 3151);

    // The agent sends the host name in lower case, whatever form it was given.
    EXPECT_EQ(connection.name, "web01.example.com");
    EXPECT_EQ(connection.agentVersion, 0x600);
    EXPECT_EQ(connection.seed, Bytes(16, 0));
    // Both directions are tried because each is keyed separately. The calls also bring the agent's
    // cipher to the same point on each connection before the message that is compared.
    EXPECT_TRUE(Understands(connection.serverHolder, connection.agentHolder));
    EXPECT_TRUE(Understands(connection.agentHolder, connection.serverHolder));

    CQxTliBuffer wire;
    connection.agentHolder.Encrypt(1, AsBytes("x").data(), wire, nullptr);
    // A single byte fills a whole block of 8 under RC2 and becomes 21 bytes under the other
    // cipher.
    EXPECT_EQ(wire.GetDataLength(), flags & QX_HANDSHAKE_USE_RC2 ? 8 : 21);
    EXPECT_THAT(firstMessages, testing::Not(testing::Contains(ToHex(DataOf(wire)))))
        << "despite the same seed";
    firstMessages.push_back(ToHex(DataOf(wire)));
  }
}

TEST(Handshake, LooksForTheSecretInOrderAndPushesOnlyOverThePreviousOne) {
  const std::string longest(255, 'L');
  const Secrets all = {{0, longest}, {1, "alternate"}, {2, "previous"}};
  // The search goes from the current secret to the previous and then the alternate one. A look-up
  // that fails ends it, so without a previous secret the alternate one is not tried. Selector 3 is
  // asked for once the current or alternate secret has matched; no map has it, and the handshake
  // succeeds all the same. An empty secret does not match, even when the agent's is empty too.
  const struct {
    const char* name;
    Secrets known;
    std::string agentSecret;
    int accepted;
    QxClusterResult initiated;
    std::vector<int> asked;
  } kCases[] = {
      {"current", all, longest, 3151, QxClusterResult::Success, {0, 3}},
      {"previous", all, "previous", 3161, QxClusterResult::SecretPushed, {0, 2}},
      {"alternate", all, "alternate", 3151, QxClusterResult::Success, {0, 2, 1, 3}},
      {"none of them", all, "guess", 3154, QxClusterResult::Refused, {0, 2, 1}},
      {"no current", {{2, "previous"}}, "previous", 3160, QxClusterResult::Refused, {0}},
      {"no previous", {{0, "a"}, {1, "alternate"}}, "alternate", 3154, QxClusterResult::Refused, {0, 2}},
      {"no alternate", {{0, "a"}, {2, "b"}}, "guess", 3154, QxClusterResult::Refused, {0, 2, 1}},
      {"empty", {{0, "a"}, {1, ""}, {2, ""}}, "", 3154, QxClusterResult::Refused, {0, 2, 1}},
      {"the callback throws", {{0, "throw"}}, "a", 3158, QxClusterResult::Refused, {0}},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    Connection connection;
    connection.Accept(test.known);
    EXPECT_EQ(connection.Initiate(test.agentSecret), test.initiated);
    EXPECT_EQ(connection.Accepted(), test.accepted);
    EXPECT_EQ(connection.asked, test.asked);

    const bool pushed = test.initiated == QxClusterResult::SecretPushed;
    // What is pushed is the current secret, not the one that the agent proved. Without a push both
    // outputs stay as they were.
    EXPECT_EQ(connection.newSecret.data(), pushed ? longest : "");
    EXPECT_EQ(connection.newSecretTime, pushed ? std::int64_t{pinned::kPushedTime} : kUntouched);
  }
}

TEST(Handshake, AcceptsOlderAgentsAndShortKeys) {
  // Each confirmation contains version 0x600, but for sub-version 2 and protocol 3 the server
  // reports 0 instead.
  const struct {
    pinned::Handshake pin;
    handshake::Terms terms;
    std::int32_t agentVersion;
  } kCases[] = {
      {pinned::kRc4Short, {Cipher::Rc4, true}, 0x600},   {pinned::kRc2Short, {Cipher::Rc2, true}, 0x600},
      {pinned::kSubVersion4, {Cipher::Rc4}, 0x600},      {pinned::kSubVersion3, {Cipher::Rc4}, 0x600},
      {pinned::kSubVersion2, {Cipher::Rc4}, 0},          {pinned::kProtocol3, {Cipher::Tea}, 0},
      {pinned::kProtocol3Short, {Cipher::Tea, true}, 0},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.pin.name);
    Connection connection;
    connection.Accept(kOnlyCurrent, test.pin.serverFlags);
    Confirm(connection, GreetAs(connection, test.pin, test.terms));
    ASSERT_EQ(connection.Accepted(), 3151);
    EXPECT_EQ(connection.agentVersion, test.agentVersion);
    EXPECT_TRUE(Understands(connection.agentHolder, connection.serverHolder));
  }
}

TEST(Handshake, GivesShortKeysOnlyWhereTheServerAllowsThem) {
  Connection connection;
  connection.Accept(kOnlyCurrent, 0);
  // The hello is one that got short keys elsewhere, but the agent keys its cipher with full ones.
  // The server can read this confirmation only if it did not shorten its own.
  Confirm(connection, GreetAs(connection, pinned::kRc4Short, {Cipher::Rc4, false}));
  EXPECT_EQ(connection.Accepted(), 3151);
}

TEST(Handshake, MatchesAProofOverEitherFormOfTheName) {
  // The name is sent as WEB01 in both rounds, while the proof covers the lower-case form in the
  // first. The callback sees the name as sent.
  for (const char* provedName : {"web01", "WEB01"}) {
    Connection connection;
    connection.Accept(kOnlyCurrent);
    connection.Send(handshake::BuildHello(handshake::Proof(pinned::kSecret, provedName), "WEB01", {}));
    EXPECT_TRUE(handshake::OpenReply(connection.Receive(), pinned::kSecret, {})) << provedName;
    // Leaving after the reply, before any confirmation, has a result of its own.
    connection.agent.Close();
    EXPECT_EQ(connection.Accepted(), 3156);
    EXPECT_EQ(connection.name, "WEB01");
  }
}

TEST(Handshake, RefusesABadHelloWithoutAWord) {
  const auto versioned = [](std::uint8_t majorVersion, std::uint8_t minorByte) {
    Bytes hello = FromHex(pinned::kRc4.hello);
    hello[kMinorByteAt - 1] = majorVersion;
    hello[kMinorByteAt] = minorByte;
    return hello;
  };
  const auto resized = [](std::size_t size) {
    Bytes hello = FromHex(pinned::kRc4.hello);
    hello.resize(size);
    return hello;
  };
  // Sizes and versions are judged before any secret is looked up, as the empty lists show. 1025 is
  // one byte above the largest hello accepted. An agent of 4.4 cannot be given a new secret, so
  // only the current one is tried although the previous one would match.
  const struct {
    const char* name;
    Bytes hello;
    int result;
    std::vector<int> asked;
  } kCases[] = {
      {"empty", {}, 3159, {}},
      {"nonce cut", resized(43), 3159, {}},
      {"too long", resized(1025), 3159, {}},
      {"4.1", versioned(4, 1), 3153, {}},
      {"4.6", versioned(4, 6), 3153, {}},
      {"3.2", versioned(3, 2), 3153, {}},
      {"5.5", versioned(5, 5), 3153, {}},
      {"too old for the previous secret", versioned(4, 4), 3154, {0}},
  };
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    Connection connection;
    connection.Accept({{0, "newer"}, {2, pinned::kSecret}});
    connection.Send(test.hello);
    // The empty answer means that the server closed the connection instead of explaining its
    // refusal.
    EXPECT_EQ(connection.Receive(), Bytes());
    EXPECT_EQ(connection.Accepted(), test.result);
    EXPECT_EQ(connection.asked, test.asked);
  }
}

TEST(Handshake, TellsAClosedConnectionFromABrokenOne) {
  Connection closed;
  closed.Accept(kOnlyCurrent);
  closed.agent.Close();
  EXPECT_EQ(closed.Accepted(), 3159);

  // Here the server's provider was not given a socket at all, so the handshake ends before it
  // needs the callback or a seed.
  Connection none;
  EXPECT_EQ(none.server.Handshake(nullptr, nullptr, none.serverHolder, nullptr, 0, none.agentVersion, 0),
            3152);
}

TEST(Handshake, RefusesAWrongOrShortConfirmation) {
  const std::pair<const char*, void (*)(Bytes&)> kCases[] = {
      {"the check value itself",
       [](Bytes& plain) {
         // These are the even bytes of the check value at 32. Applying the mask a second time
         // undoes what GreetAs did, which leaves the value just as the server sent it.
         for (const int i : {32, 34, 36, 38}) plain[i] ^= deployment::kHandshakeCheckMask;
       }},
      {"the last byte wrong", [](Bytes& plain) { plain.back() ^= 1; }},
      {"a byte short", [](Bytes& plain) { plain.pop_back(); }},
  };
  for (const auto& [name, spoil] : kCases) {
    SCOPED_TRACE(name);
    Connection connection;
    connection.Accept(kOnlyCurrent);
    Bytes plain = GreetAs(connection, pinned::kRc4, {Cipher::Rc4});
    spoil(plain);
    // The change is made before encryption, so the message opens correctly and is refused for its
    // content alone.
    Confirm(connection, plain);
    EXPECT_EQ(connection.Accepted(), 3157);
    EXPECT_EQ(connection.agentVersion, kUntouched);
  }
}

TEST(Handshake, TheAgentRefusesWhatIsNoReplyToItsHello) {
  const std::string recorded = pinned::kPush.reply;
  // The first three frames have only a length: 0, -2 and 1025, one too many. The last is a
  // well-formed reply to another hello, with two hex digits to the byte in its length.
  for (const std::string& frame : {std::string("00000000"), std::string("fffffffe"), std::string("00000401"),
                                   Format("%08zx", recorded.size() / 2) + recorded}) {
    SCOPED_TRACE(frame);
    Connection connection;
    // Sent before the agent starts, so the frame already waits when the agent looks for its reply.
    connection.RawServer().Send(FromHex(frame), kNoTimeout);
    EXPECT_EQ(connection.Initiate(pinned::kSecret), QxClusterResult::Refused);
    // The recorded reply carries a pushed secret, which must not get through when the reply is
    // refused.
    EXPECT_STREQ(connection.newSecret.data(), "");
  }
}

TEST(Handshake, TheAgentGivesUpOnSilenceAndWhenInterrupted) {
  Connection silent;
  // A time-out of -1 does not wait, so the agent gives up at once after sending its hello.
  EXPECT_EQ(silent.Initiate(pinned::kSecret, pinned::kHost, -1), QxClusterResult::TimedOut);

  Connection interrupted;
  auto result = std::async(std::launch::async, [&] { return interrupted.Initiate(pinned::kSecret); });
  // Waits until the hello has arrived, so that the interruption hits the agent while it waits for
  // the reply. An earlier one would fail the sending, as in the last line, where the socket is
  // still interrupted.
  interrupted.RawServer().WaitReadable(kNoTimeout);
  interrupted.agent.Interrupt();
  EXPECT_EQ(result.get(), QxClusterResult::Refused);
  EXPECT_EQ(interrupted.Initiate(pinned::kSecret), QxClusterResult::SendFailed);
}

TEST(Handshake, NeitherSideGoesOnWithoutEntropy) {
  // Declared before the connection, so that it still applies when the server's thread comes to an
  // end.
  const FakeEntropy none([](MutableByteSpan) { return false; });
  Connection connection;
  EXPECT_EQ(connection.Initiate(pinned::kSecret), QxClusterResult::Failure);

  connection.Accept(kOnlyCurrent);
  // A recorded hello is needed because the agent cannot make a nonce of its own here. The server
  // fails before replying, with the same result as for a callback that throws.
  connection.Send(FromHex(pinned::kRc4.hello));
  EXPECT_EQ(connection.Receive(), Bytes());
  EXPECT_EQ(connection.Accepted(), 3158);
}

}  // namespace
}  // namespace qx::test
