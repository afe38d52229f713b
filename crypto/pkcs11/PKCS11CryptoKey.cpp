/*
 * Creates, finds and digests DES3 keys on the token. Init opens the key's own session; SetValue,
 * Generate and LoadByLabel then put a handle into handle_, and the cipher and hash classes read it
 * through HandleOf.
 */
#include "crypto/pkcs11/PKCS11CryptoKey.h"

#include "base/Text.h"
#include "crypto/pkcs11/SecretKeys.h"

CK_OBJECT_HANDLE CPKCS11CryptoKey::HandleOf(const CCryptoKey* key) {
  // The provider stamp is what makes the cast valid, and Of also answers for a null key.
  return CPKCS11CryptoProvider::Of(key) ? static_cast<const CPKCS11CryptoKey*>(key)->handle_
                                        : CK_INVALID_HANDLE;
}

CryptoResult CPKCS11CryptoKey::Init(CryptoKeyAlg algorithm, CCryptoToken* context) {
  if (!IsSupported(algorithm) || !CPKCS11CryptoToken::From(context)) return CryptoResult::Unsupported;
  SetAlgorithm(algorithm);
  SetContext(context);
  return session_.Open(context);
}

CryptoResult CPKCS11CryptoKey::SetValue(const CryptoItem* value, bool extractable) {
  return Pkcs11CreateSecretKey(session_.Get(), {.algorithm = GetAlgorithm(), .extractable = extractable},
                               value, handle_);
}

CryptoResult CPKCS11CryptoKey::GetValue(CryptoItem* /*out*/) {
  return handle_ == CK_INVALID_HANDLE ? CryptoResult::NotInitialized : CryptoResult::Success;
}

CryptoResult CPKCS11CryptoKey::DigestValue(CryptoHashAlg algorithm, CryptoItem* out) {
  // The three steps below must use one session, because the digest lives in it between the calls.
  const qx::Pkcs11SessionRef session = session_.Get();
  if (!session.IsOpen() || handle_ == CK_INVALID_HANDLE) return CryptoResult::NotInitialized;
  // Checked before the digest starts. If CallInto refused the buffer at the end, the digest would
  // stay active in the session and get in the way of the next one.
  if (!out || !out->data) return CryptoResult::BadArgument;
  CryptoResult result = qx::Pkcs11DigestInit(session, algorithm);
  if (result == CryptoResult::Success) result = session.Call(&CK_FUNCTION_LIST::C_DigestKey, handle_);
  return result == CryptoResult::Success ? session.CallInto(out, &CK_FUNCTION_LIST::C_DigestFinal) : result;
}

CryptoResult CPKCS11CryptoKey::Generate(bool extractable) {
  return Pkcs11GenerateSecretKey(session_.Get(), {.algorithm = GetAlgorithm(), .extractable = extractable},
                                 handle_);
}

CryptoResult CPKCS11CryptoKey::LoadByLabel(const char* label) {
  if (!IsSupported(GetAlgorithm())) return CryptoResult::Unsupported;
  // A separate variable, so that a failed search leaves the key that was loaded before.
  CK_OBJECT_HANDLE found = CK_INVALID_HANDLE;
  const CryptoResult result = Pkcs11FindSecretKeyByLabel(session_.Get(), qx::TextOrEmpty(label), found);
  if (result == CryptoResult::Success) handle_ = found;
  return result;
}

CryptoResult CPKCS11CryptoKey::DetachHandle() {
  // Forgets the handle without destroying the key on the token.
  handle_ = CK_INVALID_HANDLE;
  return CryptoResult::Success;
}
