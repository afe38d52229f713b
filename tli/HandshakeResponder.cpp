// The server's side of the handshake. It sends nothing when it refuses an agent.
#include <string>

#include "QxAgentTliSocketProvider.h"
#include "base/NoThrow.h"
#include "base/Secret.h"
#include "tli/HandshakeMessages.h"
#include "tli/QxTliFrame.h"

namespace {

namespace handshake = qx::handshake;
using qx::platform::Socket;
using SecretRecord = qx::Wiped<SHAREDSECRETINFO>;

constexpr int kHelloTimeoutSeconds = 10;
// Also limits the sending of the reply.
constexpr int kConfirmationTimeoutSeconds = 30;

// Gives a view into the record, which must outlive it. The field is taken at its full size, so it
// need not end in a NUL.
std::string_view SecretOf(const SHAREDSECRETINFO& record) {
  return handshake::UsableText({record.secret, sizeof record.secret});
}

// One run of the handshake. Each step returns QX_HANDSHAKE_OK to go on.
class Responder {
 public:
  Responder(Socket& socket, void* context, QxSharedSecretCallback callback)
      : socket_(socket), context_(context), callback_(callback) {}

  // The order is fixed: the hello gives the terms, the terms give the cipher, and the secret that
  // the hello proves protects the reply. A push is reported only after the confirmation, when the
  // agent has shown that it could open the reply.
  QxTliHandshakeResult Run(CQxAgentTliCryptoProvider& holder, qx::MutableByteSpan seed, unsigned char flags,
                           std::int32_t& agentVersion) {
    if (const auto result = ReceiveHello(flags); result != QX_HANDSHAKE_OK) return result;
    CCryptoProviderTLI* const cipher = handshake::MakeCipher(terms_).release();
    // The holder owns the cipher from here on, also when a later step fails. The raw pointer stays
    // good as long as the holder keeps that cipher.
    holder.SetCryptoProvider(cipher);

    if (const auto result = FindSecret(); result != QX_HANDSHAKE_OK) return result;
    if (const auto result = SendReply(*cipher, seed); result != QX_HANDSHAKE_OK) return result;
    if (const auto result = ReceiveConfirmation(*cipher, agentVersion); result != QX_HANDSHAKE_OK) {
      return result;
    }
    socket_.SetNoDelay(true);
    return pushed_.text.empty() ? QX_HANDSHAKE_OK : QX_HANDSHAKE_OK_SECRET_PUSHED;
  }

 private:
  QxTliHandshakeResult ReceiveHello(unsigned char flags) {
    const int length = QxTli_ReceiveFrameRaw(socket_, helloBytes_, sizeof helloBytes_, kHelloTimeoutSeconds);
    if (length < 0) return QX_HANDSHAKE_HELLO_NOT_RECEIVED;
    // A frame of length 0 gets this far, as the test above stops negative lengths only, and ends
    // as a bad hello.
    const auto hello = handshake::ParseHello(qx::AsBytes(helloBytes_, length));
    if (!hello) return QX_HANDSHAKE_BAD_HELLO;
    const auto terms = handshake::ChooseTerms(*hello, flags);
    if (!terms) return QX_HANDSHAKE_BAD_VERSION;
    hello_ = *hello;
    terms_ = *terms;
    return QX_HANDSHAKE_OK;
  }

  // The name is a view without a terminating NUL, so the callback gets a copy that lives just for
  // the call. A missing callback counts as one that failed.
  bool Ask(QxSharedSecretSelector selector, SecretRecord& record) const {
    return callback_ && callback_(context_, std::string(hello_.hostName).c_str(), selector, record) == 0;
  }

  // Keeps the record that matched, because SendReply must use that secret, which need not be the
  // current one.
  bool Proved(const SecretRecord& record) {
    if (!handshake::ProvesSecret(hello_, SecretOf(record))) return false;
    proved_ = record;
    return true;
  }

