/*
 * Computes digests on the token, in a session of its own that holds the running digest between
 * calls. Init opens the session, DigestInit starts a digest, updates and keys feed it, and
 * DigestFinal ends it; the module, not this class, checks that order.
 */
#include "crypto/pkcs11/PKCS11CryptoHash.h"

#include "crypto/pkcs11/PKCS11CryptoKey.h"

CryptoResult CPKCS11CryptoHash::Init(CryptoHashAlg algorithm, CCryptoToken* context) {
  if (!context || !IsSupported(algorithm)) return CryptoResult::BadArgument;
  SetAlgorithm(algorithm);
  SetContext(context);
  return session_.Open(context);
}

// Pkcs11DigestInit accepts the same two algorithms, so a new one has to be added in both places.
bool CPKCS11CryptoHash::IsSupported(CryptoHashAlg algorithm) const {
  return algorithm == CryptoHashAlg::Sha1 || algorithm == CryptoHashAlg::Md5;
}

CryptoResult CPKCS11CryptoHash::DigestInit() { return qx::Pkcs11DigestInit(session_.Get(), GetAlgorithm()); }

CryptoResult CPKCS11CryptoHash::DigestUpdate(const CryptoItem* in) {
  if (!in) return CryptoResult::BadArgument;
  return session_.Get().Call(&CK_FUNCTION_LIST::C_DigestUpdate, qx::Pkcs11InputBytes(*in), in->length);
}

CryptoResult CPKCS11CryptoHash::DigestKey(CCryptoKey* key) {
  const CK_OBJECT_HANDLE handle = CPKCS11CryptoKey::HandleOf(key);
  if (handle == CK_INVALID_HANDLE) return CryptoResult::BadArgument;
  return session_.Get().Call(&CK_FUNCTION_LIST::C_DigestKey, handle);
}

CryptoResult CPKCS11CryptoHash::DigestFinal(CryptoItem* out) {
  return session_.Get().CallInto(out, &CK_FUNCTION_LIST::C_DigestFinal);
}
