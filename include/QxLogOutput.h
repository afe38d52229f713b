// Where the logger's lines go.
#ifndef QX_LOG_OUTPUT_H
#define QX_LOG_OUTPUT_H

#include "QxAgentAPI.h"
#include "VoZarAzoExport.h"
#include "VoZarAzoMessage.h"

// The logger opens an output when it takes it over. It then calls Log from any number of threads at once,
// with none of its locks held. When the output has been replaced and its last Log has returned, the logger
// flushes, closes and deletes it. No operation may throw.
class CQxLogOutput {
 public:
  VOZARAZO_INLINE CQxLogOutput() {}
  VOZARAZO_INLINE CQxLogOutput(const CQxLogOutput&) {}
  VOZARAZO_INLINE CQxLogOutput& operator=(const CQxLogOutput&) { return *this; }

  VOZARAZO_INLINE virtual ~CQxLogOutput() {}
  virtual bool Open() = 0;
  virtual bool Log(const CVoZarAzoMessage& message) = 0;
  VOZARAZO_INLINE virtual bool Flush() { return true; }
  virtual void Close() = 0;
  VOZARAZO_INLINE virtual void EnableBuffering(bool /*enable*/) {}
  VOZARAZO_INLINE virtual bool IsBufferingEnabled() const { return false; }
  VOZARAZO_INLINE virtual bool IsBufferingSupported() const { return false; }
  VOZARAZO_INLINE virtual bool IsAsync() const { return false; }
};

using QxLogParamsCallback = void (*)(const char* text, int severity, void* params);

// Calls back on the thread that logs, with a pointer of the program's choice.
class CQxSyncParameterizedCallbackOutput : public CQxLogOutput {
 public:
  VOZARAZO_INLINE explicit CQxSyncParameterizedCallbackOutput(QxLogParamsCallback callback,
                                                              void* params = nullptr)
      : callback_(callback), params_(params) {}
  VOZARAZO_INLINE CQxSyncParameterizedCallbackOutput(const CQxSyncParameterizedCallbackOutput& other)
      : CQxLogOutput(other), callback_(other.callback_), params_(other.params_) {}
  VOZARAZO_INLINE CQxSyncParameterizedCallbackOutput& operator=(
      const CQxSyncParameterizedCallbackOutput& other) {
    if (this == &other) return *this;
    callback_ = other.callback_;
    params_ = other.params_;
    return *this;
  }
  VOZARAZO_INLINE ~CQxSyncParameterizedCallbackOutput() override {}

  VOZARAZO_INLINE bool Open() override { return callback_ != nullptr; }
  VOZARAZO_INLINE bool Log(const CVoZarAzoMessage& message) override {
    callback_(message.GetText(), message.GetSeverity(), params_);
    return true;
  }
  VOZARAZO_INLINE void Close() override {}

  // Only before the logger has the output.
  VOZARAZO_INLINE virtual void SetParams(void* params) { params_ = params; }

 private:
  QxLogParamsCallback callback_;
  void* params_;
};

// The thread behind an asynchronous output, and the lines that wait for it. While it runs, the logging
// library stays loaded.
class CQxLogQueue {
 public:
  static constexpr unsigned kCapacity = 4096;

  CQxLogQueue() = default;
  CQxLogQueue(const CQxLogQueue&) = delete;
  CQxLogQueue& operator=(const CQxLogQueue&) = delete;
  ~CQxLogQueue() { Stop(); }

  // False for a null callback, when already started, or when the thread cannot be made.
  VOZARAZO_API bool Start(QxLogCallback callback) noexcept;
  VOZARAZO_API bool Start(QxLogParamsCallback callback, void* params) noexcept;
  // Never waits for the callback: a line that finds the queue full is dropped.
  VOZARAZO_API bool Push(const CVoZarAzoMessage& message) noexcept;
  // Both wait until the queued lines are delivered, unless it is the callback that calls.
  VOZARAZO_API bool Flush() noexcept;
  VOZARAZO_API void Stop() noexcept;

 private:
  class Worker;
  Worker* worker_ = nullptr;
};

// These two call back on a thread of their own, so that a slow callback holds up no request.
class CQxAsyncCallbackOutput : public CQxLogOutput {
 public:
  explicit CQxAsyncCallbackOutput(QxLogCallback callback) : callback_(callback) {}

  bool Open() override { return queue_.Start(callback_); }
  bool Log(const CVoZarAzoMessage& message) override { return queue_.Push(message); }
  bool Flush() override { return queue_.Flush(); }
  void Close() override { queue_.Stop(); }
  VOZARAZO_INLINE bool IsAsync() const override { return true; }

 private:
  QxLogCallback callback_;
  CQxLogQueue queue_;
};

class CQxAsyncParameterizedCallbackOutput : public CQxLogOutput {
 public:
  CQxAsyncParameterizedCallbackOutput(QxLogParamsCallback callback, void* params)
      : callback_(callback), params_(params) {}

  bool Open() override { return queue_.Start(callback_, params_); }
  bool Log(const CVoZarAzoMessage& message) override { return queue_.Push(message); }
  bool Flush() override { return queue_.Flush(); }
  void Close() override { queue_.Stop(); }
  VOZARAZO_INLINE bool IsAsync() const override { return true; }

 private:
  QxLogParamsCallback callback_;
  void* params_;
  CQxLogQueue queue_;
};

#endif
