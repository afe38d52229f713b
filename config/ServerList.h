// The policy servers that a configuration names, on their way into a QxInitDef.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "QxAgentAPI.h"

namespace qx {

// The three ports of "host,p1,p2,p3", as they are taken where the text leaves them out.
using ServerPorts = std::array<std::int32_t, 3>;
inline constexpr ServerPorts kStandardPorts = {44441, 44442, 44443};
inline constexpr ServerPorts kNoPorts = {};

// What all servers of one configuration share.
struct ConnectionSettings {
  // Takes the value if the name is that of one of the four.
  void Set(std::string_view name, std::string_view value);

  std::int32_t minSocketsPerPort = 0;
  std::int32_t maxSocketsPerPort = 0;
  std::int32_t newSocketStep = 0;
  std::int32_t requestTimeout = 0;
};

class ServerList {
 public:
  // "host,p1,p2,p3", and for a cluster "host,port". Both refuse a host that is too long for its field.
  [[nodiscard]] bool Add(std::string_view text, const ServerPorts& missingPorts);
  [[nodiscard]] bool AddToCluster(std::string_view text, std::int32_t cluster);

  // Numbers clusters from 1: one for each server, or one for all.
  void FormClusters(bool oneEach);

  // Gives `init` a new array, for Qx_AgentApi_FreeServers. False when there is no server.
  [[nodiscard]] bool HandTo(QxInitDef& init, const ConnectionSettings& settings) const;

 private:
  // Takes the host off the front of the text. Null when it does not fit.
  QxServerDef* AddHost(std::string_view& text);

  std::vector<QxServerDef> servers_;
};

// Takes back what HandTo gave.
void DropServers(QxInitDef& init);

}  // namespace qx
