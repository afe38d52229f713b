#include "tli/QxTliLog.h"

#include <cstdarg>
#include <string>

#include "base/Mutex.h"
#include "base/NoThrow.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/ProcessWide.h"

namespace qx {
std::atomic<bool> tliLogEnabled = true;
}  // namespace qx

namespace {

using qx::platform::File;
using CQxTliLogLock = CQxAutoLock;

constexpr char kFileVariable[] = "QX_TLI_LOG_FILE";

struct DebugLog {
  qx::Mutex mutex;  // also guards changes of tliLogEnabled; no other lock is taken under it
  File file QX_GUARDED_BY(mutex);
};

// Tells whether there is a file to write to. One that cannot be opened is tried again the next time.
bool QxTliLog_Open(DebugLog& log) QX_REQUIRES(log.mutex) {
  if (log.file.IsOpen()) return true;
  const auto prefix = qx::platform::ReadEnvironment(kFileVariable);
  if (!prefix || prefix->empty()) {
    qx::tliLogEnabled = false;
    return false;
  }
  const auto process = static_cast<int>(qx::platform::CurrentProcessId());
  log.file = File(qx::Format("%s-%d", prefix->c_str(), process).c_str(), File::Mode::Truncate);
  return log.file.IsOpen();
}

// As "[Wed Jan 21 2009 14:03:05] ", whatever the host's locale.
std::string TimeStamp() {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  constexpr int kFirstYear = 1900;
  const std::tm now = qx::platform::ToLocalTime(qx::platform::UnixTime());
  return qx::Format("[%s %s %02d %d %02d:%02d:%02d] ", kDays[now.tm_wday], kMonths[now.tm_mon], now.tm_mday,
                    kFirstYear + now.tm_year, now.tm_hour, now.tm_min, now.tm_sec);
}

QX_PRINTF(1, 0) void WriteLine(const char* format, std::va_list arguments) {
  auto& log = qx::platform::ProcessWide<DebugLog>();
  const CQxTliLogLock lock(log.mutex);
  if (!QxTliLog_Open(log)) return;
  std::string line = TimeStamp() + qx::FormatV(format, arguments);
  line += qx::platform::LineEnd();
  log.file.Write(qx::AsBytes(line));
}

}  // namespace

void QxTliLog_Write(const char* format, ...) noexcept {
  if (!qx::tliLogEnabled.load(std::memory_order_relaxed)) return;
  std::va_list arguments;
  va_start(arguments, format);
  qx::NoThrow([&] { WriteLine(format, arguments); });
  va_end(arguments);
}

void QxTliLog_Close() noexcept {
  auto& log = qx::platform::ProcessWide<DebugLog>();
  const CQxTliLogLock lock(log.mutex);
  log.file.Close();
  qx::tliLogEnabled = true;
}
