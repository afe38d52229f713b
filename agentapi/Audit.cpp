// The calls that report on an established session, and fetch more about its user.
#include "QxAgentAPI.h"
#include "agentapi/Replies.h"
#include "agentapi/RequestCall.h"
#include "base/Text.h"

using namespace qx;

namespace {

constexpr RequestCall kAudit{.site = {TraceComponent::Audit, "Qx_AgentApi_Audit"},
                             .kind = {QxAgentTliPacketType::Audit},
                             .tracesNullHandle = false};
constexpr RequestCall kUpdateAttributes{{TraceComponent::UpdateAttributes, "Qx_AgentApi_UpdateAttributes"},
                                        {QxAgentTliPacketType::UpdateAttributes}};

}  // namespace

int Qx_AgentApi_Audit(void* handle, const char* clientAddress, const char* transactionId,
                      const QxResourceContext* resource, const QxRealmContext* realm, QxSession* session) {
  return Qx_AgentApi_AuditEx(handle, clientAddress, transactionId, resource, realm, session, nullptr);
}

int Qx_AgentApi_AuditEx(void* handle, const char* clientAddress, const char* transactionId,
                        const QxResourceContext* resource, const QxRealmContext* realm, QxSession* session,
                        void* /*reserved*/) {
  const CallArguments traced{transactionId, clientAddress, resource, realm};
  return RunRequestCall(kAudit, handle, traced, [&](Request& request) {
    if (!resource || !realm || !session) return kFailure;
    request.AddIfGiven(Attr::ClientAddress, clientAddress);
    request.AddIfGiven(Attr::TransactionId, transactionId);
    request.AddResource(*resource);
    request.Add(Attr::Realm150, TextOf(realm->attr150));
    request.Add(Attr::Realm204, TextOf(realm->attr204));
    request.AddSession(*session);
    *session = {};
    return request.Send([&](const ReplyMessage& reply) { return ReadSession(reply, *session); });
  });
}

int Qx_AgentApi_UpdateAttributes(void* handle, const char* clientAddress, const char* transactionId,
                                 const QxResourceContext* resource, const QxRealmContext* realm,
                                 const QxSession* session, int requestedCount, const QxAttribute* requested,
                                 int* outCount, QxAttribute** outAttributes) {
  return Qx_AgentApi_UpdateAttributesEx(handle, clientAddress, transactionId, resource, realm, session,
                                        requestedCount, requested, outCount, outAttributes, nullptr);
}

int Qx_AgentApi_UpdateAttributesEx(void* handle, const char* clientAddress, const char* transactionId,
                                   const QxResourceContext* resource, const QxRealmContext* realm,
                                   const QxSession* session, int requestedCount, const QxAttribute* requested,
                                   int* outCount, QxAttribute** outAttributes, void* /*reserved*/) {
  const CallArguments traced{transactionId, clientAddress, resource, realm};
  const AttributeOutput output{outCount, outAttributes};
  return RunRequestCall(
      kUpdateAttributes, handle, traced, output, [&](Request& request, AttributeArray& rest) {
        if (!resource || !realm || !session || (requestedCount > 0 && !requested)) return kFailure;
        request.AddIfGiven(Attr::ClientAddress, clientAddress);
        request.AddIfGiven(Attr::TransactionId, transactionId);
        request.AddResource(*resource);
        request.Add(Attr::Realm204, TextOf(realm->attr204));
        request.AddSession(*session);
        for (const QxAttribute& record : RecordsOf(requestedCount, requested)) {
          request.Add(Attr::RequestedName, TextOf(record.name));
        }
        return request.Send([&](const ReplyMessage& reply) { return ReadUpdatedAttributes(reply, rest); });
      });
}
