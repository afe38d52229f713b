// Packets in the format of RFC 2865: code (1), identifier (1), length (2), authenticator (16), and attributes
// of type (1), length (1) and value. A packet is passed as the whole buffer that holds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/Bytes.h"

namespace qx {
inline constexpr std::size_t kRadiusBlockSize = 16;
}

using QxRadiusPacket = qx::MutableByteSpan;
using QxRadiusAuthenticator = std::span<const std::uint8_t, qx::kRadiusBlockSize>;

enum class QxRadiusResult {
  Success = 0,
  DoesNotFit = 1,  // in the buffer or in a length field; the packet is as it was
  NoReply = 2,
  SendFailed = 3,
  ReceiveFailed = 4,
  NoSocket = 8,
  UnknownHost = 9,
  NoLocalAddress = 10,
};

// ---- Hiding, as in section 5.2 of the RFC ----

// Pads the first `length` bytes of `buffer` with zeros to whole blocks, and hides them in place. False, with
// nothing written, for more than 256 bytes or a buffer that has no room for the padding.
bool QxRadius_HideAttribute(qx::MutableByteSpan buffer, std::size_t length,
                            QxRadiusAuthenticator authenticator, std::string_view secret);
// The last block may be incomplete.
void QxRadius_UnhideAttribute(qx::MutableByteSpan value, QxRadiusAuthenticator authenticator,
                              std::string_view secret);

// ---- Building ----

QxRadiusResult QxRadius_InitPacket(QxRadiusPacket packet, std::uint8_t code, std::uint8_t identifier,
                                   QxRadiusAuthenticator authenticator);
// With a secret the value is hidden. One attribute holds 253 bytes, or 240 hidden ones; the second form
// splits a longer value over as many as it needs.
QxRadiusResult QxRadius_AddAttribute(QxRadiusPacket packet, std::uint8_t type, qx::ByteSpan value,
                                     std::optional<std::string_view> secret);
QxRadiusResult QxRadius_AddLongAttribute(QxRadiusPacket packet, std::uint8_t type, qx::ByteSpan value,
                                         std::optional<std::string_view> secret);

// Sends the packet and overwrites it with the first datagram that comes from that host, cut to the buffer.
// `host` is a name if it starts with a letter, and dotted text otherwise. Throws std::bad_alloc.
QxRadiusResult QxRadius_Exchange(QxRadiusPacket packet, const char* host, std::uint16_t port,
                                 int timeoutSeconds);

// ---- Reading ----

// All three give 0 for a buffer that ends before the field.
std::uint8_t QxRadius_GetCode(qx::ByteSpan packet);
std::uint8_t QxRadius_GetIdentifier(qx::ByteSpan packet);
std::uint16_t QxRadius_GetLength(qx::ByteSpan packet);

// Whether the buffer holds the packet, and whole attributes fill that exactly.
bool QxRadius_IsValid(qx::ByteSpan packet);

// These see the attributes up to the first malformed one. They count from 1, and see the attribute inside a
// vendor-specific one that holds nothing else.
int QxRadius_GetAttributeCount(qx::ByteSpan packet);
// With its type and length; empty when there is none.
qx::ByteSpan QxRadius_GetAttribute(int number, qx::ByteSpan packet);
// The value and a NUL; false when there is no such attribute or they do not fit.
bool QxRadius_GetAttributeString(int number, qx::ByteSpan packet, std::span<char> out);
bool QxRadius_GetAttributeType(int number, qx::ByteSpan packet, std::uint8_t& type);
