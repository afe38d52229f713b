#include <gmock/gmock.h>

#include "config/ConfigObject.h"
#include "tests/config/ConfigTesting.h"

namespace qx::test {
namespace {

using namespace std::string_view_literals;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(ConfigObject, SplitsAPropertyIntoItsValues) {
  EXPECT_THAT(SplitPropertyValues("n=x=1\3y"), ElementsAre("n=x=1", "n=y"));
  EXPECT_THAT(SplitPropertyValues("n=\3x\3"), ElementsAre("n=", "n=x", "n="));
  EXPECT_THAT(SplitPropertyValues("n=x\3y\0\3z"sv), ElementsAre("n=x", "n=y"));
  EXPECT_THAT(SplitPropertyValues("n=x"), IsEmpty());
  EXPECT_THAT(SplitPropertyValues("x\3y"), IsEmpty());
}

// A text that starts with "!" travels, without it, under another id than that of configuration data.
bool Apply(std::vector<std::string> texts, QxInitDef& init) {
  std::vector<QxAttribute> records;
  for (std::string& text : texts) {
    const bool foreign = text.starts_with('!');
    records.push_back({.id = foreign ? 1 : 144, .value = text.data() + (foreign ? 1 : 0)});
  }
  return ApplyHostConfigObject(records, init);
}

TEST(ConfigObject, BuildsClustersFromAHostObject) {
  constexpr std::uint32_t kCallersFailover = 33;
  const struct {
    std::vector<std::string> records;
    std::string servers;  // empty: no usable configuration
    std::uint32_t failover = kCallersFailover;
    std::string settings = "2,2,2,60";
  } kCases[] = {
      {{"maxsocketsperport=5", "cluster_2=1", "policyserver=ps1,44443", "threshold=50", "Cluster_1=1",
        "policyserver=ps2,44443", "threshold=70", "policyserver=ps3"},
       "ps1:0,0,44443#2 ps2:0,0,44443#1 ",
       50,
       "2,5,2,60"},
      {{"policyserver=early", "enablefailover=YES", "cluster_1=3", "!any=a", "no equals",
        "requesttimeout=b,7"},
       "a:0,0,44442#1 b:0,0,7#1 "},
      {{"cluster_1=-1", "no threshold", "cluster_2=1", "s=a", "newsocketstep=9"}, "a:0,0,44442#2 ", 9},
      {{"cluster_1=2147483647", "s=a"}, "a:0,0,44442#1 "},
      {{"policyserver=a,1", "PolicyServer=b", "enablefailover=yes"},
       "a:1,44442,44443#1 b:44441,44442,44443#2 ",
       100},
      {{"enablefailover=NO", "policyserver=a,1,2,3", "policyserver=b,1,2,3"}, "a:1,2,3#1 b:1,2,3#1 ", 0},
      {{"policyserver=a,1,2,3", "policyserver=b,1,2,3", "!cluster_1=1", "cluster_1"}, "a:1,2,3#1 b:1,2,3#2 "},
      {{"policyserver=a,1,2,3", "minsocketsperport=3", "newsocketstep=4", "requesttimeout=x"},
       "a:1,2,3#1 ",
       kCallersFailover,
       "3,2,4,0"},
      {{}, ""},
      {{"!policyserver=a"}, ""},
      {{"policyserver=a", "cluster_1=0"}, ""},
      {{"policyserver=a", "policyserver=" + std::string(256, 'h')}, ""},
      {{"cluster_1=2", "s=a", "s=" + std::string(256, 'h')}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.records));
    Configuration init;
    init.failover = kCallersFailover;
    EXPECT_EQ(Apply(c.records, init), !c.servers.empty());
    EXPECT_EQ(init.Servers(), c.servers);
    EXPECT_EQ(init.failover, c.failover);
    EXPECT_EQ(init.Settings(), c.servers.empty() ? "" : c.settings);
  }
}

}  // namespace
}  // namespace qx::test
