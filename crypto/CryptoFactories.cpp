#include "crypto/CryptoFactories.h"

#include <utility>

#include "base/NoThrow.h"
#include "crypto/SharedProviders.h"

namespace {

// A token that supports the algorithm but fails is not replaced by software.
template <typename Object, typename Algorithm>
std::unique_ptr<Object> CreateFor(CryptoObjectType type, Algorithm algorithm) {
  const qx::CryptoHold hold;
  const CryptoGlobals& globals = hold.Globals();
  for (CCryptoProvider* provider : {globals.pkcs11Provider, globals.defaultProvider}) {
    auto object = qx::CreateCryptoObject<Object>(provider, type);
    if (!object || !object->IsSupported(algorithm)) continue;
    return object->Init(algorithm, globals.token) == CryptoResult::Success ? std::move(object) : nullptr;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<CCryptoObject> CryptoCreateObject(CCryptoProvider* provider, CryptoObjectType type) noexcept {
  std::unique_ptr<CCryptoObject> object;
  if (provider) qx::NoThrow([&] { object = provider->CreateObject(type); });
  if (object) object->Stamp(provider->GetProviderId(), type, provider);
  return object;
}

std::unique_ptr<CCryptoTokenObject> CryptoCreateTokenObject() {
  const qx::CryptoHold hold;
  const CryptoGlobals& globals = hold.Globals();
  auto object =
      qx::CreateCryptoObject<CCryptoTokenObject>(globals.tokenProvider, CryptoObjectType::TokenObject);
  return object && object->Init(globals.token) == CryptoResult::Success ? std::move(object) : nullptr;
}

std::unique_ptr<CCryptoKey> CryptoCreateKey() {
  return CreateFor<CCryptoKey>(CryptoObjectType::Key, CryptoKeyAlg::Des3);
}

std::unique_ptr<CCryptoCipher> CryptoCreateCipher() {
  return CreateFor<CCryptoCipher>(CryptoObjectType::Cipher, CryptoCipherAlg::Des3Cbc);
}

std::unique_ptr<CCryptoRandom> CryptoCreateRandom() {
  return CreateFor<CCryptoRandom>(CryptoObjectType::Random, CryptoRandomAlg::Shared);
}

std::unique_ptr<CCryptoHash> CryptoCreateHash() {
  return CreateFor<CCryptoHash>(CryptoObjectType::Hash, CryptoHashAlg::Md5);
}
