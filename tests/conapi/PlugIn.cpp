// A plug-in that keeps a channel until its own destructors run. On Windows that is after the system has ended
// every other thread.
#include <cstdint>
#include <cstdio>

#include "QxConApi.h"

namespace {

struct KeptChannel {
  ~KeptChannel() {
    Qx_ConApi_CloseChannel(handle);
    std::puts("closed");
    std::fflush(stdout);
  }
  QxConApiChannelHandle* handle = nullptr;
} kept;

}  // namespace

// The response shows that the receiver thread is at work.
extern "C" QX_EXPORT bool UseService(const char* name) {
  char byte = 0;
  QxConApiBuffer request{&byte, 1};
  const QxConApiTransaction transaction{&request, 0};
  if (!Qx_ConApi_CreateChannel(&kept.handle, name, nullptr, nullptr)) return false;
  std::int32_t code = 0;
  Qx_ConApi_FreeTransactionResult(nullptr, Qx_ConApi_ExecuteTransaction(kept.handle, &transaction, &code));
  return code == QX_CONAPI_SUCCESS;
}
