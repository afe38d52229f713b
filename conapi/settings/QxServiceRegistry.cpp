/*
 * Builds the table of services that can be looked up by name. Load reads conapi.conf under each
 * installation root through a QxPropertyFile, and AddServices turns its keys into configurations
 * whose sizes have the channel header counted in. The first configuration of a name stays, so the
 * order of the roots decides between two files that define the same service. If no file can be
 * opened, the built-in services take their place.
 */
#include "conapi/settings/QxServiceRegistry.h"

#include <algorithm>
#include <optional>

#include "base/Text.h"
#include "conapi/PacketSize.h"
#include "conapi/QxTrace.h"
#include "conapi/settings/InstallationRoots.h"
#include "conapi/settings/QxPropertyFile.h"
#include "platform/ProcessWide.h"

using namespace qx::conapi;

namespace {

constexpr std::string_view kServicePrefix = "orax.conapi.service.";
constexpr std::string_view kDefaultsId = "ALL";
constexpr std::int64_t kKilobyte = 1024;
constexpr std::int64_t kDefaultExpectedPayload = 512 * kKilobyte;

constexpr struct {
  const char* name;
  std::uint32_t port;
} kBuiltInServices[] = {
    {"hosted service", 44447},
    {"affiliate service", 44448},
    {"monitoring agent", 44449},
    {"monitor", 44450},
};

// The service that a key belongs to, if any.
std::optional<std::string_view> ServiceIdOf(std::string_view key) {
  // "orax.conapi.service.s1.port" yields "s1". The key is cut at its first white space before the
  // dot is looked for, and the id ALL yields nothing because it only holds defaults for the other
  // services.
  if (!key.starts_with(kServicePrefix)) return std::nullopt;
  key.remove_prefix(kServicePrefix.size());
  key = key.substr(0, key.find_first_of(qx::kWhiteSpace));
  const std::size_t dot = key.find('.');
  if (dot == std::string_view::npos || key.substr(0, dot) == kDefaultsId) return std::nullopt;
  return key.substr(0, dot);
}

const char* Setting(const QxPropertyFile& file, std::string_view id, std::string_view suffix,
                    const char* absent = nullptr) {
  return file.GetValue(std::string(kServicePrefix).append(id).append(".").append(suffix), absent);
}

const char* SizeSetting(const QxPropertyFile& file, std::string_view id, std::string_view suffix) {
  // The service's own setting comes first, then that of ALL, then "0", so the result is never null
  // and can be parsed as it is.
  return Setting(file, id, suffix, Setting(file, kDefaultsId, suffix, "0"));
}

}  // namespace

const QxServiceRegistry& QxServiceRegistry::GetInstance() {
  struct Loaded : QxServiceRegistry {
    Loaded() { Load(kChannelHeaderSize); }
  };
  return qx::platform::ProcessWide<Loaded>();
}

void QxServiceRegistry::Load(std::uint32_t headerSize) {
  Clear();
  headerSize_ = headerSize;

  bool anyRoot = false;
  bool anyFile = false;
  for (const char* root : kInstallationRoots) {
    if (const auto path = ConfigPathUnder(root, "conapi.conf")) {
      anyRoot = true;
      if (LoadFile(*path)) anyFile = true;
    } else {
      QxTrace_Format(kConApiTrace.startUp, "Init: %s is undefined.", root);
    }
  }
  if (!anyRoot) {
    QxTrace_Write(kConApiTrace.error,
                  "Init: at least one of ORAX_PS_ROOT or ORAX_WA_ROOT has to be defined.");
  }
  // A file that opens but defines no usable service still counts, and leaves the registry without
  // the built-in ones.
  if (!anyFile) AddBuiltInServices();
}

bool QxServiceRegistry::LoadFile(const std::string& path) {
  QxTrace_Format(kConApiTrace.startUp, "Loading provider configurations from %s", path.c_str());
  QxPropertyFile file;
  if (!file.Open(path)) {
    QxTrace_Write(kConApiTrace.error, "Couldn't load configuration file.");
    return false;
  }
  file.Load();
  AddServices(file);
  return true;
}

