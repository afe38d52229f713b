// The session cipher of a connection to a policy server.
#pragma once

#include <array>
#include <cstdint>

// The interface of every session cipher, and itself the cipher of protocol 3: TEA with key feedback.
//
// The handshake makes and keys a cipher and gives it to the connection's CQxAgentTliCryptoProvider. Programs
// use it through that holder; the ciphers themselves are not exported. A cipher serves one thread at a time,
// and only making one can throw.
class CCryptoProviderTLI {
 public:
  static constexpr int kTeaKeySize = 16;

  CCryptoProviderTLI() = default;
  explicit CCryptoProviderTLI(const unsigned char* key);
  CCryptoProviderTLI(const CCryptoProviderTLI&) = delete;
  CCryptoProviderTLI& operator=(const CCryptoProviderTLI&) = delete;
  virtual ~CCryptoProviderTLI();

  // TEA takes 16 key bytes and ignores the rest. After arguments that a cipher cannot use, all its output has
  // length 0.
  virtual void SetSessionKey(const unsigned char* key, const unsigned char* iv, int keyBits, int direction);
  virtual void GetSessionKey(unsigned char* out) const;

  // `length` carries the input's length in and the output's length out, where 0 means failure. Without a key
  // nothing is written and `length` may stay as it was. `out` is `in` itself or does not overlap it, and has
  // room for GetOutputLength(length) bytes when encrypting and GetDecryptedLength(length) when decrypting.
  virtual void Encrypt(const unsigned char* in, int& length, unsigned char* out);
  virtual void Decrypt(const unsigned char* in, int& length, unsigned char* out);
  // Negative when the size is beyond 32 bits.
  virtual int GetOutputLength(int length) const;

  // Every draw mixes in the system's entropy, so a seed is optional. TEA zeroes the caller's seed.
  virtual void SetRandomSeed(unsigned char* seed, int count);
  // When the system has no entropy to give, zeroes `out` and returns false. The cipher is then spoiled for
  // good and all its output has length 0, so that nothing is ever sent under a key made of those zeros.
  virtual bool GetRandomBytes(int count, unsigned char* out);

  bool HasKey() const { return hasKey_; }
  bool IsSpoiled() const { return spoiled_; }
  // TEA decrypts whole blocks, so its output can be longer than its input. Negative when beyond 32 bits.
  static int GetDecryptedLength(int length);

 protected:
  void MarkKeyed(bool usable);
  // Whether Encrypt or Decrypt can go ahead. When not, `length` is already what the caller must see.
  bool Admits(const unsigned char* in, int& length, const unsigned char* out) const;
  void MixSeed(const unsigned char* seed, int count);
  static int AddOverhead(int length, int overhead);

 private:
  static constexpr int kGeneratorStateSize = 20;

  bool hasKey_ = false;
  bool keyUsable_ = false;
  bool spoiled_ = false;
  std::array<std::uint8_t, kTeaKeySize> teaKey_{};
  std::array<std::uint8_t, kGeneratorStateSize> generatorState_{};
};
