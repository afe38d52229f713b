// The benchmark behind scripts/bench: the shipped library against a stand-in server in a second process.
//
//   qx_bench [quick]       all figures; `quick` only shows that they can be taken
//   qx_bench requests N    N requests on the main thread, for a tool that counts system calls
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>

#include "QxAgentAPI.h"
#include "bench/BareClient.h"
#include "bench/Measure.h"
#include "tests/support/System.h"
#include "tests/support/TestAgent.h"

namespace qx::bench {
namespace {

using namespace std::chrono_literals;
using test::AgentSettings;
using test::TestAgent;

constexpr char kClientAddress[] = "192.0.2.17";
constexpr QxResourceContext kResource{.agentName = "web-agent",
                                      .attr217 = "www.example.com",
                                      .attr202 = "GET",
                                      .attr201 = "/private/index.html"};

struct Effort {
  int rounds;
  std::chrono::milliseconds roundLength;
  int requests;
  int idleConnections;
};
constexpr Effort kFull{.rounds = 41, .roundLength = 100ms, .requests = 1'000'000, .idleConnections = 2000};
constexpr Effort kQuick{.rounds = 3, .roundLength = 50ms, .requests = 5000, .idleConnections = 50};

class Server {
 public:
  // For an agent that opens this many connections at once.
  AgentSettings Settings(int connections) const {
    AgentSettings settings;
    QxServerDef& server = settings.Add(port_);
    server.minSocketsPerPort = server.maxSocketsPerPort = connections;
    return settings;
  }

 private:
  test::ChildProcess process_{test::ProgramPath("standin_server"), {}};
  std::uint16_t port_ = static_cast<std::uint16_t>(std::stoi(process_.ReadLine().value()));
};

bool IsProtected(const TestAgent& agent) {
  QxRealmContext realm;
  return Qx_AgentApi_IsProtected(agent.Handle(), kClientAddress, &kResource, &realm) == QX_PROTECTED;
}

void MakeRequests(const TestAgent& agent, int count) {
  for (int i = 0; i < count; ++i) {
    if (!IsProtected(agent)) throw std::runtime_error("a request failed");
  }
}

void MeasureRequests(const Server& server, const Effort& effort, std::chrono::microseconds pause) {
  std::printf("IsProtected, on as many connections as threads, %ld us apart (latencies in us)\n",
              pause.count());
  std::puts("  threads  ratio | library: calls/s    p50    p99 | bare loop: calls/s    p50    p99");
  for (const int threads : {1, 4, 32}) {
    const AgentSettings settings = server.Settings(threads);
    const TestAgent agent(settings);
    BareClient bareClient(settings.Record(), kClientAddress, kResource);
    Series library(
        threads, [&] { return IsProtected(agent); }, pause);
    Series bare(
        threads, [&] { return bareClient.IsProtected(); }, pause);
    const double ratio = MedianRatio(library, bare, effort.rounds, effort.roundLength);
    std::printf("  %7d  %5.3f | %16.0f %6.1f %6.1f | %18.0f %6.1f %6.1f\n", threads, ratio,
                library.MedianRate(), library.LatencyMicroseconds(50), library.LatencyMicroseconds(99),
                bare.MedianRate(), bare.LatencyMicroseconds(50), bare.LatencyMicroseconds(99));
  }
}

std::string MakeToken(const TestAgent& agent) {
  QxSession session{.idleTimeout = 3600, .maxTimeout = 7200, .sessionId = "session-1"};
  constexpr std::size_t kUsualSpecLength = 400;
  CopyCut(session.sessionSpec, std::string(kUsualSpecLength, 's'));
  char token[QX_MAX_SSO_TOKEN_SIZE];
  int length = sizeof token;
  if (Qx_AgentApi_CreateSSOToken(agent.Handle(), &session, 0, nullptr, &length, token) != QX_SUCCESS) {
    throw std::runtime_error("no token could be made");
  }
  return token;
}

void MeasureTokens(const Server& server, const Effort& effort) {
  const TestAgent agent(server.Settings(1));
  const auto decode = [&, token = MakeToken(agent)] {
    int version = 0;
    int format = 0;
    int count = 0;
    QxAttribute* records = nullptr;
    const int result = Qx_AgentApi_DecodeSSOToken(agent.Handle(), token.c_str(), &version, &format, &count,
                                                  &records, 0, nullptr, nullptr);
    Qx_AgentApi_FreeAttributes(count, records);
    return result == QX_SUCCESS;
  };
  Series four(4, decode);
  Series one(1, decode);
  const double ratio = MedianRatio(four, one, effort.rounds, effort.roundLength);
  std::printf("Token decoding: 4 threads reach %.2f times the rate of one (%.0f and %.0f calls/s)\n", ratio,
              four.MedianRate(), one.MedianRate());
}

void MeasureGrowth(const Server& server, const Effort& effort) {
  constexpr int kWarmUp = 1000;
  const TestAgent agent(server.Settings(1));
  MakeRequests(agent, kWarmUp);
  const MemoryUse before = MemoryUse::Now();
  MakeRequests(agent, effort.requests);
  const MemoryUse after = MemoryUse::Now();
  std::printf("Over %d requests: heap %+ld bytes, resident %+ld bytes\n", effort.requests,
              after.heap - before.heap, after.resident - before.resident);
}

void MeasureIdleConnections(const Server& server, const Effort& effort) {
  const int count = effort.idleConnections;
  const int descriptorsBefore = test::CountResources().descriptors;
  const MemoryUse before = MemoryUse::Now();
  const TestAgent agent(server.Settings(count));
  const MemoryUse after = MemoryUse::Now();
  if (test::CountResources().descriptors - descriptorsBefore != count) {
    throw std::runtime_error("not all connections could be opened");
  }
  std::printf("Each of %d idle connections: heap %ld bytes, resident %ld bytes\n", count,
              (after.heap - before.heap) / count, (after.resident - before.resident) / count);
}

// The server inherits the limit.
void AllowManyDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void Run(const std::vector<std::string>& arguments) {
  AllowManyDescriptors();
  const Server server;
  if (arguments.size() == 2 && arguments[0] == "requests") {
    return MakeRequests(TestAgent(server.Settings(1)), std::stoi(arguments[1]));
  }
  const Effort& effort = !arguments.empty() && arguments[0] == "quick" ? kQuick : kFull;
  // Memory first, while the heap has no room left over from the other measurements to hide growth in.
  MeasureGrowth(server, effort);
  MeasureIdleConnections(server, effort);
  // Back to back, a bare thread takes the connection that it has just returned before any other can, and the
  // scheduler rewards a thread that stays with one peer. A caller that does anything between requests loses
  // that.
  for (const auto pause : {0us, 2us}) MeasureRequests(server, effort, pause);
  MeasureTokens(server, effort);
}

}  // namespace
}  // namespace qx::bench

int main(int argc, char** argv) try {
  qx::bench::Run({argv + 1, argv + argc});
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
  return 1;
}