void QxServiceRegistry::AddServices(const QxPropertyFile& file) {
  for (std::size_t i = 0; i < file.GetEntryCount(); ++i) {
    const std::string& key = file.GetEntry(i);
    const auto id = ServiceIdOf(key);
    // A service comes up once for each of its keys: one with a name, a port and a host gets here
    // three times. The repeats change nothing, since try_emplace keeps the entry that is there.
    if (id && !AddService(file, *id)) {
      QxTrace_Format(kConApiTrace.error, "Configuration of %s failed.", key.c_str());
    }
  }
}

bool QxServiceRegistry::AddService(const QxPropertyFile& file, std::string_view id) {
  const char* name = Setting(file, id, "name");
  const std::int32_t port = qx::ParseDecimal(Setting(file, id, "port", ""));
  if (!name || port < 1) return false;

  const std::int32_t maximum = ToMaximumSize(SizeSetting(file, id, "maxpacketsize"));
  const std::int32_t expected = ToExpectedSize(SizeSetting(file, id, "expectedpacketsize"));
  // The map and the configuration copy these texts into strings of their own, which is why they
  // may outlive the property file.
  services_.try_emplace(name, port, Setting(file, id, "host", ""), expected, maximum);
  QxTrace_Format(kConApiTrace.startUp, "Configuration of %s is loaded.", name);
  return true;
}

void QxServiceRegistry::AddBuiltInServices() {
  QxTrace_Write(kConApiTrace.warning, "Init: failed to load configuration, setting up defaults.");
  for (const auto& service : kBuiltInServices) {
    services_.try_emplace(service.name, service.port, ToPacketSize(kDefaultExpectedPayload + headerSize_));
  }
}

std::int32_t QxServiceRegistry::ToMaximumSize(const char* kilobytes) const {
  const auto parsed = qx::TryParseDecimal(kilobytes);
  if (!parsed) QxTrace_Format(kConApiTrace.error, "could not understand value for %s.", kilobytes);
  const std::int32_t size = parsed.value_or(0);
  // The product is taken in 64 bits: 3000000 kilobytes are 3072000000 bytes, more than an int32
  // holds. Zero and negative sizes are passed on unscaled, and an unreadable one counts as 0.
  return MaximumWithHeader(size > 0 ? size * kKilobyte : size, headerSize_);
}

std::int32_t QxServiceRegistry::ToExpectedSize(const char* kilobytes) const {
  const std::int32_t size = qx::ParseDecimal(kilobytes);
  // A negative setting, whatever its number, becomes minus the channel header, which leaves the
  // choice of size to the transport. Otherwise 0 stands for 512 kilobytes, and 8 gives 8192 bytes
  // plus the header.
  if (size < 0) return ToPacketSize(-std::int64_t{headerSize_});
  return ToPacketSize((size == 0 ? kDefaultExpectedPayload : size * kKilobyte) + headerSize_);
}

const qxipcpr::QxIPCProviderConf* QxServiceRegistry::FindProviderConf(const char* name) const {
  // A string_view must not be built from a null pointer, so this test has to come first.
  if (!name) return nullptr;
  const auto service = services_.find(std::string_view(name));
  return service == services_.end() ? nullptr : &service->second;
}

std::int32_t QxServiceRegistry::GetProviderType(const char* name) const {
  const auto* conf = FindProviderConf(name);
  return conf ? static_cast<std::int32_t>(conf->GetType()) : qxconspi::kUnknownProviderType;
}

bool QxServiceRegistry::NameLess::operator()(std::string_view a, std::string_view b) const {
  // Names that differ only in case are equivalent as map keys, so "Monitor" finds "monitor". The
  // cast makes bytes compare as unsigned whether or not char is signed.
  const auto folded = [](char c) { return static_cast<unsigned char>(qx::ToLower(c)); };
  return std::ranges::lexicographical_compare(a, b, {}, folded, folded);
}
