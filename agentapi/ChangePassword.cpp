// A password change is a login whose password is a message that holds the current one and the new one.
#include "QxAgentAPI.h"
#include "QxPasswordMsg.h"
#include "agentapi/RequestCall.h"
#include "base/Secret.h"

using namespace qx;

namespace {

constexpr TraceSite kChangePassword{TraceComponent::ChangePassword, "Qx_AgentApi_ChangePassword"};

static_assert(sizeof(QxUserCredentials::password) >= QX_MAX_PASSWORD_MSG_TEXT_SIZE);

// Puts the message in the place of the password. False when a field does not fit: without it, the server
// could accept a plain login, and the user would believe that the password has changed.
bool WrapPassword(QxUserCredentials& credentials, const char* newPassword, const char* additionalText) {
  credentials.password[sizeof(credentials.password) - 1] = '\0';  // cuts only what is far too long anyway

  CQxPasswordMsgWriter writer;
  const auto addIfGiven = [&](QxPasswordMsg_Field_t field, const char* text) {
    return !text || writer.AddParm(field, text);
  };
  writer.Start(QX_PASSWORD_MSG_CHANGE);
  return addIfGiven(QX_PASSWORD_FIELD_CURRENT_PASSWORD, credentials.password) &&
         addIfGiven(QX_PASSWORD_FIELD_NEW_PASSWORD, newPassword) &&
         addIfGiven(QX_PASSWORD_FIELD_ADDITIONAL_TEXT, additionalText) &&
         writer.WriteMessage(credentials.password, sizeof(credentials.password));
}

}  // namespace

int Qx_AgentApi_ChangePassword(void* handle, const char* clientAddress, const char* newPassword,
                               const char* additionalText, const QxResourceContext* resource,
                               const QxRealmContext* realm, const QxUserCredentials* credentials,
                               QxSession* session, int* outCount, QxAttribute** outAttributes) {
  return Qx_AgentApi_ChangePasswordEx(handle, clientAddress, newPassword, additionalText, resource, realm,
                                      credentials, session, outCount, outAttributes, nullptr, nullptr);
}

int Qx_AgentApi_ChangePasswordEx(void* handle, const char* clientAddress, const char* newPassword,
                                 const char* additionalText, const QxResourceContext* resource,
                                 const QxRealmContext* realm, const QxUserCredentials* credentials,
                                 QxSession* session, int* outCount, QxAttribute** outAttributes,
                                 const char* transactionId, void* reserved) {
  const CallArguments traced{transactionId, clientAddress, resource, realm, credentials};
  return RunTracedCall(kChangePassword, traced, [&]() -> int {
    if (credentials) {
      Wiped<QxUserCredentials> wrapped(*credentials);
      if (WrapPassword(wrapped, newPassword, additionalText)) {
        return Qx_AgentApi_LoginEx(handle, clientAddress, resource, realm, &wrapped, session, outCount,
                                   outAttributes, transactionId, reserved);
      }
    }
    AttributeOutput{outCount, outAttributes}.Reset();
    return handle ? QX_FAILURE : QX_NO_HANDLE;
  });
}
