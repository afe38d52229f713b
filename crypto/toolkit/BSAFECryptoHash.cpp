/*
 * Computes SHA-1 or MD5 digests through the nettle function table that Init selects. DigestInit
 * prepares the state, the update calls feed it, and DigestFinal writes the result; nettle resets
 * the state as it does so, which is why started_ stays set. DigestKey sends a key's bytes down the
 * same path as other input.
 */
#include "crypto/toolkit/BSAFECryptoHash.h"

#include "crypto/toolkit/BSAFECryptoKey.h"
#include "crypto/toolkit/ToolkitStatus.h"

CryptoResult CBSAFECryptoHash::Init(CryptoHashAlg algorithm, CCryptoToken* context) {
  if (!IsSupported(algorithm)) return CryptoResult::Unsupported;
  hash_ = algorithm == CryptoHashAlg::Sha1 ? &nettle_sha1 : &nettle_md5;
  // The state may still hold the other algorithm's context, so the next DigestInit has to set it
  // up anew.
  started_ = false;
  SetAlgorithm(algorithm);
  SetContext(context);
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoHash::DigestInit() {
  if (!hash_) return CryptoResult::Failure;
  if (!started_) hash_->init(&state_);
  started_ = true;
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoHash::DigestUpdate(const CryptoItem* in) {
  if (!qx::IsUsable(in)) return CryptoResult::BadArgument;
  if (!started_) return CryptoResult::Failure;
  if (in->length != 0) hash_->update(&state_, in->length, in->data);
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoHash::DigestKey(CCryptoKey* key) {
  if (!key || key->GetProviderId() != CryptoProviderId::Toolkit) return CryptoResult::BadArgument;
  qx::SecretArray<CBSAFECryptoKey::kMaxSize> buffer;
  CryptoItem value = qx::OutputItem(buffer);
  // GetValue applies the key's own rule, so a key that is not extractable is refused here too.
  const CryptoResult result = key->GetValue(&value);
  return result == CryptoResult::Success ? DigestUpdate(&value) : result;
}

CryptoResult CBSAFECryptoHash::DigestFinal(CryptoItem* out) {
  if (!qx::IsUsable(out)) return CryptoResult::BadArgument;
  if (!started_) return CryptoResult::Failure;
  // Checked before the state is touched, so the caller can repeat with more room. A buffer of 16
  // bytes is enough for MD5, but SHA-1 needs 20.
  if (out->length < hash_->digest_size) return CryptoResult::OutputTooSmall;
  out->length = hash_->digest_size;
  hash_->digest(&state_, out->length, out->data);
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoHash::Digest(const CryptoItem* in, CryptoItem* out) {
  // Refused before the input is taken, or another try would digest it twice.
  if (!qx::IsUsable(out)) return CryptoResult::BadArgument;
  // Before Init there is no table to read a size from, hence the test of hash_.
  if (hash_ && out->length < hash_->digest_size) return CryptoResult::OutputTooSmall;
  return DigestInSteps(in, out);
}
