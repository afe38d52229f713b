#include "crypto/RC4CryptoProviderTLI.h"

#include <nettle/arcfour.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

#include "base/Secret.h"
#include "crypto/Digest.h"

namespace {

constexpr int kCheckSize = qx::kSha1Size;
constexpr int kMaxKeySize = CRC4CryptoProviderTLI::kKeyMaterialSize / 2;
constexpr int kTooLong = std::numeric_limits<int>::max() - kCheckSize + 1;

}  // namespace

struct CRC4CryptoProviderTLI::Streams {
  qx::Wiped<arcfour_ctx> sending;
  qx::Wiped<arcfour_ctx> receiving;
  qx::SecretArray<kCheckValueSize> checkValue;
};

CRC4CryptoProviderTLI::CRC4CryptoProviderTLI() : streams_(std::make_unique<Streams>()) {}

CRC4CryptoProviderTLI::~CRC4CryptoProviderTLI() = default;

void CRC4CryptoProviderTLI::SetSessionKey(const unsigned char* key, const unsigned char* iv, int keyBits,
                                          int direction) {
  const int keySize = keyBits / CHAR_BIT;
  const bool usable = key && iv && keySize > 0 && keySize <= kMaxKeySize;
  MarkKeyed(usable);
  if (!usable) return;
  const unsigned char* const agentKey = key;
  const unsigned char* const serverKey = key + kMaxKeySize;
  arcfour_set_key(&streams_->sending, keySize, direction != 0 ? agentKey : serverKey);
  arcfour_set_key(&streams_->receiving, keySize, direction != 0 ? serverKey : agentKey);
  std::copy_n(iv, kCheckValueSize, streams_->checkValue.begin());
}

void CRC4CryptoProviderTLI::Encrypt(const unsigned char* in, int& length, unsigned char* out) {
  if (!Admits(in, length, out) || length >= kTooLong) {
    length = 0;
    return;
  }
  const qx::Sha1Digest check = qx::Sha1({streams_->checkValue, qx::AsBytes(in, length)});
  unsigned char* const body = out + kCheckSize;
  if (in == out) {
    std::memmove(body, in, length);
    in = body;
  }
  arcfour_crypt(&streams_->sending, kCheckSize, out, check.data());
  arcfour_crypt(&streams_->sending, length, body, in);
  length += kCheckSize;
}

void CRC4CryptoProviderTLI::Decrypt(const unsigned char* in, int& length, unsigned char* out) {
  if (!Admits(in, length, out)) return;
  if (length < kCheckSize) {
    length = 0;
    return;
  }
  length -= kCheckSize;
  qx::Sha1Digest check;
  arcfour_crypt(&streams_->receiving, kCheckSize, check.data(), in);
  const unsigned char* body = in + kCheckSize;
  if (in == out) {
    // Nettle works in place, but not on areas that merely overlap.
    std::memmove(out, body, length);
    body = out;
  }
  arcfour_crypt(&streams_->receiving, length, out, body);
  if (qx::EqualsInConstantTime(check, qx::Sha1({streams_->checkValue, qx::AsBytes(out, length)}))) return;
  qx::Wipe(out, length);
  length = 0;
}

int CRC4CryptoProviderTLI::GetOutputLength(int length) const {
  return AddOverhead(std::max(length, 0), kCheckSize);
}

void CRC4CryptoProviderTLI::SetRandomSeed(unsigned char* seed, int count) { MixSeed(seed, count); }
