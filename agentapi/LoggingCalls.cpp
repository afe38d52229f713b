// The calls that direct messages and traces.
#include <memory>
#include <string>
#include <string_view>

#include "QxAgentAPI.h"
#include "QxLogger.h"
#include "base/NoThrow.h"
#include "base/Text.h"

namespace {

// An output is made by the logger's factory function, so it has to go back through the logger's
// own delete function instead of a plain delete.
struct OutputDeleter {
  void operator()(CQxLogOutput* output) const { CQxLogger::DeleteLogOutput(output); }
};
using Output = std::unique_ptr<CQxLogOutput, OutputDeleter>;

Output NewFileOutput(const std::string& path, QxLogFileMode mode, int fileCount) {
  constexpr std::uint32_t kDefaultFileSize = 0;
  return Output(CQxLogger::NewLogOutput(QX_LOG_OUTPUT_FILE, path.c_str(), mode, fileCount, kDefaultFileSize));
}

Output NewCallbackOutput(QxLogCallback callback) {
  return Output(CQxLogger::NewLogOutput(QX_LOG_OUTPUT_CALLBACK, callback));
}

// Lets go of an output that the logger has accepted.
bool HandOver(Output& output, bool accepted) { return accepted && output.release() != nullptr; }

// Owns the output until EnableTrace accepts it. After a refusal nothing releases the pointer, so
// the output is deleted when this returns.
bool TraceTo(Output output, int format, const char* delimiter, const char* selection, bool localTime) {
  return HandOver(output, theLogger.EnableTrace(output.get(), format, delimiter, selection, localTime,
                                                /*buffered=*/false, /*flushEachRecord=*/false));
}

// A rollover count of 1 or more wins over `append`: a count of 3 gives rollover whether or not
// `append` is set. TraceToFile therefore has to look at `append` again for that mode.
QxLogFileMode FileMode(const QxLoggerInit& init) {
  if (init.rolloverCount >= 1) return QX_LOG_FILE_ROLLOVER;
  return init.append ? QX_LOG_FILE_APPEND : QX_LOG_FILE_OVERWRITE;
}

int FormatByNumber(int number) {
  return number >= QX_TRACE_FORMAT_FIXED && number <= QX_TRACE_FORMAT_XML ? number : QX_TRACE_FORMAT_DEFAULT;
}

// The match is exact, so "XML" or an empty name gives the default format.
int FormatByName(std::string_view name) {
  if (name == "fixed") return QX_TRACE_FORMAT_FIXED;
  if (name == "delim") return QX_TRACE_FORMAT_DELIM;
  if (name == "xml") return QX_TRACE_FORMAT_XML;
  return QX_TRACE_FORMAT_DEFAULT;
}

bool TraceToFile(const QxLoggerInit& init) {
  const std::string delimiter(qx::TextOf(init.traceParam1));
  const std::string selection(qx::TextOf(init.traceParam2));
  const std::string path(qx::TextOf(init.traceFile));
  // Checked before the logger is touched, so a refused record leaves its local-time setting as it
  // was. A missing delimiter is no error and is passed on as null.
  if (selection.empty() || path.empty()) return false;

  const bool localTime = init.localTime != 0;
  theLogger.UseLocalTime(localTime);

  const QxLogFileMode mode = FileMode(init);
  if (mode == QX_LOG_FILE_ROLLOVER && !init.append) {
    // An output that rolls over continues its file, so another has to empty it first.
    if (const Output eraser = NewFileOutput(path, QX_LOG_FILE_OVERWRITE, init.rolloverCount)) eraser->Open();
  }
  // The eraser lives only as long as the if statement above, so it is already deleted when the
  // output that continues the same path is made here.
  return TraceTo(NewFileOutput(path, mode, init.rolloverCount), FormatByNumber(init.traceFormat),
                 delimiter.empty() ? nullptr : delimiter.c_str(), selection.c_str(), localTime);
}

}  // namespace

int Qx_AgentApi_InitLogger(const QxLoggerInit* init) {
  return init && qx::NoThrow(false, [&] { return TraceToFile(*init); }) ? QX_SUCCESS : QX_FAILURE;
}

// The logger gets a borrowed pointer first, and ownership passes only once it has accepted. If no
// output could be made the result is false, whatever the logger answered.
bool Qx_AgentApi_SetLogCallback(QxLogCallback callback) {
  Output output = NewCallbackOutput(callback);
  return HandOver(output, theLogger.SetLogOutput(output.get()));
}

bool Qx_AgentApi_EnableTrace(QxLogCallback callback, const char* format, const char* traceParam1,
                             const char* traceParam2) {
  // Both parameters go to the logger as they come, null included, whereas TraceToFile refuses an
  // empty selection.
  return TraceTo(NewCallbackOutput(callback), FormatByName(qx::TextOrEmpty(format)), traceParam1, traceParam2,
                 /*localTime=*/true);
}
