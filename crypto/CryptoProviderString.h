#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/Secret.h"
#include "crypto/Digest.h"
#include "crypto/Tea.h"

// The simpler of the two string ciphers: TEA, written as hex digits.
class CCryptoProviderString {
 public:
  // The key of a phrase is its MD5 digest.
  explicit CCryptoProviderString(std::string_view phrase) : key_(qx::Md5({qx::AsBytes(phrase)})) {}
  explicit CCryptoProviderString(qx::TeaKey key) { CCryptoProviderString::SetKey(key); }
  virtual ~CCryptoProviderString() = default;

  virtual void SetKey(qx::TeaKey key) { std::ranges::copy(key, key_.begin()); }
  virtual void GetKey(std::span<std::uint8_t, qx::kTeaKeySize> out) const {
    std::ranges::copy(key_, out.begin());
  }
  // False, with an empty text, when the result does not fit.
  virtual bool EncryptString(std::string_view text, std::span<char> out) const {
    return TeaEncryptHexString(text, out, key_);
  }
  virtual bool DecryptString(std::string_view digits, std::span<char> out) const {
    return TeaDecryptHexString(digits, out, key_);
  }

 private:
  qx::SecretArray<qx::kTeaKeySize> key_;
};
