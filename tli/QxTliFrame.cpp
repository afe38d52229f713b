#include "tli/QxTliFrame.h"

#include <algorithm>
#include <array>
#include <new>

namespace {

using qx::kLengthSize;
using qx::platform::IoStatus;
using qx::platform::Socket;

// A positive result when all of `bytes` have come; otherwise that of the receive which failed.
int ReceiveExactly(Socket& socket, qx::MutableByteSpan bytes, int timeoutSeconds) {
  int received = 0;
  for (; !bytes.empty(); bytes = bytes.subspan(received)) {
    received = QxTli_RecvWithTimeout(socket, bytes.data(), static_cast<int>(bytes.size()), timeoutSeconds);
    if (received <= 0) break;
  }
  return received;
}

IoStatus SendInPlace(Socket& socket, unsigned char* body, std::size_t length, qx::platform::Timeout stall) {
  const qx::MutableByteSpan frame(body - kLengthSize, kLengthSize + length);
  qx::ByteWriter(frame).WriteU32(static_cast<std::uint32_t>(length));
  return socket.Send(frame, stall);
}

}  // namespace

int QxTli_RecvWithTimeout(Socket& socket, void* buffer, int size, int timeoutSeconds) {
  if (!buffer || size < 1) return QX_TLI_SOCKET_ERROR;
  const auto result = socket.Receive(qx::AsMutableBytes(buffer, size), qx::FrameTimeout(timeoutSeconds));
  switch (result.status) {
    case IoStatus::Ok: return static_cast<int>(result.size);
    case IoStatus::Closed: return QX_TLI_NO_FRAME;
    case IoStatus::TimedOut: return QX_TLI_TIMED_OUT;
    case IoStatus::Reset:
    case IoStatus::Failed: break;
  }
  return QX_TLI_SOCKET_ERROR;
}

int QxTli_ReceiveFrame(Socket& socket, CQxTliBuffer& buffer, int timeoutSeconds) {
  buffer.SetDataLength(0);
  std::array<std::uint8_t, kLengthSize> prefix{};
  if (const int result = ReceiveExactly(socket, prefix, timeoutSeconds); result <= 0) return result;

  const auto length = static_cast<std::int32_t>(qx::ByteReader(prefix).ReadU32().value_or(0));
  if (length < 1 || length > buffer.GetMaxAllowedSize()) return QX_TLI_NO_FRAME;
  // The block is touched only as far as bytes arrive, so a length that is a lie costs address space alone.
  if (length > buffer.GetBufferSize() && !buffer.SetSize(length, CQxTliBuffer::NoInit)) {
    return QX_TLI_NO_FRAME;
  }

  const qx::MutableByteSpan body = qx::AsMutableBytes(buffer.GetBuffer(), length);
  if (const int result = ReceiveExactly(socket, body, timeoutSeconds); result <= 0) return result;
  buffer.SetDataLength(length);
  return length;
}

int QxTli_ReceiveFrameRaw(Socket& socket, void* buffer, int size, int timeoutSeconds) {
  CQxTliBuffer attached(buffer, size);
  attached.SetMaxAllowedSize(attached.GetBufferSize());
  return QxTli_ReceiveFrame(socket, attached, timeoutSeconds);
}

int QxTli_SendFrame(Socket& socket, unsigned char* body, int length) {
  if (!body || length < 0) return QX_TLI_SOCKET_ERROR;
  const IoStatus status = SendInPlace(socket, body, length, qx::platform::kNoTimeout);
  return status == IoStatus::Ok ? length : QX_TLI_SOCKET_ERROR;
}

unsigned char* QxTli_AllocateBuffer(int size) {
  if (size < 0) return nullptr;
  auto* const block = new (std::nothrow) unsigned char[kLengthSize + size]();
  return block ? block + kLengthSize : nullptr;
}

int QxTli_FreeBuffer(unsigned char* buffer) {
  if (buffer) delete[](buffer - kLengthSize);
  return 0;
}

namespace qx {

platform::Timeout FrameTimeout(int seconds) {
  if (seconds == 0) return platform::kNoTimeout;
  return std::chrono::seconds(std::max(seconds, 0));
}

IoStatus SendFrame(Socket& socket, CQxTliBuffer& buffer, platform::Timeout stall) {
  if (!buffer.IsLocalBuffer()) return IoStatus::Failed;
  return SendInPlace(socket, buffer.GetBuffer(), buffer.GetDataLength(), stall);
}

IoStatus CopyAndSendFrame(Socket& socket, ByteSpan body, platform::Timeout stall) {
  Bytes frame(kLengthSize + body.size());
  ByteWriter(frame).WriteU32(static_cast<std::uint32_t>(body.size())).Write(body);
  return socket.Send(frame, stall);
}

}  // namespace qx
