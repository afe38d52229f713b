#pragma once

#include "platform/Thread.h"

namespace qx::platform {

// The one T of this module: made on first use, by one thread while the others wait, and destroyed at unload
// in reverse order of creation. A constructor that throws is run again by the next call.
//
// The library cannot be unloaded while one of its threads runs, but the process can exit with a handle open.
// Those threads, and callers of that handle, then still use the object, so it is left standing.
template <typename T>
T& ProcessWide() {
  union Holder {
    Holder() : value() {}
    ~Holder() {
      if (!Thread::AnyRunning()) value.~T();
    }
    T value;
  };
  static Holder holder;
  return holder.value;
}

}  // namespace qx::platform
