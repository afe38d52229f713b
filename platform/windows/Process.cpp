#include "platform/Process.h"

#include <windows.h>

namespace qx::platform {

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

std::uint32_t CurrentThreadId() { return GetCurrentThreadId(); }

bool OtherThreadsAreGone() {
  const FARPROC address = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress");
  const auto processIsEnding = reinterpret_cast<BOOLEAN(NTAPI*)()>(reinterpret_cast<void (*)()>(address));
  return processIsEnding && processIsEnding();
}

int LastSystemError() { return static_cast<int>(GetLastError()); }

std::optional<std::string> ReadEnvironment(const char* name) {
  // Asks the system rather than the C runtime, whose copy misses what a host with another runtime has set.
  std::string value;
  for (DWORD needed = GetEnvironmentVariableA(name, nullptr, 0); needed != 0;) {
    value.resize(needed);
    needed = GetEnvironmentVariableA(name, value.data(), needed);
    if (needed < value.size()) {
      value.resize(needed);
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace qx::platform
