#pragma once

#include "crypto/CryptoObjects.h"
#include "crypto/RandomGenerator.h"

// Generate fails, and zeroes its output, when the system has no entropy to give.
class CBSAFECryptoRandom final : public CCryptoRandom {
 public:
  CryptoResult Init(CryptoRandomAlg algorithm, CCryptoToken* context) override;
  bool IsSupported(CryptoRandomAlg algorithm) const override { return algorithm <= CryptoRandomAlg::Shared; }
  CryptoResult Seed(const CryptoItem* seed) override;
  CryptoResult Generate(CryptoItem* out) override;

 private:
  template <typename Action>
  CryptoResult WithGenerator(Action action);

  qx::RandomGenerator own_;
};
