#pragma once

#include <nettle/md5.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha1.h>

#include "base/Secret.h"
#include "crypto/CryptoObjects.h"

// DigestFinal leaves the object ready for the next message, so only the first DigestInit has work to do.
class CBSAFECryptoHash final : public CCryptoHash {
 public:
  CryptoResult Init(CryptoHashAlg algorithm, CCryptoToken* context) override;
  bool IsSupported(CryptoHashAlg algorithm) const override { return algorithm <= CryptoHashAlg::Md5; }
  CryptoResult DigestInit() override;
  CryptoResult DigestUpdate(const CryptoItem* in) override;
  CryptoResult DigestKey(CCryptoKey* key) override;
  CryptoResult DigestFinal(CryptoItem* out) override;
  CryptoResult Digest(const CryptoItem* in, CryptoItem* out) override;

 private:
  struct State {
    union {
      sha1_ctx sha1;
      md5_ctx md5;
    };
  };

  const nettle_hash* hash_ = nullptr;
  qx::Wiped<State> state_;
  bool started_ = false;
};
