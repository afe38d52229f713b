// The calls that make and release a handle.
#include "agentapi/QxAgentHandle.h"

#include <string>
#include <utility>

#include "QxConApi.h"
#include "agentapi/QxAgentKeyStore.h"
#include "base/NoThrow.h"
#include "base/Text.h"
#include "client/SecretMask.h"
#include "config/QxConfigFileManagerList.h"
#include "config/StoredSecret.h"
#include "logging/Messages.h"
#include "logging/Trace.h"
#include "platform/Process.h"
#include "tli/QxTliLog.h"

namespace {

constexpr qx::TraceSite kInitSite{qx::TraceComponent::Init, "Qx_AgentApi_Init"};
constexpr qx::TraceSite kUnInitSite{qx::TraceComponent::UnInit, "Qx_AgentApi_UnInit"};

// Other white space is a part of the host name or the secret.
constexpr std::string_view kSpace = " ";

// Puts the masked secret behind a stored text into `settings`. False when there is none.
bool StoreMaskedSecret(QxInitDef& settings, std::string_view stored) {
  // Expects the trimmed host name in `settings` already, because the mask is made with it.
  const auto decoded = qx::DecodeStoredSecret(stored);
  if (!decoded) return false;
  // The cut to the buffer comes before the trimming, so that spaces which the cut leaves at the
  // end go as well. If the buffer had 8 bytes, "abcdef  gh" would be cut to "abcdef " and then
  // trimmed to "abcdef".
  const std::string_view fitting = qx::UpToNul(*decoded).substr(0, sizeof settings.sharedSecret - 1);
  const std::string_view secret = qx::TrimRight(fitting, kSpace);
  qx::CopyCut(settings.sharedSecret, secret);
  qx::ToggleSecretMask(settings.sharedSecret, qx::TextOf(settings.hostName));
  return !secret.empty();
}

// Null when the record yields no secret.
std::shared_ptr<CQxClusterSet> MakeClusterSet(const QxInitDef& init) {
  qx::Wiped<QxInitDef> settings(init);
  qx::CopyCut(settings.hostName, qx::Trim(qx::TextOf(init.hostName), kSpace));
  // Removes the caller's stored text from the copy. With a file path this field stays empty, and
  // the set gets a file manager instead of a secret.
  qx::CopyCut(settings.sharedSecret, {});

  CQxConfigFileManager* manager = nullptr;
  const std::string_view stored = qx::TrimLeft(qx::TextOf(init.sharedSecret), kSpace);
  if (stored.starts_with(qx::kHostFilePrefix)) {
    const std::string path(stored.substr(qx::kHostFilePrefix.size()));
    manager = CQxConfigFileManagerList::GetConfigFileManager(path.c_str());
    if (!manager) return nullptr;
  } else if (!StoreMaskedSecret(settings, stored)) {
    return nullptr;
  }
  return std::make_shared<CQxClusterSet>(settings, manager);
}

// A handle that has started nothing yet, and so can simply be deleted. Null for a record that makes none.
std::unique_ptr<QxAgentHandle> MakeHandle(const QxInitDef& init) {
  // No servers at all is allowed, even with a null array. A negative count or a missing array is
  // refused because CQxClusterSet copies `serverCount` entries from it.
  if (init.serverCount < 0 || (init.serverCount > 0 && !init.servers)) return nullptr;
  auto handle = std::make_unique<QxAgentHandle>(init);
  handle->clusterSet = MakeClusterSet(init);
  return handle->clusterSet ? std::move(handle) : nullptr;
}

// Starts the clusters before the Con Api. How far it got is kept in `conApiStarted`, so that
// ReleaseHandle can also undo a start that failed halfway.
bool StartHandle(QxAgentHandle& handle) {
  QX_TRACE(kInitSite, "Initializing clusters");
  if (!handle.clusterSet->InitClusters() || !CQxClusterSet::Start(handle.clusterSet)) return false;

  const QxConApiConfig config{.version = QX_CONAPI_VERSION};
  QxConApiVersion version{};
  std::int32_t code = 0;
  handle.conApiStarted = Qx_ConApi_Init(&config, &version, &code);
  if (handle.conApiStarted) QX_TRACE(kInitSite, "Con Api initialized");
  return handle.conApiStarted;
}

// Stops the cluster set while the handle still exists, and releases the Con Api only if this
// handle started it. The log is closed last, after the handle's members are destroyed.
void ReleaseHandle(std::unique_ptr<QxAgentHandle> handle) {
  handle->clusterSet->Stop();
  if (handle->conApiStarted) {
    Qx_ConApi_Release();
    QX_TRACE(kUnInitSite, "Con Api released");
  }
  handle.reset();
  QX_TLI_LOG("Finished uninitializating");
  QxTliLog_Close();
}

}  // namespace

