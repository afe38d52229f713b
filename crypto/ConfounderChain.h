#pragma once

#include <cstddef>
#include <string_view>

#include "base/Mutex.h"
#include "base/Secret.h"
#include "crypto/Digest.h"

namespace qx {

// Makes the bytes that go in front of a stored secret, so that no two of its encryptions are alike. Each is
// cut from a digest of the text, the time and the digest before it. Any thread may call.
class ConfounderChain {
 public:
  static constexpr std::size_t kSize = 8;

  SecretArray<kSize> Next(std::string_view text) QX_EXCLUDES(mutex_);

 private:
  Mutex mutex_;  // No other lock is taken while it is held.
  Sha1Digest state_ QX_GUARDED_BY(mutex_);
};

}  // namespace qx
