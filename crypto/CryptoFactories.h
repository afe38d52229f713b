// Makes crypto objects: on the token when one is set up, else in software.
//
// Each gives null on failure; the OrThrow forms throw std::bad_alloc for a lack of memory instead. All but
// CryptoCreateObject may throw as crypto/SharedProviders.h says. Keep a qx::CryptoHold for as long as the
// object exists: its code may be that of another module.
#pragma once

#include <memory>

#include "crypto/CryptoObjects.h"

// Stamped, but not yet initialised.
std::unique_ptr<CCryptoObject> CryptoCreateObject(CCryptoProvider* provider, CryptoObjectType type) noexcept;

// Belongs to the open token, and names no key yet.
std::unique_ptr<CCryptoTokenObject> CryptoCreateTokenObject();

// Initialised for DES3, DES3, the shared generator and MD5.
std::unique_ptr<CCryptoKey> CryptoCreateKey();
std::unique_ptr<CCryptoCipher> CryptoCreateCipher();
std::unique_ptr<CCryptoRandom> CryptoCreateRandom();
std::unique_ptr<CCryptoHash> CryptoCreateHash();

// The same four for a caller that must tell a lack of memory from the token's failures: where a provider runs
// out of memory making the object, they throw std::bad_alloc rather than try the next provider.
std::unique_ptr<CCryptoKey> CryptoCreateKeyOrThrow();
std::unique_ptr<CCryptoCipher> CryptoCreateCipherOrThrow();
std::unique_ptr<CCryptoRandom> CryptoCreateRandomOrThrow();
std::unique_ptr<CCryptoHash> CryptoCreateHashOrThrow();

namespace qx {

// `Object` must be the class that `type` stands for.
template <typename Object>
std::unique_ptr<Object> CreateCryptoObject(CCryptoProvider* provider, CryptoObjectType type) noexcept {
  return std::unique_ptr<Object>(static_cast<Object*>(CryptoCreateObject(provider, type).release()));
}

}  // namespace qx
