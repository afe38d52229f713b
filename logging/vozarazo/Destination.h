// An output in the logger's service. Every thread that is writing a line holds a share of it, so it can be
// replaced at any time without waiting for them; the last holder closes it.
#pragma once

#include <memory>
#include <vector>

#include "QxLogOutput.h"
#include "QxTraceData.h"
#include "logging/vozarazo/LineFormat.h"
#include "logging/vozarazo/TraceSelection.h"

namespace qx::logging {

class Destination {
 public:
  Destination() = default;
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;
  ~Destination();

  // Takes over an open output, before the destination is shared.
  void Adopt(CQxLogOutput* output) { output_.reset(output); }
  bool Holds(const CQxLogOutput* output) const { return output_.get() == output; }

  // False when the output fails, or the calling thread is inside an output already.
  bool Write(const CVoZarAzoMessage& message, bool flush) const noexcept;

 private:
  std::unique_ptr<CQxLogOutput> output_;
};

// With the settings that it came with, so that a record is never written in the format of another output.
struct TraceDestination : Destination {
  TraceSelection selection;
  TraceLayout layout{};
  bool localTime = false;
  bool flushEachRecord = false;
};

}  // namespace qx::logging

struct CQxTraceData::Record {
  std::shared_ptr<const qx::logging::TraceDestination> destination;
  std::string_view component;
  std::vector<qx::logging::FieldValue> values;
  std::string formatted;
  CVoZarAzoMessage message;
  bool refused = false;
};
