// Input: which message (1), a byte of options that each case below explains (1), and the message.
#include <array>

#include "QxAgentTliSocketProvider.h"
#include "QxDeployment.h"
#include "base/Text.h"
#include "crypto/RC2CryptoProviderTLI.h"
#include "tests/fuzz/Fuzz.h"
#include "tests/support/FakeEntropy.h"
#include "tli/HandshakeInitiator.h"
#include "tli/HandshakeMessages.h"
#include "tli/QxTliFrame.h"

namespace qx::test {
namespace {

using namespace handshake;

// By their selectors, and one that the server does not know.
constexpr std::array<std::string_view, 4> kSecrets = {"current", "alternate", "previous", "unknown"};
constexpr std::string_view kCurrent = kSecrets[QX_SECRET_CURRENT];
constexpr int kNoWaitSeconds = -1;

void Send(platform::Socket& socket, ByteSpan message) {
  Check(CopyAndSendFrame(socket, message, platform::kNoTimeout) == platform::IoStatus::Ok);
}

Bytes Encrypt(CCryptoProviderTLI& cipher, ByteSpan plain) {
  auto length = static_cast<int>(plain.size());
  Bytes encrypted(cipher.GetOutputLength(length));
  cipher.Encrypt(plain.data(), length, encrypted.data());
  return {encrypted.begin(), encrypted.begin() + length};
}

int LookUpSecret(void* /*context*/, const char* /*agentName*/, int selector, SHAREDSECRETINFO& info) {
  if (selector != QX_SECRET_PROVED) CopyCut(info.secret, kSecrets.at(selector));
  return 0;
}

// The accepting side gets a hello, signed here, and the same bytes again in place of a confirmation. Options:
// the handshake's flags in the low bits, and the secret to sign with in the high ones.
void AcceptHello(std::uint8_t options, ByteSpan unsignedHello) {
  const std::string_view secret = kSecrets[(options >> 4) % kSecrets.size()];
  Bytes message(unsignedHello.begin(), unsignedHello.end());
  const auto hello = ParseHello(message);
  if (hello) ByteWriter(message).Write(Proof(secret, hello->hostName));

  LocalPair ends = LocalPair::Open();
  Send(ends.peer, message);
  Send(ends.peer, message);
  CQxAgentTliClientSocketProvider server(ends.library.Release());
  CQxAgentTliCryptoProvider holder;
  std::int32_t version = 0;
  const int result = server.Handshake(nullptr, LookUpSecret, holder, nullptr, 0, version, options);
  Check(result != QX_HANDSHAKE_OK && result != QX_HANDSHAKE_OK_SECRET_PUSHED &&
        result != QX_HANDSHAKE_INTERNAL_ERROR);

  std::uint8_t reply[kLongestMessage];
  const int length = QxTli_ReceiveFrameRaw(ends.peer, reply, sizeof reply, kNoWaitSeconds);
  if (length <= 0) return;
  Check(hello && secret != kSecrets.back());
  if (!hello->AcceptsPush()) return;
  HelloNonce nonce{};
  ByteWriter(nonce).Write(hello->nonce);
  const auto opened = OpenReply(AsBytes(reply, length), secret, nonce);
  Check(opened && opened->block.pushed.text == (secret == kSecrets[QX_SECRET_PREVIOUS] ? kCurrent : ""));
}

// The agent gets a reply from somebody who does not know the secret.
void RefuseReply(std::uint8_t /*options*/, ByteSpan reply) {
  LocalPair ends = LocalPair::Open();
  Send(ends.peer, reply);
  CQxAgentTliCryptoProvider holder;
  char newSecret[kSharedSecretSize];
  std::int64_t time = 0;
  Check(QxAgentTli_InitiateHandshake(ends.library, holder, 0, "host", kCurrent, newSecret, time) ==
        QxClusterResult::Refused);
}

// The agent gets a reply whose block is sealed here, and answers a nonce of zeros. Options: its flags.
void OpenSealedBlock(std::uint8_t options, ByteSpan block) {
  constexpr std::uint8_t kProtocol = 4;
  constexpr int kSealBits = 128;
  const ReplyNonce nonce{};
  std::array<std::uint8_t, CRC2CryptoProviderTLI::kKeySize> key{};
  ByteWriter(key).Write(Sha1({AsBytes(kCurrent), nonce}));
  CRC2CryptoProviderTLI seal(key.data(), nonce.data(), kSealBits);
  const Bytes sealed = Encrypt(seal, block);
  Bytes reply(2 + nonce.size() + sealed.size());
  ByteWriter(reply).WriteU8(kProtocol).WriteU8(options).Write(nonce).Write(sealed);

  const auto opened = OpenReply(reply, kCurrent, {});
  if (!opened) return;
  const std::string_view pushed = opened->block.pushed.text;
  Check(opened->block.echo == HelloNonce{} && AsText(block).ends_with(pushed) &&
        UsableText(pushed) == pushed);
}

// The server gets a confirmation that is encrypted here. The message is laid over the right answer by
// exclusive or, so zeros pass. Options: the cipher in the high bits, and short keys in the lowest.
void OpenEncryptedConfirmation(std::uint8_t options, ByteSpan message) {
  constexpr std::array kCiphers = {Cipher::Rc4, Cipher::Rc2, Cipher::Tea};
  constexpr std::size_t kAnswerOffset = 32;
  const Terms terms{kCiphers[(options >> 4) % kCiphers.size()], (options & 1) != 0};
  SessionKeys keys;
  keys.check.fill(1);
  const std::uint8_t marked =
      terms.cipher == Cipher::Tea ? deployment::kHandshakeV3CheckByte : 1 ^ deployment::kHandshakeCheckMask;

  Bytes plain(message.begin(), message.end());
  bool right = plain.size() >= kAnswerOffset + keys.check.size();
  for (std::size_t i = kAnswerOffset; i < std::min(plain.size(), kAnswerOffset + keys.check.size()); ++i) {
    right = right && plain[i] == 0;
    plain[i] ^= i % 2 == 0 ? marked : 1;
  }

  const auto agent = MakeCipher(terms);
  const auto server = MakeCipher(terms);
  KeyCipher(*agent, terms, keys, Side::Agent);
  KeyCipher(*server, terms, keys, Side::Server);
  const Bytes encrypted = Encrypt(*agent, plain);
  const bool opened = OpenConfirmation(*server, encrypted, terms, keys.check).has_value();
  Check(opened == (right && encrypted.size() <= kLongestMessage));
}

}  // namespace

void Fuzz(ByteSpan input) {
  constexpr std::array kCases = {AcceptHello, RefuseReply, OpenSealedBlock, OpenEncryptedConfirmation};
  const FakeEntropy repeatable(1);
  if (input.size() >= 2) kCases[input[0] % kCases.size()](input[1], input.subspan(2));
}

}  // namespace qx::test
