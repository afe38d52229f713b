#include "platform/NativeThread.h"

#include <process.h>
#include <windows.h>

namespace qx::platform::native {
namespace {

unsigned __stdcall ThreadMain(void* argument) {
  RunThread(argument);
  return 0;
}

HANDLE AsHandle(ThreadHandle thread) { return reinterpret_cast<HANDLE>(thread); }

}  // namespace

std::optional<ThreadHandle> StartThread(void* argument) {
  const ThreadHandle thread = _beginthreadex(nullptr, 0, ThreadMain, argument, 0, nullptr);
  if (thread == 0) return std::nullopt;
  return thread;
}

bool IsCurrentThread(ThreadHandle thread) { return GetThreadId(AsHandle(thread)) == GetCurrentThreadId(); }

bool JoinThread(ThreadHandle thread, std::optional<std::chrono::milliseconds> limit) {
  const DWORD milliseconds = limit ? static_cast<DWORD>(limit->count()) : INFINITE;
  if (WaitForSingleObject(AsHandle(thread), milliseconds) != WAIT_OBJECT_0) return false;
  CloseHandle(AsHandle(thread));
  return true;
}

void DetachThread(ThreadHandle thread) { CloseHandle(AsHandle(thread)); }

}  // namespace qx::platform::native
