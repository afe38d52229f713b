#include "platform/Registry.h"

#include <utility>

#include "platform/File.h"
#include "platform/Process.h"
#include "platform/RegistryText.h"

namespace qx::platform {
namespace {

constexpr char kFileVariable[] = "QX_REGISTRY_FILE";
constexpr char kDefaultFile[] = "/etc/qx/registry.conf";

// Answers from the file as it was when the key was opened.
class TextKey final : public RegistryKey {
 public:
  TextKey(SecretString text, std::string path) : text_(std::move(text)), path_(std::move(path)) {}

  Opened Create(const std::string& path, RegistryDisposition& disposition) const override {
    Opened opened = Open(path_.empty() || path.empty() ? path_ + path : path_ + '\\' + path);
    if (!opened.key) return {RegistryResult::AccessDenied, nullptr};
    disposition = RegistryDisposition::Opened;
    return opened;
  }

  RegistryResult Query(const char* name, RegistryValue& value) const override {
    return FindRegistryValue(text_, path_, name, value);
  }

 private:
  const SecretString text_;
  const std::string path_;
};

}  // namespace

RegistryKey::Opened RegistryKey::Open(const std::string& path) {
  const std::string named = ReadEnvironment(kFileVariable).value_or("");
  auto text = ReadTextFile(named.empty() ? kDefaultFile : named.c_str());
  if (!text || !HasRegistryKey(*text, path)) return {RegistryResult::NotFound, nullptr};
  return {RegistryResult::Success, std::make_unique<TextKey>(std::move(*text), path)};
}

}  // namespace qx::platform
