// The call that every web request makes. Its only allocation is the packet's block: keep it so.
#include "QxAgentAPI.h"
#include "agentapi/Replies.h"
#include "agentapi/RequestCall.h"

using namespace qx;

namespace {

constexpr RequestCall kIsProtected{{TraceComponent::IsProtected, "Qx_AgentApi_IsProtected"},
                                   {QxAgentTliPacketType::IsProtectedEx}};

}  // namespace

int Qx_AgentApi_IsProtected(void* handle, const char* clientAddress, const QxResourceContext* resource,
                            QxRealmContext* realm) {
  return Qx_AgentApi_IsProtectedEx(handle, clientAddress, resource, realm, nullptr, nullptr);
}

int Qx_AgentApi_IsProtectedEx(void* handle, const char* clientAddress, const QxResourceContext* resource,
                              QxRealmContext* realm, const char* transactionId, void* /*reserved*/) {
  const CallArguments traced{transactionId, clientAddress, resource, realm};
  return RunRequestCall(kIsProtected, handle, traced, [&](Request& request) {
    if (!resource || !realm) return kFailure;
    request.AddIfGiven(Attr::ClientAddress, clientAddress);
    request.AddIfGiven(Attr::TransactionId, transactionId);
    request.AddResource(*resource);
    *realm = {};
    return request.Send([&](const ReplyMessage& reply) { return ReadRealm(reply, *realm); });
  });
}
