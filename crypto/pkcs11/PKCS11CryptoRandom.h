#pragma once

#include "crypto/CryptoObjects.h"
#include "crypto/pkcs11/OwnSession.h"

// The token's generator.
class CPKCS11CryptoRandom final : public CCryptoRandom {
 public:
  CryptoResult Init(CryptoRandomAlg algorithm, CCryptoToken* context) override;
  bool IsSupported(CryptoRandomAlg algorithm) const override { return algorithm == CryptoRandomAlg::Shared; }
  // Succeeds on a token that takes no seed.
  CryptoResult Seed(const CryptoItem* seed) override;
  CryptoResult Generate(CryptoItem* out) override;

 private:
  qx::Pkcs11OwnSession session_;
};
