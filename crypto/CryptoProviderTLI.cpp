/*
 * Encrypts and decrypts buffers with TEA under a session key, and draws random bytes from a small
 * kept state. Encrypt and Decrypt both go through Admits, which weighs the key, the spoiled flag
 * and the arguments, and settles the length when it refuses. Seeding and drawing each rebuild a
 * generator from the kept state and store its new state back, so every use builds on the one
 * before. A failed draw sets the spoiled flag, which nothing here clears.
 */
#include <algorithm>
#include <limits>

#include "base/Secret.h"
#include "crypto/CryptoProviderTLI.h"
#include "crypto/RandomGenerator.h"
#include "crypto/Tea.h"

namespace {

constexpr int kTeaOverhead = 64;

}  // namespace

CCryptoProviderTLI::CCryptoProviderTLI(const unsigned char* key) {
  CCryptoProviderTLI::SetSessionKey(key, nullptr, 0, 0);
}

CCryptoProviderTLI::~CCryptoProviderTLI() {
  qx::Wipe(&hasKey_, sizeof hasKey_);
  qx::Wipe(teaKey_.data(), teaKey_.size());
  qx::Wipe(generatorState_.data(), generatorState_.size());
}

void CCryptoProviderTLI::SetSessionKey(const unsigned char* key, const unsigned char* /*iv*/, int /*keyBits*/,
                                       int /*direction*/) {
  // A null key leaves the old bytes in place but marks the cipher as keyed and unusable, so Admits
  // then reports length 0.
  if (key) std::copy_n(key, teaKey_.size(), teaKey_.begin());
  MarkKeyed(key != nullptr);
}

void CCryptoProviderTLI::GetSessionKey(unsigned char* out) const {
  if (out) std::ranges::copy(teaKey_, out);
}

void CCryptoProviderTLI::Encrypt(const unsigned char* in, int& length, unsigned char* out) {
  if (Admits(in, length, out)) TeaEncryptBuffer(in, length, teaKey_, out);
}

void CCryptoProviderTLI::Decrypt(const unsigned char* in, int& length, unsigned char* out) {
  if (Admits(in, length, out)) TeaDecryptBuffer(in, length, teaKey_, out);
}

int CCryptoProviderTLI::GetOutputLength(int length) const { return AddOverhead(length, kTeaOverhead); }

int CCryptoProviderTLI::GetDecryptedLength(int length) { return qx::TeaPaddedLength(length); }

void CCryptoProviderTLI::SetRandomSeed(unsigned char* seed, int count) {
  // The seed must be mixed in before the next line zeroes it.
  MixSeed(seed, count);
  if (seed && count > 0) qx::Wipe(seed, count);
}

bool CCryptoProviderTLI::GetRandomBytes(int count, unsigned char* out) {
  if (count == 0) return true;
  if (count < 0 || !out) return false;
  qx::RandomGenerator generator{qx::Sha1Digest(generatorState_)};
  const bool drawn = generator.Generate(qx::AsMutableBytes(out, count));
  // The state is stored even when the draw failed.
  generatorState_ = generator.State();
  if (!drawn) spoiled_ = true;
  return drawn;
}

void CCryptoProviderTLI::MixSeed(const unsigned char* seed, int count) {
  if (!seed || count <= 0) return;
  qx::RandomGenerator generator{qx::Sha1Digest(generatorState_)};
  generator.Seed(qx::AsBytes(seed, count));
  generatorState_ = generator.State();
}

void CCryptoProviderTLI::MarkKeyed(bool usable) {
  hasKey_ = true;
  keyUsable_ = usable;
}

bool CCryptoProviderTLI::Admits(const unsigned char* in, int& length, const unsigned char* out) const {
  // Without a key the length stays untouched. A spoiled cipher goes on to the lines below, so its
  // length becomes 0 even if it was never keyed.
  if (!hasKey_ && !spoiled_) return false;
  if (keyUsable_ && !spoiled_ && length >= 0 && (in || length == 0) && out) return true;
  length = 0;
  return false;
}

int CCryptoProviderTLI::AddOverhead(int length, int overhead) {
  // Comparing against the maximum less the overhead avoids signed overflow. With an overhead of
  // 64, 2147483583 is the longest input that gets a length, and one more gives -1.
  return length > std::numeric_limits<int>::max() - overhead ? -1 : length + overhead;
}
