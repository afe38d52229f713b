#include <memory>
#include <string_view>

#include "QxAgentAPI.h"
#include "agentapi/Replies.h"
#include "agentapi/RequestCall.h"
#include "agentapi/RequestEngine.h"
#include "base/Text.h"

using namespace qx;

namespace {

constexpr RequestCall kAuthorize{{TraceComponent::Authorize, "Qx_AgentApi_Authorize"},
                                 {QxAgentTliPacketType::AuthorizeEx, QxAgentTliReplyType::Deferred}};

// Whether the server wants a posted form, which a caller who never sees the texts cannot supply.
bool AsksForPost(const char* firstText) {
  return TextOrEmpty(firstText).find("vtype=\"Post\"") != std::string_view::npos;
}

void AddAndRelease(Request& request, Attr id, char** text) {
  request.AddIfGiven(id, *text);
  SafeDeleteArray(text);
}

void HandOver(std::unique_ptr<char[]>& text, char** output) {
  SafeDeleteArray(output);  // holds a text only when the caller gave one variable for both
  *output = text.release();
}

}  // namespace

int Qx_AgentApi_Authorize(void* handle, const char* clientAddress, const char* transactionId,
                          const QxResourceContext* resource, const QxRealmContext* realm, QxSession* session,
                          int* outCount, QxAttribute** outAttributes) {
  return RunTracedCall(kAuthorize.site, {transactionId, clientAddress, resource, realm}, [&] {
    char* firstText = nullptr;
    char* secondText = nullptr;
    uint8_t flag = 1;
    int result = Qx_AgentApi_AuthorizeEx(handle, clientAddress, transactionId, resource, realm, session,
                                         outCount, outAttributes, &firstText, &secondText, &flag);
    if (result == QX_DEFERRED && AsksForPost(firstText)) result = QX_REJECTED;
    SafeDeleteArray(&firstText);
    SafeDeleteArray(&secondText);
    return result;
  });
}

int Qx_AgentApi_AuthorizeEx(void* handle, const char* clientAddress, const char* transactionId,
                            const QxResourceContext* resource, const QxRealmContext* realm,
                            QxSession* session, int* outCount, QxAttribute** outAttributes, char** firstText,
                            char** secondText, uint8_t* flag) {
  if (flag) *flag = !secondText || TextOrEmpty(*secondText).empty();

  const auto authorize = [&](Request& request, AttributeArray& rest) {
    if (!resource || !realm || !session || !firstText || !secondText || !flag) return kFailure;
    if (session->method != 0) request.AddNumber(Attr::Method, session->method);
    request.AddIfGiven(Attr::ClientAddress, clientAddress);
    request.AddIfGiven(Attr::TransactionId, transactionId);
    request.AddResource(*resource);
    request.Add(Attr::Realm204, TextOf(realm->attr204));
    request.AddSession(*session);
    AddAndRelease(request, Attr::FirstAuthorizationText, firstText);
    AddAndRelease(request, Attr::SecondAuthorizationText, secondText);
    *session = {};

    AuthorizationTexts texts;
    const int result = request.Send(
        [&](const ReplyMessage& reply) { return ReadAuthorization(reply, *session, texts, rest); });
    if (result == QX_DEFERRED) {
      *flag = 0;
      rest.Clear();
      HandOver(texts.first, firstText);
      HandOver(texts.second, secondText);
    }
    return result;
  };
  return RunRequestCall(kAuthorize, handle, {transactionId, clientAddress, resource, realm},
                        {outCount, outAttributes}, authorize);
}
