/*
 * Polls the server for management data and feeds the agent keys in its replies into the handle's
 * key store. QxAgentKeyStore_Refresh holds the key-refresh lock and, if the store is stale, calls
 * Qx_AgentApi_DoManagement, which sends the request and has the reply's records applied to the
 * store. A direct call to Qx_AgentApi_DoManagement takes the same path without that lock. The
 * sequence number on the handle is shared by all polls: it goes into each request, and the reader
 * of the reply gets access to it.
 */
#include "agentapi/Management.h"

#include <cstdlib>

#include "QxMonApi.h"
#include "agentapi/QxAgentHandle.h"
#include "agentapi/QxAgentKeyStore.h"
#include "agentapi/Replies.h"
#include "agentapi/RequestCall.h"
#include "agentapi/RequestEngine.h"
#include "base/ScopeExit.h"
#include "base/Text.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"

using namespace qx;

namespace {

constexpr RequestCall kDoManagement{.site = {TraceComponent::DoManagement, "Qx_AgentApi_DoManagement"},
                                    .kind = {QxAgentTliPacketType::DoManagement},
                                    .tracesArguments = false};

constexpr std::int32_t kSecondsPerHour = 3600;
constexpr std::int32_t kManagement166 = 128;  // every poll sends it; only the server knows what it means

// Adds what the monitored component has to report, if there is one. A report that is too long is dropped.
void AddMonitoringData(Request& request) {
  QxMonComponentHandle** components = nullptr;
  std::int32_t count = 0;
  Qx_MonApi_GetRegisteredComponents(&components, &count);
  // Frees only the array of handles, on every way out, including the one where the count is 0.
  const ScopeExit freeComponents([&] { std::free(components); });

  char* text = nullptr;
  // Only the first registered component is asked, however many there are.
  if (count < 1 || !Qx_MonApi_GetOperationalData(components[0], &text)) return;
  const ScopeExit freeText([&] { Qx_MonApi_FreeBuffer(nullptr, text); });
  if (BoundedStrLen(text) > 0) request.Add(Attr::MonitoringData, text);
}

ByteSpan* SlotFor(QxAgentKeyStore::Update& update, Attr id) {
  switch (id) {
    case Attr::AgentKey190: return &update.key190;
    case Attr::AgentKey191: return &update.key191;
    case Attr::AgentKey192: return &update.key192;
    case Attr::AgentKey193: return &update.key193;
    default: return nullptr;
  }
}

}  // namespace

int Qx_AgentApi_DoManagement(void* handle, QxManagementContext* context, int* outCount,
                             QxAttribute** outAttributes) {
  const AttributeOutput output{outCount, outAttributes};
  return RunRequestCall(kDoManagement, handle, {}, output, [&](Request& request, AttributeArray& rest) {
    if (!context) return kFailure;
    QxAgentHandle& agent = request.Handle();
    request.AddDecimal(Attr::ManagementSeq, static_cast<std::int32_t>(agent.managementSeq));
    request.AddDecimal(Attr::AgentTime, static_cast<std::int32_t>(platform::UnixTime()));
    // The division drops the part of an hour: 19800 seconds, which is five and a half hours,
    // becomes 5, and -19800 becomes -5.
    request.AddDecimal(Attr::AgentTimeZone, platform::TimeZoneSecondsWest() / kSecondsPerHour);
    request.AddDecimal(Attr::Management166, kManagement166);
    request.AddDecimal(Attr::ManagementCommand, static_cast<std::int32_t>(context->command));
    request.Add(Attr::ManagementData, TextOf(context->data));
    AddMonitoringData(request);

    const int result = request.Send([&](const ReplyMessage& reply) {
      return ReadManagement(reply, *context, agent.managementSeq, rest);
    });
    // Keys in a reply are applied only while the store is stale, so a poll made shortly after an
    // update leaves the slots alone.
    if (result == QX_ACCEPTED && agent.keyStore->IsStale()) {
      QxAgentKeyStore_ApplyManagementAttributes(agent, rest.Records());
    }
    return result;
  });
}

int QxAgentKeyStore_ApplyManagementAttributes(QxAgentHandle& handle, std::span<const QxAttribute> records) {
  // With no records the loop below does not run, and SetKeys gets an empty update that changes
  // nothing.
  if (records.empty()) handle.keyStore->Touch();

  // Holds views into the records, not copies, so the records must stay alive until SetKeys has
  // returned.
  QxAgentKeyStore::Update update;
  for (const QxAttribute& record : records) {
    ByteSpan* slot = SlotFor(update, IdOf(record));
    if (!slot || !record.value || record.length < 0) continue;
    const ByteSpan value = AsBytes(record.value, record.length);
    // If an id occurs twice, the last usable key wins. One that is too short or starts with 0 does
    // not displace an earlier good one.
    if (QxAgentKeyStore::IsKey(value)) *slot = value;
  }
  // Records without any usable key leave the update time alone, so the store stays stale and the
  // next refresh polls again.
  handle.keyStore->SetKeys(update);
  return 1;
}

int QxAgentKeyStore_Refresh(QxAgentHandle& handle) {
  const CQxAutoLock polling(handle.keyRefreshLock);
  // Tested under the lock, so a thread that waited for another's successful poll finds the store
  // fresh and does not poll again.
  if (!handle.keyStore->IsStale()) return 1;

  QxManagementContext context{.command = QX_MANAGEMENT_POLL};
  int count = 0;
  QxAttribute* records = nullptr;
  // The call has already stored any keys by itself. The records are requested here only to be
  // freed.
  Qx_AgentApi_DoManagement(&handle, &context, &count, &records);
  if (records) Qx_AgentApi_FreeAttributes(count, records);
  return 1;
}
