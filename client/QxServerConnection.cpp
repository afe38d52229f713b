/*
 * Encrypts a request into the connection's one frame buffer, sends it, reads the reply frame into
 * the same buffer and decrypts that into the caller's packet. Every socket or framing status is
 * turned into an Outcome, which tells the caller whether the connection can be used again. After
 * Late the reader may hold part of a reply, so DiscardLateReply has to fetch the rest before the
 * next Exchange, which would otherwise take the old reply for its own.
 */
#include "client/QxServerConnection.h"

#include <chrono>

#include "base/NoThrow.h"
#include "client/QxTicks.h"
#include "tli/QxTliFrame.h"

namespace {

using Outcome = CQxServerConnection::Outcome;
using qx::platform::IoStatus;

constexpr std::chrono::milliseconds kNoWait{0};

}  // namespace

Outcome CQxServerConnection::Exchange(CQxTliBuffer& packet, std::int32_t limit,
                                      qx::platform::Timeout timeout) noexcept {
  requestStart = GetTicks();
  const Outcome outcome =
      qx::NoThrow(Outcome::Unreadable, [&] { return SendAndReceive(packet, limit, timeout); });
  // ReturnConnection takes a sample only from a start of zero or more, so a request without an
  // answer stays out of the averages.
  if (outcome != Outcome::Answered) requestStart = kNotTimed;
  FreeIdleBlock();
  return outcome;
}

Outcome CQxServerConnection::SendAndReceive(CQxTliBuffer& packet, std::int32_t limit,
                                            qx::platform::Timeout timeout) {
  buffer_.SetMaxAllowedSize(limit);
  const int encrypted = cipher.Encrypt(packet.GetDataLength(), packet.GetBuffer(), buffer_, nullptr);
  // Only this failure comes after the cipher has run, and may have moved its stream.
  if (encrypted == QX_TLI_CRYPT_NO_OUTPUT) return Outcome::Unreadable;
  if (encrypted != QX_TLI_CRYPT_OK) return Outcome::NotSent;

  switch (qx::SendFrame(socket, buffer_, timeout)) {
    case IoStatus::Ok: return Receive(packet, timeout);
    case IoStatus::TimedOut: return Outcome::Stalled;
    case IoStatus::Closed:
    case IoStatus::Reset: return Outcome::Dropped;
    case IoStatus::Failed: break;
  }
  return Outcome::Broken;
}

Outcome CQxServerConnection::Receive(CQxTliBuffer& reply, qx::platform::Timeout timeout) {
  using qx::ReplyStatus;
  // The limit set for the request is still on the buffer, and must not bound the reply.
  buffer_.SetMaxAllowedSize(CQxTliBuffer::ImplementationMaxSize());
  switch (reader_.Receive(socket, buffer_, timeout)) {
    case ReplyStatus::Complete: break;
    case ReplyStatus::Silent:
    case ReplyStatus::Unfinished: return Outcome::Late;
    case ReplyStatus::Closed:
    case ReplyStatus::Reset:
    case ReplyStatus::Refused: return Outcome::Dropped;
    case ReplyStatus::Failed: return Outcome::Broken;
    case ReplyStatus::NoMemory: return Outcome::Unreadable;
  }
  std::int32_t length = 0;
  // Only the length decides: it starts at 0, so a decryption that leaves it there counts as
  // Unreadable.
  cipher.Decrypt(buffer_.GetDataLength(), buffer_.GetBuffer(), reply, &length);
  return length > 0 ? Outcome::Answered : Outcome::Unreadable;
}

bool CQxServerConnection::HasLateInput() { return socket.WaitReadable(kNoWait) != IoStatus::TimedOut; }

Outcome CQxServerConnection::DiscardLateReply() {
  CQxTliBuffer reply;
  const Outcome outcome = Receive(reply, kNoWait);
  FreeIdleBlock();
  return outcome;
}

void CQxServerConnection::Close() {
  socket.Abort();
  cipher.SetCryptoProvider(nullptr);
  // Has to come before FreeIdleBlock, which would keep the block for a half-read frame.
  reader_ = {};
  FreeIdleBlock();
  lastReturned = 0;
  timedOutAt = 0;
  requestStart = kNotTimed;
}

void CQxServerConnection::FreeIdleBlock() {
  // A frame read in part stays in the block, because the next Receive goes on from there.
  if (!reader_.InMidFrame()) buffer_.SetSize(0, CQxTliBuffer::NoInit);
}
