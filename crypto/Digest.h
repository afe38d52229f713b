// Digests of pieces laid end to end, as in Md5({AsBytes(secret), AsBytes(hostName)}). None of these allocates
// or throws. Most of what is digested here is secret, so the results wipe themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "base/Bytes.h"
#include "base/Secret.h"

namespace qx {

inline constexpr std::size_t kMd5Size = 16;
inline constexpr std::size_t kSha1Size = 20;
using Md5Digest = SecretArray<kMd5Size>;
using Sha1Digest = SecretArray<kSha1Size>;

Md5Digest Md5(std::initializer_list<ByteSpan> pieces);
Sha1Digest Sha1(std::initializer_list<ByteSpan> pieces);
Sha1Digest HmacSha1(ByteSpan key, ByteSpan message);

// Takes as long for a difference in the first byte as for one in the last. Only the sizes are not secret.
[[nodiscard]] bool EqualsInConstantTime(ByteSpan a, ByteSpan b);

}  // namespace qx

// The same for one piece, into 20 or 16 bytes of the caller's.
void CryptoDigestSHA1(const void* data, std::size_t count, std::uint8_t* out);
void CryptoDigestMD5(const void* data, std::size_t count, std::uint8_t* out);
void TeaDigestMD5(const void* data, std::size_t count, std::uint8_t* out);
