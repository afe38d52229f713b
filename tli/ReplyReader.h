#pragma once

#include <cstddef>

#include "QxTliBuffer.h"
#include "platform/Socket.h"

namespace qx {

enum class ReplyStatus {
  Complete,  // the buffer's data is the frame's body, which is never empty

  // The time ran out. The connection is still in step, and a later Receive goes on from here.
  Silent,      // no byte of the frame has come
  Unfinished,  // a part has, and the buffer holds it

  // The connection is of no further use.
  Closed,    // by the peer
  Reset,     // by the peer
  Failed,    // any other socket error, an interruption included
  Refused,   // a length of 0 or above the buffer's maximum, or bytes beyond the frame
  NoMemory,  // for the buffer to grow
};

// Reads the frames of a connection that has at most one reply outstanding. Nothing may follow such a frame,
// so length and body are taken in one receive, straight into the buffer's hidden bytes and its block. The
// block grows as bytes arrive, not as they are announced.
//
// A reader belongs to one connection: assign a new one when that is closed.
class ReplyReader {
 public:
  // `timeout` applies to each wait for more bytes. A buffer without a block of its own is given one. From
  // Unfinished until the frame ends, pass the same buffer and leave it alone.
  ReplyStatus Receive(platform::Socket& socket, CQxTliBuffer& buffer, platform::Timeout timeout);

  bool InMidFrame() const { return received_ > 0; }

 private:
  ReplyStatus ReceiveRest(platform::Socket& socket, CQxTliBuffer& buffer, platform::Timeout timeout);

  std::size_t received_ = 0;  // of the frame, its length included
};

}  // namespace qx
