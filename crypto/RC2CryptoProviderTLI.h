#pragma once

#include <memory>

#include "base/Secret.h"
#include "crypto/CryptoProviderTLI.h"

namespace qx {
class Rc2Cbc;
}

// The RC2 session cipher: every message, in either direction, is encrypted on its own in CBC mode with PKCS#5
// padding, under one key and one IV.
class CRC2CryptoProviderTLI final : public CCryptoProviderTLI {
 public:
  static constexpr int kKeySize = 24;
  static constexpr int kIvSize = 8;

  CRC2CryptoProviderTLI();
  CRC2CryptoProviderTLI(const unsigned char* key, const unsigned char* iv, int keyBits);
  ~CRC2CryptoProviderTLI() override;

  // `keyBits` are RC2's effective key bits, 1 to 1024. The direction is ignored.
  void SetSessionKey(const unsigned char* key, const unsigned char* iv, int keyBits, int direction) override;
  void GetSessionKey(unsigned char* out) const override;
  void Encrypt(const unsigned char* in, int& length, unsigned char* out) override;
  // Bad padding gives length 0 and a zeroed output.
  void Decrypt(const unsigned char* in, int& length, unsigned char* out) override;
  int GetOutputLength(int length) const override;
  void SetRandomSeed(unsigned char* seed, int count) override;

 private:
  std::unique_ptr<qx::Rc2Cbc> cipher_;
  qx::SecretArray<kKeySize> key_;
  qx::SecretArray<kIvSize> iv_;
};
