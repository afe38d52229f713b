#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "conapi/settings/QxProviderConf.h"

class QxPropertyFile;

// The services that channels can name, from conapi.conf or else built in.
class QxServiceRegistry {
 public:
  // The process's registry: loaded by its first user while the others wait, and only read from then on.
  static const QxServiceRegistry& GetInstance();

  // Starts afresh with the files of both installation roots. `headerSize` is that of the channel header.
  void Load(std::uint32_t headerSize);
  // Adds the services of a file; a name keeps its first configuration. False when it cannot be opened.
  bool LoadFile(const std::string& path);
  void AddServices(const QxPropertyFile& file);
  void Clear() { services_.clear(); }

  // Null, and kUnknownProviderType, for a name that is null or not registered.
  const qxipcpr::QxIPCProviderConf* FindProviderConf(const char* name) const;
  std::int32_t GetProviderType(const char* name) const;

 private:
  // Without regard to letter case.
  struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };

  // False when the service lacks a name or a usable port.
  bool AddService(const QxPropertyFile& file, std::string_view id);
  void AddBuiltInServices();
  std::int32_t ToMaximumSize(const char* kilobytes) const;
  std::int32_t ToExpectedSize(const char* kilobytes) const;

  std::map<std::string, qxipcpr::QxIPCProviderConf, NameLess> services_;
  std::uint32_t headerSize_ = qx::conapi::kChannelHeaderSize;
};
