/*
 * Computes MD5, SHA-1 and HMAC-SHA1 with Nettle, and compares digests in constant time. Each
 * digest function sets up a context on its stack, feeds it the non-empty pieces in order and
 * extracts the result. The Crypto and Tea functions at the end pass a single piece through the
 * same code and copy the digest to a plain pointer.
 */
#include "crypto/Digest.h"

#include <nettle/hmac.h>
#include <nettle/md5.h>
#include <nettle/memops.h>
#include <nettle/sha1.h>

#include <algorithm>

namespace qx {

// An empty span may hold a null pointer, which Nettle would hand on to memcpy: such pieces are left out.

Md5Digest Md5(std::initializer_list<ByteSpan> pieces) {
  // The context holds state derived from the input, which may be secret, so it gets the wiping
  // wrapper.
  Wiped<md5_ctx> context;
  md5_init(&context);
  for (const ByteSpan piece : pieces) {
    // Pieces are joined without separators or lengths: "ab" and "c" give the same digest as "a"
    // and "bc".
    if (!piece.empty()) md5_update(&context, piece.size(), piece.data());
  }
  Md5Digest digest;
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

Sha1Digest Sha1(std::initializer_list<ByteSpan> pieces) {
  Wiped<sha1_ctx> context;
  sha1_init(&context);
  for (const ByteSpan piece : pieces) {
    if (!piece.empty()) sha1_update(&context, piece.size(), piece.data());
  }
  Sha1Digest digest;
  sha1_digest(&context, digest.size(), digest.data());
  return digest;
}

Sha1Digest HmacSha1(ByteSpan key, ByteSpan message) {
  Wiped<hmac_sha1_ctx> context;
  hmac_sha1_set_key(&context, key.size(), key.data());
  if (!message.empty()) hmac_sha1_update(&context, message.size(), message.data());
  Sha1Digest digest;
  hmac_sha1_digest(&context, digest.size(), digest.data());
  return digest;
}

bool EqualsInConstantTime(ByteSpan a, ByteSpan b) {
  // The size test must come first, because memeql_sec reads a.size() bytes from both spans.
  return a.size() == b.size() && memeql_sec(a.data(), b.data(), a.size()) != 0;
}

}  // namespace qx

void CryptoDigestSHA1(const void* data, std::size_t count, std::uint8_t* out) {
  std::ranges::copy(qx::Sha1({qx::AsBytes(data, count)}), out);
}

void CryptoDigestMD5(const void* data, std::size_t count, std::uint8_t* out) {
  std::ranges::copy(qx::Md5({qx::AsBytes(data, count)}), out);
}

void TeaDigestMD5(const void* data, std::size_t count, std::uint8_t* out) {
  CryptoDigestMD5(data, count, out);
}
