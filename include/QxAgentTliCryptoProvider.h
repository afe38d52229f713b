// The holder of one connection's session cipher.
#ifndef QX_AGENT_TLI_CRYPTO_PROVIDER_H
#define QX_AGENT_TLI_CRYPTO_PROVIDER_H

#include <cstdint>
#include <memory>

#include "QxExport.h"
#include "QxTliBuffer.h"

// Only the library makes ciphers.
class CCryptoProviderTLI;

// Results of encrypting or decrypting into a buffer.
enum QxTliCryptResult {
  QX_TLI_CRYPT_OK = 0,
  QX_TLI_CRYPT_BAD_ARGUMENT = 1,
  QX_TLI_CRYPT_NO_ROOM = 3,    // the buffer cannot grow as far as the output needs
  QX_TLI_CRYPT_NO_OUTPUT = 4,  // of Encrypt only
};

// The handshake gives the holder its cipher and keys it; until then it produces no output. A cipher may keep
// state from message to message, so every message of the connection must pass through, in order, on one
// thread at a time. Input and output start at the same byte, or do not overlap.
class QX_API CQxAgentTliCryptoProvider {
 public:
  CQxAgentTliCryptoProvider();
  CQxAgentTliCryptoProvider(const CQxAgentTliCryptoProvider&) = delete;
  CQxAgentTliCryptoProvider& operator=(const CQxAgentTliCryptoProvider&) = delete;
  ~CQxAgentTliCryptoProvider();

  // Takes ownership of `cipher`, which may be null, and deletes the one before.
  void SetCryptoProvider(CCryptoProviderTLI* cipher);
  void SetSessionKey(const unsigned char* key, const unsigned char* iv, int keyBits, int direction);

  // The first form takes 16 bytes.
  void SetRandomSeed(unsigned char* seed);
  void SetRandomSeed(unsigned char* seed, int count);
  void GetRandomBytes(int count, unsigned char* out);

  // `length` is that of the input, and becomes that of the output: 0 after a failure. `out` needs room for
  // 64 bytes more than the input.
  void Encrypt(unsigned char* in, int& length, unsigned char* out);
  void Decrypt(unsigned char* in, int& length, unsigned char* out);

  // Both replace the buffer's data, growing it if need be, and return a QxTliCryptResult. `outLength` may be
  // null. A message that fails its check decrypts with QX_TLI_CRYPT_OK to a length of 0.
  int Encrypt(std::int32_t count, const unsigned char* in, CQxTliBuffer& buffer, std::int32_t* outLength);
  int Decrypt(std::int32_t count, const unsigned char* in, CQxTliBuffer& buffer, std::int32_t* outLength);

 private:
  std::unique_ptr<CCryptoProviderTLI> cipher_;
};

#endif
