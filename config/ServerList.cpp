#include "config/ServerList.h"

#include "base/Text.h"

namespace qx {
namespace {

constexpr std::int32_t kStandardClusterPort = 44442;

std::int32_t TakePort(std::string_view& text, std::int32_t missing) {
  const std::string_view port = TakeUntil(text, ',');
  return port.empty() ? missing : ParseDecimal(port);
}

}  // namespace

void ConnectionSettings::Set(std::string_view name, std::string_view value) {
  if (EqualsIgnoreCase(name, "minsocketsperport")) minSocketsPerPort = ParseDecimal(value);
  if (EqualsIgnoreCase(name, "maxsocketsperport")) maxSocketsPerPort = ParseDecimal(value);
  if (EqualsIgnoreCase(name, "newsocketstep")) newSocketStep = ParseDecimal(value);
  if (EqualsIgnoreCase(name, "requesttimeout")) requestTimeout = ParseDecimal(value);
}

bool ServerList::Add(std::string_view text, const ServerPorts& missingPorts) {
  QxServerDef* server = AddHost(text);
  if (!server) return false;
  // Init tries them from the last to the first.
  server->altPort2 = TakePort(text, missingPorts[0]);
  server->altPort1 = TakePort(text, missingPorts[1]);
  server->port = TakePort(text, missingPorts[2]);
  return true;
}

bool ServerList::AddToCluster(std::string_view text, std::int32_t cluster) {
  QxServerDef* server = AddHost(text);
  if (!server) return false;
  server->port = TakePort(text, kStandardClusterPort);
  server->clusterSeq = cluster;
  return true;
}

QxServerDef* ServerList::AddHost(std::string_view& text) {
  QxServerDef server{};
  return CopyWhole(server.address, TakeUntil(text, ',')) ? &servers_.emplace_back(server) : nullptr;
}

void ServerList::FormClusters(bool oneEach) {
  std::int32_t cluster = 1;
  for (QxServerDef& server : servers_) server.clusterSeq = oneEach ? cluster++ : cluster;
}

bool ServerList::HandTo(QxInitDef& init, const ConnectionSettings& settings) const {
  if (servers_.empty()) return false;
  init.servers = new QxServerDef[servers_.size()];
  init.serverCount = 0;
  for (QxServerDef server : servers_) {
    server.minSocketsPerPort = settings.minSocketsPerPort;
    server.maxSocketsPerPort = settings.maxSocketsPerPort;
    server.newSocketStep = settings.newSocketStep;
    server.requestTimeout = settings.requestTimeout;
    init.servers[init.serverCount++] = server;
  }
  return true;
}

void DropServers(QxInitDef& init) {
  delete[] init.servers;
  init.servers = nullptr;
  init.serverCount = 0;
}

}  // namespace qx
