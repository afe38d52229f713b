#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/Bytes.h"
#include "base/Secret.h"

// Encrypts texts into base64 texts: RC2 in CBC mode with PKCS#5 padding and 128 effective key bits, with the
// start of the key as the IV. There are two forms:
//
//   plain   an 8-byte confounder, then the text. The body of a "{RC2}" secret, whose prefix is the caller's
//           business. Nothing vouches for it: now and then a wrong key gives garbage rather than a failure.
//   HMAC    the text's HMAC-SHA-1 under the key, then the text. Single-sign-on tokens.
class CRC2CryptoProviderString {
 public:
  static constexpr std::size_t kKeySize = 24;
  using Key = qx::SecretArray<kKeySize>;
  using KeyBytes = std::span<const std::uint8_t, kKeySize>;

  // The key of a phrase is its SHA-1 digest and four zeros.
  explicit CRC2CryptoProviderString(std::string_view phrase) { SetKeyFromPhrase(phrase); }
  explicit CRC2CryptoProviderString(KeyBytes key) { SetKey(key); }
  virtual ~CRC2CryptoProviderString() = default;

  void SetKey(KeyBytes key) { SetKeyValue(key); }
  void SetKeyValue(KeyBytes key);
  void SetKeyFromPhrase(std::string_view phrase);
  void GetKey(std::span<std::uint8_t, kKeySize> out) const;

  // The forms to prefer: they size their own results and tell a failure from an empty text. They throw when
  // memory runs out.
  qx::SecretString Encrypt(std::string_view text) const;
  std::optional<qx::SecretString> Decrypt(std::string_view encrypted) const;  // ends at the text's first NUL
  qx::SecretString EncryptWithHmac(std::string_view text) const;
  std::optional<qx::SecretString> DecryptWithHmac(std::string_view encrypted) const;

  // The same into the caller's buffers, NUL-terminated and without exceptions. A failure, an output that is
  // too small included, leaves an empty text. For decrypting, the size of the encrypted text is enough.
  static constexpr std::size_t GetEncryptedLength(std::size_t length) { return (4 * length + 64) / 3 + 4; }
  void EncryptString(std::string_view text, std::span<char> out) const;
  void DecryptString(std::string_view encrypted, std::span<char> out) const;

  static constexpr std::size_t GetHmacEncryptedLength(std::size_t length) {
    return (4 * length + 112) / 3 + 4;
  }
  bool EncryptHmac(qx::ByteSpan text, std::span<char> out) const;
  bool EncryptStringHmac(std::string_view text, std::span<char> out) const;
  // `length` receives the text's length with its NUL.
  bool DecryptHmac(std::string_view encrypted, std::size_t& length, std::span<char> out) const;
  bool DecryptStringHmac(std::string_view encrypted, std::span<char> out) const;

 private:
  Key key_;
};
