// The calls that begin, renew and end a user's session.
#include <optional>

#include "QxAgentAPI.h"
#include "agentapi/Replies.h"
#include "agentapi/RequestCall.h"
#include "base/Text.h"

using namespace qx;

namespace {

constexpr RequestCall kLogin{{TraceComponent::Login, "Qx_AgentApi_Login"},
                             {QxAgentTliPacketType::Login, QxAgentTliReplyType::LoginPending}};
constexpr RequestCall kValidate{{TraceComponent::Validate, "Qx_AgentApi_Validate"},
                                {QxAgentTliPacketType::Validate, QxAgentTliReplyType::LoginPending}};
constexpr RequestCall kLogout{{TraceComponent::Logout, "Qx_AgentApi_Logout"}, {QxAgentTliPacketType::Logout}};

// The method number goes out even when it is 0, while empty texts are left out. The length alone
// decides about the binary credential: at 0 or below, its pointer is not used.
void AddCredentials(Request& request, const QxUserCredentials& credentials) {
  request.AddNumber(Attr::Method, credentials.method);
  request.AddIfNotEmpty(Attr::UserName, TextOf(credentials.userName));
  request.AddIfNotEmpty(Attr::Password, TextOf(credentials.password));
  request.AddIfNotEmpty(Attr::Credentials207, TextOf(credentials.attr207));
  request.AddIfNotEmpty(Attr::Credentials222, TextOf(credentials.attr222));
  if (credentials.binaryLength > 0) {
    request.AddBytes(Attr::BinaryCredential, credentials.binaryData, credentials.binaryLength);
  }
}

// A validation is a login under another type code, with a second method at its end.
int Authenticate(const RequestCall& call, void* handle, const CallArguments& given, QxSession* session,
                 std::optional<std::int32_t> validateMethod, AttributeOutput output) {
  return RunRequestCall(call, handle, given, output, [&](Request& request, AttributeArray& rest) {
    // Everything dereferenced below is checked first. A missing argument fails the call before
    // anything is sent, and leaves the caller's session as it was.
    if (!given.resource || !given.realm || !given.credentials || !session) return kFailure;
    request.AddIfGiven(Attr::ClientAddress, given.clientAddress);
    request.AddIfGiven(Attr::TransactionId, given.transactionId);
    request.AddResource(*given.resource);
    // Uses Add where the credentials use AddIfNotEmpty, so an empty realm text is not skipped
    // here.
    request.Add(Attr::Realm204, TextOf(given.realm->attr204));
    // The session is input as well as output: what the caller left in it goes into the request.
    // This has to come before the session is cleared below, and the caller must have initialized
    // it.
    request.AddSession(*session);
    AddCredentials(request, *given.credentials);
    // The same attribute is added a second time, so only the order tells the two apart. With a
    // credentials method of 1 and a validate method of 2, the request carries Method 1 first and
    // Method 2 last. The test is for presence, not for the value, so a validate method of 0 is
    // sent too.
    if (validateMethod) request.AddNumber(Attr::Method, *validateMethod);
    *session = {};
    // The session was emptied just before, so a call that fails from here on does not leave the
    // caller with the old session's data.
    return request.Send([&](const ReplyMessage& reply) { return ReadSession(reply, *session, rest); });
  });
}

}  // namespace

int Qx_AgentApi_Login(void* handle, const char* clientAddress, const QxResourceContext* resource,
                      const QxRealmContext* realm, const QxUserCredentials* credentials, QxSession* session,
                      int* outCount, QxAttribute** outAttributes) {
  return Qx_AgentApi_LoginEx(handle, clientAddress, resource, realm, credentials, session, outCount,
                             outAttributes, nullptr, nullptr);
}

int Qx_AgentApi_LoginEx(void* handle, const char* clientAddress, const QxResourceContext* resource,
                        const QxRealmContext* realm, const QxUserCredentials* credentials, QxSession* session,
                        int* outCount, QxAttribute** outAttributes, const char* transactionId,
                        void* /*reserved*/) {
  // The transaction id comes before the client address here, the reverse of their order in the
  // parameter list. Both are plain char pointers, so the compiler would not notice a swap. The
  // nullopt keeps the second method out of a login.
  return Authenticate(kLogin, handle, {transactionId, clientAddress, resource, realm, credentials}, session,
                      std::nullopt, {outCount, outAttributes});
}

int Qx_AgentApi_Validate(void* handle, const char* clientAddress, const QxResourceContext* resource,
                         const QxRealmContext* realm, const QxUserCredentials* credentials,
                         QxSession* session, int32_t validateMethod, int* outCount,
                         QxAttribute** outAttributes) {
  return Qx_AgentApi_ValidateEx(handle, clientAddress, resource, realm, credentials, session, validateMethod,
                                outCount, outAttributes, nullptr, nullptr);
}

int Qx_AgentApi_ValidateEx(void* handle, const char* clientAddress, const QxResourceContext* resource,
                           const QxRealmContext* realm, const QxUserCredentials* credentials,
                           QxSession* session, int32_t validateMethod, int* outCount,
                           QxAttribute** outAttributes, const char* transactionId, void* /*reserved*/) {
  // The plain number becomes an optional that holds a value, which is what makes Authenticate
  // append the second method.
  return Authenticate(kValidate, handle, {transactionId, clientAddress, resource, realm, credentials},
                      session, validateMethod, {outCount, outAttributes});
}

int Qx_AgentApi_Logout(void* handle, const char* clientAddress, const QxSession* session) {
  return Qx_AgentApi_LogoutEx(handle, clientAddress, session, nullptr, nullptr);
}

int Qx_AgentApi_LogoutEx(void* handle, const char* clientAddress, const QxSession* session,
                         const char* transactionId, void* /*reserved*/) {
  // Without an attribute output, the caller gets no records back from a logout. The lambda
  // accordingly takes the request alone.
  return RunRequestCall(kLogout, handle, {transactionId, clientAddress}, [&](Request& request) {
    if (!session) return kFailure;
    request.AddIfGiven(Attr::ClientAddress, clientAddress);
    request.AddIfGiven(Attr::TransactionId, transactionId);
    request.AddSession(*session);
    // Unlike the method in the credentials, a session's method of 0 is left out. The session
    // itself is const and stays filled after the logout, so the caller has to discard it.
    if (session->method != 0) request.AddNumber(Attr::Method, session->method);
    return request.Send();
  });
}
