// The machine's registry: HKEY_LOCAL_MACHINE on Windows, and on Linux a text file (RegistryText.h) that
// QX_REGISTRY_FILE names, or else /etc/qx/registry.conf. That file is only ever read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Secret.h"

namespace qx::platform {

// Windows' numbers on both systems. Windows may give others.
enum class RegistryResult : std::int32_t {
  Success = 0,
  NotFound = 2,
  AccessDenied = 5,
  InvalidKey = 6,
  InvalidData = 13,
  MoreData = 234,
};

enum class RegistryDisposition : std::uint32_t { Created = 1, Opened = 2 };

struct RegistryValue {
  bool isText = false;  // one text or a list of them; nothing vouches for their NULs
  SecretString bytes;
};

// An open key. Paths are separated by backslashes, and letter case matters neither in them nor in names.
class RegistryKey {
 public:
  struct Opened {
    RegistryResult result;
    std::unique_ptr<RegistryKey> key;  // null unless that is Success
  };

  // For reading. The empty path is the root.
  static Opened Open(const std::string& path);
  virtual ~RegistryKey() = default;

  // Opens a key below this one with all rights, and creates it when it is missing, which Linux denies.
  virtual Opened Create(const std::string& path, RegistryDisposition& disposition) const = 0;
  virtual RegistryResult Query(const char* name, RegistryValue& value) const = 0;
};

}  // namespace qx::platform
