#include "tli/ReplyReader.h"

#include <algorithm>
#include <optional>

#include "base/Bytes.h"
#include "tli/QxTliFrame.h"
#include "tli/SaturatedSum.h"

namespace qx {
namespace {

using platform::IoStatus;

MutableByteSpan WholeBlock(const CQxTliBuffer& buffer) {
  return {buffer.GetBuffer() - kLengthSize, kLengthSize + buffer.GetBufferSize()};
}

// Nothing until the four bytes of the length are there.
std::optional<std::int32_t> AnnouncedLength(ByteSpan frameSoFar) {
  const auto length = ByteReader(frameSoFar).ReadU32();
  if (!length) return std::nullopt;
  return static_cast<std::int32_t>(*length);
}

std::int32_t BodyBytesOf(std::size_t frameBytes) {
  return static_cast<std::int32_t>(std::max(frameBytes, kLengthSize) - kLengthSize);
}

// A frame that fills the block to the brim left no room in which more bytes could have shown.
bool MoreHasArrived(platform::Socket& socket) {
  std::uint8_t extra[1];
  return socket.Receive(extra, std::chrono::milliseconds(0)).status == IoStatus::Ok;
}

}  // namespace

ReplyStatus ReplyReader::Receive(platform::Socket& socket, CQxTliBuffer& buffer, platform::Timeout timeout) {
  const ReplyStatus status = ReceiveRest(socket, buffer, timeout);
  if (status != ReplyStatus::Unfinished) received_ = 0;
  return status;
}

ReplyStatus ReplyReader::ReceiveRest(platform::Socket& socket, CQxTliBuffer& buffer,
                                     platform::Timeout timeout) {
  if (InMidFrame()) {
    // Without the part that came before, the rest would pass for a frame of its own.
    if (!buffer.IsLocalBuffer() || buffer.GetDataLength() != BodyBytesOf(received_)) {
      return ReplyStatus::Failed;
    }
  } else {
    buffer.SetDataLength(0);
    if (!buffer.IsLocalBuffer() && !buffer.SetSize(1, CQxTliBuffer::NoInit)) return ReplyStatus::NoMemory;
  }

  for (;;) {
    const platform::IoResult result = socket.Receive(WholeBlock(buffer).subspan(received_), timeout);
    switch (result.status) {
      case IoStatus::Ok: break;
      case IoStatus::TimedOut: return InMidFrame() ? ReplyStatus::Unfinished : ReplyStatus::Silent;
      case IoStatus::Closed: return ReplyStatus::Closed;
      case IoStatus::Reset: return ReplyStatus::Reset;
      case IoStatus::Failed: return ReplyStatus::Failed;
    }
    received_ += result.size;
    const std::int32_t body = BodyBytesOf(received_);
    buffer.SetDataLength(body);

    const auto length = AnnouncedLength(WholeBlock(buffer).first(received_));
    if (!length) continue;
    if (*length < 1 || *length > buffer.GetMaxAllowedSize() || body > *length) return ReplyStatus::Refused;

    const bool full = body == buffer.GetBufferSize();
    if (body == *length) return full && MoreHasArrived(socket) ? ReplyStatus::Refused : ReplyStatus::Complete;
    if (full && !buffer.SetSize(std::min(*length, SaturatedSum(body, body)), CQxTliBuffer::KeepData)) {
      return ReplyStatus::NoMemory;
    }
  }
}

}  // namespace qx
