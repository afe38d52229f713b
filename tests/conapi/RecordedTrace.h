#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "conapi/QxTrace.h"
#include "tests/support/Helpers.h"

namespace qx::test {

// While one exists, the connection API's two callbacks write down their lines, each marked with "trace " or
// "error ", and the first installation root is a folder of its own. The trace is silent before and after.
class RecordedTrace {
 public:
  static constexpr const char* kErrorsOnly =
      "orax.enableConsoleLog=1\n"
      "orax.conapi.tcpip.logLevel=1\norax.conapi.ipc.logLevel=1\norax.conapi.logLevel=1\n";

  explicit RecordedTrace(const std::string& settings = kErrorsOnly) {
    Load(settings);
    Take();
  }
  ~RecordedTrace() {
    // A log file without a name closes the present one.
    root.Write("config/trace.conf", "orax.enableFileLog=1");
    QxTraceSettings_Load(nullptr);
  }

  bool Load(const std::string& settings) const {
    root.Write("config/trace.conf", settings);
    return QxTraceSettings_Load(&kCallbacks);
  }

  static std::vector<std::string> Take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

  // Waits for a line that ends in `text`, and forgets all up to it.
  [[nodiscard]] static bool Shows(const std::string& text) {
    return Eventually([&] {
      const std::lock_guard lock(mutex_);
      const auto found = std::ranges::find_if(lines_, [&](const auto& line) { return line.ends_with(text); });
      if (found == lines_.end()) return false;
      lines_.erase(lines_.begin(), found + 1);
      return true;
    });
  }

  static void OnTrace(const char* line) { Add(std::string("trace ") + line); }
  static void OnError(const char* line) { Add(std::string("error ") + line); }
  static constexpr QxTraceCallbacks kCallbacks{OnTrace, OnError};

  const TempDir root;

 private:
  static void Add(std::string line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

  const ScopedEnvironment firstRoot_{"ORAX_PS_ROOT", root.Path()};
  const ScopedEnvironment secondRoot_{"ORAX_WA_ROOT", std::nullopt};
  static inline std::mutex mutex_;
  static inline std::vector<std::string> lines_;
};

}  // namespace qx::test
