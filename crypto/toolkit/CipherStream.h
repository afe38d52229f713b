#pragma once

#include <nettle/arcfour.h>
#include <nettle/des.h>

#include <cstddef>
#include <variant>

#include "base/Bytes.h"
#include "base/Secret.h"
#include "crypto/BlockPadding.h"
#include "crypto/CryptoObjects.h"
#include "crypto/Rc2Cbc.h"
#include "crypto/toolkit/ToolkitStatus.h"

namespace qx {

// One direction of a toolkit cipher: takes a message in pieces of any size. A step that fails changes
// nothing.
class CipherStream {
 public:
  enum class Direction { Encrypt, Decrypt };

  explicit CipherStream(Direction direction) : direction_(direction) {}

  bool IsKeyed() const { return !std::holds_alternative<std::monostate>(schedule_); }
  ToolkitStatus SetKey(CryptoCipherAlg algorithm, ByteSpan key);

  // `iv` has 8 bytes for a block cipher and none for RC4.
  void Start(ByteSpan iv);
  // Both narrow `out` to the bytes produced. It starts where `in` does, or does not overlap it.
  ToolkitStatus Update(ByteSpan in, MutableByteSpan& out);
  ToolkitStatus Final(MutableByteSpan& out);

 private:
  using Block = SecretArray<kCipherBlockSize>;
  using Rc4 = Wiped<arcfour_ctx>;
  using Des3 = Wiped<des3_ctx>;

  std::size_t SizeToHoldBack(std::size_t total) const;
  void CryptBlocks(Block& chain, MutableByteSpan blocks) const;

  Direction direction_;
  std::variant<std::monostate, Rc2Cbc, Rc4, Des3> schedule_;
  Block chain_;
  Block held_;  // input that waits for the rest of its block, or to be known as the last
  std::size_t heldSize_ = 0;
};

}  // namespace qx
