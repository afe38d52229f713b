#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "QxLogger.h"
#include "base/NoThrow.h"
#include "base/Text.h"
#include "logging/vozarazo/Destination.h"
#include "logging/vozarazo/FileOutput.h"
#include "logging/vozarazo/TraceNames.h"
#include "platform/Thread.h"

using qx::logging::Destination;
using qx::logging::FileOutput;
using qx::logging::TraceDestination;

namespace {

class CallbackOutput final : public CQxLogOutput {
 public:
  explicit CallbackOutput(QxLogCallback callback) : callback_(callback) {}

  bool Open() override { return true; }
  bool Log(const CVoZarAzoMessage& message) override {
    callback_(message.GetText(), message.GetSeverity());
    return true;
  }
  void Close() override {}

 private:
  QxLogCallback callback_;
};

// Null when a setting is not understood.
std::shared_ptr<TraceDestination> ReadTraceSettings(int format, std::string_view delimiter,
                                                    std::string_view selectionText) {
  if (format < QX_TRACE_FORMAT_DEFAULT || format > QX_TRACE_FORMAT_XML) return nullptr;
  if (delimiter.empty()) delimiter = "|";
  if (format == QX_TRACE_FORMAT_DELIM && !qx::logging::IsUsableDelimiter(delimiter)) return nullptr;
  auto selection = qx::logging::TraceSelection::Parse(selectionText);
  if (!selection) return nullptr;

  auto destination = std::make_shared<TraceDestination>();
  destination->layout = {format, std::string(delimiter), selection->fields};
  destination->selection = std::move(*selection);
  return destination;
}

}  // namespace

// A replaced destination is moved to a local that outlives the lock, since closing it calls its output.
struct CQxLogger::Outputs {
  std::shared_ptr<Destination> log;
  std::shared_ptr<TraceDestination> trace;
};

static_assert(std::is_trivially_destructible_v<CQxLogger>);
constinit CQxLogger theLogger;

CQxLogOutput* CQxLogger::NewLogOutput(int type, const char* path, int mode, int fileCount,
                                      std::uint32_t maxFileSize) noexcept {
  if (type != QX_LOG_OUTPUT_FILE || qx::TextOrEmpty(path).empty()) return nullptr;
  if (mode < QX_LOG_FILE_APPEND || mode > QX_LOG_FILE_ROLLOVER) return nullptr;
  if (mode == QX_LOG_FILE_ROLLOVER && fileCount < 1) return nullptr;
  return qx::NoThrow<CQxLogOutput*>(nullptr, [&] {
    return std::make_unique<FileOutput>(path, static_cast<QxLogFileMode>(mode), fileCount, maxFileSize)
        .release();
  });
}

CQxLogOutput* CQxLogger::NewLogOutput(int type, QxLogCallback callback) noexcept {
  return type == QX_LOG_OUTPUT_CALLBACK && callback ? new (std::nothrow) CallbackOutput(callback) : nullptr;
}

void CQxLogger::DeleteLogOutput(CQxLogOutput* output) noexcept { delete output; }

bool CQxLogger::SetLogOutput(CQxLogOutput* output) noexcept {
  return qx::NoThrow(false, [&] {
    auto destination = std::make_shared<Destination>();
    if (!CanAdopt(output) || !output->Open()) return false;

    const CVoZarAzoAutoWriter held(guard_);
    if (!Inited()) return false;
    destination->Adopt(output);
    outputs_->log.swap(destination);
    PublishOutputs();
    return true;
  });
}

bool CQxLogger::EnableTrace(CQxLogOutput* output, int format, const char* delimiter, const char* selection,
                            bool localTime, bool buffered, bool flushEachRecord) noexcept {
  return qx::NoThrow(false, [&] {
    auto destination = ReadTraceSettings(format, qx::TextOrEmpty(delimiter), qx::TextOrEmpty(selection));
    if (!destination || !CanAdopt(output) || !output->Open()) return false;
    destination->localTime = localTime;
    destination->flushEachRecord = flushEachRecord;
    if (output->IsBufferingSupported()) output->EnableBuffering(buffered);

    const CVoZarAzoAutoWriter held(guard_);
    if (!Inited()) return false;
    destination->Adopt(output);
    outputs_->trace.swap(destination);
    PublishOutputs();
    return true;
  });
}

