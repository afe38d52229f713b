#include "conapi/transport/QxWinSockInit.h"

#include "conapi/QxTrace.h"
#include "platform/Network.h"
#include "platform/ProcessWide.h"

using qx::conapi::kTcpIpTrace;

namespace {

void QxWinSockInit_AtExit() {
  QxTrace_Write(kTcpIpTrace.startUp, "Cleaning-up WinSock API...");
  qx::platform::StopSockets();
}

}  // namespace

QxWinSockInit& QxWinSockInit::Instance() { return qx::platform::ProcessWide<QxWinSockInit>(); }

QxWinSockInit::QxWinSockInit() {
  qx::conapi::KeepTraceOpen();
  QxTrace_Write(kTcpIpTrace.startUp, "Initializing WinSock API...");
  started_ = qx::platform::StartSockets();
}

QxWinSockInit::~QxWinSockInit() {
  // Starts are counted for the whole process: taking back one that failed would take away the host's.
  if (started_) QxWinSockInit_AtExit();
}
