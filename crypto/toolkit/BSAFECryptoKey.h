#pragma once

#include <cstddef>

#include "base/Secret.h"
#include "crypto/CryptoObjects.h"

// Gets its value once. A DES-EDE3 value has its parity set right, and is refused when a part of it is weak.
class CBSAFECryptoKey final : public CCryptoKey {
 public:
  static constexpr std::size_t kMaxSize = 24;

  CryptoResult Init(CryptoKeyAlg algorithm, CCryptoToken* context) override;
  bool IsSupported(CryptoKeyAlg algorithm) const override { return algorithm <= CryptoKeyAlg::Des3; }
  CryptoResult SetValue(const CryptoItem* value, bool extractable) override;
  CryptoResult GetValue(CryptoItem* out) override;
  CryptoResult DigestValue(CryptoHashAlg algorithm, CryptoItem* out) override;
  CryptoResult Generate(bool extractable) override;
  CryptoResult LoadByLabel(const char* /*label*/) override { return CryptoResult::Unsupported; }
  CryptoResult DetachHandle() override { return CryptoResult::NotApplicable; }

  // For the toolkit's ciphers, extractable or not. Empty until there is a value.
  qx::ByteSpan Value() const { return {value_.data(), size_}; }

 private:
  std::size_t RequiredSize() const;
  CryptoResult TryDigestValue(CryptoHashAlg algorithm, CryptoItem* out);

  qx::SecretArray<kMaxSize> value_;
  std::size_t size_ = 0;
  bool extractable_ = false;
};
