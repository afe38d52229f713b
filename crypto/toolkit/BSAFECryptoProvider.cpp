/*
 * Creates the software provider's objects and holds the random generator they share. MakeObject
 * picks the class for a type, and CreateObject wraps it so that an exception becomes a null
 * result. Of leads from an object back to its provider, which is how other toolkit classes reach
 * the shared generator.
 */
#include "crypto/toolkit/BSAFECryptoProvider.h"

#include "base/NoThrow.h"
#include "crypto/TimeBytes.h"
#include "crypto/toolkit/BSAFECryptoCipher.h"
#include "crypto/toolkit/BSAFECryptoHash.h"
#include "crypto/toolkit/BSAFECryptoKey.h"
#include "crypto/toolkit/BSAFECryptoRandom.h"
#include "platform/ProcessWide.h"

std::unique_ptr<CCryptoObject> CBSAFECryptoProvider::MakeObject(CryptoObjectType type) {
  switch (type) {
    case CryptoObjectType::Provider: return std::make_unique<CBSAFECryptoProvider>();
    case CryptoObjectType::Key: return std::make_unique<CBSAFECryptoKey>();
    case CryptoObjectType::Cipher: return std::make_unique<CBSAFECryptoCipher>();
    case CryptoObjectType::Hash: return std::make_unique<CBSAFECryptoHash>();
    case CryptoObjectType::Random: return std::make_unique<CBSAFECryptoRandom>();
    // Through CreateObject, null can thus mean an unknown type as well as a failed allocation.
    default: return nullptr;
  }
}

CBSAFECryptoProvider& CBSAFECryptoProvider::GetInstance() {
  return qx::platform::ProcessWide<CBSAFECryptoProvider>();
}

CBSAFECryptoProvider* CBSAFECryptoProvider::Of(const CCryptoObject& object) {
  // The static_cast below checks nothing, so the id has to be compared first.
  if (object.GetProviderId() != CryptoProviderId::Toolkit) return nullptr;
  return static_cast<CBSAFECryptoProvider*>(object.GetProvider());
}

CryptoResult CBSAFECryptoProvider::Init(const void* argument) {
  if (argument) return CryptoResult::BadArgument;
  const auto now = qx::TimeBytes();
  // The lock is held for this statement alone; the time has been read before it.
  LockSharedRandom()->Seed(now);
  return CryptoResult::Success;
}

std::unique_ptr<CCryptoObject> CBSAFECryptoProvider::CreateObject(CryptoObjectType type) {
  // Declared outside the lambda, so it is still null if MakeObject throws before the assignment.
  std::unique_ptr<CCryptoObject> object;
  qx::NoThrow([&] { object = MakeObject(type); });
  return object;
}
