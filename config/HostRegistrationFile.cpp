#include "config/HostRegistrationFile.h"

#include "base/NoThrow.h"
#include "base/Text.h"
#include "config/AgentRegistry.h"
#include "config/QxConfigFileManagerList.h"
#include "config/ServerList.h"
#include "crypto/TokenSetUp.h"

namespace qx {
namespace {

constexpr std::string_view kTokenProvider = "PKCS11";
constexpr std::size_t kMaxLibraryPath = 2047;
constexpr std::size_t kMaxTokenLabel = 255;

// The file's servers are only asked for the real configuration, unless it names none.
constexpr ConnectionSettings kBootstrapSettings = {
    .minSocketsPerPort = 1, .maxSocketsPerPort = 1, .newSocketStep = 1, .requestTimeout = 120};

CQxConfigFileManager* ManagerOf(const char* path) {
  const std::string chosen = TextOrEmpty(path).empty() ? RegisteredHostFile() : path;
  return CQxConfigFileManagerList::GetConfigFileManager(chosen.c_str());
}

// Any other provider name leaves the built-in provider in place.
bool StartProvider(const CryptoSettings& crypto) {
  if (crypto.provider != kTokenProvider) return true;
  return !crypto.pkcs11Library.empty() &&
         CryptoEnsurePKCS11(crypto.pkcs11Library.c_str(), crypto.tokenLabel.c_str()) == CryptoResult::Success;
}

}  // namespace

std::optional<CryptoSettings> ParseHostRegistration(CQxConfigFile& file, std::string_view path,
                                                    QxInitDef& init, std::span<char> objectName) {
  // Through the path, connections see the current secret and can store a new one. When the path does not fit,
  // the stored text itself has to do.
  const bool pointsToFile = CopyWhole(init.sharedSecret, std::string(kHostFilePrefix).append(path));
  CryptoSettings crypto;
  ConnectionSettings settings = kBootstrapSettings;
  ServerList servers;

  std::string_view name;
  std::string_view value;
  const auto is = [&](std::string_view key) { return EqualsIgnoreCase(name, key); };
  for (file.ResetIterator(); file.GetNextNameValue(name, value);) {
    if (value.empty()) continue;
    if (is("hostconfigobject") && !objectName.empty() && !CopyWhole(objectName, value)) return std::nullopt;
    if (is("hostname") && !CopyWhole(init.hostName, value)) return std::nullopt;
    if (is("policyserver") && !servers.Add(value, kStandardPorts)) return std::nullopt;
    if (is("sharedsecret") && !pointsToFile) CopyCut(init.sharedSecret, value);
    if (is("requesttimeout")) settings.requestTimeout = ParseDecimal(value);
    if (is("cryptoprovider")) crypto.provider = value;
    if (is("pkcs11library")) crypto.pkcs11Library = value.substr(0, kMaxLibraryPath);
    if (is("pkcs11tokenlabel")) crypto.tokenLabel = value.substr(0, kMaxTokenLabel);
  }

  const bool identified = !TextOf(init.hostName).empty() && !TextOf(init.sharedSecret).empty();
  if (!identified || !servers.HandTo(init, settings)) return std::nullopt;
  return crypto;
}

}  // namespace qx

int ReadHostRegistrationFile(QxInitDef& init, std::span<char> objectName, const char* path) noexcept {
  init = {.version = QX_API_VERSION_5, .failover = 1};
  const bool read = qx::NoThrow(false, [&] {
    CQxConfigFileManager* manager = qx::ManagerOf(path);
    const auto file = manager ? manager->OpenConfigFile(false) : nullptr;
    if (!file) return false;
    const auto crypto = qx::ParseHostRegistration(*file, manager->GetPath(), init, objectName);
    return crypto && qx::StartProvider(*crypto);
  });
  if (!read) qx::DropServers(init);
  return read ? QX_SUCCESS : QX_FAILURE;
}
