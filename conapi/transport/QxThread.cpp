#include "conapi/transport/QxThread.h"

#include <utility>

#include "base/NoThrow.h"
#include "platform/Process.h"

QxThread::StartResult QxThread::Start() noexcept {
  if (thread_.Joinable()) return StartResult::Started;
  const auto body = [this] {
    id_ = qx::platform::CurrentThreadId();
    // What the routine holds may own this record, which is therefore not touched again.
    const auto routine = std::exchange(routine_, nullptr);
    routine();
  };
  return qx::NoThrow(false, [&] { return thread_.Start(body); }) ? StartResult::Started : StartResult::Failed;
}
