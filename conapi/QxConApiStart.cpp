// The counted start and release of the connection API.
#include "QxConApi.h"
#include "base/Mutex.h"
#include "conapi/QxTrace.h"
#include "platform/ProcessWide.h"

namespace {

struct ConApiLock : qx::Mutex {};

// Guards startCount. Only the trace's lock is taken under it.
qx::Mutex& QxConApi_GetLock() { return qx::platform::ProcessWide<ConApiLock>(); }

std::int32_t startCount = 0;

std::int32_t Start(const QxConApiConfig* config, QxConApiVersion* version) {
  const CQxAutoLock lock(QxConApi_GetLock());
  if (startCount == 0) {
    if (!config || !version) return QX_CONAPI_NULL_ARGUMENT;
    if (config->version < QX_CONAPI_VERSION) return QX_CONAPI_BAD_VERSION;
    *version = {QX_CONAPI_VERSION, QX_CONAPI_VERSION};
    const QxTraceCallbacks callbacks{config->traceCallback, config->errorCallback};
    QxTraceSettings_Load(&callbacks);
  }
  ++startCount;
  return QX_CONAPI_SUCCESS;
}

}  // namespace

bool Qx_ConApi_Init(const QxConApiConfig* config, QxConApiVersion* version, std::int32_t* code) {
  const std::int32_t result = Start(config, version);
  if (code) *code = result;
  return result == QX_CONAPI_SUCCESS;
}

void Qx_ConApi_Release() {
  const CQxAutoLock lock(QxConApi_GetLock());
  if (startCount > 0) --startCount;
}
