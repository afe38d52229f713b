#include "crypto/CryptoFactories.h"

#include <new>
#include <utility>

#include "base/NoThrow.h"
#include "crypto/SharedProviders.h"
#include "crypto/pkcs11/PKCS11CryptoProvider.h"
#include "crypto/toolkit/BSAFECryptoProvider.h"

namespace {

std::unique_ptr<CCryptoObject> Stamped(std::unique_ptr<CCryptoObject> object, CCryptoProvider* provider,
                                       CryptoObjectType type) {
  if (object) object->Stamp(provider->GetProviderId(), type, provider);
  return object;
}

// The provider's CreateObject, but this module's own providers pass a lack of memory on. Another module's
// keeps its exception to itself; yet every provider makes the four types that the factories ask for, so its
// null can only mean the same.
std::unique_ptr<CCryptoObject> MakeOrThrow(CCryptoProvider& provider, CryptoObjectType type) {
  if (&provider == &CPKCS11CryptoProvider::GetInstance()) return CPKCS11CryptoProvider::MakeObject(type);
  if (&provider == &CBSAFECryptoProvider::GetInstance()) return CBSAFECryptoProvider::MakeObject(type);
  auto object = provider.CreateObject(type);
  return object ? std::move(object) : throw std::bad_alloc();
}

std::unique_ptr<CCryptoObject> CreateObjectOrThrow(CCryptoProvider* provider, CryptoObjectType type) {
  return provider ? Stamped(MakeOrThrow(*provider, type), provider, type) : nullptr;
}

// A token that supports the algorithm but fails is not replaced by software. `create` is CryptoCreateObject
// or CreateObjectOrThrow.
template <typename Object, typename Algorithm, typename Create>
std::unique_ptr<Object> CreateFor(CryptoObjectType type, Algorithm algorithm, Create create) {
  const qx::CryptoHold hold;
  const CryptoGlobals& globals = hold.Globals();
  for (CCryptoProvider* provider : {globals.pkcs11Provider, globals.defaultProvider}) {
    std::unique_ptr<Object> object(static_cast<Object*>(create(provider, type).release()));
    if (!object || !object->IsSupported(algorithm)) continue;
    return object->Init(algorithm, globals.token) == CryptoResult::Success ? std::move(object) : nullptr;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<CCryptoObject> CryptoCreateObject(CCryptoProvider* provider, CryptoObjectType type) noexcept {
  std::unique_ptr<CCryptoObject> object;
  if (provider) qx::NoThrow([&] { object = provider->CreateObject(type); });
  return Stamped(std::move(object), provider, type);
}

std::unique_ptr<CCryptoTokenObject> CryptoCreateTokenObject() {
  const qx::CryptoHold hold;
  const CryptoGlobals& globals = hold.Globals();
  auto object =
      qx::CreateCryptoObject<CCryptoTokenObject>(globals.tokenProvider, CryptoObjectType::TokenObject);
  return object && object->Init(globals.token) == CryptoResult::Success ? std::move(object) : nullptr;
}

std::unique_ptr<CCryptoKey> CryptoCreateKey() {
  return CreateFor<CCryptoKey>(CryptoObjectType::Key, CryptoKeyAlg::Des3, CryptoCreateObject);
}

std::unique_ptr<CCryptoCipher> CryptoCreateCipher() {
  return CreateFor<CCryptoCipher>(CryptoObjectType::Cipher, CryptoCipherAlg::Des3Cbc, CryptoCreateObject);
}

std::unique_ptr<CCryptoRandom> CryptoCreateRandom() {
  return CreateFor<CCryptoRandom>(CryptoObjectType::Random, CryptoRandomAlg::Shared, CryptoCreateObject);
}

std::unique_ptr<CCryptoHash> CryptoCreateHash() {
  return CreateFor<CCryptoHash>(CryptoObjectType::Hash, CryptoHashAlg::Md5, CryptoCreateObject);
}

std::unique_ptr<CCryptoKey> CryptoCreateKeyOrThrow() {
  return CreateFor<CCryptoKey>(CryptoObjectType::Key, CryptoKeyAlg::Des3, CreateObjectOrThrow);
}

std::unique_ptr<CCryptoCipher> CryptoCreateCipherOrThrow() {
  return CreateFor<CCryptoCipher>(CryptoObjectType::Cipher, CryptoCipherAlg::Des3Cbc, CreateObjectOrThrow);
}

std::unique_ptr<CCryptoRandom> CryptoCreateRandomOrThrow() {
  return CreateFor<CCryptoRandom>(CryptoObjectType::Random, CryptoRandomAlg::Shared, CreateObjectOrThrow);
}

std::unique_ptr<CCryptoHash> CryptoCreateHashOrThrow() {
  return CreateFor<CCryptoHash>(CryptoObjectType::Hash, CryptoHashAlg::Md5, CreateObjectOrThrow);
}
