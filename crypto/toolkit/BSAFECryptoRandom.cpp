/*
 * Seeds and draws from either the object's own generator or the provider's shared one. Seed and
 * Generate check their item and pass the work to WithGenerator, which alone chooses the generator
 * and deals with locking.
 */
#include "crypto/toolkit/BSAFECryptoRandom.h"

#include "crypto/toolkit/BSAFECryptoProvider.h"
#include "crypto/toolkit/ToolkitStatus.h"

template <typename Action>
CryptoResult CBSAFECryptoRandom::WithGenerator(Action action) {
  if (GetAlgorithm() == CryptoRandomAlg::Own) return action(own_);
  CBSAFECryptoProvider* provider = CBSAFECryptoProvider::Of(*this);
  // The temporary lock lives until the whole expression ends, so the action runs entirely under
  // the provider's mutex. An action must not ask for the shared generator again.
  return provider ? action(*provider->LockSharedRandom()) : CryptoResult::NotInitialized;
}

CryptoResult CBSAFECryptoRandom::Init(CryptoRandomAlg algorithm, CCryptoToken* context) {
  if (!IsSupported(algorithm)) return CryptoResult::Unsupported;
  SetAlgorithm(algorithm);
  SetContext(context);
  return CryptoResult::Success;
}

CryptoResult CBSAFECryptoRandom::Seed(const CryptoItem* seed) {
  if (!qx::IsUsable(seed)) return CryptoResult::BadArgument;
  return WithGenerator([&](qx::RandomGenerator& generator) {
    generator.Seed(qx::BytesOf(*seed));
    return CryptoResult::Success;
  });
}

CryptoResult CBSAFECryptoRandom::Generate(CryptoItem* out) {
  if (!qx::IsUsable(out)) return CryptoResult::BadArgument;
  return WithGenerator([&](qx::RandomGenerator& generator) {
    return generator.Generate(qx::BytesOf(*out)) ? CryptoResult::Success : CryptoResult::Failure;
  });
}
