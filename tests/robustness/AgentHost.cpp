// A host process that links none of the shipped libraries, and loads them at run time.
//
//   agent_host HOST_FILE TRACE_FILE STEP...
//
// A step that goes wrong says so and ends the process with a failure.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <span>
#include <string>
#include <thread>

#include "QxAgentAPI.h"
#include "base/Text.h"
#include "platform/Module.h"
#include "platform/Network.h"
#include "tests/robustness/HostProbes.h"
#include "tests/support/Helpers.h"
#include "tests/support/System.h"
#include "tests/support/TestToken.h"

#define LOADED(function) host.library.Find<decltype(function)>(#function)

namespace qx::test {
namespace {

using platform::Module;

// Never destroyed: what a step has not released is still there when the process exits.
struct Host {
  std::string hostFile;
  std::string traceFile;
  Module library;
  Module plugin;
  void* handle = nullptr;
  void* busyHandle = nullptr;
  std::atomic<int> answers = 0;
  ResourceCount resources;
}& host = *new Host;

void Say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

void Require(bool condition, const std::string& what) {
  if (condition) return;
  Say("failed: " + what);
  std::_Exit(EXIT_FAILURE);
}

void Load() {
  host.library = Module::Load(LibraryPath("qxagentapi").c_str());
  Require(static_cast<bool>(host.library), "load");
}

void Trace() {
  QxLoggerInit init{.append = 1, .traceParam2 = "*"};
  CopyCut(init.traceFile, host.traceFile);
  Require(LOADED(Qx_AgentApi_InitLogger)(&init) == QX_SUCCESS, "trace");
  Require(LOADED(Qx_AgentApi_SetLogCallback)([](const char*, int) {}), "log");
}

template <typename Start>
void StartFromHostFile(Start start) {
  constexpr int kConnections = 8;
  QxInitDef init{};
  Require(LOADED(Qx_AgentApi_GetConfig)(&init, nullptr, host.hostFile.c_str()) == QX_SUCCESS, "configure");
  init.servers->maxSocketsPerPort = kConnections;
  Require(start(&init) == QX_SUCCESS, "init");
  LOADED(Qx_AgentApi_FreeServers)(init.servers);
}

void Init(void*& handle) {
  StartFromHostFile([&](const QxInitDef* init) { return LOADED(Qx_AgentApi_Init)(init, &handle); });
}

void UnInit() { Say(Format("UnInit gave %d", LOADED(Qx_AgentApi_UnInit)(&host.handle))); }

// A request, and a token with the poll for its key.
void Use() {
  const QxSession session{.sessionId = "id", .sessionSpec = "spec"};
  Require(LOADED(Qx_AgentApi_Logout)(host.handle, nullptr, &session) == QX_ACCEPTED, "request");
  char token[QX_MAX_SSO_TOKEN_SIZE];
  int length = sizeof token;
  Require(LOADED(Qx_AgentApi_CreateSSOToken)(host.handle, &session, 0, nullptr, &length, token) == QX_SUCCESS,
          "token");
}

// Threads that make requests until the process is gone. They have a handle of their own, because UnInit must
// not overlap a call. The server never answers the first, and makes the second reconnect each time.
void KeepBusy() {
  constexpr int kAnswersToSee = 50;
  Init(host.busyHandle);
  for (const char* client : {"unanswered", "reconnecting", "a", "b", "c", "d"}) {
    std::thread([client, logout = LOADED(Qx_AgentApi_Logout)] {
      for (const QxSession session{};;) {
        if (logout(host.busyHandle, client, &session) == QX_ACCEPTED) ++host.answers;
      }
    }).detach();
  }
  Require(Eventually([] { return host.answers >= kAnswersToSee; }), "busy threads");
}

void StartPlugin() {
  host.plugin = Module::Load(LibraryPath("agent_plugin").c_str());
  StartFromHostFile(host.plugin.Find<int(const QxInitDef*)>("StartPlugin"));
}

void RequireGone() {
  for (const char* name : {"qxagentapi", "vozarazo", "zaviv"}) {
    Require(!IsLoaded(LibraryPath(name)), std::string(name) + " is gone");
  }
}

const std::map<std::string, void (*)()> kSteps = {
    {"load", Load},
    {"trace", Trace},
    {"passphrase", [] { WriteEnvironment("ORAX_CMN_PINFO", std::string("rpw:") + TestToken::kPassphrase); }},
    {"init", [] { Init(host.handle); }},
    {"use", Use},
    {"busy", KeepBusy},
    {"uninit", UnInit},
    {"uninit-at-exit", [] { std::atexit(UnInit); }},
    {"unload", [] { host.library = {}; }},
    {"unload-at-exit", [] { std::atexit([] { host.library = {}; }); }},
    {"plugin", StartPlugin},
    {"unload-plugin", [] { host.plugin = {}; }},
    {"linger", [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }},
    {"gone", RequireGone},
    {"count", [] { host.resources = CountResources(); }},
    {"recount",
     [] {
       Require(Eventually([] { return CountResources().IsWithin(host.resources); }), "resources are back");
     }},
    {"heap", [] { Say(std::to_string(HeapBytesInUse())); }},
    {"slot", [] { Say(std::to_string(NextThreadLocalSlot())); }},
};

}  // namespace
}  // namespace qx::test

int main(int argc, char** argv) {
  using namespace qx::test;
  Require(qx::platform::StartSockets(), "sockets");
  host.hostFile = argv[1];
  host.traceFile = argv[2];
  for (const char* step : std::span(argv, argc).subspan(3)) kSteps.at(step)();
}
