#include "tli/QxRadius.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/Text.h"
#include "crypto/Digest.h"

namespace {

using qx::ByteSpan;
using qx::kRadiusBlockSize;
using qx::MutableByteSpan;
using Secret = std::optional<std::string_view>;

constexpr std::size_t kIdentifierOffset = 1;
constexpr std::size_t kLengthOffset = 2;
constexpr std::size_t kAuthenticatorOffset = 4;
constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kLongestPacket = std::numeric_limits<std::uint16_t>::max();

constexpr std::size_t kAttributeHeaderSize = 2;
constexpr std::size_t kLongestValue = 253;
constexpr std::size_t kLongestHiddenValue = 240;
constexpr std::size_t kLongestToHide = 256;

constexpr std::uint8_t kVendorSpecific = 26;
constexpr std::size_t kVendorHeaderSize = 6;

constexpr std::size_t Padded(std::size_t length) {
  return (length + kRadiusBlockSize - 1) / kRadiusBlockSize * kRadiusBlockSize;
}

enum class Way { Hide, Unhide };

// Each block is masked with a digest of the secret and the hidden block before it.
void MaskBlocks(Way way, MutableByteSpan rest, QxRadiusAuthenticator authenticator, std::string_view secret) {
  std::array<std::uint8_t, kRadiusBlockSize> chain{};
  std::ranges::copy(authenticator, chain.begin());
  while (!rest.empty()) {
    const qx::Md5Digest mask = qx::Md5({qx::AsBytes(qx::UpToNul(secret)), chain});
    const MutableByteSpan block = rest.first(std::min(rest.size(), kRadiusBlockSize));
    if (way == Way::Unhide) std::ranges::copy(block, chain.begin());
    for (std::size_t i = 0; i < block.size(); ++i) block[i] ^= mask[i];
    if (way == Way::Hide) std::ranges::copy(block, chain.begin());
    rest = rest.subspan(block.size());
  }
}

std::size_t LongestPiece(const Secret& secret) { return secret ? kLongestHiddenValue : kLongestValue; }

// Hidden pieces are whole blocks, so only the last one is padded.
bool HasRoomFor(ByteSpan packet, std::size_t valueLength, const Secret& secret) {
  const std::size_t pieces = valueLength == 0 ? 1 : (valueLength - 1) / LongestPiece(secret) + 1;
  const std::size_t added = pieces * kAttributeHeaderSize + (secret ? Padded(valueLength) : valueLength);
  const std::size_t length = QxRadius_GetLength(packet);
  return length >= kHeaderSize && length + added <= std::min(packet.size(), kLongestPacket);
}

qx::ByteReader ReaderAt(ByteSpan bytes, std::size_t offset) {
  return qx::ByteReader(bytes.subspan(std::min(offset, bytes.size())));
}

// The attributes, as far as both the length field and the buffer reach.
qx::ByteReader AttributesOf(ByteSpan packet) {
  return ReaderAt(packet.first(std::min<std::size_t>(QxRadius_GetLength(packet), packet.size())),
                  kHeaderSize);
}

// Empty at the end, and at an attribute whose length is too small or reaches beyond the end.
ByteSpan NextAttribute(qx::ByteReader& attributes) {
  const std::size_t length = ReaderAt(attributes.Rest(), 1).ReadU8().value_or(0);
  if (length < kAttributeHeaderSize) return {};
  return attributes.Read(length).value_or(ByteSpan());
}

ByteSpan LookThroughVendor(ByteSpan attribute) {
  if (attribute.empty() || attribute.front() != kVendorSpecific) return attribute;
  qx::ByteReader contents = ReaderAt(attribute, kVendorHeaderSize);
  const ByteSpan inner = NextAttribute(contents);
  return !inner.empty() && contents.Remaining() == 0 ? inner : attribute;
}

}  // namespace

bool QxRadius_HideAttribute(MutableByteSpan buffer, std::size_t length, QxRadiusAuthenticator authenticator,
                            std::string_view secret) {
  if (length > kLongestToHide || Padded(length) > buffer.size()) return false;
  const MutableByteSpan value = buffer.first(Padded(length));
  std::ranges::fill(value.subspan(length), std::uint8_t{0});
  MaskBlocks(Way::Hide, value, authenticator, secret);
  return true;
}

