#include "platform/Registry.h"

#include <windows.h>

namespace qx::platform {
namespace {

class NativeKey final : public RegistryKey {
 public:
  NativeKey() = default;
  NativeKey(const NativeKey&) = delete;
  NativeKey& operator=(const NativeKey&) = delete;
  ~NativeKey() override {
    if (handle_) RegCloseKey(handle_);
  }

  // `open` is given the place for the handle, which has its owner before it exists.
  template <typename Opener>
  static Opened Make(Opener open) {
    auto key = std::make_unique<NativeKey>();
    const auto result = static_cast<RegistryResult>(open(&key->handle_));
    if (result != RegistryResult::Success) key.reset();
    return {result, std::move(key)};
  }

  Opened Create(const std::string& path, RegistryDisposition& disposition) const override {
    DWORD what = 0;
    Opened opened = Make([&](HKEY* handle) {
      return RegCreateKeyExA(handle_, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                             nullptr, handle, &what);
    });
    if (opened.key) disposition = static_cast<RegistryDisposition>(what);
    return opened;
  }

  RegistryResult Query(const char* name, RegistryValue& value) const override {
    DWORD type = REG_NONE;
    DWORD size = 0;
    LSTATUS status = ERROR_MORE_DATA;
    while (status == ERROR_MORE_DATA) {
      value.bytes.resize(size);
      status =
          RegQueryValueExA(handle_, name, nullptr, &type, reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    }
    value.bytes.resize(status == ERROR_SUCCESS ? size : 0);
    value.isText = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    return static_cast<RegistryResult>(status);
  }

 private:
  HKEY handle_ = nullptr;
};

}  // namespace

RegistryKey::Opened RegistryKey::Open(const std::string& path) {
  return NativeKey::Make(
      [&](HKEY* handle) { return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, handle); });
}

}  // namespace qx::platform
