/*
 * Writes and parses the packet headers, and finds room for them in front of a payload. A sender
 * gets a span from WithRoomInFront and passes it to a writer, which takes the total length from
 * the span's size. Both parsers go through OpenPacket, which checks version and length before any
 * later field is read.
 */
#include "conapi/PacketHeaders.h"

#include <algorithm>
#include <limits>

namespace qx::conapi {
namespace {

// Two bytes of version and four of total length. With the reserved bytes and the fields, the
// headers add up to 6+4=10, 6+9+4=19 and 6+1+4+4+4=19, which must match the sizes in the header
// file.
constexpr std::size_t kHeaderStartSize = 6;
constexpr std::size_t kTransportReservedSize = 4;
constexpr std::size_t kControlBlockReservedSize = 9;
constexpr std::size_t kChannelReservedSize = 4;

// The returned writer continues behind the length. The packet's size must fit in 32 bits, as
// WithRoomInFront ensures for its spans.
ByteWriter WriteHeaderStart(MutableByteSpan packet, std::uint16_t version) {
  return ByteWriter(packet).WriteU16(version).WriteU32(static_cast<std::uint32_t>(packet.size()));
}

// Without a fault, `rest` stands behind the total length, ends with the packet, and holds the whole header.
struct OpenedPacket {
  PacketFault fault;
  ByteReader rest{ByteSpan()};
};

OpenedPacket OpenPacket(ByteSpan bytes, std::uint32_t headerSize) {
  const auto start = ReadHeaderStart(bytes, headerSize);
  if (!start) return {PacketFault::BadLength};
  // Checked before the total length, so a packet with both faults reports BadVersion.
  if (start->version != kHeaderVersion) return {PacketFault::BadVersion};
  // For a 19-byte header and 30 bytes received, totals from 19 to 30 pass. A total of 25 leaves 19
  // bytes in `rest`.
  if (start->totalLength < headerSize || start->totalLength > bytes.size()) return {PacketFault::BadLength};
  return {PacketFault::None, ByteReader(bytes.first(start->totalLength).subspan(kHeaderStartSize))};
}

}  // namespace

void WriteTransportHeader(MutableByteSpan packet, std::uint16_t version) {
  WriteHeaderStart(packet, version).WriteZeros(kTransportReservedSize);
}

void WriteControlBlockHeader(MutableByteSpan packet, std::uint16_t version, std::int32_t providerId) {
  WriteHeaderStart(packet, version)
      .WriteZeros(kControlBlockReservedSize)
      .WriteU32(static_cast<std::uint32_t>(providerId));
}

void WriteChannelHeader(MutableByteSpan packet, const ChannelHeader& header) {
  WriteHeaderStart(packet, kHeaderVersion)
      .WriteU8(static_cast<std::uint8_t>(header.type))
      .WriteZeros(kChannelReservedSize)
      .WriteU32(header.id)
      .WriteU32(header.timeout);
}

std::optional<MutableByteSpan> WithRoomInFront(MutableByteSpan buffer, std::uint32_t offset,
                                               std::uint32_t length, std::uint32_t headerSize, Bytes& spare) {
  // Subtracting avoids a 32-bit sum that could wrap: offset 8 plus length 4,294,967,295 would give
  // 7.
  if (offset > buffer.size() || length > buffer.size() - offset) return std::nullopt;
  if (length > std::numeric_limits<std::uint32_t>::max() - headerSize) return std::nullopt;
  // Offset 30, length 100 and a 19-byte header give 119 bytes from position 11. Writing the header
  // then overwrites what stood before the payload.
  if (offset >= headerSize) return buffer.subspan(offset - headerSize, headerSize + length);
  spare.resize(headerSize + length);
  std::ranges::copy(buffer.subspan(offset, length), spare.begin() + headerSize);
  // This span views `spare`, which must stay alive and unresized while the packet is in use.
  return spare;
}

// The total length is returned as read, without comparing it to the bytes given; OpenPacket does
// that.
std::optional<HeaderStart> ReadHeaderStart(ByteSpan bytes, std::uint32_t headerSize) {
  ByteReader reader(bytes);
  const auto version = reader.ReadU16();
  const auto totalLength = reader.ReadU32();
  if (!version || !totalLength || bytes.size() < headerSize) return std::nullopt;
  return HeaderStart{*version, *totalLength};
}

ControlBlockPacket ParseControlBlockPacket(ByteSpan bytes) {
  // After a fault `rest` is an empty reader, so the reads below fall back to 0.
  auto [fault, rest] = OpenPacket(bytes, kControlBlockHeaderSize);
  rest.Skip(kControlBlockReservedSize);
  const auto providerId = static_cast<std::int32_t>(rest.ReadU32().value_or(0));
  return {fault, providerId, rest.Rest()};
}

ChannelPacket ParseChannelPacket(ByteSpan bytes) {
  auto [fault, rest] = OpenPacket(bytes, kChannelHeaderSize);
  ChannelHeader header{};
  header.type = static_cast<MessageType>(rest.ReadU8().value_or(0));
  rest.Skip(kChannelReservedSize);
  header.id = rest.ReadU32().value_or(0);
  header.timeout = rest.ReadU32().value_or(0);
  // What remains behind the 19 header bytes is the payload: 6 bytes for a total length of 25.
  return {fault, header, rest.Rest()};
}

}  // namespace qx::conapi
