#pragma once

#include <cstddef>
#include <cstdint>

#include "QxAgentTliCryptoProvider.h"
#include "QxTliBuffer.h"
#include "platform/Socket.h"
#include "tli/ReplyReader.h"

enum class QxConnectionState {
  Closed = 0,
  Free = 1,
  Busy = 2,               // lent to one thread
  TimedOut = 3,           // nobody's, with a reply outstanding
  CloseWhenReturned = 4,  // still lent, and interrupted
};

// One slot of a server's pool. While it is lent, the borrower alone uses it, without a lock, and others may
// only interrupt its socket. Otherwise the server's lock guards it. That lock always guards `state`, and the
// opening, closing and interrupting of the socket.
class CQxServerConnection {
 public:
  // How an exchange ended. The session cipher's stream runs on from message to message, so a connection is in
  // step only while every message that one side encrypted has been, or still can be, decrypted by the other.
  enum class Outcome {
    // In step.
    Answered,
    NotSent,  // the request is empty or too large, or there was no memory for it
    Late,     // the time ran out, and the reply or its rest may still come

    // To be closed.
    Unreadable,  // the reply did not decrypt, or memory ran out on the way
    Stalled,     // the server stopped taking the request
    Dropped,     // the server closed or reset the connection, or broke the framing
    Broken,      // any other socket error, an interruption included
  };

  static bool IsInStep(Outcome outcome) { return outcome <= Outcome::Late; }

  // In `requestStart`: there is no response time to record.
  static constexpr std::int64_t kNotTimed = -1;

  explicit CQxServerConnection(std::size_t slotNumber) : number(slotNumber) {}

  // Replaces the request in `packet` by its reply. The request is intact after every outcome but Answered and
  // Unreadable. `limit` is the size that it may have once encrypted.
  Outcome Exchange(CQxTliBuffer& packet, std::int32_t limit, qx::platform::Timeout timeout) noexcept;

  // Neither waits. The first tells whether the second has anything to read, be it the connection's end.
  bool HasLateInput();
  // Answered when the outstanding reply has been read, decrypted and dropped.
  Outcome DiscardLateReply();

  // Resets the connection, and forgets its cipher and all that it has read.
  void Close();

  const std::size_t number;
  QxConnectionState state = QxConnectionState::Closed;
  qx::platform::Socket socket;
  CQxAgentTliCryptoProvider cipher;

  // In ticks.
  std::int64_t lastReturned = 0;
  std::int64_t timedOutAt = 0;
  std::int64_t requestStart = kNotTimed;

 private:
  Outcome SendAndReceive(CQxTliBuffer& packet, std::int32_t limit, qx::platform::Timeout timeout);
  Outcome Receive(CQxTliBuffer& reply, qx::platform::Timeout timeout);
  void FreeIdleBlock();

  CQxTliBuffer buffer_;  // the encrypted frames; has a block only while one is under way
  qx::ReplyReader reader_;
};
