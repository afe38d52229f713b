// The input is the text of a file, and goes to the reader of every kind of file.
#include <string>

#include "base/Text.h"
#include "conapi/settings/QxPropertyFile.h"
#include "conapi/settings/QxServiceRegistry.h"
#include "config/AgentConfigFile.h"
#include "config/AgentRegistry.h"
#include "config/ConfigDetection.h"
#include "config/HostRegistrationFile.h"
#include "config/ServerList.h"
#include "tests/fuzz/Fuzz.h"
#include "tests/support/Helpers.h"

namespace qx::test {
namespace {

constexpr std::size_t kObjectNameSize = 32;
constexpr std::size_t kOverlongPath = 256;

// A reader that succeeds has named an agent and a server, and one that fails leaves no array behind.
template <typename Reader>
void CheckReader(Reader read) {
  QxInitDef init{};
  if (!read(init)) return Check(!init.servers);
  Check(IsTerminated(init.hostName) && init.hostName[0] && IsTerminated(init.sharedSecret));
  Check(init.serverCount > 0);
  for (const QxServerDef& server : std::span(init.servers, init.serverCount)) {
    Check(IsTerminated(server.address));
  }
  DropServers(init);
}

void WriteBack(CQxConfigFile& file) {
  const SecretString written = file.Text();
  CQxConfigFile again;
  Check(again.Parse(written) && again.Text() == written);
  for (std::string_view name, value, nameAgain, valueAgain; file.GetNextNameValue(name, value);) {
    Check(again.GetNextNameValue(nameAgain, valueAgain) && nameAgain == name && valueAgain == value);
  }
}

void ReadHostFile(std::string_view text) {
  CQxConfigFile file;
  if (!file.Parse(text)) return;
  WriteBack(file);
  for (const std::string& path : {std::string("host.conf"), std::string(kOverlongPath, 'p')}) {
    char objectName[kObjectNameSize] = {};
    CheckReader([&](QxInitDef& init) { return ParseHostRegistration(file, path, init, objectName); });
    Check(IsTerminated(objectName));
  }
}

void ReadRegistry(std::string_view text) {
  static const TempDir folder;
  static const ScopedEnvironment variable("QX_REGISTRY_FILE", folder.Path("registry.conf"));
  folder.Write("registry.conf", text);
  RegisteredHostFile();
  for (const char* agent : {"", "agent"}) {
    CheckReader([&](QxInitDef& init) { return ReadIisAgentRegistry(init, agent) == QX_SUCCESS; });
  }
}

// Not as trace settings: those name a file, which would be created.
void ReadProperties(std::string_view text) {
  QxPropertyFile file;
  file.Parse(text);
  for (std::size_t i = 0; i < file.GetEntryCount(); ++i) {
    const std::string_view value = file.GetValue(file.GetEntry(i), "");
    Check(!value.empty() && QxPropertyFile::Trim(value) == value);
  }
  QxServiceRegistry services;
  services.AddServices(file);
  services.GetProviderType("monitor");
}

}  // namespace

void Fuzz(ByteSpan input) {
  const std::string_view text = AsText(input);
  Check(DetectHostFile(text, "host.conf") != "");
  ReadHostFile(text);
  for (const char* agent : {"", "agent"}) {
    CheckReader([&](QxInitDef& init) { return ParseAgentConfig(text, agent, init); });
  }
  // Only a text with a heading is worth the time that a file takes.
  if (text.find('[') != std::string_view::npos) ReadRegistry(text);
  ReadProperties(text);
}

}  // namespace qx::test
