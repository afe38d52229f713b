/* Makes the three logging calls from C, and checks that lines come out. Its argument is a trace file. */
#include <QxAgentAPI.h>
#include <stdio.h>
#include <string.h>

static int errors;
static int traces;

static void Count(const char* text, int severity) {
  errors += severity == QX_SEVERITY_ERROR;
  traces += severity == QX_SEVERITY_TRACE && strstr(text, "Qx_AgentApi_Init") != NULL;
}

static bool InitFailsWithoutServers(void) {
  const QxInitDef init = {.version = QX_API_VERSION_6, .hostName = "host", .sharedSecret = "secret"};
  void* handle = NULL;
  return Qx_AgentApi_Init(&init, &handle) == QX_FAILURE;
}

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  QxLoggerInit logger = {.traceParam2 = "*"};
  snprintf(logger.traceFile, sizeof logger.traceFile, "%s", argv[1]);
  if (Qx_AgentApi_InitLogger(&logger) != QX_SUCCESS || !InitFailsWithoutServers()) return 1;

  if (!Qx_AgentApi_SetLogCallback(Count) || !Qx_AgentApi_EnableTrace(Count, "delim", "|", "*")) return 1;
  return InitFailsWithoutServers() && errors > 0 && traces > 0 ? 0 : 1;
}
