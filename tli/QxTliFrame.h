// Frames on a TCP stream: a big-endian 32-bit length, then that many bytes.
//
// The int results are a length, QX_TLI_NO_FRAME, QX_TLI_SOCKET_ERROR or QX_TLI_TIMED_OUT. A time-out in
// seconds applies to each wait for more bytes: 0 is no limit, and a negative one does not wait at all.
#pragma once

#include <cstddef>

#include "QxAgentTliSocketProvider.h"
#include "QxTliBuffer.h"
#include "base/Bytes.h"
#include "platform/Socket.h"

// One receive of at most `size` bytes; 0 when the peer closed.
int QxTli_RecvWithTimeout(qx::platform::Socket& socket, void* buffer, int size, int timeoutSeconds);

// Both read one frame's body, and never a byte of the next frame. After any result but a length the stream
// may be left in the middle of a frame. The pool reads with qx::ReplyReader instead.
int QxTli_ReceiveFrame(qx::platform::Socket& socket, CQxTliBuffer& buffer, int timeoutSeconds);
int QxTli_ReceiveFrameRaw(qx::platform::Socket& socket, void* buffer, int size, int timeoutSeconds);

// Puts the length into the 4 bytes in front of `body`, and waits without limit until all has been sent.
int QxTli_SendFrame(qx::platform::Socket& socket, unsigned char* body, int length);

// `size` zeroed bytes with room for the length in front, or null.
unsigned char* QxTli_AllocateBuffer(int size);
int QxTli_FreeBuffer(unsigned char* buffer);

namespace qx {

// The bytes of the length in front of a frame's body: what a buffer keeps hidden in front of its block.
inline constexpr std::size_t kLengthSize = CQxTliBuffer::kHiddenSize;

// What a time-out in seconds, as above, means to a socket.
platform::Timeout FrameTimeout(int seconds);

// The bytes that a buffer holds.
inline ByteSpan DataOf(const CQxSerializable& buffer) {
  return AsBytes(buffer.GetBuffer(), buffer.GetDataLength());
}

// Sends the data of a buffer that has a block of its own as one frame. TimedOut when the peer took nothing
// for the length of `stall`. After anything but Ok, part of the frame may be out: close the connection.
platform::IoStatus SendFrame(platform::Socket& socket, CQxTliBuffer& buffer, platform::Timeout stall);

// The same for a body that has no room in front of it, which costs a copy. Throws std::bad_alloc.
platform::IoStatus CopyAndSendFrame(platform::Socket& socket, ByteSpan body, platform::Timeout stall);

}  // namespace qx
