#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QxLogger.h"

namespace qx::test {

// For tests that look at the lines themselves: a callback that keeps them, and a logger left as it was found.
class Recorder : public testing::Test {
 protected:
  static void Keep(const char* text, int severity) {
    const std::lock_guard held(mutex_);
    lines_.emplace_back(text);
    lastSeverity_ = severity;
  }

  static std::vector<std::string> TakeLines() {
    const std::lock_guard held(mutex_);
    return std::exchange(lines_, {});
  }

  static int LastSeverity() { return lastSeverity_; }

  // Deletes an output that is refused.
  static bool TraceTo(CQxLogOutput* output, const char* selection = "*;Message",
                      int format = QX_TRACE_FORMAT_DEFAULT, const char* delimiter = nullptr) {
    if (theLogger.EnableTrace(output, format, delimiter, selection, false, false, false)) return true;
    CQxLogger::DeleteLogOutput(output);
    return false;
  }

  static CQxLogOutput* To(QxLogCallback callback) {
    return CQxLogger::NewLogOutput(QX_LOG_OUTPUT_CALLBACK, callback);
  }

  // The text with each run of digits as one '#', for lines that hold times and ids.
  static std::string Masked(std::string_view text) {
    std::string result;
    for (const char c : text) {
      const bool digit = c >= '0' && c <= '9';
      if (!digit || !result.ends_with('#')) result += digit ? '#' : c;
    }
    return result;
  }

  void TearDown() override {
    theLogger.DisableTrace();
    theLogger.DisableLog();
    theLogger.UseLocalTime(false);
    TakeLines();
  }

 private:
  static inline std::mutex mutex_;
  static inline std::vector<std::string> lines_;
  static inline int lastSeverity_ = 0;
};

}  // namespace qx::test
