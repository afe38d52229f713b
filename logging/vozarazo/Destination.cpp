#include "logging/vozarazo/Destination.h"

#include "base/NoThrow.h"

namespace qx::logging {

Destination::~Destination() {
  if (!output_) return;
  NoThrow([&] {
    output_->Flush();
    output_->Close();
  });
}

bool Destination::Write(const CVoZarAzoMessage& message, bool flush) const noexcept {
  QxThreadTraceData* thread = GetThreadTraceData();
  if (!thread || thread->inOutput) return false;

  thread->inOutput = true;
  const bool written = NoThrow(false, [&] { return output_->Log(message) && (!flush || output_->Flush()); });
  thread->inOutput = false;
  return written;
}

}  // namespace qx::logging
