/*
 * Holds one symmetric key of 16 or 24 bytes, given by the caller or drawn from the provider's
 * shared generator. Generate passes its bytes to SetValue, so both sources meet the same rules on
 * length, weakness and parity. A size_ of 0 marks a key without a value, and it changes once.
 * GetValue and the digest built on it respect extractable_.
 */
#include "crypto/toolkit/BSAFECryptoKey.h"

#include <nettle/des.h>

#include <algorithm>

#include "crypto/toolkit/BSAFECryptoHash.h"
#include "crypto/toolkit/BSAFECryptoProvider.h"
#include "crypto/toolkit/ToolkitStatus.h"

namespace {

constexpr std::size_t kShortSize = 16;

bool IsWeakDes3Key(qx::ByteSpan key) {
  qx::Wiped<des3_ctx> schedule;
  // The schedule is thrown away; what counts is nettle's result, 0 when one of the three DES keys
  // is weak.
  return des3_set_key(&schedule, key.data()) == 0;
}

}  // namespace

CryptoResult CBSAFECryptoKey::Init(CryptoKeyAlg algorithm, CCryptoToken* context) {
  if (!IsSupported(algorithm)) return CryptoResult::Unsupported;
  SetAlgorithm(algorithm);
  SetContext(context);
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoKey::SetValue(const CryptoItem* value, bool extractable) {
  if (size_ != 0) return CryptoResult::AlreadyInitialized;
  if (!qx::IsUsable(value) || value->length != RequiredSize()) return CryptoResult::BadArgument;
  const qx::ByteSpan bytes = qx::BytesOf(*value);
  if (GetAlgorithm() == CryptoKeyAlg::Des3) {
    // Comes before anything is stored, so after a refusal the key is still empty and can be given
    // another value.
    if (IsWeakDes3Key(bytes)) return BsafeMapError(qx::ToolkitStatus::Failed);
    // Flips the low bit of a byte with an even number of ones: 0x03 becomes 0x02, while 0x02
    // stays. GetValue may therefore return bytes that differ from those passed in.
    des_fix_parity(bytes.size(), value_.data(), bytes.data());
  } else {
    std::ranges::copy(bytes, value_.begin());
  }
  size_ = bytes.size();
  extractable_ = extractable;
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoKey::GetValue(CryptoItem* out) {
  if (size_ == 0) return CryptoResult::NotInitialized;
  if (!extractable_) return CryptoResult::NotExtractable;
  // The length is room on the way in and size on the way out: a 16-byte key read into 32 bytes
  // leaves 16.
  if (!qx::IsUsable(out) || out->length < size_) return CryptoResult::BadArgument;
  *out = qx::OutputItem(qx::ByteWriter(qx::BytesOf(*out)).Write(Value()).Written());
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoKey::DigestValue(CryptoHashAlg algorithm, CryptoItem* out) {
  if (!qx::IsUsable(out)) return CryptoResult::BadArgument;
  const CryptoResult result = TryDigestValue(algorithm, out);
  // Covers each way TryDigestValue can fail, so the caller's buffer never keeps its old bytes
  // beside an error.
  if (result != CryptoResult::Success) std::ranges::fill(qx::BytesOf(*out), 0);
  return result;
}

CryptoResult CBSAFECryptoKey::TryDigestValue(CryptoHashAlg algorithm, CryptoItem* out) {
  qx::SecretArray<kMaxSize> buffer;
  CryptoItem value = qx::OutputItem(buffer);
  CBSAFECryptoHash hash;
  CryptoResult result = GetValue(&value);
  if (result == CryptoResult::Success) result = hash.Init(algorithm, GetContext());
  return result == CryptoResult::Success ? hash.Digest(&value, out) : result;
}

CryptoResult CBSAFECryptoKey::Generate(bool extractable) {
  if (size_ != 0) return CryptoResult::AlreadyInitialized;
  CBSAFECryptoProvider* provider = CBSAFECryptoProvider::Of(*this);
  if (!provider) return CryptoResult::NotInitialized;
  qx::SecretArray<kMaxSize> buffer;
  // SetValue insists on the exact length, so only the first 16 or 24 bytes of the buffer are used.
  const CryptoItem value = qx::OutputItem({buffer.data(), RequiredSize()});
  // The lock is a temporary that ends with this condition, so SetValue runs without it.
  if (!provider->LockSharedRandom()->Generate(qx::BytesOf(value))) return CryptoResult::Failure;
  return SetValue(&value, extractable);
}

std::size_t CBSAFECryptoKey::RequiredSize() const {
  return GetAlgorithm() == CryptoKeyAlg::Bytes16 ? kShortSize : kMaxSize;
}
