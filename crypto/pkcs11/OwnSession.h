#pragma once

#include "crypto/pkcs11/Cryptoki.h"
#include "crypto/pkcs11/PKCS11CryptoProvider.h"
#include "crypto/pkcs11/PKCS11CryptoToken.h"

namespace qx {

// The session that a key, cipher, digest or generator has to itself, which is why those need no lock.
class Pkcs11OwnSession {
 public:
  Pkcs11OwnSession() = default;
  Pkcs11OwnSession(const Pkcs11OwnSession&) = delete;
  Pkcs11OwnSession& operator=(const Pkcs11OwnSession&) = delete;
  ~Pkcs11OwnSession() { Close(); }

  // Unsupported unless the context is a PKCS#11 token.
  CryptoResult Open(CCryptoToken* context) {
    const CPKCS11CryptoToken* token = CPKCS11CryptoToken::From(context);
    if (!token) return CryptoResult::Unsupported;
    Close();
    provider_ = CPKCS11CryptoProvider::Of(token);
    return token->OpenSession(handle_);
  }

  // Asks the provider each time, because the module may have been released in the meantime.
  Pkcs11SessionRef Get() const { return {provider_ ? provider_->Functions() : nullptr, handle_}; }

 private:
  void Close() {
    Get().Invoke(&CK_FUNCTION_LIST::C_CloseSession);
    handle_ = CK_INVALID_HANDLE;
  }

  const CPKCS11CryptoProvider* provider_ = nullptr;
  CK_SESSION_HANDLE handle_ = CK_INVALID_HANDLE;
};

}  // namespace qx