  // Tries the current secret, then the previous, then the alternate. The last two are asked for
  // only when the hello knows rollover, and the alternate only after the callback has supplied a
  // previous one.
  QxTliHandshakeResult FindSecret() {
    SecretRecord current;
    if (!Ask(QX_SECRET_CURRENT, current)) return QX_HANDSHAKE_NO_CURRENT_SECRET;
    if (!Proved(current)) {
      SecretRecord previous;
      if (!hello_.KnowsRollover() || !Ask(QX_SECRET_PREVIOUS, previous)) return QX_HANDSHAKE_WRONG_SECRET;
      if (Proved(previous)) {
        // The agent still holds the previous secret, so the current one travels in the reply,
        // sealed under the previous.
        if (hello_.AcceptsPush()) pushed_ = {qx::SecretString(SecretOf(current)), current.time};
        return QX_HANDSHAKE_OK;
      }
      SecretRecord alternate;
      if (!Ask(QX_SECRET_ALTERNATE, alternate) || !Proved(alternate)) return QX_HANDSHAKE_WRONG_SECRET;
    }
    // Reached when the current or the alternate secret matched. The result is dropped, so a
    // failure here does not refuse the agent.
    Ask(QX_SECRET_PROVED, current);
    return QX_HANDSHAKE_OK;
  }

  QxTliHandshakeResult SendReply(CCryptoProviderTLI& cipher, qx::MutableByteSpan seed) {
    // The seed has to go in before the first draw. It is then wiped in the caller's own buffer, so
    // it serves one handshake.
    if (!seed.empty()) cipher.SetRandomSeed(seed.data(), static_cast<int>(seed.size()));
    qx::Wipe(seed.data(), seed.size());

    const auto draw = [&](qx::MutableByteSpan out) {
      return cipher.GetRandomBytes(static_cast<int>(out.size()), out.data());
    };
    handshake::ReplyNonce nonce{};
    // A failed draw ends the run before the cipher is keyed or anything is sent.
    if (!draw(nonce) || !draw(keys_.material) || !draw(keys_.check) || !draw(keys_.iv)) {
      return QX_HANDSHAKE_INTERNAL_ERROR;
    }
    // The session cipher is keyed now for the confirmation to come; the reply itself is protected
    // by the proved secret instead.
    handshake::KeyCipher(cipher, terms_, keys_, handshake::Side::Server);

    const qx::Bytes reply = handshake::BuildReply(hello_, terms_, SecretOf(proved_), nonce, keys_, pushed_);
    const auto status = qx::CopyAndSendFrame(socket_, reply, qx::FrameTimeout(kConfirmationTimeoutSeconds));
    return status == qx::platform::IoStatus::Ok ? QX_HANDSHAKE_OK : QX_HANDSHAKE_REPLY_NOT_SENT;
  }

  QxTliHandshakeResult ReceiveConfirmation(CCryptoProviderTLI& cipher, std::int32_t& agentVersion) {
    std::uint8_t message[handshake::kLongestMessage];
    const int length = QxTli_ReceiveFrameRaw(socket_, message, sizeof message, kConfirmationTimeoutSeconds);
    if (length <= 0) return QX_HANDSHAKE_CONFIRMATION_NOT_RECEIVED;
    const auto version =
        handshake::OpenConfirmation(cipher, qx::AsBytes(message, length), terms_, keys_.check);
    if (!version) return QX_HANDSHAKE_BAD_CONFIRMATION;
    // An agent whose hello has no nonce is reported as 0, whatever the field holds. On a refusal
    // agentVersion keeps the value it had.
    agentVersion = hello_.SendsApiVersion() ? static_cast<std::int32_t>(*version) : 0;
    return QX_HANDSHAKE_OK;
  }

  Socket& socket_;
  void* context_;
  QxSharedSecretCallback callback_;

  // A member rather than a local of ReceiveHello, because the later steps still read the host
  // name, proof and nonce through hello_.
  std::uint8_t helloBytes_[handshake::kLongestMessage] = {};
  handshake::Hello hello_;  // points into helloBytes_
  handshake::Terms terms_;
  SecretRecord proved_;
  handshake::PushedSecret pushed_;
  handshake::SessionKeys keys_;
};

}  // namespace

int CQxAgentTliClientSocketProvider::Handshake(void* context, QxSharedSecretCallback callback,
                                               CQxAgentTliCryptoProvider& holder, unsigned char* seed,
                                               int seedLength, std::int32_t& agentVersion,
                                               unsigned char flags) {
  // Turns an exception, such as std::bad_alloc from building the reply, into a result code.
  return qx::NoThrow(QX_HANDSHAKE_INTERNAL_ERROR, [&] {
    Socket socket = Socket::Borrow(socket_);
    // A null seed, or a length of 0 or less, counts as no seed.
    const auto seedBytes = qx::AsMutableBytes(seed, seed && seedLength > 0 ? seedLength : 0);
    return Responder(socket, context, callback).Run(holder, seedBytes, flags, agentVersion);
  });
}
