// The process's one logger. Any thread may call it at any time, from inside an output too.
#ifndef QX_LOGGER_H
#define QX_LOGGER_H

#include <atomic>
#include <cstdint>

#include "QxAgentAPI.h"
#include "QxLogOutput.h"
#include "QxTraceData.h"
#include "VoZarAzoExport.h"
#include "VoZarAzoLocks.h"
#include "VoZarAzoMessage.h"

enum QxLogOutputType { QX_LOG_OUTPUT_FILE = 1, QX_LOG_OUTPUT_CALLBACK = 2 };
enum QxLogFileMode { QX_LOG_FILE_APPEND = 1, QX_LOG_FILE_OVERWRITE = 2, QX_LOG_FILE_ROLLOVER = 3 };

class CQxLogger {
 public:
  // A file output, not yet open; null for a bad argument. Rolling over, it keeps `fileCount` files of at most
  // `maxFileSize` bytes, where 0 stands for 10 MiB.
  VOZARAZO_API static CQxLogOutput* NewLogOutput(int type, const char* path, int mode, int fileCount,
                                                 std::uint32_t maxFileSize) noexcept;
  // An output that calls back on the thread that logs.
  VOZARAZO_API static CQxLogOutput* NewLogOutput(int type, QxLogCallback callback) noexcept;
  // For an output that the logger has not taken over.
  VOZARAZO_API static void DeleteLogOutput(CQxLogOutput* output) noexcept;

  // Both open an output, which is one of NewLogOutput or a subclass made with `new`, and take it over in
  // place of the present one. After false nothing has changed, and the output is still the caller's.
  VOZARAZO_API bool SetLogOutput(CQxLogOutput* output) noexcept;
  // `format` is a QX_TRACE_FORMAT, and the texts are those of QxLoggerInit. `buffered` is passed to an output
  // that supports buffering; `flushEachRecord` has the output flushed after every record.
  VOZARAZO_API bool EnableTrace(CQxLogOutput* output, int format, const char* delimiter,
                                const char* selection, bool localTime, bool buffered,
                                bool flushEachRecord) noexcept;
  VOZARAZO_API void DisableLog() noexcept;
  VOZARAZO_API void DisableTrace() noexcept;

  // False when the message was not written.
  VOZARAZO_API bool LogErrMsg(const CVoZarAzoMessage& message) noexcept;

  // Begins a record when the component is traced and `*slot` is null, and stores the thread's trace data
  // there.
  VOZARAZO_API bool ShouldTraceAlloc(std::uint32_t code, CQxTraceData** slot) noexcept;

  // True from the library's load to its unload.
  VOZARAZO_INLINE bool Inited() const { return inited_.load(std::memory_order_relaxed); }
  VOZARAZO_INLINE bool LogEnabled() const { return logEnabled_.load(std::memory_order_relaxed); }
  VOZARAZO_INLINE bool TraceEnabled() const { return traceEnabled_.load(std::memory_order_relaxed); }
  VOZARAZO_INLINE bool ShouldTrace(std::uint32_t code) { return TraceEnabled() && IsSelected(code); }
  VOZARAZO_INLINE bool FieldTraced(int field) const {
    return CQxTraceData::HasField(tracedFields_.load(std::memory_order_relaxed), field);
  }

  // Whether messages are stamped in local time instead of UTC.
  VOZARAZO_INLINE bool ShouldUseLocalTime() const { return localTime_.load(std::memory_order_relaxed); }
  VOZARAZO_INLINE void UseLocalTime(bool use) { localTime_.store(use, std::memory_order_relaxed); }

 private:
  friend struct QxLoggerUnloader;
  struct Outputs;
  enum class Selected : std::int8_t { NotAsked = 0, Yes = 1, No = -1 };
  static constexpr std::uint32_t kCachedComponents = 0x500;

  VOZARAZO_API bool IsSelected(std::uint32_t code) noexcept;
  bool CanAdopt(const CQxLogOutput* output);
  void PublishOutputs();
  void Unload() noexcept;

  std::atomic<bool> inited_{true};
  std::atomic<bool> logEnabled_{false};
  std::atomic<bool> traceEnabled_{false};
  std::atomic<bool> localTime_{false};
  std::atomic<std::uint64_t> tracedFields_{0};
  std::atomic<Selected> selected_[kCachedComponents] = {};

  // Guards the two members below and every change of those above but localTime_. It is the last lock in any
  // order, and no output is called under it.
  CVoZarAzoGuard guard_;
  CQxTraceData traceData_;
  Outputs* outputs_ = nullptr;
};

// It has no constructor or destructor to run, so a thread that outlives main may still use it.
extern VOZARAZO_API CQxLogger theLogger;

#endif
