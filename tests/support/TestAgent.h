// An agent for tests: the record that names some stand-in servers, and a handle initialized from it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "QxAgentAPI.h"
#include "base/Text.h"
#include "tests/support/StandInServer.h"

namespace qx::test {

// A version 6 record whose servers all stand in the first cluster. Change its fields as a test needs.
struct AgentSettings {
  using Servers = std::initializer_list<std::reference_wrapper<const StandInServer>>;

  static constexpr char kHostName[] = "test-host";
  // Long enough that only a server that never answers meets it.
  static constexpr std::int32_t kRequestTimeout = 30;
  static constexpr std::int32_t kMaxConnections = 8;

  explicit AgentSettings(Servers standIns = {}) {
    init.version = QX_API_VERSION_6;
    CopyCut(init.hostName, kHostName);
    SetSecret(StandInServer::kSecret);
    for (const StandInServer& server : standIns) Add(server);
  }

  // The result is valid until the next server is added.
  QxServerDef& Add(const StandInServer& server, std::int32_t clusterSeq = 1) {
    return Add(server.Port(), clusterSeq);
  }
  QxServerDef& Add(std::uint16_t port, std::int32_t clusterSeq = 1) {
    return servers.emplace_back(QxServerDef{.address = "127.0.0.1",
                                            .minSocketsPerPort = 1,
                                            .maxSocketsPerPort = kMaxConnections,
                                            .newSocketStep = 1,
                                            .requestTimeout = kRequestTimeout,
                                            .port = port,
                                            .clusterSeq = clusterSeq});
  }

  AgentSettings& SetSecret(std::string_view secret) {
    CopyCut(init.sharedSecret, secret);
    return *this;
  }

  // Of the servers added so far.
  AgentSettings& SetRequestTimeout(std::int32_t seconds) {
    for (QxServerDef& server : servers) server.requestTimeout = seconds;
    return *this;
  }

  // What Qx_AgentApi_Init takes. It points into this object.
  QxInitDef Record() const {
    QxInitDef record = init;
    record.serverCount = static_cast<std::int32_t>(servers.size());
    record.servers = const_cast<QxServerDef*>(servers.data());
    return record;
  }

  QxInitDef init{};  // but for its servers
  std::vector<QxServerDef> servers;
};

// Owns an initialized handle, or throws. Declare it after its servers.
class TestAgent {
 public:
  explicit TestAgent(const StandInServer& server) : TestAgent(AgentSettings({server})) {}
  explicit TestAgent(const AgentSettings& settings) {
    const QxInitDef record = settings.Record();
    if (Qx_AgentApi_Init(&record, &handle_) != QX_SUCCESS) {
      throw std::runtime_error("the agent did not start");
    }
  }
  TestAgent(const TestAgent&) = delete;
  TestAgent& operator=(const TestAgent&) = delete;
  ~TestAgent() { UnInit(); }

  void* Handle() const { return handle_; }
  int UnInit() { return Qx_AgentApi_UnInit(&handle_); }

 private:
  void* handle_ = nullptr;
};

}  // namespace qx::test
