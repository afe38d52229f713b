// The host key: a DES3 key that never leaves the token, under which this machine's secrets are stored.
//
// Any thread may call these. They may throw as crypto/SharedProviders.h says.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "crypto/CryptoObjects.h"

inline constexpr const char* kCryptoHostKeyLabel = "ORAX:QX:HostKey";
inline constexpr const char* kCryptoTestKeyLabel = "ORAX:QX:TestKey";

using CryptoHostIV = std::array<std::uint8_t, 8>;

// The IV of every secret of this host. It is derived from the host key once and kept until unload.
// OutOfMemory when an object cannot be made, whether the token or the memory would not give it; the second
// form throws std::bad_alloc for the latter.
CryptoResult CryptoGetHostKeyIV(CryptoHostIV& iv);
CryptoResult CryptoGetHostKeyIVOrThrow(CryptoHostIV& iv);

// True: makes the host key unless the token has it. False: proves that the token can make a key, by making
// one under the test label and destroying it.
CryptoResult CryptoEnsureHostKey(bool hostKey);

namespace qx {

// A cipher with the host key. It needs a CryptoHold for as long as it exists.
class HostCipher {
 public:
  // OutOfMemory when the token gives no key or cipher; std::bad_alloc when the memory does not.
  CryptoResult Open();
  CCryptoCipher* operator->() const { return cipher_.get(); }
  CCryptoCipher& operator*() const { return *cipher_; }

 private:
  std::unique_ptr<CCryptoKey> key_;
  std::unique_ptr<CCryptoCipher> cipher_;
};

}  // namespace qx
