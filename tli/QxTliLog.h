// The protocol debug log: a text file named by QX_TLI_LOG_FILE and the process id. Any thread may write, and
// nothing that goes wrong with the log shows outside it.
#pragma once

#include <atomic>

#include "base/Text.h"
#include "platform/Process.h"

// Writes one line behind the local time, opening the file first if need be.
void QxTliLog_Write(const char* format, ...) noexcept QX_PRINTF(1, 2);

// The next write looks at the variable again, and starts the file afresh.
void QxTliLog_Close() noexcept;

namespace qx {
// False from the time that the variable is found unset until the next close.
extern std::atomic<bool> tliLogEnabled;
}  // namespace qx

// Writes a line that starts with the source position, the process and the thread. While the log is off, this
// is one load and a branch.
#define QX_TLI_LOG(format, ...)                                                                     \
  do {                                                                                              \
    if (qx::tliLogEnabled.load(std::memory_order_relaxed)) {                                        \
      QxTliLog_Write("[%s:%d] [%d-%d] " format, __FILE__, __LINE__,                                 \
                     static_cast<int>(qx::platform::CurrentProcessId()),                            \
                     static_cast<int>(qx::platform::CurrentThreadId()) __VA_OPT__(, ) __VA_ARGS__); \
    }                                                                                               \
  } while (false)
