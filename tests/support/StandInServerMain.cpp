// A stand-in policy server as a process of its own, for the example and for tests of the shipped library.
//
//   standin_server [HOST_FILE [BACKUP_PORT...]]
//
// It writes a host registration file for itself when given a path, prints its port, and serves until its
// standard input closes. The host configuration names it first, and then the servers on the backup ports.
//
// Its policy: everything under /private/ is protected, and only alice, whose password is "wonderland", may
// have it. All these servers share their secret and their agent key, and honour each other's sessions.
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QxAgentTliPacket.h"
#include "agentapi/Attr.h"
#include "platform/Network.h"
#include "tests/support/Helpers.h"
#include "tests/support/StandInServer.h"

namespace qx::test {
namespace {

constexpr char kSessionSpec[] = "alice-has-logged-in";
constexpr char kAgentKey[] = "a stand-in key, 24 bytes";
constexpr std::uint32_t kIdleSeconds = 3600;

constexpr std::uint32_t Id(Attr id) { return static_cast<std::uint32_t>(id); }

// A server is given three ports, of which agents use the last.
std::string ServerEntry(const std::string& port) { return "127.0.0.1,0,0," + port; }

std::string HostRegistration(const std::string& port) {
  const auto line = [](const std::string& name, const std::string& value) {
    return name + "=\"" + value + "\"\n";
  };
  return "# Host Registration File\n" + line("hostname", "example-host") +
         line("sharedsecret", StandInServer::kSecret) + line("hostconfigobject", "example-settings") +
         line("policyserver", ServerEntry(port));
}

class Policy {
 public:
  // The first port is this server's.
  explicit Policy(std::vector<std::string> ports) : ports_(std::move(ports)) {}

  Reply Answer(const ReceivedRequest& request) {
    switch (static_cast<QxAgentTliPacketType>(request.type)) {
      case QxAgentTliPacketType::GetConfig: return HostConfiguration();
      case QxAgentTliPacketType::DoManagement: return Reply(kAccept).Add(Id(Attr::AgentKey192), kAgentKey);
      case QxAgentTliPacketType::IsProtectedEx: return IsProtected(request);
      case QxAgentTliPacketType::Login: return Login(request);
      case QxAgentTliPacketType::AuthorizeEx: return HasSession(request) ? Session() : Reply(kReject);
      case QxAgentTliPacketType::Logout: return Logout(request);
      default: return Reply(kReject);
    }
  }

 private:
  Reply HostConfiguration() const {
    Reply reply(kAccept);
    reply.Add(Id(Attr::ConfigData), "enablefailover=YES");
    for (const std::string& port : ports_) {
      reply.Add(Id(Attr::ConfigData), "policyserver=" + ServerEntry(port));
    }
    return reply;
  }

  Reply IsProtected(const ReceivedRequest& request) const {
    if (!request.Value(Id(Attr::Resource201)).starts_with("/private/")) return Reply(kReject);
    return Reply(kAccept)
        .Add(Id(Attr::Realm203), "Private pages")
        .Add(Id(Attr::Realm204), "realm-1")
        .Add(Id(Attr::Realm220), "the server on port " + ports_.front());
  }

  Reply Login(const ReceivedRequest& request) {
    if (request.Value(Id(Attr::UserName)) != "alice" || request.Value(Id(Attr::Password)) != "wonderland") {
      return Reply(kReject);
    }
    loggedOut_ = false;
    return Session().Add(Id(Attr::UserName), "alice").Add(Id(Attr::UserDn), "uid=alice,o=example");
  }

  Reply Logout(const ReceivedRequest& request) {
    if (!HasSession(request)) return Reply(kReject);
    loggedOut_ = true;
    return Reply(kAccept);
  }

  bool HasSession(const ReceivedRequest& request) const {
    return request.Value(Id(Attr::SessionSpec)) == kSessionSpec && !loggedOut_;
  }

  static Reply Session() {
    return Reply(kAccept)
        .Add(Id(Attr::SessionId), "session-1")
        .Add(Id(Attr::SessionSpec), kSessionSpec)
        .AddNumber(Id(Attr::IdleTimeout), kIdleSeconds);
  }

  const std::vector<std::string> ports_;
  std::atomic<bool> loggedOut_ = false;
};

void Serve(const std::vector<std::string>& arguments) {
  StandInServer server({.record = false});
  std::vector<std::string> ports = {std::to_string(server.Port())};
  if (!arguments.empty()) {
    WriteFile(arguments.front(), HostRegistration(ports.front()));
    ports.insert(ports.end(), arguments.begin() + 1, arguments.end());
  }
  server.OnRequest([policy = std::make_shared<Policy>(ports)](const ReceivedRequest& request) {
    return policy->Answer(request);
  });

  std::puts(ports.front().c_str());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
}

}  // namespace
}  // namespace qx::test

int main(int argc, char** argv) try {
  if (!qx::platform::StartSockets()) return 1;
  qx::test::Serve({argv + 1, argv + argc});
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
  return 1;
}
