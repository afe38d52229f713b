#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "QxLogOutput.h"
#include "QxTraceData.h"
#include "base/Mutex.h"
#include "base/NoThrow.h"
#include "platform/Thread.h"

namespace {

struct Line {
  std::string text;
  int severity;
};
using Deliver = std::function<void(const Line&)>;

// What the writers and the delivering thread share. The thread keeps it alive, since a callback that replaces
// its own output outlives the queue.
class Backlog {
 public:
  bool Push(Line line) {
    const CQxAutoLock held(mutex_);
    if (lines_.size() >= CQxLogQueue::kCapacity) return false;
    lines_.push_back(std::move(line));
    changed_.NotifyAll();
    return true;
  }

  void WaitUntilDelivered() {
    const CQxAutoLock held(mutex_);
    const std::uint64_t goal = delivered_ + lines_.size();
    while (delivered_ < goal) changed_.Wait(mutex_);
  }

  void End() {
    const CQxAutoLock held(mutex_);
    ended_ = true;
    changed_.NotifyAll();
  }

  void DeliverAll(const Deliver& deliver) {
    if (QxThreadTraceData* thread = GetThreadTraceData()) thread->inOutput = true;
    while (const Line* line = WaitForLine()) {
      qx::NoThrow([&] { deliver(*line); });
      const CQxAutoLock held(mutex_);
      lines_.pop_front();
      ++delivered_;
      changed_.NotifyAll();
    }
  }

 private:
  // Null once the queue is ended and empty. Pushing leaves the line where it is.
  const Line* WaitForLine() {
    const CQxAutoLock held(mutex_);
    while (lines_.empty() && !ended_) changed_.Wait(mutex_);
    return lines_.empty() ? nullptr : &lines_.front();
  }

  qx::Mutex mutex_;  // no other lock is taken under it
  qx::Condition changed_;
  std::deque<Line> lines_ QX_GUARDED_BY(mutex_);
  std::uint64_t delivered_ QX_GUARDED_BY(mutex_) = 0;
  bool ended_ QX_GUARDED_BY(mutex_) = false;
};

}  // namespace

class CQxLogQueue::Worker {
 public:
  template <typename Callback>
  static Worker* Start(Callback deliver) noexcept {
    return qx::NoThrow<Worker*>(nullptr, [&] {
      auto worker = std::make_unique<Worker>();
      const bool started =
          worker->thread_.Start([backlog = worker->backlog_, deliver] { backlog->DeliverAll(deliver); });
      return started ? worker.release() : nullptr;
    });
  }

  ~Worker() { backlog_->End(); }

  bool Push(const CVoZarAzoMessage& message) {
    return backlog_->Push({message.GetText(), message.GetSeverity()});
  }

  void Flush() {
    if (!thread_.IsCurrent()) backlog_->WaitUntilDelivered();
  }

 private:
  const std::shared_ptr<Backlog> backlog_ = std::make_shared<Backlog>();
  qx::platform::Thread thread_;
};

bool CQxLogQueue::Start(QxLogCallback callback) noexcept {
  if (!callback || worker_) return false;
  worker_ = Worker::Start([callback](const Line& line) { callback(line.text.c_str(), line.severity); });
  return worker_ != nullptr;
}

bool CQxLogQueue::Start(QxLogParamsCallback callback, void* params) noexcept {
  if (!callback || worker_) return false;
  worker_ = Worker::Start(
      [callback, params](const Line& line) { callback(line.text.c_str(), line.severity, params); });
  return worker_ != nullptr;
}

bool CQxLogQueue::Push(const CVoZarAzoMessage& message) noexcept {
  return worker_ && qx::NoThrow(false, [&] { return worker_->Push(message); });
}

bool CQxLogQueue::Flush() noexcept {
  return worker_ && qx::NoThrow([&] { worker_->Flush(); });
}

void CQxLogQueue::Stop() noexcept { delete std::exchange(worker_, nullptr); }
