#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/Bytes.h"

namespace qx::conapi {

// Cuts a byte stream into transport packets, however it was split. Receive into Room(), Commit what came,
// then call Next() until it asks for more or reports a fault, which is final. One thread uses an object.
//
// An announced length is only a promise: the buffer grows towards it by doubling, each time that the bytes
// received have filled it. It never shrinks.
class PacketAssembler {
 public:
  static constexpr std::uint32_t kLargestLimit = 0x3E900000;

  enum class Status {
    Complete,
    Incomplete,  // needs more; said once for a packet, when its header has been read
    NeedMore,
    BadVersion,
    BadLength,  // below the header's size
    OverLimit,
    NoMemory,
  };

  struct Result {
    Status status;
    ByteSpan body;  // of a complete packet, after its header; valid until the next call of Next
  };

  // The sizes are those of a transport configuration. Throws std::bad_alloc.
  PacketAssembler(std::int32_t expectedPacketSize, std::int32_t maxPacketSize);

  // Not empty at the start, nor after Next has asked for more.
  MutableByteSpan Room() { return Buffer().subspan(end_); }
  void Commit(std::size_t count) { end_ += count; }
  Result Next();

  std::size_t BufferSize() const { return size_; }

 private:
  MutableByteSpan Buffer() { return {buffer_.get(), size_}; }
  MutableByteSpan Available() { return Buffer().subspan(start_, end_ - start_); }

  bool Admit(std::uint32_t totalLength);
  // Makes room for more of a packet of that length, and returns `status` if it can.
  Result AwaitRest(std::size_t totalLength, Status status);
  bool Grow();

  std::uint32_t limit_;
  std::size_t capacity_;  // the size that the buffer may grow to for the packets admitted so far
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // left uninitialized, so that unused pages cost nothing
  std::size_t start_ = 0;                   // of the first byte not yet handed out
  std::size_t end_ = 0;                     // of the bytes received
  bool midPacket_ = false;
};

}  // namespace qx::conapi
