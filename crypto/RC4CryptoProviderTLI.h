#pragma once

#include <memory>

#include "crypto/CryptoProviderTLI.h"

// The RC4 session cipher: one key stream for each direction, running on over all messages of a connection. A
// message travels behind the SHA-1 digest of the connection's check value and itself.
class CRC4CryptoProviderTLI final : public CCryptoProviderTLI {
 public:
  static constexpr int kKeyMaterialSize = 48;
  static constexpr int kCheckValueSize = 8;

  CRC4CryptoProviderTLI();
  ~CRC4CryptoProviderTLI() override;

  // `key` is the key material and `iv` the check value. Each half of the material starts with a key of
  // `keyBits` (8 to 192): the agent, whose direction is not 0, sends under the first and the server under the
  // second.
  void SetSessionKey(const unsigned char* key, const unsigned char* iv, int keyBits, int direction) override;
  void Encrypt(const unsigned char* in, int& length, unsigned char* out) override;
  // A message that fails its check gives length 0 and a zeroed output.
  void Decrypt(const unsigned char* in, int& length, unsigned char* out) override;
  int GetOutputLength(int length) const override;
  void SetRandomSeed(unsigned char* seed, int count) override;

 private:
  struct Streams;
  std::unique_ptr<Streams> streams_;
};
