// For crypto/ only: this header brings in Nettle's.
#pragma once

#include <nettle/arctwo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/Bytes.h"
#include "base/Secret.h"
#include "crypto/BlockPadding.h"

namespace qx {

// RC2 in CBC mode. Nothing here allocates.
class Rc2Cbc {
 public:
  static constexpr int kMaxEffectiveBits = 1024;
  using Iv = std::span<const std::uint8_t, kCipherBlockSize>;
  using Chain = std::span<std::uint8_t, kCipherBlockSize>;

  // The key has 1 to 128 bytes and 1 to 1024 effective bits: Nettle aborts on anything else.
  void SetKey(ByteSpan key, int effectiveBits);

  // Whole blocks, in place. `chain` is the IV on entry and the last cipher block on return.
  void EncryptBlocks(Chain chain, MutableByteSpan blocks) const;
  void DecryptBlocks(Chain chain, MutableByteSpan blocks) const;

  // One padded message, in place. To encrypt, `buffer` has PaddedSize(size) bytes and starts with the
  // message. Decrypting gives the message's size, or nothing for bad padding or bytes that are no whole
  // blocks.
  void EncryptMessage(Iv iv, MutableByteSpan buffer, std::size_t size) const;
  std::optional<std::size_t> DecryptMessage(Iv iv, MutableByteSpan buffer) const;

 private:
  Wiped<arctwo_ctx> schedule_;
};

}  // namespace qx