void QxRadius_UnhideAttribute(MutableByteSpan value, QxRadiusAuthenticator authenticator,
                              std::string_view secret) {
  MaskBlocks(Way::Unhide, value, authenticator, secret);
}

QxRadiusResult QxRadius_InitPacket(QxRadiusPacket packet, std::uint8_t code, std::uint8_t identifier,
                                   QxRadiusAuthenticator authenticator) {
  if (packet.size() < kHeaderSize) return QxRadiusResult::DoesNotFit;
  qx::ByteWriter(packet).WriteU8(code).WriteU8(identifier).WriteU16(kHeaderSize).Write(authenticator);
  return QxRadiusResult::Success;
}

QxRadiusResult QxRadius_AddAttribute(QxRadiusPacket packet, std::uint8_t type, ByteSpan value,
                                     Secret secret) {
  if (value.size() > LongestPiece(secret) || !HasRoomFor(packet, value.size(), secret)) {
    return QxRadiusResult::DoesNotFit;
  }
  const std::size_t start = QxRadius_GetLength(packet);
  const std::size_t length = kAttributeHeaderSize + (secret ? Padded(value.size()) : value.size());
  const MutableByteSpan attribute = packet.subspan(start, length);
  qx::ByteWriter(attribute).WriteU8(type).WriteU8(static_cast<std::uint8_t>(length)).Write(value);
  if (secret) {
    const auto authenticator = packet.subspan<kAuthenticatorOffset, kRadiusBlockSize>();
    QxRadius_HideAttribute(attribute.subspan(kAttributeHeaderSize), value.size(), authenticator, *secret);
  }
  qx::ByteWriter(packet.subspan(kLengthOffset)).WriteU16(static_cast<std::uint16_t>(start + length));
  return QxRadiusResult::Success;
}

QxRadiusResult QxRadius_AddLongAttribute(QxRadiusPacket packet, std::uint8_t type, ByteSpan value,
                                         Secret secret) {
  // With room for all the pieces, none of them can fail.
  if (!HasRoomFor(packet, value.size(), secret)) return QxRadiusResult::DoesNotFit;
  do {
    const ByteSpan piece = value.first(std::min(value.size(), LongestPiece(secret)));
    QxRadius_AddAttribute(packet, type, piece, secret);
    value = value.subspan(piece.size());
  } while (!value.empty());
  return QxRadiusResult::Success;
}

std::uint8_t QxRadius_GetCode(ByteSpan packet) { return qx::ByteReader(packet).ReadU8().value_or(0); }

std::uint8_t QxRadius_GetIdentifier(ByteSpan packet) {
  return ReaderAt(packet, kIdentifierOffset).ReadU8().value_or(0);
}

std::uint16_t QxRadius_GetLength(ByteSpan packet) {
  return ReaderAt(packet, kLengthOffset).ReadU16().value_or(0);
}

bool QxRadius_IsValid(ByteSpan packet) {
  const std::size_t length = QxRadius_GetLength(packet);
  if (length < kHeaderSize || length > packet.size()) return false;
  qx::ByteReader attributes = AttributesOf(packet);
  while (attributes.Remaining() > 0) {
    if (NextAttribute(attributes).empty()) return false;
  }
  return true;
}

int QxRadius_GetAttributeCount(ByteSpan packet) {
  qx::ByteReader attributes = AttributesOf(packet);
  int count = 0;
  while (!NextAttribute(attributes).empty()) ++count;
  return count;
}

ByteSpan QxRadius_GetAttribute(int number, ByteSpan packet) {
  qx::ByteReader attributes = AttributesOf(packet);
  ByteSpan attribute = NextAttribute(attributes);
  for (; number > 1 && !attribute.empty(); --number) attribute = NextAttribute(attributes);
  return LookThroughVendor(attribute);
}

bool QxRadius_GetAttributeString(int number, ByteSpan packet, std::span<char> out) {
  const ByteSpan attribute = QxRadius_GetAttribute(number, packet);
  if (attribute.empty()) return false;
  const std::string_view value = qx::AsText(attribute.subspan(kAttributeHeaderSize));
  if (out.size() <= value.size()) return false;
  *std::ranges::copy(value, out.begin()).out = '\0';
  return true;
}

bool QxRadius_GetAttributeType(int number, ByteSpan packet, std::uint8_t& type) {
  const ByteSpan attribute = QxRadius_GetAttribute(number, packet);
  if (attribute.empty()) return false;
  type = attribute.front();
  return true;
}
