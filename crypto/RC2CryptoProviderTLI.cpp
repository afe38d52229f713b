#include "crypto/RC2CryptoProviderTLI.h"

#include <algorithm>

#include "crypto/Rc2Cbc.h"

CRC2CryptoProviderTLI::CRC2CryptoProviderTLI() : cipher_(std::make_unique<qx::Rc2Cbc>()) {}

CRC2CryptoProviderTLI::CRC2CryptoProviderTLI(const unsigned char* key, const unsigned char* iv, int keyBits)
    : CRC2CryptoProviderTLI() {
  CRC2CryptoProviderTLI::SetSessionKey(key, iv, keyBits, 0);
}

CRC2CryptoProviderTLI::~CRC2CryptoProviderTLI() = default;

void CRC2CryptoProviderTLI::SetSessionKey(const unsigned char* key, const unsigned char* iv, int keyBits,
                                          int /*direction*/) {
  const bool usable = key && iv && keyBits > 0 && keyBits <= qx::Rc2Cbc::kMaxEffectiveBits;
  MarkKeyed(usable);
  if (!usable) return;
  std::copy_n(key, key_.size(), key_.begin());
  std::copy_n(iv, iv_.size(), iv_.begin());
  cipher_->SetKey(key_, keyBits);
}

void CRC2CryptoProviderTLI::GetSessionKey(unsigned char* out) const {
  if (HasKey() && out) std::ranges::copy(key_, out);
}

void CRC2CryptoProviderTLI::Encrypt(const unsigned char* in, int& length, unsigned char* out) {
  if (!Admits(in, length, out)) return;
  if (GetOutputLength(length) < 0) {
    length = 0;
    return;
  }
  const qx::MutableByteSpan buffer(out, qx::PaddedSize(length));
  if (in != out) std::copy_n(in, length, out);
  cipher_->EncryptMessage(iv_, buffer, length);
  length = static_cast<int>(buffer.size());
}

void CRC2CryptoProviderTLI::Decrypt(const unsigned char* in, int& length, unsigned char* out) {
  if (!Admits(in, length, out)) return;
  const qx::MutableByteSpan buffer(out, length);
  if (in != out) std::copy_n(in, length, out);
  const auto size = cipher_->DecryptMessage(iv_, buffer);
  if (!size) qx::Wipe(buffer.data(), buffer.size());
  length = static_cast<int>(size.value_or(0));
}

int CRC2CryptoProviderTLI::GetOutputLength(int length) const {
  return AddOverhead(std::max(length, 0), qx::kCipherBlockSize);
}

void CRC2CryptoProviderTLI::SetRandomSeed(unsigned char* seed, int count) { MixSeed(seed, count); }
