// The exported single-sign-on calls. They run on every web request, so while the keys are fresh they write no
// trace and share nothing between threads but one brief copy of the keys.
#include <algorithm>
#include <cstdint>
#include <span>

#include "QxAgentAPI.h"
#include "agentapi/Management.h"
#include "agentapi/QxAgentHandle.h"
#include "agentapi/QxAgentKeyStore.h"
#include "agentapi/QxSsoToken.h"
#include "base/NoThrow.h"
#include "base/Text.h"
#include "platform/Clock.h"

namespace {

// The caller's room for a token.
struct TokenOutput {
  bool IsGiven() const { return length && (*length == 0 || (*length > 0 && buffer)); }
  void Zero() const { std::fill_n(buffer, *length, '\0'); }

  int* length;
  char* buffer;
};

std::int32_t Now() { return static_cast<std::int32_t>(qx::platform::UnixTime()); }

const QxAgentKeyStore& FreshKeys(QxAgentHandle& handle) {
  if (handle.keyStore->IsStale()) QxAgentKeyStore_Refresh(handle);
  return *handle.keyStore;
}

bool Create(QxAgentHandle& handle, const QxSession& session, std::span<const QxAttribute> records,
            TokenOutput out) {
  const QxAgentKeyStore& keys = FreshKeys(handle);
  out.Zero();
  const auto text = qx::WriteTokenText(session, records, Now());
  return text && keys.IsValid() && keys.EncryptToken(*text, out.buffer, *out.length);
}

bool Reissue(const QxAgentKeyStore& keys, std::string_view text, TokenOutput out) {
  out.Zero();
  const auto renewed = qx::RenewTokenText(text, Now());
  return renewed && keys.EncryptToken(*renewed, out.buffer, *out.length);
}

}  // namespace

int Qx_AgentApi_CreateSSOToken(void* handle, const QxSession* session, int attributeCount,
                               const QxAttribute* attributes, int* tokenLength, char* token) {
  if (!handle) return QX_NO_HANDLE;
  const TokenOutput out{tokenLength, token};
  const bool recordsGiven = attributeCount == 0 || (attributeCount > 0 && attributes);
  const auto create = [&] {
    return Create(*static_cast<QxAgentHandle*>(handle), *session, qx::RecordsOf(attributeCount, attributes),
                  out);
  };
  if (session && recordsGiven && out.IsGiven() && qx::NoThrow(false, create)) return QX_SUCCESS;
  if (tokenLength) *tokenLength = 0;
  return QX_FAILURE;
}

int Qx_AgentApi_DecodeSSOToken(void* handle, const char* token, int* version, int* format, int* outCount,
                               QxAttribute** outAttributes, int update, int* newTokenLength, char* newToken) {
  if (!handle) return QX_NO_HANDLE;
  const TokenOutput reissued{newTokenLength, newToken};
  if (!token || !version || !format || !outCount || !outAttributes) return QX_FAILURE;
  if (update != 0 && !reissued.IsGiven()) return QX_FAILURE;

  return qx::NoThrow(QX_FAILURE, [&] {
    QxAgentHandle& agent = *static_cast<QxAgentHandle*>(handle);
    const QxAgentKeyStore& keys = FreshKeys(agent);
    const auto text = keys.IsValid() ? keys.DecryptToken(token) : std::nullopt;
    if (!text) return QX_FAILURE;

    qx::TokenContent content;
    qx::ReadTokenText(*text, qx::TextOf(agent.clusterSet->InitDef().hostName), content);
    *version = content.version;
    *format = content.format;
    content.records.HandOver(*outCount, *outAttributes);
    return update == 0 || Reissue(keys, *text, reissued) ? QX_SUCCESS : QX_FAILURE;
  });
}
