#pragma once

#include <memory>

#include "base/Mutex.h"
#include "crypto/CryptoObjects.h"
#include "crypto/RandomGenerator.h"

// The default provider: keys, ciphers, digests and generators in software. It has no tokens.
class CBSAFECryptoProvider final : public CCryptoProvider {
 public:
  // The shared generator, locked for as long as this exists.
  class SharedRandom {
   public:
    SharedRandom(qx::Mutex& mutex, qx::RandomGenerator& generator) QX_UNCHECKED_LOCKING
        : lock_(mutex),
          generator_(generator) {}
    qx::RandomGenerator* operator->() const { return &generator_; }
    qx::RandomGenerator& operator*() const { return generator_; }

   private:
    CQxAutoLock lock_;
    qx::RandomGenerator& generator_;
  };

  // This module's provider, destroyed at unload. Whoever publishes it stamps it and calls Init.
  static CBSAFECryptoProvider& GetInstance();
  // The toolkit provider that an object is stamped with, or null.
  static CBSAFECryptoProvider* Of(const CCryptoObject& object);

  // The argument must be null.
  CryptoResult Init(const void* argument) override;
  CryptoResult Uninit() override { return CryptoResult::Success; }
  std::unique_ptr<CCryptoObject> CreateObject(CryptoObjectType type) override;
  bool IsTokenProvider() const override { return false; }
  // CreateObject's work, for a caller that must tell a lack of memory apart: it throws std::bad_alloc.
  static std::unique_ptr<CCryptoObject> MakeObject(CryptoObjectType type);

  SharedRandom LockSharedRandom() QX_UNCHECKED_LOCKING { return {mutex_, sharedRandom_}; }

 private:
  qx::Mutex mutex_;  // No other lock is taken while it is held.
  qx::RandomGenerator sharedRandom_ QX_GUARDED_BY(mutex_);
};
