#include "crypto/Base64.h"

#include <nettle/base64.h>

#include <algorithm>
#include <limits>

#include "base/Text.h"

namespace {

constexpr std::size_t kMaxResult = std::numeric_limits<std::int32_t>::max();
constexpr unsigned kMaxPadding = 2;

// Nettle passes over all white space by itself; the strict form must keep these two from it.
constexpr std::string_view kRareWhiteSpace = "\v\f";

bool HasRareWhiteSpace(std::string_view text) {
  return std::ranges::any_of(kRareWhiteSpace, [&](char c) { return text.find(c) != std::string_view::npos; });
}

std::optional<std::size_t> DecodeInto(std::string_view text, qx::MutableByteSpan out) {
  qx::Wiped<base64_decode_ctx> context;
  base64_decode_init(&context);
  std::size_t size = 0;
  for (const char c : text) {
    std::uint8_t byte = 0;
    const int produced = base64_decode_single(&context, &byte, c);
    if (produced == 0) continue;
    if (produced < 0 || size == out.size()) return std::nullopt;
    out[size++] = byte;
  }
  if (!base64_decode_final(&context) || context.padding > kMaxPadding) return std::nullopt;
  return size;
}

std::int32_t Refuse(qx::MutableByteSpan out) {
  std::ranges::fill(out, 0);
  return kCryptoBase64Failed;
}

std::int32_t DecodeOrRefuse(std::string_view text, qx::MutableByteSpan out) {
  std::ranges::fill(out, 0);
  const auto size = DecodeInto(text, out);
  return size && *size <= kMaxResult ? static_cast<std::int32_t>(*size) : Refuse(out);
}

}  // namespace

namespace qx {

SecretString Base64Encode(ByteSpan bytes) {
  SecretString text(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
  if (!bytes.empty()) base64_encode_raw(text.data(), bytes.size(), bytes.data());
  return text;
}

std::optional<SecretBytes> Base64Decode(std::string_view text) {
  if (HasRareWhiteSpace(text)) return std::nullopt;
  SecretBytes bytes(BASE64_DECODE_LENGTH(text.size()));
  const auto size = DecodeInto(text, bytes);
  if (!size) return std::nullopt;
  bytes.resize(*size);
  return bytes;
}

}  // namespace qx

std::int32_t CryptoBase64Encode(qx::ByteSpan bytes, std::span<char> out) {
  std::ranges::fill(out, '\0');
  const std::size_t length = BASE64_ENCODE_RAW_LENGTH(bytes.size());
  if (length >= out.size() || length > kMaxResult) return kCryptoBase64Failed;
  if (!bytes.empty()) base64_encode_raw(out.data(), bytes.size(), bytes.data());
  return static_cast<std::int32_t>(length);
}

std::int32_t CryptoBase64Decode(std::string_view text, qx::MutableByteSpan out) {
  return HasRareWhiteSpace(text) ? Refuse(out) : DecodeOrRefuse(text, out);
}

std::int32_t CryptoBase64DecodeIgnoringSpace(std::string_view text, qx::MutableByteSpan out) {
  const std::size_t remaining =
      std::ranges::count_if(text, [](char c) { return qx::kWhiteSpace.find(c) == std::string_view::npos; });
  return remaining > out.size() ? Refuse(out) : DecodeOrRefuse(text, out);
}
