#include "platform/NativeThread.h"

#include <pthread.h>

#include <csignal>

namespace qx::platform::native {
namespace {

void* ThreadMain(void* argument) {
  RunThread(argument);
  return nullptr;
}

// The signals of a fault stay open: blocked, they would bypass the host's crash handler.
sigset_t AsynchronousSignals() {
  sigset_t signals;
  sigfillset(&signals);
  for (const int fault : {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP}) {
    sigdelset(&signals, fault);
  }
  return signals;
}

}  // namespace

std::optional<ThreadHandle> StartThread(void* argument) {
  // A thread inherits its creator's mask, and only that leaves it no moment to be picked for a signal.
  const sigset_t blocked = AsynchronousSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  pthread_t thread;
  const int error = pthread_create(&thread, nullptr, ThreadMain, argument);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (error != 0) return std::nullopt;
  return thread;
}

bool IsCurrentThread(ThreadHandle thread) { return pthread_equal(thread, pthread_self()) != 0; }

bool JoinThread(ThreadHandle thread, std::optional<std::chrono::milliseconds> limit) {
  if (!limit) return pthread_join(thread, nullptr) == 0;
  const std::chrono::nanoseconds end = std::chrono::system_clock::now().time_since_epoch() + *limit;
  const timespec deadline{.tv_sec = end / std::chrono::seconds(1),
                          .tv_nsec = (end % std::chrono::seconds(1)).count()};
  return pthread_timedjoin_np(thread, nullptr, &deadline) == 0;
}

void DetachThread(ThreadHandle thread) { pthread_detach(thread); }

}  // namespace qx::platform::native
