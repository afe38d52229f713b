// What the writer and the reader of password-services messages share. All numbers are four big-endian bytes.
//
//   message   MD5 digest of the rest, version, kind, length of the whole, number of fields, the fields
//   field     id, length of the value, the value
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "base/Bytes.h"
#include "base/Secret.h"
#include "crypto/Digest.h"

namespace qx::passwordmsg {

inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kHeaderSize = kMd5Size + 4 * sizeof(std::uint32_t);
inline constexpr std::uint32_t kFieldHeaderSize = 2 * sizeof(std::uint32_t);

inline Md5Digest DigestOf(ByteSpan message) { return Md5({message.subspan(kMd5Size)}); }

// The exported classes hold plain pointers, so that their layout does not depend on a standard library.
// A buffer is zeroed beyond its content, and null when there is no memory.
inline unsigned char* NewBuffer(std::size_t size, ByteSpan content = {}) {
  auto* buffer = new (std::nothrow) unsigned char[size]();
  if (buffer) std::ranges::copy(content, buffer);
  return buffer;
}

inline void ReleaseBuffer(unsigned char*& buffer, std::size_t size) {
  if (buffer) Wipe(buffer, size);
  delete[] buffer;
  buffer = nullptr;
}

}  // namespace qx::passwordmsg
