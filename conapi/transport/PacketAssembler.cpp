/*
 * Turns received bytes into whole packets within one buffer, where start_ and end_ bound the bytes
 * not yet handed out. Next checks the header, lets Admit judge the announced length, and returns a
 * view into the buffer. If bytes are missing, AwaitRest makes room by moving what is there to the
 * front, or else by calling Grow.
 */
#include "conapi/transport/PacketAssembler.h"

#include <algorithm>
#include <new>
#include <utility>

#include "conapi/PacketHeaders.h"

namespace qx::conapi {
namespace {

constexpr std::int64_t kDefaultInitialSize = 0x80034;

std::uint32_t LimitFor(std::int32_t maximum) {
  if (maximum < 1) return PacketAssembler::kLargestLimit;
  return std::clamp<std::uint32_t>(maximum, kTransportHeaderSize, PacketAssembler::kLargestLimit);
}

// Below 1, the expected size is minus the headers that the layers want on top of the default.
std::size_t InitialSizeFor(std::int32_t expected, std::uint32_t limit) {
  // An expected size of -20 gives 524340 + 20 = 524360 bytes, before the limit is applied.
  const std::int64_t size = expected > 0 ? expected : kDefaultInitialSize - expected;
  return std::clamp<std::int64_t>(size, kTransportHeaderSize, limit);
}

}  // namespace

// Each member is computed from those before it, so the order of their declarations matters.
PacketAssembler::PacketAssembler(std::int32_t expectedPacketSize, std::int32_t maxPacketSize)
    : limit_(LimitFor(maxPacketSize)),
      capacity_(InitialSizeFor(expectedPacketSize, limit_)),
      size_(capacity_),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(size_)) {}

PacketAssembler::Result PacketAssembler::Next() {
  const ByteSpan available = Available();
  const auto header = ReadHeaderStart(available, kTransportHeaderSize);
  if (!header) return AwaitRest(kTransportHeaderSize, Status::NeedMore);
  if (header->version != kHeaderVersion) return {Status::BadVersion};
  if (header->totalLength < kTransportHeaderSize) return {Status::BadLength};
  if (!Admit(header->totalLength)) return {Status::OverLimit};

  if (header->totalLength > available.size()) {
    return AwaitRest(header->totalLength,
                     std::exchange(midPacket_, true) ? Status::NeedMore : Status::Incomplete);
  }
  midPacket_ = false;
  start_ += header->totalLength;
  return {Status::Complete, available.first(header->totalLength).subspan(kTransportHeaderSize)};
}

bool PacketAssembler::Admit(std::uint32_t totalLength) {
  if (totalLength <= capacity_) return true;
  const std::size_t withNextHeader = std::size_t{totalLength} + kTransportHeaderSize;
  if (withNextHeader > limit_) return false;
  capacity_ = withNextHeader;
  return true;
}

PacketAssembler::Result PacketAssembler::AwaitRest(std::size_t totalLength, Status status) {
  // With a size of 100, start 60, end 90 and a packet of 50, the packet would end at 110, so its
  // 30 bytes move to the front and 70 are free. The move overwrites bodies handed out earlier.
  if (start_ > 0 && (start_ == end_ || start_ + totalLength > size_)) {
    std::ranges::copy(Available(), buffer_.get());
    end_ -= std::exchange(start_, 0);
  }
  return {end_ < size_ || Grow() ? status : Status::NoMemory};
}

bool PacketAssembler::Grow() {
  // The buffer is full here with the packet at its front, and Admit has raised capacity_ to at
  // least the packet's length. So the new size is larger than the old one. If the allocation
  // fails, the old buffer stays in place.
  const std::size_t size = std::min(2 * size_, capacity_);
  std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[size]);
  if (!grown) return false;
  std::ranges::copy(Buffer(), grown.get());
  buffer_ = std::move(grown);
  size_ = size;
  return true;
}

}  // namespace qx::conapi
