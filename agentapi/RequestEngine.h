// The one way from a request call to the policy servers.
#pragma once

#include <utility>

class CQxTliBuffer;
struct QxAgentHandle;

namespace qx {

enum class EngineResult {
  Success = 0,
  Failure = 1,
  TimedOut = 2,  // the last cluster that was tried did not answer in time
};

}  // namespace qx

// Sends the data of `packet` to the handle's current cluster, and to the next usable one for as long as they
// fail. After Success the packet's data is the reply, which is never empty, and its direction and position
// are as they were. A request that is too large, runs out of memory or gets a reply that does not decrypt
// fails alone: no server is blamed. Any number of threads may call this on one handle.
qx::EngineResult ProcessRequest(QxAgentHandle& handle, CQxTliBuffer& packet) noexcept;

// Releases the array that a variable holds, and clears the variable.
template <typename Element>
void SafeDeleteArray(Element** variable) {
  if (variable) delete[] std::exchange(*variable, nullptr);
}

// The length of a text that ends within 4096 bytes; otherwise, and for null, -1.
int BoundedStrLen(const char* text);
