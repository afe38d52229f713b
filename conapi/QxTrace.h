// The trace of the connection API and the monitoring API. It has nothing to do with the logging library: its
// settings come from trace.conf, and its lines go to a file or to two callbacks of the embedding program.
// Any thread may call everything here at any time.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "QxConApi.h"
#include "base/Text.h"

// The component in bits 28-31, the severity in bits 24-27, and a mask in the rest.
using QxTraceCode = std::uint32_t;

struct QxTraceCallbacks {
  QxConApiTraceCallback trace = nullptr;
  QxConApiTraceCallback error = nullptr;
};

namespace qx::conapi {

enum class TraceComponent : std::uint32_t { TcpIp, Ipc, ConApi, MonApi, MonAgentProxy, SnmpTraps };
enum class TraceSeverity : std::uint32_t { Error = 1, Warning = 2, Information = 3 };

inline constexpr std::size_t kTraceComponentCount = 6;
inline constexpr int kTraceComponentShift = 28;
inline constexpr int kTraceSeverityShift = 24;
inline constexpr std::uint32_t kTraceMaskBits = 0xFFFFFF;

// The codes that a component traces with.
struct TraceCodes {
  constexpr explicit TraceCodes(TraceComponent component)
      : error(Code(component, TraceSeverity::Error, 1)),
        warning(Code(component, TraceSeverity::Warning, 2)),
        startUp(Code(component, TraceSeverity::Information, 4)),
        closing(Code(component, TraceSeverity::Information, 8)),
        sending(Code(component, TraceSeverity::Information, 16)),
        receiving(Code(component, TraceSeverity::Information, 32)) {}

  QxTraceCode error, warning, startUp, closing, sending, receiving;

 private:
  static constexpr QxTraceCode Code(TraceComponent component, TraceSeverity severity, std::uint32_t mask) {
    return static_cast<std::uint32_t>(component) << kTraceComponentShift |
           static_cast<std::uint32_t>(severity) << kTraceSeverityShift | mask;
  }
};

inline constexpr TraceCodes kTcpIpTrace{TraceComponent::TcpIp};
inline constexpr TraceCodes kIpcTrace{TraceComponent::Ipc};
inline constexpr TraceCodes kConApiTrace{TraceComponent::ConApi};
inline constexpr TraceCodes kMonApiTrace{TraceComponent::MonApi};

// The trace falls silent, and its file is closed, at unload. A process-wide object that traces from its
// destructor calls this from its constructor, which has the trace outlast it.
void KeepTraceOpen();

}  // namespace qx::conapi

// For each component, the masks that are written. Only the loader changes them.
extern std::array<std::atomic<std::uint32_t>, qx::conapi::kTraceComponentCount> QxTraceLevels;

inline bool QxTrace_IsEnabled(QxTraceCode code) noexcept {
  const std::size_t component = code >> qx::conapi::kTraceComponentShift;
  return component < QxTraceLevels.size() &&
         (QxTraceLevels[component].load(std::memory_order_relaxed) & code & qx::conapi::kTraceMaskBits) != 0;
}

// Both write one line, or nothing when the code is not enabled, and allocate no memory.
void QxTrace_Write(QxTraceCode code, const char* text) noexcept;
void QxTrace_Format(QxTraceCode code, const char* format, ...) noexcept QX_PRINTF(2, 3);

namespace qx::conapi {

// Traces why a call fails, and gives its result.
template <typename Result>
Result Fail(const TraceCodes& codes, Result result, const char* text) {
  QxTrace_Write(codes.error, text);
  return result;
}

}  // namespace qx::conapi

// Adopts the callbacks, then applies the first trace.conf that can be opened under the installation roots.
// False when there is none, or no memory to read it; the earlier levels and log file then stay in force.
bool QxTraceSettings_Load(const QxTraceCallbacks* callbacks) noexcept;

// False when the file cannot be opened.
bool QxTraceSettings_LoadFile(const std::string& path);
