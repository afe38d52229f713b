#pragma once

#include "crypto/CryptoObjects.h"
#include "crypto/pkcs11/OwnSession.h"

// A DES3 key whose value stays on the token. One made by SetValue or Generate ends with this object.
class CPKCS11CryptoKey final : public CCryptoKey {
 public:
  // CK_INVALID_HANDLE for no key, another provider's, and one without a value.
  static CK_OBJECT_HANDLE HandleOf(const CCryptoKey* key);

  CryptoResult Init(CryptoKeyAlg algorithm, CCryptoToken* context) override;
  bool IsSupported(CryptoKeyAlg algorithm) const override { return algorithm == CryptoKeyAlg::Des3; }
  CryptoResult SetValue(const CryptoItem* value, bool extractable) override;
  // Copies nothing: it only tells whether there is a value.
  CryptoResult GetValue(CryptoItem* out) override;
  CryptoResult DigestValue(CryptoHashAlg algorithm, CryptoItem* out) override;
  CryptoResult Generate(bool extractable) override;
  CryptoResult LoadByLabel(const char* label) override;
  CryptoResult DetachHandle() override;

 private:
  qx::Pkcs11OwnSession session_;
  CK_OBJECT_HANDLE handle_ = CK_INVALID_HANDLE;
};
