#pragma once

#include <gmock/gmock.h>

#include <array>
#include <future>
#include <string>

#include "client/QxServerHandle.h"
#include "client/SecretMask.h"
#include "tests/support/Echo.h"
#include "tests/support/FakeClock.h"
#include "tests/support/Helpers.h"
#include "tests/support/StandInServer.h"
#include "tests/support/TraceCapture.h"

namespace qx::test {

using Result = QxClusterResult;

// Settings under which only a server that never answers meets the time-out.
inline ServerSettings SettingsFor(const StandInServer& server) {
  static constexpr char kAgent[] = "test-host";
  static const auto kSecret = [] {
    std::array<char, kSharedSecretSize> field{};
    CopyCut(field, StandInServer::kSecret);
    ToggleSecretMask(field, kAgent);
    return field;
  }();
  return {.host = "127.0.0.1",
          .port = server.Port(),
          .agentHostName = kAgent,
          .maskedSecret = kSecret,
          .maxConnections = 4,
          .minConnections = 1,
          .step = 1,
          .timeoutSeconds = 600,
          .handshakeValue = QX_API_VERSION_6};
}

// A handle and an echoing server. Change `settings`, then Connect.
class ServerFixture : public testing::Test {
 protected:
  ServerFixture() { server.OnRequest(Echo); }

  Result Connect(int connections = 1) {
    EXPECT_EQ(handle.Init(settings), Result::Success);
    return handle.InitConnections(connections);
  }

  // A request that succeeds must have got its own reply.
  Result Ask(const std::string& text = "question") {
    EchoPacket packet(text);
    const Result result = handle.SendRequest(packet);
    if (result == Result::Success) {
      EXPECT_EQ(packet.Echoed(), text);
    }
    return result;
  }

  std::future<Result> AskLater(const std::string& text = "question") {
    return std::async(std::launch::async, [this, text] { return Ask(text); });
  }

  bool StatsShow(const std::string& line) const {
    std::string text;
    handle.PrintStats(&text);
    return text.find("  " + line + "\n") != std::string::npos;
  }

  bool Waiting(int count) const {
    return Eventually([&] { return StatsShow("entry count is " + std::to_string(count)); });
  }

  bool ServerHasSeen(std::size_t requests) const {
    return Eventually([&] { return server.RequestCount() == requests; });
  }

  StandInServer server;
  ServerSettings settings = SettingsFor(server);
  CQxServerHandle handle;
};

}  // namespace qx::test
