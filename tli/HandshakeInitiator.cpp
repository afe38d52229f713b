#include "tli/HandshakeInitiator.h"

#include <cstring>
#include <string>

#include "base/Text.h"
#include "crypto/RC4CryptoProviderTLI.h"
#include "platform/Clock.h"
#include "tli/HandshakeMessages.h"
#include "tli/QxTliFrame.h"

namespace {

namespace handshake = qx::handshake;
using qx::platform::Socket;

// The seed only adds to the system's entropy.
bool DrawHelloNonce(const qx::Md5Digest& proof, const Socket& socket, handshake::HelloNonce& nonce) {
  std::uint32_t proofStart = 0;
  std::memcpy(&proofStart, proof.data(), sizeof proofStart);
  std::uint32_t seed[] = {proofStart, static_cast<std::uint32_t>(qx::platform::UnixTime()), socket.Handle(),
                          proofStart};

  CRC4CryptoProviderTLI generator;
  generator.SetRandomSeed(qx::AsMutableBytes(seed, sizeof seed).data(), sizeof seed);
  return generator.GetRandomBytes(sizeof nonce, nonce.data());
}

bool Send(Socket& socket, qx::ByteSpan message, int timeoutSeconds) {
  return qx::CopyAndSendFrame(socket, message, qx::FrameTimeout(timeoutSeconds)) ==
         qx::platform::IoStatus::Ok;
}

// Gives the holder its keyed cipher. Returns the confirmation under that cipher, or no bytes after a failure.
qx::Bytes StartSession(CQxAgentTliCryptoProvider& holder, handshake::OpenedReply& reply,
                       std::uint32_t apiVersion) {
  CCryptoProviderTLI* const cipher = handshake::MakeCipher(reply.terms).release();
  holder.SetCryptoProvider(cipher);
  handshake::SessionKeys& keys = reply.block.keys;
  handshake::KeyCipher(*cipher, reply.terms, keys, handshake::Side::Agent);

  handshake::ConfirmationFiller filler{};
  cipher->SetRandomSeed(keys.material.data(), sizeof keys.material);
  if (!cipher->GetRandomBytes(sizeof filler, filler.data())) return {};
  return handshake::BuildConfirmation(*cipher, apiVersion, filler, keys.check);
}

}  // namespace

QxClusterResult QxAgentTli_InitiateHandshake(Socket& socket, CQxAgentTliCryptoProvider& holder,
                                             std::uint32_t apiVersion, std::string_view hostName,
                                             std::string_view secret,
                                             std::span<char, qx::kSharedSecretSize> newSecret,
                                             std::int64_t& newSecretTime, int timeoutSeconds) {
  secret = handshake::UsableText(secret);
  const std::string name = qx::ToLower(handshake::UsableText(hostName));
  const qx::Md5Digest proof = handshake::Proof(secret, name);
  handshake::HelloNonce nonce{};
  if (!DrawHelloNonce(proof, socket, nonce)) return QxClusterResult::Failure;
  if (!Send(socket, handshake::BuildHello(proof, name, nonce), timeoutSeconds)) {
    return QxClusterResult::SendFailed;
  }

  std::uint8_t message[handshake::kLongestMessage];
  const int length = QxTli_ReceiveFrameRaw(socket, message, sizeof message, timeoutSeconds);
  if (length == QX_TLI_TIMED_OUT) return QxClusterResult::TimedOut;
  if (length <= 0) return QxClusterResult::Refused;
  auto reply = handshake::OpenReply(qx::AsBytes(message, length), secret, nonce);
  if (!reply) return QxClusterResult::Refused;

  const qx::Bytes confirmation = StartSession(holder, *reply, apiVersion);
  if (confirmation.empty()) return QxClusterResult::Failure;
  if (!Send(socket, confirmation, timeoutSeconds)) return QxClusterResult::SendFailed;
  if (!socket.SetNoDelay(true)) return QxClusterResult::Failure;

  const handshake::PushedSecret& pushed = reply->block.pushed;
  if (pushed.text.empty()) return QxClusterResult::Success;
  qx::CopyCut(newSecret, pushed.text);
  newSecretTime = pushed.time;
  return QxClusterResult::SecretPushed;
}
