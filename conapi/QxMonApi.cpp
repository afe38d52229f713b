#include "QxMonApi.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "base/Mutex.h"
#include "base/NoThrow.h"
#include "base/ScopeExit.h"
#include "conapi/MonitoredComponent.h"
#include "conapi/QxTrace.h"
#include "platform/HostName.h"
#include "platform/Network.h"
#include "platform/ProcessWide.h"

using qx::conapi::kMonApiTrace;
using qx::conapi::MonitoredComponent;

namespace {

struct State {
  qx::Mutex mutex;  // guards the rest; a component's callbacks run, and the trace's locks are taken, under it
  bool started = false;
  std::string hostId;
  std::unique_ptr<MonitoredComponent> component;
  std::uintptr_t registrations = 0;
};

qx::Mutex& QxMonApi_GetLock() { return qx::platform::ProcessWide<State>().mutex; }
void QxMonApi_EnterLock() QX_ACQUIRES(QxMonApi_GetLock()) { QxMonApi_GetLock().Lock(); }
void QxMonApi_LeaveLock() QX_RELEASES(QxMonApi_GetLock()) { QxMonApi_GetLock().Unlock(); }

// Runs body(state) under the lock. False when it says so or throws.
template <typename Body>
bool WithState(Body body) noexcept {
  return qx::NoThrow(false, [&]() QX_UNCHECKED_LOCKING {
    QxMonApi_EnterLock();
    const qx::ScopeExit leave(QxMonApi_LeaveLock);
    return body(qx::platform::ProcessWide<State>());
  });
}

// A handle is the number of its registration. An address could come back, and revive an old handle.
QxMonComponentHandle* CurrentHandle(const State& state) {
  return state.component ? reinterpret_cast<QxMonComponentHandle*>(state.registrations) : nullptr;
}

bool Qx_MonApi_IsValidHandle(const State& state, const QxMonComponentHandle* handle) {
  return handle && handle == CurrentHandle(state);
}

bool Qx_MonApi_IsRegistered(const State& state, const QxMonComponentHandle* handle) {
  return Qx_MonApi_IsValidHandle(state, handle) && state.component->IsRegistered();
}

// Fills the host id. The look-up can take long, so it holds no lock that a poll would wait for.
bool QxMonApi_GetLocalAddress() {
  const bool started = qx::platform::StartSockets({1, 1});
  const qx::ScopeExit stop([started] {
    if (started) qx::platform::StopSockets();
  });

  constexpr std::size_t kHostNameSize = 100;
  char name[kHostNameSize];
  if (!qx::platform::GetLocalHostName(name)) {
    QxTrace_Write(kMonApiTrace.error, "Can not get host name.");
    return false;
  }
  const auto address = qx::platform::ResolveHost(name);
  if (!address) return false;
  return WithState([&](State& state) {
    if (state.hostId.empty()) state.hostId = qx::platform::ToDottedText(*address);
    return true;
  });
}

bool Refuse(const char* reason) {
  QxTrace_Write(kMonApiTrace.error, reason);
  return false;
}

bool RefuseToSend(const QxMonComponentHandle* handle, const void* content, const char* notProvided,
                  const char* invalid) {
  const bool valid =
      content && WithState([&](State& state) { return Qx_MonApi_IsRegistered(state, handle); });
  return Refuse(valid ? notProvided : invalid);
}

}  // namespace

bool Qx_MonApi_Init(const QxConApiConfig* config, QxConApiVersion* version) {
  return WithState([&](State& state) {
    if (state.started || !config || !version || config->version < QX_CONAPI_VERSION) return state.started;

    *version = {QX_CONAPI_VERSION, QX_CONAPI_VERSION};
    const QxTraceCallbacks callbacks{config->traceCallback, config->errorCallback};
    if (!QxTraceSettings_Load(&callbacks) && callbacks.error) {
      callbacks.error("MonAPI: couldn't initialize tracing.");
    }
    state.started = true;
    return true;
  });
}

void Qx_MonApi_UnInit() {
  WithState([](State& state) { return std::exchange(state.started, false); });
}

bool Qx_MonApi_RegisterComponent(QxMonComponentHandle** handle, const QxMonComponentDescriptor* descriptor) {
  constexpr const char* kInvalid = "Cannot register component, invalid parameters.";
  if (!handle || !descriptor || !descriptor->componentPath || !descriptor->callbacks) return Refuse(kInvalid);
  QxTrace_Format(kMonApiTrace.startUp, "Registering component %s...", descriptor->componentPath);

  const bool hasHostId = WithState([](State& state) { return !state.hostId.empty(); });
  if (!hasHostId && !qx::NoThrow(false, QxMonApi_GetLocalAddress)) {
    return Refuse("Couldn't get local IP address.");
  }

  return WithState([&](State& state) {
    auto component = std::make_unique<MonitoredComponent>(*descriptor, state.hostId);
    if (!component->PathFits()) return Refuse(kInvalid);
    state.component = std::move(component);
    ++state.registrations;
    *handle = CurrentHandle(state);
    return true;
  });
}

void Qx_MonApi_UnRegisterComponent(QxMonComponentHandle* handle) {
  QxTrace_Write(kMonApiTrace.startUp, "UnRegistering component...");
  WithState([&](State& state) {
    if (!Qx_MonApi_IsRegistered(state, handle)) return Refuse("Cannot unregister component, invalid handle.");
    state.component->Unregister();
    return true;
  });
}

bool Qx_MonApi_SendEvent(QxMonComponentHandle* handle, const void* event) {
  return RefuseToSend(handle, event, "Cannot send event, the method is no implemented.",
                      "Cannot send event, the handle or the event is invalid.");
}

bool Qx_MonApi_SendOperationalData(QxMonComponentHandle* handle, const void* data) {
  return RefuseToSend(handle, data, "Cannot send operational data, the method is no implemented.",
                      "Cannot send operational data, the handle or the data is invalid.");
}

bool Qx_MonApi_GetOperationalData(QxMonComponentHandle* handle, char** text) {
  if (!text) return false;
  return WithState([&](State& state) {
    if (!Qx_MonApi_IsValidHandle(state, handle)) {
      return Refuse("Cannot get operational data, the handle is invalid.");
    }

    const std::string documents = state.component->Documents();
    auto* copy = static_cast<char*>(std::calloc(documents.size() + 1, 1));
    if (!copy) return false;
    documents.copy(copy, documents.size());
    *text = copy;

    // Only now, so that a poll that fails leaves the last documents to the next.
    if (!state.component->IsRegistered()) state.component.reset();
    QxTrace_Write(kMonApiTrace.startUp, "Returning operational data, ");
    return true;
  });
}

bool Qx_MonApi_GetRegisteredComponents(QxMonComponentHandle*** handles, int32_t* count) {
  QxTrace_Write(kMonApiTrace.startUp, "Getting registered components...");
  if (!handles || !count) return false;
  return WithState([&](State& state) {
    if (!state.component) return true;
    auto* array = static_cast<QxMonComponentHandle**>(std::malloc(sizeof(void*)));
    if (!array) return false;
    array[0] = CurrentHandle(state);
    *handles = array;
    *count = 1;
    return true;
  });
}

void Qx_MonApi_FreeBuffer(QxMonComponentHandle* /*unused*/, void* buffer) {
  QxTrace_Write(kMonApiTrace.startUp, "Freeing buffer...");
  std::free(buffer);
}
