#include "crypto/Tea.h"

#include <nettle/base16.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "base/Bytes.h"
#include "base/Secret.h"
#include "base/Text.h"

namespace {

using qx::kTeaBlockSize;
using qx::TeaBlock;

constexpr std::uint32_t kRounds = 32;
constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr int kHexBase = 16;
constexpr std::size_t kDigitsPerWord = 8;
constexpr std::size_t kDigitsPerBlock = 16;

using BlockBytes = qx::SecretArray<kTeaBlockSize>;

std::uint32_t Mix(std::uint32_t word, std::uint32_t sum, std::uint32_t keyA, std::uint32_t keyB) {
  return ((word << 4) + keyA) ^ (word + sum) ^ ((word >> 5) + keyB);
}

// The key, as it changes from one block of a message to the next.
class FeedbackKey {
 public:
  explicit FeedbackKey(qx::TeaKey key) {
    qx::ByteReader reader(key);
    for (std::uint32_t& word : words_) word = reader.ReadU32().value_or(0);
  }

  TeaBlock Encrypt(TeaBlock block) {
    TeaEncryptBlock(block, words_);
    FeedBack(block);
    return block;
  }

  TeaBlock Decrypt(TeaBlock encrypted) {
    TeaBlock block = encrypted;
    TeaDecryptBlock(block, words_);
    FeedBack(encrypted);
    return block;
  }

 private:
  void FeedBack(const TeaBlock& encrypted) {
    words_[0] = encrypted[0];
    words_[2] = encrypted[1];
  }

  qx::Wiped<qx::TeaKeyWords> words_;
};

// The first block of the bytes, filled up with zeros.
TeaBlock FirstBlock(qx::ByteSpan bytes) {
  BlockBytes padded;
  std::copy_n(bytes.begin(), std::min(bytes.size(), kTeaBlockSize), padded.begin());
  qx::ByteReader reader(padded);
  return {reader.ReadU32().value_or(0), reader.ReadU32().value_or(0)};
}

BlockBytes BytesOf(const TeaBlock& block) {
  BlockBytes bytes;
  qx::ByteWriter(bytes).WriteU32(block[0]).WriteU32(block[1]);
  return bytes;
}

// Digits that are missing count as 0.
std::uint32_t WordAt(std::string_view digits, std::size_t at) {
  digits = digits.substr(std::min(at, digits.size()), kDigitsPerWord);
  std::uint32_t word = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), word, kHexBase);
  return word;
}

std::int32_t Transform(TeaBlock (FeedbackKey::*step)(TeaBlock), const std::uint8_t* in, std::int32_t length,
                       qx::TeaKey key, std::uint8_t* out) {
  const std::int32_t padded = qx::TeaPaddedLength(length);
  if (padded <= 0) return 0;
  const qx::ByteSpan input = qx::AsBytes(in, length);
  FeedbackKey chain(key);
  for (std::size_t at = 0; at < input.size(); at += kTeaBlockSize) {
    std::ranges::copy(BytesOf((chain.*step)(FirstBlock(input.subspan(at)))), out + at);
  }
  return padded;
}

}  // namespace

std::int32_t qx::TeaPaddedLength(std::int32_t length) {
  const std::size_t padded = (std::max(length, 0) + kTeaBlockSize - 1) / kTeaBlockSize * kTeaBlockSize;
  return padded > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(padded);
}

void TeaEncryptBlock(TeaBlock& block, const qx::TeaKeyWords& key) {
  auto [y, z] = block;
  for (std::uint32_t round = 1; round <= kRounds; ++round) {
    y += Mix(z, round * kDelta, key[0], key[1]);
    z += Mix(y, round * kDelta, key[2], key[3]);
  }
  block = {y, z};
}

void TeaDecryptBlock(TeaBlock& block, const qx::TeaKeyWords& key) {
  auto [y, z] = block;
  for (std::uint32_t round = kRounds; round > 0; --round) {
    z -= Mix(y, round * kDelta, key[2], key[3]);
    y -= Mix(z, round * kDelta, key[0], key[1]);
  }
  block = {y, z};
}

std::int32_t TeaEncryptBuffer(const std::uint8_t* in, std::int32_t& length, qx::TeaKey key,
                              std::uint8_t* out) {
  length = Transform(&FeedbackKey::Encrypt, in, length, key, out);
  return length;
}

std::int32_t TeaDecryptBuffer(const std::uint8_t* in, std::int32_t& length, qx::TeaKey key,
                              std::uint8_t* out) {
  length = Transform(&FeedbackKey::Decrypt, in, length, key, out);
  return length;
}

bool TeaEncryptHexString(std::string_view text, std::span<char> out, qx::TeaKey key) {
  std::ranges::fill(out, '\0');
  const std::size_t blocks = (text.size() + kTeaBlockSize - 1) / kTeaBlockSize;
  if (blocks * kDigitsPerBlock >= out.size()) return false;
  FeedbackKey chain(key);
  for (std::size_t i = 0; i < blocks; ++i) {
    const BlockBytes block = BytesOf(chain.Encrypt(FirstBlock(qx::AsBytes(text.substr(i * kTeaBlockSize)))));
    base16_encode_update(&out[i * kDigitsPerBlock], block.size(), block.data());
  }
  return true;
}

bool TeaDecryptHexString(std::string_view digits, std::span<char> out, qx::TeaKey key) {
  std::ranges::fill(out, '\0');
  qx::ByteWriter writer(qx::AsMutableBytes(out.data(), out.size()));
  FeedbackKey chain(key);
  for (std::size_t at = 0; at < digits.size(); at += kDigitsPerBlock) {
    const BlockBytes block =
        BytesOf(chain.Decrypt({WordAt(digits, at), WordAt(digits, at + kDigitsPerWord)}));
    const std::string_view piece = qx::UpToNul(qx::AsText(block));
    writer.Write(qx::AsBytes(piece));
    if (piece.size() < block.size()) break;
  }
  if (writer.WriteU8(0).Ok()) return true;
  std::ranges::fill(out, '\0');
  return false;
}

std::size_t TeaStrLen(const char* text) { return std::strlen(text); }

char* TeaStrCopy(char* out, const char* text) {
  std::copy_n(text, TeaStrLen(text) + 1, out);
  return out;
}

int TeaStrCompare(const char* a, const char* b) { return std::clamp(std::strcmp(a, b), -1, 1); }
