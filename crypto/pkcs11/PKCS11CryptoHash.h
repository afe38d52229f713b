#pragma once

#include "crypto/CryptoObjects.h"
#include "crypto/pkcs11/OwnSession.h"

// SHA-1 or MD5, computed by the token.
class CPKCS11CryptoHash final : public CCryptoHash {
 public:
  CryptoResult Init(CryptoHashAlg algorithm, CCryptoToken* context) override;
  bool IsSupported(CryptoHashAlg algorithm) const override;
  CryptoResult DigestInit() override;
  CryptoResult DigestUpdate(const CryptoItem* in) override;
  // A token may refuse this for a key that is not extractable.
  CryptoResult DigestKey(CCryptoKey* key) override;
  CryptoResult DigestFinal(CryptoItem* out) override;
  CryptoResult Digest(const CryptoItem* in, CryptoItem* out) override { return DigestInSteps(in, out); }

 private:
  qx::Pkcs11OwnSession session_;
};
