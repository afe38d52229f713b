#include <gmock/gmock.h>

#include <limits>

#include "conapi/settings/QxPropertyFile.h"
#include "conapi/settings/QxServiceRegistry.h"
#include "tests/conapi/RecordedTrace.h"

namespace qx::test {
namespace {

using testing::Contains;
using testing::ElementsAre;

// Turns "a.port=1" into a line of conapi.conf.
std::string ServiceKeys(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += "orax.conapi.service." + line + "\n";
  return text;
}

QxServiceRegistry LoadRegistry() {
  QxServiceRegistry registry;
  registry.Load(19);
  return registry;
}

TEST(PropertyFile, ReadsKeysAndValues) {
  using namespace std::string_literals;
  const std::string longest = "k=" + std::string(1021, 'v');
  const std::pair<std::string, std::string> kCases[] = {
      {"", ""},
      {" \tkey = a = b \r\n", "[key|a = b]"},
      {"no equals sign\nempty=\nblank= \t\n", ""},
      {"=value", "[|value]"},
      {"# a=comment", "[# a|comment]"},
      {"k=first\nk=second\nK=other", "[K|other][k|first]"},
      {"\xC3\xA9=\xC3\xA9\nab=2\na=1", "[a|1][ab|2][\xC3\xA9|\xC3\xA9]"},
      {"a=1\0b=2\nc=3"s, "[a|1][c|3]"},
      {longest + "rest=1\n", "[k|" + longest.substr(2) + "][rest|1]"},
  };
  const TempDir folder;
  for (const auto& [text, expected] : kCases) {
    QxPropertyFile file;
    ASSERT_TRUE(file.Open(folder.Write("file.conf", text)));
    EXPECT_TRUE(file.Load());
    std::string entries;
    for (std::size_t i = 0; i < file.GetEntryCount(); ++i) {
      entries += "[" + file.GetEntry(i) + "|" + file.GetValue(file.GetEntry(i)) + "]";
    }
    EXPECT_EQ(entries, expected);
    file.Close();
    EXPECT_STREQ(file.GetValue("k", "absent"), "absent");
  }
}

TEST(ServiceRegistry, WithoutAFileTheBuiltInServicesExist) {
  const RecordedTrace trace("orax.enableConsoleLog=1\norax.conapi.logLevel=2");
  const ScopedEnvironment noRoot("ORAX_PS_ROOT", std::nullopt);
  const QxServiceRegistry registry = LoadRegistry();
  EXPECT_THAT(
      trace.Take(),
      ElementsAre("trace (CONAPI ) > Init: ORAX_PS_ROOT is undefined.",
                  "trace (CONAPI ) > Init: ORAX_WA_ROOT is undefined.",
                  "error (CONAPI ) > Init: at least one of ORAX_PS_ROOT or ORAX_WA_ROOT has to be defined.",
                  "error (CONAPI ) > Init: failed to load configuration, setting up defaults."));

  std::uint32_t port = 44447;
  for (const char* name : {"HOSTED Service", "affiliate service", "monitoring agent", "monitor"}) {
    const auto* conf = registry.FindProviderConf(name);
    ASSERT_NE(conf, nullptr) << name;
    EXPECT_EQ(conf->GetPort(), port++);
    EXPECT_STREQ(conf->GetHost(), "127.0.0.1");
    EXPECT_EQ(conf->GetExpectedPacketSize(), 524326);
    EXPECT_EQ(conf->GetMaxPacketSize(), 0);
    EXPECT_EQ(registry.GetProviderType(name), 1);
  }
  EXPECT_EQ(registry.GetProviderType("monito"), -1);
  EXPECT_EQ(registry.FindProviderConf(nullptr), nullptr);
}

TEST(ServiceRegistry, BothRootsAreReadAndTheFirstWins) {
  const RecordedTrace trace;
  const TempDir second;
  const ScopedEnvironment secondRoot("ORAX_WA_ROOT", second.Path());
  trace.root.Write("config/conapi.conf", ServiceKeys({"a.name=shared", "a.port=1", "a.host=first"}));
  second.Write("config/conapi.conf", ServiceKeys({"a.name=SHARED", "a.port=2", "b.name=own", "b.port=3"}));

  const QxServiceRegistry registry = LoadRegistry();
  EXPECT_EQ(registry.FindProviderConf("shared")->GetPort(), 1U);
  EXPECT_STREQ(registry.FindProviderConf("shared")->GetHost(), "first");
  EXPECT_EQ(registry.FindProviderConf("own")->GetPort(), 3U);
}

TEST(ServiceRegistry, BadServicesAreSkippedAndDoNotBringTheBuiltInOnes) {
  const RecordedTrace trace;
  trace.root.Write(
      "config/conapi.conf",
      ServiceKeys({"a.name=s", "a.port=0", "b.name=s", "b.port=-1", "c.name=s", "c.port=abc", "d.Name=s",
                   "d.port=1", "ALL.name=s", "ALL.port=1", "e f.name=s", "e f.port=1", "nodot=s"}));
  const QxServiceRegistry registry = LoadRegistry();
  EXPECT_EQ(registry.FindProviderConf("s"), nullptr);
  EXPECT_EQ(registry.FindProviderConf("hosted service"), nullptr);

  const auto lines = trace.Take();
  EXPECT_EQ(lines.size(), 8U);
  EXPECT_THAT(lines, Contains("error (CONAPI ) > Configuration of orax.conapi.service.c.port failed."));
}

TEST(ServiceRegistry, SizesAreKilobytesPlusTwoHeaders) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  const struct {
    std::string keys;
    std::int32_t expected, maximum;
  } kCases[] = {
      {"", 524326, 0},
      {ServiceKeys({"a.expectedpacketsize=4", "a.maxpacketsize=8"}), 4134, 8230},
      {ServiceKeys({"ALL.expectedpacketsize=1", "ALL.maxpacketsize=2", "a.maxpacketsize=0"}), 1062, 0},
      {ServiceKeys({"ALL.maxpacketsize=2"}), 524326, 2086},
      {ServiceKeys({"a.expectedpacketsize=-2", "a.maxpacketsize=-2"}), -38, -2},
      {ServiceKeys({"a.expectedpacketsize=4194304", "a.maxpacketsize=4194305"}), kLargest, kLargest},
      {ServiceKeys({"a.expectedpacketsize=small", "a.maxpacketsize=big"}), 524326, 0},
  };
  const RecordedTrace trace;
  for (const auto& [keys, expected, maximum] : kCases) {
    trace.root.Write("config/conapi.conf", ServiceKeys({"a.name=s", "a.port=1"}) + keys);
    const QxServiceRegistry registry = LoadRegistry();
    EXPECT_EQ(registry.FindProviderConf("s")->GetExpectedPacketSize(), expected) << keys;
    EXPECT_EQ(registry.FindProviderConf("s")->GetMaxPacketSize(), maximum) << keys;
  }
  EXPECT_THAT(trace.Take(),
              testing::AllOf(testing::SizeIs(4),
                             testing::Each("error (CONAPI ) > could not understand value for big.")));
}

}  // namespace
}  // namespace qx::test