void CQxLogger::DisableLog() noexcept {
  std::shared_ptr<Destination> replaced;
  const CVoZarAzoAutoWriter held(guard_);
  if (outputs_) outputs_->log.swap(replaced);
  PublishOutputs();
}

void CQxLogger::DisableTrace() noexcept {
  std::shared_ptr<TraceDestination> replaced;
  const CVoZarAzoAutoWriter held(guard_);
  if (outputs_) outputs_->trace.swap(replaced);
  PublishOutputs();
}

bool CQxLogger::LogErrMsg(const CVoZarAzoMessage& message) noexcept {
  if (!LogEnabled() || message.IsEmpty()) return false;
  std::shared_ptr<Destination> destination;
  {
    const CVoZarAzoAutoReader held(guard_);
    if (outputs_) destination = outputs_->log;
  }
  return destination && destination->Write(message, /*flush=*/false);
}

bool CQxLogger::ShouldTraceAlloc(std::uint32_t code, CQxTraceData** slot) noexcept {
  if (!slot || *slot || !Inited() || !ShouldTrace(code)) return false;
  const QxThreadTraceData* thread = GetThreadTraceData();
  if (!thread || thread->inOutput || thread->traceData->record_) return false;

  CQxTraceData& data = *thread->traceData;
  std::shared_ptr<TraceDestination> destination;
  {
    const CVoZarAzoAutoReader held(guard_);
    if (data.settings_.generation < traceData_.settings_.generation) data = traceData_;
    // The settings may have changed since the cache answered.
    if (!data.ComponentSelected(code)) return false;
    destination = outputs_->trace;
  }

  const std::string_view component = qx::logging::kComponentNames[*qx::logging::FindComponent(code)].name;
  data.record_ = new (std::nothrow) CQxTraceData::Record{std::move(destination), component};
  if (data.record_) *slot = &data;
  return data.record_ != nullptr;
}

bool CQxLogger::IsSelected(std::uint32_t code) noexcept {
  const std::uint32_t component = qx::logging::ComponentNumber(code);
  if (component >= kCachedComponents) return false;

  Selected selected = selected_[component].load(std::memory_order_relaxed);
  if (selected == Selected::NotAsked) {
    const CVoZarAzoAutoReader held(guard_);
    selected = traceData_.ComponentSelected(code) ? Selected::Yes : Selected::No;
    selected_[component].store(selected, std::memory_order_relaxed);
  }
  return selected == Selected::Yes;
}

// After true, outputs_ exists for as long as the logger is initialised.
bool CQxLogger::CanAdopt(const CQxLogOutput* output) {
  const CVoZarAzoAutoWriter held(guard_);
  if (!output || !Inited()) return false;
  if (!outputs_) outputs_ = new Outputs;
  return !(outputs_->log && outputs_->log->Holds(output)) &&
         !(outputs_->trace && outputs_->trace->Holds(output));
}

// Under the write lock: brings everything that follows from outputs_ up to date.
void CQxLogger::PublishOutputs() {
  const TraceDestination* trace = outputs_ ? outputs_->trace.get() : nullptr;
  const std::uint64_t generation = traceData_.settings_.generation + 1;
  traceData_.settings_ = {generation};
  if (trace) {
    traceData_.settings_ = {generation, trace->selection.components, trace->selection.fields,
                            trace->selection.filteredFields, trace->layout.format};
  }
  for (auto& selected : selected_) selected.store(Selected::NotAsked, std::memory_order_relaxed);
  tracedFields_ = traceData_.settings_.tracedFields;
  traceEnabled_ = trace != nullptr;
  logEnabled_ = outputs_ && outputs_->log;
}

// Nothing here may wait. When the library is unloaded nobody else is in it, and all is released. When the
// process exits, other threads may be in the middle of a line (Linux) or have been killed there (Windows):
// what they hold, be it the lock or a share of an output, is then left to the system.
void CQxLogger::Unload() noexcept {
  if (qx::platform::Thread::AnyRunning() || !guard_.TryLockForWrite()) return;
  inited_ = false;
  const std::unique_ptr<Outputs> outputs(std::exchange(outputs_, nullptr));
  PublishOutputs();
  guard_.Unlock();
}

struct QxLoggerUnloader {
  static void Run() { theLogger.Unload(); }
};

// Unlike a static object's destructor, this runs after the host's exit handlers, which may still want to log.
[[gnu::destructor]] static void UnloadLogger() { QxLoggerUnloader::Run(); }
