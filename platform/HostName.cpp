#include "platform/HostName.h"

#include "NativeSockets.h"

namespace qx::platform {

bool GetLocalHostName(std::span<char> name) {
  return gethostname(name.data(), native::ToLength(name.size())) == 0;
}

}  // namespace qx::platform
