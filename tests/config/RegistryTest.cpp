#include <gtest/gtest.h>

#include "config/AgentRegistry.h"
#include "config/HostRegistrationFile.h"
#include "config/QxRegKey.h"
#include "platform/RegistryText.h"
#include "tests/config/ConfigTesting.h"
#include "tests/support/TestRegistry.h"

namespace qx::test {
namespace {

using namespace std::string_view_literals;
using platform::RegistryResult;

constexpr const char* kIis = TestRegistry::kIisAgent;
constexpr const char* kNumbers[] = {"enablefailover", "minsocketsperport", "maxsocketsperport",
                                    "newsocketstep", "requesttimeout"};

// The numbers get the values 5 to 9.
void InstallIisAgent(TestRegistry& registry, std::string_view without = {}) {
  std::uint32_t number = 5;
  for (const char* name : kNumbers) {
    if (name != without) registry.SetNumber(kIis, name, number++);
  }
  if (without != "defaultagentname") registry.SetText(kIis, "DefaultAgentName", "web0");
  if (without != "sharedsecret") registry.SetText(kIis, "sharedsecret", "Ym9keQ==");
  if (without != "policyserverlist") registry.SetTexts(kIis, "policyserverlist", {"ps1,1,2,3", "ps2,4"});
  registry.SetTexts(kIis, "agentnamelist", {"web1,extra", "web2", "WEB1"});
}

// The agent's name, or "failed".
std::string ReadAgent(const char* name) {
  Configuration init;
  const bool read = ReadIisAgentRegistry(init, name) == QX_SUCCESS;
  EXPECT_EQ(init.servers != nullptr, read);
  return read ? init.hostName : "failed";
}

TEST(IisRegistry, ReadsEverySetting) {
  TestRegistry registry;
  EXPECT_EQ(ReadAgent(nullptr), "failed");
  InstallIisAgent(registry);

  Configuration init;
  ASSERT_EQ(ReadIisAgentRegistry(init, nullptr), QX_SUCCESS);
  EXPECT_EQ(init.version, 0x400);
  EXPECT_EQ(init.failover, 5U);
  EXPECT_STREQ(init.hostName, "web0");
  EXPECT_STREQ(init.sharedSecret, "{RC2}Ym9keQ==");
  EXPECT_EQ(init.Servers(), "ps1:1,2,3#0 ps2:4,0,0#0 ");
  EXPECT_EQ(init.Settings(), "6,7,8,9");

  EXPECT_EQ(ReadAgent("Web1"), "WEB1");
  EXPECT_EQ(ReadAgent("extra"), "failed");
  EXPECT_EQ(ReadAgent("web0"), "failed");
}

TEST(IisRegistry, NeedsEveryValue) {
  std::vector<const char*> names = {"defaultagentname", "sharedsecret", "policyserverlist"};
  for (const char* name : kNumbers) names.push_back(name);
  for (const char* name : names) {
    TestRegistry registry;
    InstallIisAgent(registry, name);
    EXPECT_EQ(ReadAgent(""), "failed") << name;
  }
}

TEST(IisRegistry, RefusesValuesThatDoNotFit) {
  const std::pair<const char*, std::string> kCases[] = {
      {"defaultagentname", ""},
      {"defaultagentname", std::string(256, 'a')},
      {"sharedsecret", std::string(251, 's')},
      {"policyserverlist", ""},
      {"policyserverlist", std::string(256, 'h')},
      {"policyserverlist", "ps," + std::string(1021, '0')},
      {"requesttimeout", "120"},
  };
  for (const auto& [name, text] : kCases) {
    TestRegistry registry;
    InstallIisAgent(registry);
    registry.SetText(kIis, name, text);
    EXPECT_EQ(ReadAgent(""), "failed") << name << text;
  }
}

TEST(HostRegistration, FindsItsFileThroughTheRegistry) {
  const ManagedFile file("hostname=web1\npolicyserver=ps\n");
  TestRegistry registry;
  Configuration init;
  EXPECT_EQ(ReadHostRegistrationFile(init, {}, nullptr), QX_FAILURE);
  registry.SetText(TestRegistry::kWebAgent, "bootstrapfile", file.path);
  EXPECT_EQ(ReadHostRegistrationFile(init, {}, ""), QX_SUCCESS);
  EXPECT_STREQ(init.hostName, "web1");
}

TEST(RegKey, KeepsTheResultOfItsLastCall) {
  TestRegistry registry;
  registry.SetTexts("Maker\\Product", "list", {"a", "bc"});
  std::array<std::uint8_t, 6> data{};
  std::size_t size = 0;

  CQxRegKey missing("Maker\\Prod");
  EXPECT_EQ(missing.LastError(), RegistryResult::NotFound);
  EXPECT_FALSE(missing.QueryValue("list", data, size));

  platform::RegistryDisposition disposition{};
  CQxRegKey key(CQxRegKey("maker"), "product", disposition);
  EXPECT_EQ(disposition, platform::RegistryDisposition::Opened);
  EXPECT_FALSE(key.QueryValue("other", data, size));
  EXPECT_EQ(key.LastError(), RegistryResult::NotFound);
  EXPECT_FALSE(key.QueryValue("list", std::span(data).first(5), size));
  EXPECT_EQ(key.LastError(), RegistryResult::MoreData);
  EXPECT_EQ(size, 6U);
  EXPECT_TRUE(key.QueryValue("list", data, size));
  EXPECT_EQ(AsText(data), "a\0bc\0\0"sv);
}

TEST(RegistryText, HoldsNumbersTextsAndLists) {
  constexpr std::string_view kText =
      "outside=1\n [A\\B] \r\n# comment=1\nnumber=1\n Number = 258\r\ntext=\"C:\\x = y\"\nlist=\"a\"  "
      "\"\"\"b\"\n"
      "open=\"a\nword=a\ntrailing=\"a\" b\nlarge=4294967296\nbare\n[A\\C\nstray=1\n[A]\nabove=1\n";
  const struct {
    const char* name;
    RegistryResult result;
    std::string_view bytes;
  } kCases[] = {
      {"number", RegistryResult::Success, "\2\1\0\0"sv},
      {"text", RegistryResult::Success, "C:\\x = y\0"sv},
      {"list", RegistryResult::Success, "a\0\0b\0\0"sv},
      {"open", RegistryResult::InvalidData},
      {"word", RegistryResult::InvalidData},
      {"trailing", RegistryResult::InvalidData},
      {"large", RegistryResult::InvalidData},
      {"bare", RegistryResult::InvalidData},
      {"outside", RegistryResult::NotFound},
      {"# comment", RegistryResult::NotFound},
      {"stray", RegistryResult::NotFound},
      {"above", RegistryResult::NotFound},
  };
  for (const auto& c : kCases) {
    platform::RegistryValue value;
    EXPECT_EQ(platform::FindRegistryValue(kText, "a\\b", c.name, value), c.result) << c.name;
    EXPECT_EQ(std::string_view(value.bytes), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace qx::test
