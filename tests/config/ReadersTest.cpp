#include <gtest/gtest.h>

#include "config/AgentConfigFile.h"
#include "config/ConfigDetection.h"
#include "config/HostRegistrationFile.h"
#include "tests/config/ConfigTesting.h"

namespace qx::test {
namespace {

const std::string kTooLong(256, 'x');

TEST(HostRegistration, PointsTheSecretBackAtTheFile) {
  const ManagedFile file(
      "hostname=first\nHostName=\"web1\"\nhostname=\"\"\nsharedsecret=s\nhostconfigobject=\"Web Hosts\"\n"
      "policyserver=\"ps1,1,2\"\npolicyserver=ps2\n#policyserver=ps3\npolicyserver=\"ps4,,x, 7,8\"\n"
      "maxsocketsperport=9\ncryptoprovider=pkcs11\n");
  Configuration init;
  char objectName[256] = {};
  ASSERT_EQ(ReadHostRegistrationFile(init, objectName, file.path.c_str()), QX_SUCCESS);
  EXPECT_EQ(init.version, 0x500);
  EXPECT_EQ(init.failover, 1U);
  EXPECT_STREQ(init.hostName, "web1");
  EXPECT_EQ(init.sharedSecret, std::string("{HF}") + file.manager.GetPath());
  EXPECT_STREQ(objectName, "Web Hosts");
  EXPECT_EQ(init.Servers(), "ps1:1,2,44443#0 ps2:44441,44442,44443#0 ps4:44441,0,7#0 ");
  EXPECT_EQ(init.Settings(), "1,1,1,120");
}

TEST(HostRegistration, HandsOutTheStoredSecretWhenThePathDoesNotFit) {
  CQxConfigFile file;
  ASSERT_TRUE(file.Parse("hostname=web1\npolicyserver=ps\nrequesttimeout=7\nsharedsecret={RC2}stored\n"));
  for (const std::size_t length : {251, 252}) {
    const std::string path(length, 'p');
    Configuration init;
    ASSERT_TRUE(ParseHostRegistration(file, path, init, {}));
    EXPECT_EQ(init.sharedSecret, length == 251 ? "{HF}" + path : "{RC2}stored");
    EXPECT_EQ(init.Settings(), "1,1,1,7");
  }
  file.RemoveAttr("sharedsecret");
  Configuration init;
  EXPECT_FALSE(ParseHostRegistration(file, std::string(252, 'p'), init, {}));
}

TEST(HostRegistration, FailsWithoutServersToFree) {
  const std::string usable = "hostname=web1\npolicyserver=ps\n";
  const std::string kContents[] = {
      "policyserver=ps\n",
      "hostname=web1\n",
      usable + "=\n",
      usable + "hostname=" + kTooLong,
      usable + "hostconfigobject=" + kTooLong,
      usable + "policyserver=" + kTooLong + ",1",
      usable + "cryptoprovider=PKCS11\n",
  };
  for (const std::string& content : kContents) {
    Configuration init;
    char objectName[256] = {};
    EXPECT_EQ(ReadHostRegistrationFile(init, objectName, ManagedFile(content).path.c_str()), QX_FAILURE)
        << content;
    EXPECT_EQ(init.servers, nullptr);
    EXPECT_EQ(init.serverCount, 0);
  }
}

TEST(AgentConfig, ReadsEverySetting) {
  const ManagedFile file(
      "  # policyserver=\"comment\"\r\nAgentName=\"web1, web2\"\r\nsharedsecret=\"Ym9keQ==\"\n=\"\"\n"
      "policyserver=\"10.1.1.1\" \"ignored\"\npolicyserver=\"\"\npolicyserver\npolicyserver=ps2,1,2,3\n"
      "enablefailover=\"yes\"\nminsocketsperport=2\nmaxsocketsperport=\"20\"\nrequesttimeout=\" 30s\"");
  Configuration init;
  ASSERT_EQ(ReadAgentConfigFile(init, "WEB2", file.path.c_str()), QX_SUCCESS);
  EXPECT_EQ(init.version, 0x400);
  EXPECT_EQ(init.failover, 1U);
  EXPECT_STREQ(init.hostName, "web2");
  EXPECT_STREQ(init.sharedSecret, "{RC2}Ym9keQ==");
  EXPECT_EQ(init.Servers(), "10.1.1.1:0,0,0#0 ps2:1,2,3#0 ");
  EXPECT_EQ(init.Settings(), "2,20,0,30");

  Configuration unread;
  EXPECT_EQ(ReadAgentConfigFile(unread, "web2", nullptr), QX_FAILURE);
  EXPECT_EQ(ReadAgentConfigFile(unread, "web2", file.folder.Path("missing").c_str()), QX_FAILURE);
}

TEST(AgentConfig, PicksTheAgentOrFails) {
  const std::string server = "policyserver=ps\n";
  const std::string usable = server + "defaultagentname=Web1\n";
  const struct {
    std::string text;
    const char* asked;
    std::string found;  // empty: the read fails
  } kCases[] = {
      {usable, "", "Web1"},
      {usable, "web1", "Web1"},
      {usable, "web9", ""},
      {usable + "agentname=a,WEB1 web1\n", "web1", "WEB1"},
      {server + "agentname=web1,,\n", "", ""},
      {server + "agentname=web10\n", "web1", ""},
      {server + "defaultagentname=" + kTooLong, "", kTooLong.substr(1)},
      {"defaultagentname=web1\n", "", ""},
      {usable + "policyserver=" + kTooLong, "", ""},
      {usable + "sharedsecret=" + std::string(250, 's'), "", "Web1"},
      {usable + "sharedsecret=" + std::string(251, 's'), "", ""},
      {usable + "#" + std::string(1022, '-') + "defaultagentname=tail", "", "tail"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Configuration init;
    const bool read = ParseAgentConfig(c.text, c.asked, init);
    EXPECT_EQ(read ? init.hostName : "", c.found);
    EXPECT_EQ(init.servers != nullptr, read);
  }
}

TEST(Detection, DecidesByTheFirstTellingLine) {
  const std::optional<std::string> agentFile;
  const std::pair<std::string, std::optional<std::string>> kCases[] = {
      {"HostConfigFile=\"/a b/host.conf\"\r\nhostname=x\n", "/a b/host.conf"},
      {"a=1\n  hostconfigfile=host.conf\r", "host.conf"},
      {"HostConfigFile=\"\"\nhostname=x\n", agentFile},
      {"#HostConfigFile=\"other\"\n#hostname=x\n", agentFile},
      {"# host registration file\nHostConfigFile=\"other\"\n", "itself"},
      {"\nhostname=\"web1\"", "itself"},
      {"agentname=\"web1\"\n", agentFile},
      {"", agentFile},
      {std::string(1022, '-') + "\r\nhostname=x\n", "itself"},
      {std::string(1023, '-') + "\nhostname=x\n", agentFile},
  };
  for (const auto& [text, expected] : kCases) EXPECT_EQ(DetectHostFile(text, "itself"), expected) << text;
}

}  // namespace
}  // namespace qx::test
