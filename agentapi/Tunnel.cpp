// The calls that carry opaque bytes to a service on the policy server.
#include "agentapi/Tunnel.h"

#include "QxTliBuffer.h"
#include "agentapi/QxAgentHandle.h"
#include "agentapi/Replies.h"
#include "agentapi/RequestCall.h"
#include "agentapi/RequestEngine.h"
#include "base/Bytes.h"
#include "base/Text.h"

using namespace qx;

namespace {

constexpr RequestCall kTunnel{{TraceComponent::Tunnel, "Qx_AgentApi_Tunnel"}, {QxAgentTliPacketType::Tunnel}};

// What a tunnel request sets aside for its header and its other attributes. They can take more; the request
// then fails without harm to the server's state.
constexpr int kTunnelOverhead = 512;

constexpr int kMaxTransactSize = CQxTliBuffer::kMinimumBlockSize;
constexpr int kTransactHeaderSize = 1 + sizeof(std::int32_t);

int Transact(QxAgentHandle& handle, int& length, void* buffer) {
  const int frameSize = kTransactHeaderSize + length;
  CQxTliBuffer frame(CQxTliBuffer::ImplementationMaxSize(), frameSize);
  if (!frame.IsValid()) return QX_FAILURE;
  frame.SetDataLength(frameSize);
  ByteWriter(AsMutableBytes(frame.GetBuffer(), frameSize))
      .WriteU8(static_cast<std::uint8_t>(QxAgentTliPacketType::Transact))
      .WriteU32(length)
      .Write(AsBytes(buffer, length));

  const EngineResult sent = ProcessRequest(handle, frame);
  if (sent != EngineResult::Success) return sent == EngineResult::TimedOut ? QX_TIMED_OUT : QX_FAILURE;
  return ReadTransactAnswer(AsBytes(frame.GetBuffer(), frame.GetDataLength()), length,
                            AsMutableBytes(buffer, kMaxTransactSize));
}

}  // namespace

int Qx_AgentApi_GetMaxTunnelBufSize() { return CQxTliBuffer::kMinimumBlockSize - kTunnelOverhead; }

int Qx_AgentApi_GetAllowedTunnelBufSize(void* handle, uint32_t /*unused*/) {
  if (!handle) return Qx_AgentApi_GetMaxTunnelBufSize();
  return NoThrow(Qx_AgentApi_GetMaxTunnelBufSize(), [&] {
    return static_cast<QxAgentHandle*>(handle)->clusterSet->GetAllowedBufferSize() - kTunnelOverhead;
  });
}

int Qx_AgentApi_Tunnel(void* handle, uint32_t unused, const char* clientAddress, const char* transactionId,
                       const QxResourceContext* resource, const QxTunnelRequest* tunnel, int* outCount,
                       QxAttribute** outAttributes) {
  return Qx_AgentApi_TunnelEx(handle, unused, clientAddress, transactionId, resource, tunnel, outCount,
                              outAttributes, nullptr);
}

int Qx_AgentApi_TunnelEx(void* handle, uint32_t unused, const char* clientAddress, const char* transactionId,
                         const QxResourceContext* resource, const QxTunnelRequest* tunnel, int* outCount,
                         QxAttribute** outAttributes, void* /*reserved*/) {
  const CallArguments traced{transactionId, clientAddress, resource};
  const AttributeOutput output{outCount, outAttributes};
  return RunRequestCall(kTunnel, handle, traced, output, [&](Request& request, AttributeArray& all) {
    if (!tunnel || tunnel->payloadLength > Qx_AgentApi_GetAllowedTunnelBufSize(handle, unused)) {
      return kFailure;
    }
    request.AddIfGiven(Attr::ClientAddress, clientAddress);
    request.AddIfGiven(Attr::TransactionId, transactionId);
    if (resource) request.AddResource(*resource);
    request.Add(Attr::TunnelFirstText, TextOf(tunnel->firstText));
    request.Add(Attr::TunnelSecondText, TextOf(tunnel->secondText));
    request.Add(Attr::TunnelThirdText, TextOf(tunnel->thirdText));
    request.AddBytes(Attr::TunnelPayload, tunnel->payload, tunnel->payloadLength);
    return request.Send([&](const ReplyMessage& reply) { return ReadRecords(reply, all); });
  });
}

int Qx_AgentApi_GetMaxTransactBufSize() { return kMaxTransactSize; }

int Qx_AgentApi_Transact(void* handle, void* /*reserved*/, int* length, void* buffer) {
  if (!handle) return QX_NO_HANDLE;
  if (!length || !buffer || *length < 0 || *length > kMaxTransactSize) return QX_FAILURE;
  return NoThrow(kFailure, [&] { return Transact(*static_cast<QxAgentHandle*>(handle), *length, buffer); });
}
