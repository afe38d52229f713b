// The three headers in front of every payload, outermost first: transport, control block, channel. Each
// starts with a version and a total length that counts the header and all that follows.
// docs/connection-api.md draws them. Everything here works on plain bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "base/Bytes.h"

namespace qx::conapi {

inline constexpr std::uint16_t kHeaderVersion = 0x0101;
inline constexpr std::uint32_t kTransportHeaderSize = 10;
inline constexpr std::uint32_t kControlBlockHeaderSize = 19;
inline constexpr std::uint32_t kChannelHeaderSize = 19;

// A received header can hold any other value as well.
enum class MessageType : std::uint8_t { Transaction = 1, Response = 2, FlaggedResponse = 3, OneWay = 4 };

struct HeaderStart {
  std::uint16_t version;
  std::uint32_t totalLength;
};

struct ChannelHeader {
  MessageType type;
  std::uint32_t id;
  std::uint32_t timeout;
};

// Each fills in the header at the front of `packet`, which is the whole packet of its layer.
void WriteTransportHeader(MutableByteSpan packet, std::uint16_t version);
void WriteControlBlockHeader(MutableByteSpan packet, std::uint16_t version, std::int32_t providerId);
void WriteChannelHeader(MutableByteSpan packet, const ChannelHeader& header);

// The `length` bytes at `offset` of `buffer`, with `headerSize` bytes in front of them. That room is the
// buffer's own where the offset leaves enough; otherwise the bytes are copied into `spare`. Nothing when they
// are not within the buffer, or too many for a header to count.
std::optional<MutableByteSpan> WithRoomInFront(MutableByteSpan buffer, std::uint32_t offset,
                                               std::uint32_t length, std::uint32_t headerSize, Bytes& spare);

// Nothing when `bytes` is shorter than the header.
std::optional<HeaderStart> ReadHeaderStart(ByteSpan bytes, std::uint32_t headerSize);

// BadLength: the total length is below the header's size, or beyond the bytes given.
enum class PacketFault { None, BadVersion, BadLength };

// After a fault the other fields mean nothing. Bytes beyond the total length are ignored.
struct ControlBlockPacket {
  PacketFault fault;
  std::int32_t providerId;
  ByteSpan body;
};
ControlBlockPacket ParseControlBlockPacket(ByteSpan bytes);

struct ChannelPacket {
  PacketFault fault;
  ChannelHeader header;
  ByteSpan payload;
};
ChannelPacket ParseChannelPacket(ByteSpan bytes);

}  // namespace qx::conapi
