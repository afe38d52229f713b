#include "tests/support/TestRegistry.h"

#include <windows.h>

#include <stdexcept>

namespace qx::test {
namespace {

void Check(LSTATUS status) {
  if (status != ERROR_SUCCESS) throw std::runtime_error("registry error " + std::to_string(status));
}

void Set(const std::string& key, const std::string& name, DWORD type, const void* data, std::size_t size) {
  Check(RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), name.c_str(), type, data, static_cast<DWORD>(size)));
}

}  // namespace

// Under the user's own keys, so that tests need no administrator and leave an installed agent alone.
struct TestRegistry::State {
  std::string path = "Software\\QxTest" + std::to_string(GetCurrentProcessId());
};

TestRegistry::TestRegistry() : state_(std::make_unique<State>()) {
  RegDeleteTreeA(HKEY_CURRENT_USER, state_->path.c_str());
  HKEY root = nullptr;
  Check(RegCreateKeyA(HKEY_CURRENT_USER, state_->path.c_str(), &root));
  Check(RegOverridePredefKey(HKEY_LOCAL_MACHINE, root));
  RegCloseKey(root);
}

TestRegistry::~TestRegistry() {
  RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
  RegDeleteTreeA(HKEY_CURRENT_USER, state_->path.c_str());
}

void TestRegistry::SetNumber(const std::string& key, const std::string& name, std::uint32_t number) {
  Set(key, name, REG_DWORD, &number, sizeof number);
}

void TestRegistry::SetText(const std::string& key, const std::string& name, const std::string& text) {
  Set(key, name, REG_SZ, text.c_str(), text.size() + 1);
}

void TestRegistry::SetTexts(const std::string& key, const std::string& name,
                            const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& text : texts) list.append(text).push_back('\0');
  Set(key, name, REG_MULTI_SZ, list.c_str(), list.size() + 1);
}

}  // namespace qx::test