QxAgentHandle::QxAgentHandle(const QxInitDef& init)
    : failover(init.failover), version(init.version), keyStore(std::make_unique<QxAgentKeyStore>()) {}

// Defined here because the header only declares QxAgentKeyStore, and the unique_ptr needs the
// complete type to delete it.
QxAgentHandle::~QxAgentHandle() = default;

int Qx_AgentApi_Init(const QxInitDef* init, void** handle) {
  QX_TLI_LOG("Starting initialization");
  QX_TRACE_ENTER(kInitSite);
  // Cleared before any check, so that a failed call does not leave an old pointer with the caller.
  if (handle) *handle = nullptr;
  if (!init || !handle) return QX_FAILURE;

  std::unique_ptr<QxAgentHandle> agent;
  // An exception leaves `agent` null, which the next line treats like a refused record.
  qx::NoThrow([&] { agent = MakeHandle(*init); });
  if (!agent) return QX_FAILURE;

  // An exception counts as a failed start. By now there may be something to stop, so the handle is
  // no longer just deleted but goes through Qx_AgentApi_UnInit.
  const bool started = qx::NoThrow(false, [&] { return StartHandle(*agent); });
  *handle = agent.release();
  if (started) {
    qx::LogMessage(qx::MessageId::Initialized);
  } else {
    qx::LogMessage(qx::MessageId::InitFailed);
    // Needs `*handle` to be set already, and resets it to null, so the caller of a failed Init
    // gets no handle.
    Qx_AgentApi_UnInit(handle);
  }
  const int result = started ? QX_SUCCESS : QX_FAILURE;
  QX_TRACE_LEAVE(kInitSite, result);
  return result;
}

int Qx_AgentApi_UnInit(void** handle) {
  // Even a trace could wait for ever now, and the system is about to release everything.
  if (qx::platform::OtherThreadsAreGone()) {
    // Gives up the handle without freeing it. The exchange makes a second call see null and return
    // QX_NO_HANDLE.
    return handle && std::exchange(*handle, nullptr) ? QX_SUCCESS : QX_NO_HANDLE;
  }
  QX_TRACE_ENTER(kUnInitSite);
  if (!handle || !*handle) {
    QX_TRACE_LEAVE(kUnInitSite, QX_NO_HANDLE);
    return QX_NO_HANDLE;
  }
  // The unique_ptr owns the handle from here on, so it is destroyed even if stopping throws. The
  // result is QX_SUCCESS in either case.
  qx::NoThrow([&] { ReleaseHandle(std::unique_ptr<QxAgentHandle>(static_cast<QxAgentHandle*>(*handle))); });
  *handle = nullptr;
  qx::LogMessage(qx::MessageId::Uninitialized);
  QX_TRACE_LEAVE(kUnInitSite, QX_SUCCESS);
  return QX_SUCCESS;
}

// Takes only an array made with new[], or null, which does nothing.
void Qx_AgentApi_FreeServers(QxServerDef* servers) { delete[] servers; }
