#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx::test {

// While one exists, this process sees a machine registry of its own, which starts empty: a real key that
// stands in for HKEY_LOCAL_MACHINE on Windows, a temporary file on Linux. Link qx_test_registry.
class TestRegistry {
 public:
  static constexpr char kWebAgent[] = R"(SOFTWARE\Drosvane\Velmora Web Agent)";
  static constexpr char kIisAgent[] = R"(SOFTWARE\Drosvane\Velmora Web Agent\Microsoft IIS)";

  TestRegistry();
  ~TestRegistry();

  void SetNumber(const std::string& key, const std::string& name, std::uint32_t number);
  void SetText(const std::string& key, const std::string& name, const std::string& text);
  void SetTexts(const std::string& key, const std::string& name, const std::vector<std::string>& texts);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qx::test
