#include "config/AgentRegistry.h"

#include <algorithm>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "config/QxRegKey.h"
#include "config/ServerList.h"
#include "config/StoredSecret.h"

namespace qx {
namespace {

constexpr char kWebAgentKey[] = R"(SOFTWARE\Drosvane\Velmora Web Agent)";
constexpr char kIisAgentKey[] = R"(SOFTWARE\Drosvane\Velmora Web Agent\Microsoft IIS)";

// Both give the name as the registry spells it, or an empty text.
SecretString ListedAgent(CQxRegKey& key, std::string_view wanted) {
  SecretString found;
  std::vector<std::string> entries;
  key.QueryStrings("agentnamelist", entries);
  for (std::string_view entry : entries) {
    const std::string_view name = TakeUntil(entry, ',');
    if (EqualsIgnoreCase(name, wanted)) found = name;
  }
  return found;
}

SecretString DefaultAgent(CQxRegKey& key) {
  SecretString name;
  key.QueryString("defaultagentname", name);
  return name;
}

bool ReadAgentName(CQxRegKey& key, std::string_view wanted, QxInitDef& init) {
  const SecretString name = wanted.empty() ? DefaultAgent(key) : ListedAgent(key, wanted);
  return !name.empty() && CopyWhole(init.hostName, name);
}

bool ReadSecret(CQxRegKey& key, QxInitDef& init) {
  SecretString body;
  return key.QueryString("sharedsecret", body) && StoreRc2Body(init.sharedSecret, body);
}

bool ReadSettings(CQxRegKey& key, ConnectionSettings& settings) {
  const auto read = [&](const char* name, std::int32_t& setting) {
    std::uint32_t value = 0;
    const bool found = key.QueryDword(name, value);
    setting = static_cast<std::int32_t>(value);
    return found;
  };
  return read("requesttimeout", settings.requestTimeout) &&
         read("minsocketsperport", settings.minSocketsPerPort) &&
         read("maxsocketsperport", settings.maxSocketsPerPort) &&
         read("newsocketstep", settings.newSocketStep);
}

bool ReadServers(CQxRegKey& key, QxInitDef& init) {
  std::vector<std::string> entries;
  ServerList servers;
  ConnectionSettings settings;
  return key.QueryStrings("policyserverlist", entries) &&
         std::ranges::all_of(entries,
                             [&](const std::string& entry) { return servers.Add(entry, kNoPorts); }) &&
         ReadSettings(key, settings) && servers.HandTo(init, settings);
}

}  // namespace

std::string RegisteredHostFile() {
  SecretString path;
  CQxRegKey(kWebAgentKey).QueryString("bootstrapfile", path);
  return std::string(path);
}

}  // namespace qx

int ReadIisAgentRegistry(QxInitDef& init, const char* agentName) noexcept {
  init.version = QX_API_VERSION_4;
  init.serverCount = 0;
  init.servers = nullptr;
  const bool read = qx::NoThrow(false, [&] {
    CQxRegKey key(qx::kIisAgentKey);
    return qx::ReadAgentName(key, qx::TextOrEmpty(agentName), init) &&
           key.QueryDword("enablefailover", init.failover) && qx::ReadSecret(key, init) &&
           qx::ReadServers(key, init);
  });
  return read ? QX_SUCCESS : QX_FAILURE;
}
