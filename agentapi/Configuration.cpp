// The calls through which an agent learns its configuration.
#include "QxAgentAPI.h"
#include "agentapi/ConfigurationData.h"
#include "agentapi/QxAgentHandle.h"
#include "agentapi/Request.h"
#include "base/NoThrow.h"
#include "base/ScopeExit.h"
#include "base/Secret.h"
#include "base/Text.h"
#include "config/AgentConfigFile.h"
#include "config/AgentRegistry.h"
#include "config/ConfigDetection.h"
#include "config/ConfigObject.h"
#include "config/HostRegistrationFile.h"
#include "logging/Trace.h"
#include "platform/File.h"

namespace qx {
namespace {

constexpr TraceSite kGetConfig{TraceComponent::GetConfig, "Qx_AgentApi_GetConfig"};
constexpr std::size_t kObjectNameSize = 256;

// Asks the servers of the host registration file, through a handle that lives for this one request.
int FetchHostConfig(const QxInitDef& bootstrap, const char* objectName, QxInitDef& init,
                    AttributeOutput output) {
  void* handle = nullptr;
  if (Qx_AgentApi_Init(&bootstrap, &handle) != QX_SUCCESS) return QX_HOST_CONFIG_INIT_FAILED;
  const ScopeExit release([&] { Qx_AgentApi_UnInit(&handle); });

  init.version = QX_API_VERSION_6;
  CopyCut(init.hostName, TextOf(bootstrap.hostName));
  CopyCut(init.sharedSecret, TextOf(bootstrap.sharedSecret));

  const int answer = FetchConfigurationData(handle, objectName, QxConfigObjectKind::Host, output);
  if (answer != QX_ACCEPTED) {
    return answer == QX_REJECTED ? QX_HOST_CONFIG_REJECTED : QX_HOST_CONFIG_REQUEST_FAILED;
  }

  AttributeArray object(*output.count, *output.records);
  output.Reset();
  if (!ApplyHostConfigObject(object.Records(), init)) return QX_FAILURE;
  object.HandOver(*output.count, *output.records);
  return QX_HOST_CONFIG_FROM_SERVER;
}

int GetHostConfig(QxInitDef& init, const char* hostFile, AttributeOutput output) {
  Wiped<QxInitDef> bootstrap(QxInitDef{});
  char objectName[kObjectNameSize] = {};
  if (ReadHostRegistrationFile(bootstrap, objectName, hostFile) != QX_SUCCESS) {
    return QX_HOST_CONFIG_FILE_NOT_READ;
  }
  if (TextOf(objectName).empty()) {
    init = bootstrap;
    return QX_HOST_CONFIG_FROM_FILE;
  }
  const ScopeExit release([&] { Qx_AgentApi_FreeServers(bootstrap.servers); });
  return FetchHostConfig(bootstrap, objectName, init, output);
}

int GetConfig(QxInitDef& init, const char* agentName, const char* path) {
  if (TextOrEmpty(path).empty()) return ReadIisAgentRegistry(init, agentName);

  const auto text = platform::ReadTextFile(path);
  if (!text) return QX_FAILURE;
  const auto hostFile = DetectHostFile(*text, path);
  if (!hostFile) return ReadAgentConfigFile(init, agentName, path);

  int count = 0;
  QxAttribute* records = nullptr;
  const int result = Qx_AgentApi_GetHostConfig(&init, hostFile->c_str(), &count, &records);
  if (records) Qx_AgentApi_FreeAttributes(count, records);
  return result == QX_HOST_CONFIG_FROM_FILE || result == QX_HOST_CONFIG_FROM_SERVER ? QX_SUCCESS : QX_FAILURE;
}

}  // namespace
}  // namespace qx

int Qx_AgentApi_GetConfig(QxInitDef* init, const char* agentName, const char* path) {
  QX_TRACE_ENTER(qx::kGetConfig);
  const int result =
      qx::NoThrow(qx::kFailure, [&] { return init ? qx::GetConfig(*init, agentName, path) : qx::kFailure; });
  QX_TRACE_LEAVE(qx::kGetConfig, result);
  return result;
}

int Qx_AgentApi_GetHostConfig(QxInitDef* init, const char* hostFile, int* outCount,
                              QxAttribute** outAttributes) {
  if (!init || !outCount || !outAttributes) return QX_FAILURE;
  return qx::NoThrow(qx::kFailure, [&] {
    return qx::GetHostConfig(*init, hostFile, {outCount, outAttributes});
  });
}

int Qx_AgentApi_GetAgentConfig(void* handle, const char* agentName, int* outCount,
                               QxAttribute** outAttributes) {
  const qx::AttributeOutput output{outCount, outAttributes};
  output.Reset();
  if (!handle || qx::TextOrEmpty(agentName).empty()) return QX_NO_HANDLE;
  return FetchConfigurationData(handle, agentName, QxConfigObjectKind::Agent, output);
}

int Qx_AgentApi_SetDefaultAgentId(const char* agentName, void* handle) {
  if (!handle) return QX_NO_HANDLE;
  const bool stored =
      agentName && qx::CopyWhole(static_cast<QxAgentHandle*>(handle)->defaultAgentName, agentName);
  return stored ? QX_SUCCESS : QX_FAILURE;
}
