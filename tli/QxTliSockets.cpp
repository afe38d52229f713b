#include "tli/QxTliSockets.h"

#include "platform/Event.h"
#include "platform/HostName.h"
#include "tli/HandleSetAccess.h"

namespace platform = qx::platform;

namespace {

constexpr int kFailure = -1;
constexpr int kMaxWaitHandles = 128;

}  // namespace

int QxTli_WaitForHandles(CQxAgentTliHandleSet& set, platform::Timeout timeout) {
  platform::SocketList* const readable = qx::HandleSetAccess::Choose(set, QX_TLI_READ_SET);
  platform::SocketList* const writable = qx::HandleSetAccess::Choose(set, QX_TLI_WRITE_SET);
  if (!readable || !writable) return kFailure;
  if (readable->count > 0 || writable->count > 0) {
    return platform::WaitForSockets(*readable, *writable, timeout);
  }

  if (timeout) platform::Event().WaitFor(std::chrono::duration_cast<std::chrono::seconds>(*timeout));
  return 0;
}

int QxTli_GetMaxWaitHandles() { return kMaxWaitHandles; }

bool QxTli_StartupSockets() { return platform::StartSockets(); }

bool QxTli_CleanupSockets() {
  platform::StopSockets();
  return true;
}

int QxTli_GetHostName(int& error, std::span<char, qx::kHostNameFieldSize> name) {
  if (platform::GetLocalHostName(name)) return 0;
  error = platform::LastSocketError();
  return kFailure;
}

bool QxTliLoopbackSignal::Open() {
  if (receiver_.IsOpen()) return true;
  constexpr auto kKind = platform::Socket::Kind::Datagram;
  const bool bound =
      receiver_.Open(kKind) && sender_.Open(kKind) && receiver_.Bind({platform::kLoopbackAddress, 0});
  const auto local = bound ? receiver_.LocalEndpoint() : std::nullopt;
  if (!local) {
    Close();
    return false;
  }
  port_ = local->port;
  return true;
}

bool QxTliLoopbackSignal::Close() {
  bool closed = true;
  for (platform::Socket* socket : {&sender_, &receiver_}) {
    if (socket->IsOpen() && !socket->Close()) closed = false;
  }
  return closed;
}

bool QxTliLoopbackSignal::Send(qx::ByteSpan data) {
  return sender_.SendTo(data, {platform::kLoopbackAddress, port_});
}

bool QxTliLoopbackSignal::Receive(qx::MutableByteSpan buffer, int* received, bool terminate) {
  if (received) *received = kFailure;
  if (terminate && buffer.empty()) return false;
  platform::Endpoint sender;
  const auto result = receiver_.ReceiveFrom(buffer.first(buffer.size() - (terminate ? 1 : 0)), sender);
  if (result.status != platform::IoStatus::Ok) return false;
  if (received) *received = static_cast<int>(result.size);
  if (terminate) buffer[result.size] = 0;
  return true;
}
