// A web server's plug-in that links the library, and leaves it to a static destructor to release its handle.
#include <cstdio>

#include "QxAgentAPI.h"

namespace {

struct Agent {
  ~Agent() {
    std::printf("UnInit gave %d\n", Qx_AgentApi_UnInit(&handle));
    std::fflush(stdout);
  }

  void* handle = nullptr;
} agent;

}  // namespace

extern "C" QX_EXPORT int StartPlugin(const QxInitDef* init) { return Qx_AgentApi_Init(init, &agent.handle); }
