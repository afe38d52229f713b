/*
 * Runs RC2, triple DES or RC4 over a message that arrives in pieces. SetKey picks the cipher by
 * the alternative it puts in schedule_, Start sets the chaining value, Update turns out whole
 * blocks and keeps the remainder in held_, and Final deals with that remainder and the padding.
 * Each message needs its own Start, since Final leaves the state as it was.
 */
#include "crypto/toolkit/CipherStream.h"

#include <nettle/cbc.h>

#include <algorithm>
#include <cstring>

namespace qx {
namespace {

constexpr int kRc2EffectiveBits = 192;

// Nettle's CBC functions pass the schedule as a const void pointer. Calling a des3 function
// through a cast pointer would be undefined, so this wrapper converts the argument instead.
template <auto Crypt>
void AsCipherFunction(const void* schedule, std::size_t size, std::uint8_t* out, const std::uint8_t* in) {
  Crypt(static_cast<const des3_ctx*>(schedule), size, out, in);
}

}  // namespace

ToolkitStatus CipherStream::SetKey(CryptoCipherAlg algorithm, ByteSpan key) {
  if (key.empty()) return ToolkitStatus::Failed;
  if (algorithm == CryptoCipherAlg::Rc2Cbc) {
    schedule_.emplace<Rc2Cbc>().SetKey(key, kRc2EffectiveBits);
  } else if (algorithm == CryptoCipherAlg::Rc4) {
    arcfour_set_key(&schedule_.emplace<Rc4>(), key.size(), key.data());
  } else {
    // Built aside because des3_set_key also returns 0 for a weak key, and the schedule in use must
    // survive that.
    Des3 schedule;
    if (key.size() != DES3_KEY_SIZE || !des3_set_key(&schedule, key.data())) return ToolkitStatus::Failed;
    schedule_ = schedule;
  }
  return ToolkitStatus::Ok;
}

void CipherStream::Start(ByteSpan iv) {
  // For RC4 this copies nothing, and the keystream runs on from where it was until SetKey is
  // called again.
  std::ranges::copy(iv, chain_.begin());
  heldSize_ = 0;
}

ToolkitStatus CipherStream::Update(ByteSpan in, MutableByteSpan& out) {
  const std::size_t total = heldSize_ + in.size();
  const std::size_t holdBack = SizeToHoldBack(total);
  if (total - holdBack > out.size()) return ToolkitStatus::OutputLength;
  out = out.first(total - holdBack);

  if (out.empty()) {
    std::ranges::copy(in, held_.begin() + heldSize_);
  } else if (Rc4* rc4 = std::get_if<Rc4>(&schedule_)) {
    arcfour_crypt(rc4, in.size(), out.data(), in.data());
  } else {
    // The output may be the input, so the end of that is saved first and the rest moved before anything else.
    Block next;
    std::ranges::copy(in.last(holdBack), next.begin());
    std::memmove(out.data() + heldSize_, in.data(), in.size() - holdBack);
    std::copy_n(held_.begin(), heldSize_, out.begin());
    CryptBlocks(chain_, out);
    held_ = next;
  }
  heldSize_ = holdBack;
  return ToolkitStatus::Ok;
}

ToolkitStatus CipherStream::Final(MutableByteSpan& out) {
  // Working on copies lets a caller repeat the call with a larger buffer after OutputLength.
  Block last = held_;
  Block chain = chain_;
  std::optional<std::size_t> size = last.size();
  if (std::holds_alternative<Rc4>(schedule_)) {
    size = 0;
  } else if (direction_ == Direction::Encrypt) {
    WritePadding(last, heldSize_);
    CryptBlocks(chain, last);
  } else {
    // Holds only when the ciphertext was a non-empty multiple of the block size.
    if (heldSize_ != kCipherBlockSize) return ToolkitStatus::InputLength;
    CryptBlocks(chain, last);
    size = UnpaddedSize(last);
  }
  if (!size) return ToolkitStatus::Failed;
  if (*size > out.size()) return ToolkitStatus::OutputLength;
  out = out.first(*size);
  std::copy_n(last.begin(), *size, out.begin());
  return ToolkitStatus::Ok;
}

// With 8-byte blocks and a total of 16, encryption holds back 0 and decryption (16 - 1) % 8 + 1 =
// 8.
std::size_t CipherStream::SizeToHoldBack(std::size_t total) const {
  if (total == 0 || std::holds_alternative<Rc4>(schedule_)) return 0;
  // Any whole block that is being decrypted may turn out to be the one with the padding.
  return direction_ == Direction::Encrypt ? total % kCipherBlockSize : (total - 1) % kCipherBlockSize + 1;
}

void CipherStream::CryptBlocks(Block& chain, MutableByteSpan blocks) const {
  const bool encrypt = direction_ == Direction::Encrypt;
  if (const Rc2Cbc* rc2 = std::get_if<Rc2Cbc>(&schedule_)) {
    encrypt ? rc2->EncryptBlocks(chain, blocks) : rc2->DecryptBlocks(chain, blocks);
  } else if (const des3_ctx* des3 = std::get_if<Des3>(&schedule_)) {
    const auto mode = encrypt ? cbc_encrypt : cbc_decrypt;
    const auto cipher = encrypt ? &AsCipherFunction<des3_encrypt> : &AsCipherFunction<des3_decrypt>;
    mode(des3, cipher, kCipherBlockSize, chain.data(), blocks.size(), blocks.data(), blocks.data());
  }
}

}  // namespace qx
