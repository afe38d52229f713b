#include "crypto/ConfounderChain.h"

#include <algorithm>

#include "crypto/TimeBytes.h"

namespace qx {

SecretArray<ConfounderChain::kSize> ConfounderChain::Next(std::string_view text) {
  const auto now = TimeBytes();
  const CQxAutoLock lock(mutex_);
  state_ = Sha1({AsBytes(text), now, state_});
  SecretArray<kSize> confounder;
  std::copy_n(state_.begin(), kSize, confounder.begin());
  return confounder;
}

}  // namespace qx
