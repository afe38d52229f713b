// Named values that the server keeps: a session's variables, and single-use cookies.
#include "QxAgentAPI.h"
#include "agentapi/Replies.h"
#include "agentapi/RequestCall.h"
#include "agentapi/SingleUseCookies.h"
#include "base/Text.h"

using namespace qx;

namespace {

enum class Sends { Names, NamesAndValues };

struct VariableCall : RequestCall {
  constexpr VariableCall(TraceSite traceSite, QxAgentTliPacketType type, Sends what)
      : RequestCall{traceSite, {type, QxAgentTliReplyType::Deferred}}, sends(what) {}

  Sends sends;
};

constexpr VariableCall kGetVariables{{TraceComponent::GetSessionVariables, "Qx_AgentApi_GetSessionVariables"},
                                     QxAgentTliPacketType::GetSessionVariables,
                                     Sends::Names};
constexpr VariableCall kSetVariables{{TraceComponent::SetSessionVariables, "Qx_AgentApi_SetSessionVariables"},
                                     QxAgentTliPacketType::SetSessionVariables,
                                     Sends::NamesAndValues};
constexpr VariableCall kDelVariables{
    {TraceComponent::DelSessionVariables, "Qx_AgentApi_DeleteSessionVariables"},
    QxAgentTliPacketType::DelSessionVariables,
    Sends::Names};
constexpr VariableCall kGetCookie{{TraceComponent::GetSingleUseCookie, "Qx_AgentApi_GetSingleUseCookie"},
                                  QxAgentTliPacketType::GetExpiryTableVariables,
                                  Sends::NamesAndValues};
constexpr VariableCall kSetCookie{{TraceComponent::SetSingleUseCookie, "Qx_AgentApi_SetSingleUseCookie"},
                                  QxAgentTliPacketType::SetExpiryTableVariables,
                                  Sends::NamesAndValues};
constexpr VariableCall kDelCookie{{TraceComponent::DelSingleUseCookie, "Qx_AgentApi_DelSingleUseCookie"},
                                  QxAgentTliPacketType::DelExpiryTableVariables,
                                  Sends::NamesAndValues};

int RunVariableCall(const VariableCall& call, void* handle, const QxResourceContext* resource,
                    const char* sessionId, int variableCount, const QxAttribute* variables,
                    AttributeOutput output, const char* transactionId) {
  const CallArguments traced{.transactionId = transactionId, .resource = resource};
  return RunRequestCall(call, handle, traced, output, [&](Request& request, AttributeArray& all) {
    if (!sessionId || (variableCount > 0 && !variables)) return kFailure;
    request.AddIfGiven(Attr::TransactionId, transactionId);
    request.AddAgentName(resource);
    request.Add(Attr::SessionId, sessionId);
    for (const QxAttribute& variable : RecordsOf(variableCount, variables)) {
      request.Add(Attr::VariableName, TextOf(variable.name));
      if (call.sends == Sends::NamesAndValues) request.Add(Attr::VariableValue, TextOrEmpty(variable.value));
      request.AddNumber(Attr::VariableWord2, variable.word2);
    }
    return request.Send([&](const ReplyMessage& reply) { return ReadRecords(reply, all); });
  });
}

}  // namespace

int Qx_AgentApi_GetSessionVariables(void* handle, const QxResourceContext* resource, const char* sessionId,
                                    int variableCount, const QxAttribute* variables, int* outCount,
                                    QxAttribute** outAttributes) {
  return Qx_AgentApi_GetSessionVariablesEx(handle, resource, sessionId, variableCount, variables, outCount,
                                           outAttributes, nullptr, nullptr);
}

int Qx_AgentApi_GetSessionVariablesEx(void* handle, const QxResourceContext* resource, const char* sessionId,
                                      int variableCount, const QxAttribute* variables, int* outCount,
                                      QxAttribute** outAttributes, const char* transactionId,
                                      void* /*reserved*/) {
  return RunVariableCall(kGetVariables, handle, resource, sessionId, variableCount, variables,
                         {outCount, outAttributes}, transactionId);
}

int Qx_AgentApi_SetSessionVariables(void* handle, const QxResourceContext* resource, const char* sessionId,
                                    int variableCount, const QxAttribute* variables, int* outCount,
                                    QxAttribute** outAttributes) {
  return Qx_AgentApi_SetSessionVariablesEx(handle, resource, sessionId, variableCount, variables, outCount,
                                           outAttributes, nullptr, nullptr);
}

int Qx_AgentApi_SetSessionVariablesEx(void* handle, const QxResourceContext* resource, const char* sessionId,
                                      int variableCount, const QxAttribute* variables, int* outCount,
                                      QxAttribute** outAttributes, const char* transactionId,
                                      void* /*reserved*/) {
  return RunVariableCall(kSetVariables, handle, resource, sessionId, variableCount, variables,
                         {outCount, outAttributes}, transactionId);
}

int Qx_AgentApi_DelSessionVariables(void* handle, const QxResourceContext* resource, const char* sessionId,
                                    int variableCount, const QxAttribute* variables, int* outCount,
                                    QxAttribute** outAttributes) {
  return Qx_AgentApi_DelSessionVariablesEx(handle, resource, sessionId, variableCount, variables, outCount,
                                           outAttributes, nullptr, nullptr);
}

int Qx_AgentApi_DelSessionVariablesEx(void* handle, const QxResourceContext* resource, const char* sessionId,
                                      int variableCount, const QxAttribute* variables, int* outCount,
                                      QxAttribute** outAttributes, const char* transactionId,
                                      void* /*reserved*/) {
  return RunVariableCall(kDelVariables, handle, resource, sessionId, variableCount, variables,
                         {outCount, outAttributes}, transactionId);
}

int Qx_AgentApi_GetSingleUseCookie(void* handle, const QxResourceContext* resource, const char* sessionId,
                                   int variableCount, const QxAttribute* variables, int* outCount,
                                   QxAttribute** outAttributes, const char* transactionId,
                                   void* /*reserved*/) {
  return RunVariableCall(kGetCookie, handle, resource, sessionId, variableCount, variables,
                         {outCount, outAttributes}, transactionId);
}

int Qx_AgentApi_SetSingleUseCookie(void* handle, const QxResourceContext* resource, const char* sessionId,
                                   int variableCount, const QxAttribute* variables, int* outCount,
                                   QxAttribute** outAttributes, const char* transactionId,
                                   void* /*reserved*/) {
  return RunVariableCall(kSetCookie, handle, resource, sessionId, variableCount, variables,
                         {outCount, outAttributes}, transactionId);
}

int Qx_AgentApi_DelSingleUseCookie(void* handle, const QxResourceContext* resource, const char* sessionId,
                                   int variableCount, const QxAttribute* variables, int* outCount,
                                   QxAttribute** outAttributes, const char* transactionId,
                                   void* /*reserved*/) {
  return RunVariableCall(kDelCookie, handle, resource, sessionId, variableCount, variables,
                         {outCount, outAttributes}, transactionId);
}
