/*
 * Translates the status codes of a module into CryptoResult and starts digests for the hash and
 * key classes.
 */
#include "crypto/pkcs11/Cryptoki.h"

CryptoResult Pkcs11MapError(CK_RV status) {
  switch (status) {
    case CKR_OK: return CryptoResult::Success;
    case CKR_DEVICE_REMOVED: return CryptoResult::TokenAbsent;
    case CKR_OBJECT_HANDLE_INVALID: return CryptoResult::InvalidHandle;
    // These three make the passphrase prompt ask again. An expired or locked PIN ends it, since
    // another try would not help.
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: return CryptoResult::BadPassphrase;
    case CKR_PIN_EXPIRED:
    case CKR_PIN_LOCKED: return CryptoResult::PinLocked;
    case CKR_USER_NOT_LOGGED_IN: return CryptoResult::NotLoggedIn;
    // This includes the CKR_SESSION_CLOSED that a session reference gives when it is not open.
    default: return CryptoResult::Failure;
  }
}

namespace qx {

CryptoResult Pkcs11DigestInit(Pkcs11SessionRef session, CryptoHashAlg algorithm) {
  if (algorithm != CryptoHashAlg::Sha1 && algorithm != CryptoHashAlg::Md5) return CryptoResult::Unsupported;
  CK_MECHANISM mechanism{algorithm == CryptoHashAlg::Sha1 ? CKM_SHA_1 : CKM_MD5, nullptr, 0};
  return session.Call(&CK_FUNCTION_LIST::C_DigestInit, &mechanism);
}

}  // namespace qx
