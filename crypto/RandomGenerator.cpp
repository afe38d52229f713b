#include "crypto/RandomGenerator.h"

#include <nettle/sha1.h>

#include <algorithm>
#include <climits>

#include "platform/Entropy.h"

namespace qx {
namespace {

// a + b + carry, as big-endian numbers modulo 2^160.
Sha1Digest Sum(const Sha1Digest& a, const Sha1Digest& b, unsigned carry) {
  Sha1Digest sum;
  for (std::size_t i = sum.size(); i-- > 0; carry >>= CHAR_BIT) {
    carry += a[i] + b[i];
    sum[i] = static_cast<std::uint8_t>(carry);
  }
  return sum;
}

// The standard's function G: one SHA-1 compression of the value, filled up with zeros instead of padding.
Sha1Digest OneWay(const Sha1Digest& xval) {
  SecretArray<SHA1_BLOCK_SIZE> block;
  std::ranges::copy(xval, block.begin());
  Wiped<sha1_ctx> context;
  sha1_init(&context);
  nettle_sha1_compress(context.state, block.data());

  Sha1Digest result;
  ByteWriter writer(result);
  for (const std::uint32_t word : context.state) writer.WriteU32(word);
  return result;
}

}  // namespace

void RandomGenerator::Seed(ByteSpan seed) { xkey_ = Sha1({xkey_, seed}); }

bool RandomGenerator::Generate(MutableByteSpan out) {
  for (std::size_t done = 0; done < out.size(); done += kSha1Size) {
    Sha1Digest xseed;
    if (!platform::ReadEntropy(xseed)) {
      Wipe(out.data(), out.size());
      return false;
    }
    const Sha1Digest x = OneWay(Sum(xkey_, xseed, 0));
    xkey_ = Sum(xkey_, x, 1);
    std::copy_n(x.begin(), std::min(kSha1Size, out.size() - done), &out[done]);
  }
  return true;
}

}  // namespace qx
