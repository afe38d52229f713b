#pragma once

#include "base/Bytes.h"
#include "crypto/Digest.h"

namespace qx {

// The generator of FIPS 186-2, with 20 fresh bytes of the system's entropy as the XSEED of every 20 bytes it
// gives. It therefore needs no seed, and a forked process does not repeat its parent:
// RandomGenerator().Generate(nonce) is sound. Serves one thread at a time.
class RandomGenerator {
 public:
  RandomGenerator() = default;
  explicit RandomGenerator(const Sha1Digest& xkey) : xkey_(xkey) {}

  // Mixes the bytes in: XKEY becomes SHA-1(XKEY, seed).
  void Seed(ByteSpan seed);
  // False, with `out` zeroed, when the system has no entropy to give.
  [[nodiscard]] bool Generate(MutableByteSpan out);

  const Sha1Digest& State() const { return xkey_; }

 private:
  Sha1Digest xkey_;
};

}  // namespace qx
