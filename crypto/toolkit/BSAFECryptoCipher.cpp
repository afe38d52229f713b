/*
 * Runs messages through two cipher streams, one for each direction, with at most one message open
 * between them. Open keys a stream if it has no key yet, starts it and records it in open_; Update
 * and Final turn away a stream that is not the recorded one. Whole joins Update and Final for a
 * message given in one piece, after the same Open. The key is held by pointer only, so it must
 * live until the directions in use have been opened once.
 */
#include "crypto/toolkit/BSAFECryptoCipher.h"

#include <algorithm>

CryptoResult CBSAFECryptoCipher::Init(CryptoCipherAlg algorithm, CCryptoToken* context) {
  if (!IsSupported(algorithm)) return CryptoResult::Unsupported;
  // Fresh streams drop the earlier keying, so the next Open reads key_ again; key_ itself is kept.
  encryption_ = qx::CipherStream(qx::CipherStream::Direction::Encrypt);
  decryption_ = qx::CipherStream(qx::CipherStream::Direction::Decrypt);
  open_ = nullptr;
  SetAlgorithm(algorithm);
  SetContext(context);
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoCipher::SetKey(CCryptoKey* key) {
  if (!key || key->GetProviderId() != CryptoProviderId::Toolkit) return CryptoResult::BadArgument;
  // The provider check above is what makes this cast valid. A stream that is already keyed does
  // not notice the new key until Init replaces it.
  key_ = static_cast<const CBSAFECryptoKey*>(key);
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoCipher::Open(qx::CipherStream& stream, const CryptoItem* iv) {
  if (open_) return CryptoResult::Busy;
  if (GetAlgorithm() == CryptoCipherAlg::Rc4) {
    if (iv) return CryptoResult::BadArgument;
    // Starting RC4 again under the same key would repeat its keystream.
    if (stream.IsKeyed()) return CryptoResult::AlreadyInitialized;
  } else if (!qx::IsUsable(iv) || iv->length != qx::kCipherBlockSize) {
    return CryptoResult::BadArgument;
  }

  // A block cipher's later messages reuse the key and change only the IV.
  if (!stream.IsKeyed()) {
    const qx::ToolkitStatus status = stream.SetKey(GetAlgorithm(), key_ ? key_->Value() : qx::ByteSpan());
    if (status != qx::ToolkitStatus::Ok) return BsafeMapError(status);
  }
  stream.Start(iv ? qx::BytesOf(*iv) : qx::ByteSpan());
  open_ = &stream;
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoCipher::Update(qx::CipherStream& stream, const CryptoItem* in, CryptoItem* out) {
  if (open_ != &stream) return CryptoResult::NotInitialized;
  if (!qx::IsUsable(in) || !qx::IsUsable(out)) return CryptoResult::BadArgument;
  // Goes in as the room available and comes back as the part written, which then becomes the
  // caller's length whatever the status.
  qx::MutableByteSpan produced = qx::BytesOf(*out);
  const qx::ToolkitStatus status = stream.Update(qx::BytesOf(*in), produced);
  *out = qx::OutputItem(produced);
  return BsafeMapError(status);
}

CryptoResult CBSAFECryptoCipher::Final(qx::CipherStream& stream, CryptoItem* out) {
  if (open_ != &stream) return CryptoResult::NotInitialized;
  if (!qx::IsUsable(out)) return CryptoResult::BadArgument;
  qx::MutableByteSpan produced = qx::BytesOf(*out);
  const qx::ToolkitStatus status = stream.Final(produced);
  *out = qx::OutputItem(produced);
  if (status != qx::ToolkitStatus::OutputLength) open_ = nullptr;
  return BsafeMapError(status);
}

CryptoResult CBSAFECryptoCipher::Whole(qx::CipherStream& stream, const CryptoItem* in, CryptoItem* out) {
  if (!out) return CryptoResult::BadArgument;
  const qx::CipherStream before = stream;
  CryptoItem body = *out;
  if (const CryptoResult result = Update(stream, in, &body); result != CryptoResult::Success) {
    return result;
  }
  // Final writes straight after Update's bytes: with 32 bytes of room and 24 produced, it gets the
  // last 8, and the total becomes at most 32.
  CryptoItem rest = qx::OutputItem(qx::BytesOf(*out).subspan(body.length));
  const CryptoResult result = Final(stream, &rest);
  if (result == CryptoResult::Success) {
    out->length = body.length + rest.length;
  } else {
    // Another try must not find the input taken already, nor the caller half a message.
    stream = before;
    std::ranges::fill(qx::BytesOf(body), 0);
  }
  return result;
}
