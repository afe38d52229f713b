#include "platform/Thread.h"

#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "base/NoThrow.h"
#include "platform/NativeThread.h"

namespace qx::platform {
namespace {

using Body = std::function<void()>;

std::atomic<int> runningThreads = 0;

}  // namespace

void native::RunThread(void* argument) noexcept {
  NoThrow(*std::unique_ptr<Body>(static_cast<Body*>(argument)));
  --runningThreads;
}

Thread::Thread(Thread&& other) noexcept { *this = std::move(other); }

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this == &other) return *this;
  Finish();
  joinable_ = std::exchange(other.joinable_, false);
  native_ = other.native_;
  libraryPin_ = std::move(other.libraryPin_);
  return *this;
}

Thread::~Thread() { Finish(); }

bool Thread::Start(std::function<void()> body) noexcept {
  if (joinable_) return false;
  std::unique_ptr<Body> argument(new (std::nothrow) Body(std::move(body)));
  if (!argument) return false;

  ++runningThreads;
  const auto started = native::StartThread(argument.get());
  if (!started) {
    --runningThreads;
    return false;
  }
  static_cast<void>(argument.release());  // the thread's now
  native_ = *started;
  libraryPin_ = Module::This();
  joinable_ = true;
  return true;
}

bool Thread::IsCurrent() const { return joinable_ && native::IsCurrentThread(native_); }

void Thread::Join() {
  if (joinable_ && native::JoinThread(native_, std::nullopt)) Joined();
}

bool Thread::JoinFor(std::chrono::milliseconds limit) {
  if (joinable_ && native::JoinThread(native_, limit)) Joined();
  return !joinable_;
}

void Thread::Detach() {
  if (std::exchange(joinable_, false)) native::DetachThread(native_);
  libraryPin_.Abandon();
}

bool Thread::AnyRunning() { return runningThreads > 0; }

void Thread::Finish() {
  if (!IsCurrent()) Join();
  Detach();
}

void Thread::Joined() {
  joinable_ = false;
  libraryPin_ = {};
}

}  // namespace qx::platform
