#include "crypto/Rc2Cbc.h"

#include <nettle/cbc.h>

#include <algorithm>

namespace qx {
namespace {

// Nettle's RC2 only reads its key schedule, yet does not declare it const as its CBC mode wants.
template <auto Crypt>
void AsCipherFunction(const void* schedule, std::size_t size, std::uint8_t* out, const std::uint8_t* in) {
  Crypt(static_cast<arctwo_ctx*>(const_cast<void*>(schedule)), size, out, in);
}

SecretArray<kCipherBlockSize> CopyOf(Rc2Cbc::Iv iv) {
  SecretArray<kCipherBlockSize> chain;
  std::ranges::copy(iv, chain.begin());
  return chain;
}

}  // namespace

void Rc2Cbc::SetKey(ByteSpan key, int effectiveBits) {
  arctwo_set_key_ekb(&schedule_, key.size(), key.data(), effectiveBits);
}

void Rc2Cbc::EncryptBlocks(Chain chain, MutableByteSpan blocks) const {
  cbc_encrypt(&schedule_, AsCipherFunction<arctwo_encrypt>, kCipherBlockSize, chain.data(), blocks.size(),
              blocks.data(), blocks.data());
}

void Rc2Cbc::DecryptBlocks(Chain chain, MutableByteSpan blocks) const {
  cbc_decrypt(&schedule_, AsCipherFunction<arctwo_decrypt>, kCipherBlockSize, chain.data(), blocks.size(),
              blocks.data(), blocks.data());
}

void Rc2Cbc::EncryptMessage(Iv iv, MutableByteSpan buffer, std::size_t size) const {
  auto chain = CopyOf(iv);
  WritePadding(buffer, size);
  EncryptBlocks(chain, buffer);
}

std::optional<std::size_t> Rc2Cbc::DecryptMessage(Iv iv, MutableByteSpan buffer) const {
  if (buffer.empty() || buffer.size() % kCipherBlockSize != 0) return std::nullopt;
  auto chain = CopyOf(iv);
  DecryptBlocks(chain, buffer);
  return UnpaddedSize(buffer);
}

}  // namespace qx
