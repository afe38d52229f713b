/*
 * Keeps the registry in a temporary file named by an environment variable, and sets a value by
 * writing the file again with one more section at its end.
 */
#include "tests/support/TestRegistry.h"

#include "tests/support/Helpers.h"

namespace qx::test {

struct TestRegistry::State {
  void Append(const std::string& key, const std::string& name, const std::string& value) const {
    WriteFile(path, ReadFile(path) + "[" + key + "]\n" + name + " =" + value + "\n");
  }

  // The order matters: the path is built from the folder and the variable from the path, and they
  // are destroyed in reverse.
  TempDir folder;
  std::string path = folder.Path("registry.conf");
  ScopedEnvironment variable{"QX_REGISTRY_FILE", path};
};

TestRegistry::TestRegistry() : state_(std::make_unique<State>()) {}
TestRegistry::~TestRegistry() = default;

void TestRegistry::SetNumber(const std::string& key, const std::string& name, std::uint32_t number) {
  state_->Append(key, name, std::to_string(number));
}

void TestRegistry::SetText(const std::string& key, const std::string& name, const std::string& text) {
  SetTexts(key, name, {text});
}

void TestRegistry::SetTexts(const std::string& key, const std::string& name,
                            const std::vector<std::string>& texts) {
  std::string value;
  // Each text brings its own leading space: `a` and `b` under the name N become `N = "a" "b"`.
  for (const std::string& text : texts) value.append(" \"").append(text).append("\"");
  state_->Append(key, name, value);
}

}  // namespace qx::test
