#pragma once

#include "QxAgentTliHandleSet.h"
#include "platform/Socket.h"

namespace qx {

// The lists behind a handle set, for its iterator and for the wait.
struct HandleSetAccess {
  // The read set if the flags select it, else the write set if they select that. Null for neither, and for a
  // set that could not be allocated.
  static platform::SocketList* Choose(const CQxAgentTliHandleSet& set, int flags) {
    if ((flags & QX_TLI_READ_SET) != 0) return set.readSet_.get();
    return (flags & QX_TLI_WRITE_SET) != 0 ? set.writeSet_.get() : nullptr;
  }
};

}  // namespace qx
