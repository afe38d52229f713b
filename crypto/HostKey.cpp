/*
 * Finds or makes the host key on the token, opens ciphers with it and derives the IV that this
 * host's secrets share. The first request for the IV encrypts a fixed text under the host key,
 * digests the result and keeps the digest for the process; later requests copy from it. The kept
 * digest is read and written under a CryptoHold. The host key has to exist before a cipher can be
 * opened, and CryptoEnsureHostKey is what creates it.
 */
#include "crypto/HostKey.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "base/Secret.h"
#include "crypto/BlockPadding.h"
#include "crypto/CryptoFactories.h"
#include "crypto/Digest.h"
#include "crypto/SharedProviders.h"
#include "platform/ProcessWide.h"

namespace {

// Neither is a secret, and changing them loses none: the IV reaches only the random block that decryption
// drops.
constexpr std::string_view kDerivationLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kDerivationText =
    "The digest of this text under the host key becomes the host's IV.";

// Guarded by the key store's lock.
struct DerivedIV {
  // Set together with the digest and only after a successful derivation, so a failure is not
  // remembered and the next call tries again.
  bool derived = false;
  qx::Md5Digest digest;
};

// This encryption cannot use the host's IV, which is what it is producing, so it starts from the
// first eight letters, "abcdefgh". The same host key therefore gives the same digest each time.
CryptoResult Derive(qx::Md5Digest& digest) {
  const auto hash = CryptoCreateHashOrThrow();
  if (!hash) return CryptoResult::OutOfMemory;
  const CryptoItem iv = qx::InputItem(qx::AsBytes(kDerivationLetters.substr(0, qx::kCipherBlockSize)));
  const CryptoItem text = qx::InputItem(qx::AsBytes(kDerivationText));
  // One block more than the text leaves room for the padding.
  qx::SecretArray<kDerivationText.size() + qx::kCipherBlockSize> buffer;
  CryptoItem encrypted = qx::OutputItem(buffer);
  CryptoItem out = qx::OutputItem(digest);

  qx::HostCipher cipher;
  CryptoResult result = cipher.Open();
  if (result == CryptoResult::Success) result = cipher->EncryptInit(&iv);
  if (result == CryptoResult::Success) result = cipher->Encrypt(&text, &encrypted);
  return result == CryptoResult::Success ? hash->Digest(&encrypted, &out) : result;
}

}  // namespace

CryptoResult qx::HostCipher::Open() {
  key_ = CryptoCreateKeyOrThrow();
  cipher_ = CryptoCreateCipherOrThrow();
  // Either pointer may be null here, and operator-> does not check, so callers must not use the
  // cipher unless Open succeeded.
  if (!key_ || !cipher_) return CryptoResult::OutOfMemory;
  const CryptoResult result = key_->LoadByLabel(kCryptoHostKeyLabel);
  return result == CryptoResult::Success ? cipher_->SetKey(key_.get()) : result;
}

CryptoResult CryptoGetHostKeyIV(CryptoHostIV& iv) {
  try {
    return CryptoGetHostKeyIVOrThrow(iv);
  } catch (const std::bad_alloc&) {
    return CryptoResult::OutOfMemory;
  }
}

CryptoResult CryptoGetHostKeyIVOrThrow(CryptoHostIV& iv) {
  // The caller may already have a hold, as the DES3 secret functions do, so holds must be able to
  // nest on one thread.
  const qx::CryptoHold hold;
  DerivedIV& kept = qx::platform::ProcessWide<DerivedIV>();
  if (!kept.derived) {
    qx::Md5Digest digest;
    if (const CryptoResult result = Derive(digest); result != CryptoResult::Success) return result;
    kept = {true, digest};
  }
  // The IV is the first 8 of the digest's 16 bytes.
  std::copy_n(kept.digest.begin(), iv.size(), iv.begin());
  return CryptoResult::Success;
}

CryptoResult CryptoEnsureHostKey(bool hostKey) {
  const qx::CryptoHold hold;
  CCryptoToken* token = hold.Globals().token;
  if (!token) return CryptoResult::TokenAbsent;
  const auto key = CryptoCreateTokenObject();
  if (!key) return CryptoResult::OutOfMemory;

  const char* label = hostKey ? kCryptoHostKeyLabel : kCryptoTestKeyLabel;
  CryptoResult result = token->FindKey(key.get(), CryptoKeyAlg::Des3, label);
  // Success means that the key is already there, and any other failure ends the call. Only
  // NotFound leads to a new key, so an unreadable token does not get a second one.
  if (result != CryptoResult::NotFound) return result;
  result = token->GenerateKey(CryptoKeyAlg::Des3, label, /*extractable=*/false);
  // Generating yields no object here, so the new key is looked up by its label. This proves that
  // it can be found, and gives the test case the object to destroy.
  if (result == CryptoResult::Success) result = token->FindKey(key.get(), CryptoKeyAlg::Des3, label);
  return result == CryptoResult::Success && !hostKey ? token->DestroyObject(key.get()) : result;
}
