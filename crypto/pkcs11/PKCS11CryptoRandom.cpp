/*
 * Gets random bytes from the token over a session of its own, which Init opens.
 */
#include "crypto/pkcs11/PKCS11CryptoRandom.h"

CryptoResult CPKCS11CryptoRandom::Init(CryptoRandomAlg algorithm, CCryptoToken* context) {
  if (!context || !IsSupported(algorithm)) return CryptoResult::BadArgument;
  SetAlgorithm(algorithm);
  SetContext(context);
  return session_.Open(context);
}

CryptoResult CPKCS11CryptoRandom::Seed(const CryptoItem* seed) {
  if (!seed) return CryptoResult::BadArgument;
  const CK_RV status =
      session_.Get().Invoke(&CK_FUNCTION_LIST::C_SeedRandom, qx::Pkcs11InputBytes(*seed), seed->length);
  // A token that takes no seed can still generate. The raw status is needed here, because
  // Pkcs11MapError would turn this one into a plain Failure.
  return status == CKR_RANDOM_SEED_NOT_SUPPORTED ? CryptoResult::Success : Pkcs11MapError(status);
}

CryptoResult CPKCS11CryptoRandom::Generate(CryptoItem* out) {
  if (!out) return CryptoResult::BadArgument;
  return session_.Get().Call(&CK_FUNCTION_LIST::C_GenerateRandom, out->data, out->length);
}
