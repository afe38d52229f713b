#include "conapi/QxTrace.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "base/Bytes.h"
#include "base/Mutex.h"
#include "base/NoThrow.h"
#include "conapi/settings/InstallationRoots.h"
#include "conapi/settings/QxPropertyFile.h"
#include "platform/File.h"
#include "platform/ProcessWide.h"

using namespace qx::conapi;
using qx::platform::File;

constinit std::array<std::atomic<std::uint32_t>, kTraceComponentCount> QxTraceLevels{};

namespace {

struct Component {
  std::string_view tag;
  const char* levelKey;
};

constexpr std::array<Component, kTraceComponentCount> kComponents{{
    {"TCPIPTR", "orax.conapi.tcpip.logLevel"},
    {"IPCPR  ", "orax.conapi.ipc.logLevel"},
    {"CONAPI ", "orax.conapi.logLevel"},
    {"MONAPI ", "orax.mon.monitoringApiLogLevel"},
    {"MONAGENTPROXY", "orax.mon.monitoringAgentProxyLogLevel"},
    {"SNMPTRAPS", "orax.snmp.traps.logLevel"},
}};

constexpr std::uint32_t kErrorsAndWarnings = 3;
constexpr std::uint32_t kSeverityBits = 0xF;
constexpr std::size_t kMaxTextLength = 4095;
constexpr std::size_t kMaxDecorationLength = 32;  // the tag, its brackets, and a line end or a NUL

// Constant-initialized and without destructors, so usable at any point of loading and unloading.
constinit std::atomic<QxConApiTraceCallback> traceCallback = nullptr;
constinit std::atomic<QxConApiTraceCallback> errorCallback = nullptr;

class TraceLog {
 public:
  ~TraceLog() {
    for (auto& level : QxTraceLevels) level = 0;
  }

  void Open(const char* path) {
    File opened(path, File::Mode::Append);
    const CQxAutoLock lock(mutex_);
    file_ = std::move(opened);
  }

  // Ends the line and appends it. False, leaving the line alone, when there is no file.
  bool Append(qx::ByteWriter& line) {
    const CQxAutoLock lock(mutex_);
    if (!file_.IsOpen()) return false;
    file_.Write(line.Write(qx::AsBytes(qx::platform::LineEnd())).Written());
    return true;
  }

 private:
  qx::Mutex mutex_;  // keeps a reload from closing the file under a writer; no lock is taken under it
  File file_ QX_GUARDED_BY(mutex_);
};

TraceLog& Log() { return qx::platform::ProcessWide<TraceLog>(); }

void Call(QxConApiTraceCallback callback, const char* text) {
  if (callback) qx::NoThrow([&] { callback(text); });
}

QxConApiTraceCallback CallbackFor(QxTraceCode code) {
  switch (static_cast<TraceSeverity>(code >> kTraceSeverityShift & kSeverityBits)) {
    case TraceSeverity::Error:
    case TraceSeverity::Warning: return errorCallback;
    case TraceSeverity::Information: return traceCallback;
  }
  return nullptr;
}

std::uint32_t LevelOf(std::string_view setting) {
  if (setting == "1") return kErrorsAndWarnings;
  return setting == "2" ? kTraceMaskBits : 0;
}

bool LoadFromRoots() {
  bool anyRoot = false;
  for (const char* root : kInstallationRoots) {
    const auto path = ConfigPathUnder(root, "trace.conf");
    if (!path) continue;
    anyRoot = true;
    if (QxTraceSettings_LoadFile(*path)) return true;
    Call(errorCallback, qx::Format("Trace: failed to load trace settings from %s", path->c_str()).c_str());
  }
  if (!anyRoot) Call(errorCallback, "Trace: at least one of ORAX_PS_ROOT or ORAX_WA_ROOT has to be defined.");
  return false;
}

}  // namespace

void qx::conapi::KeepTraceOpen() { Log(); }

void QxTrace_Write(QxTraceCode code, const char* text) noexcept {
  if (!QxTrace_IsEnabled(code)) return;
  std::string_view message = qx::TextOrEmpty(text);
  if (message.size() > kMaxTextLength) message = "The trace string is too long.";

  std::array<std::uint8_t, kMaxTextLength + kMaxDecorationLength> buffer;
  qx::ByteWriter line(buffer);
  line.WriteU8('(').Write(qx::AsBytes(kComponents[code >> kTraceComponentShift].tag));
  line.Write(qx::AsBytes(") > ")).Write(qx::AsBytes(message));
  if (!Log().Append(line)) Call(CallbackFor(code), qx::AsText(line.WriteU8('\0').Written()).data());
}

void QxTrace_Format(QxTraceCode code, const char* format, ...) noexcept {
  if (!QxTrace_IsEnabled(code)) return;
  // One character more than a line takes, so that a text that was cut is seen to be too long.
  char text[kMaxTextLength + 2];
  std::va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length >= 0) QxTrace_Write(code, text);
}

bool QxTraceSettings_Load(const QxTraceCallbacks* callbacks) noexcept {
  traceCallback = callbacks ? callbacks->trace : nullptr;
  errorCallback = callbacks ? callbacks->error : nullptr;
  if (qx::NoThrow(false, LoadFromRoots)) return true;
  Call(errorCallback, "Trace: failed to load trace settings.");
  return false;
}

bool QxTraceSettings_LoadFile(const std::string& path) {
  QxPropertyFile settings;
  if (!settings.Open(path)) return false;
  settings.Load();

  const auto isOn = [&](const char* key) { return std::string_view(settings.GetValue(key, "0")) == "1"; };
  const bool toCallbacks = isOn("orax.enableConsoleLog");
  if (!toCallbacks && !isOn("orax.enableFileLog")) return true;

  // Made before any level is set, as it is the log's end that silences the trace at unload.
  TraceLog& log = Log();
  if (!toCallbacks) log.Open(settings.GetValue("orax.logFile", ""));
  for (std::size_t i = 0; i < kComponents.size(); ++i) {
    QxTraceLevels[i] = LevelOf(settings.GetValue(kComponents[i].levelKey, "0"));
  }
  return true;
}
