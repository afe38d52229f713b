// Leaves main while other threads trace to the file that it is given, and keep replacing that output.
#include <atomic>
#include <thread>

#include "logging/Trace.h"

namespace {

std::atomic<int> records = 0;

[[noreturn]] void TraceForEver(const char* path) {
  for (;;) {
    CQxLogOutput* output = CQxLogger::NewLogOutput(QX_LOG_OUTPUT_FILE, path, QX_LOG_FILE_ROLLOVER, 2, 4096);
    if (!theLogger.EnableTrace(output, QX_TRACE_FORMAT_DEFAULT, nullptr, "*", false, false, false)) {
      CQxLogger::DeleteLogOutput(output);
    }
    for (int i = 0; i < 10; ++i) QX_TRACE({qx::TraceComponent::Login, "TraceForEver"}, "%d", ++records);
  }
}

}  // namespace

int main(int /*count*/, char** arguments) {
  for (int i = 0; i < 4; ++i) std::thread(TraceForEver, arguments[1]).detach();
  while (records < 200) std::this_thread::yield();
}
