// Base64 in the standard alphabet, with "=" padding and no line breaks. Decoding passes over carriage
// returns, line feeds, spaces and tabs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/Bytes.h"
#include "base/Secret.h"

namespace qx {

// These two throw when memory runs out.
SecretString Base64Encode(ByteSpan bytes);
std::optional<SecretBytes> Base64Decode(std::string_view text);

}  // namespace qx

// These zero the whole output first and never throw. They return the number of characters (without the NUL,
// which must fit as well) or bytes written, or kCryptoBase64Failed.
inline constexpr std::int32_t kCryptoBase64Failed = -1;
std::int32_t CryptoBase64Encode(qx::ByteSpan bytes, std::span<char> out);
std::int32_t CryptoBase64Decode(std::string_view text, qx::MutableByteSpan out);
// Also passes over vertical tabs and form feeds, but wants room for as many bytes as characters remain.
std::int32_t CryptoBase64DecodeIgnoringSpace(std::string_view text, qx::MutableByteSpan out);

// A size that holds the encoding of `count` bytes and its NUL.
constexpr std::size_t CryptoBase64EncodedLength(std::size_t count) { return count / 3 * 4 + 5; }
