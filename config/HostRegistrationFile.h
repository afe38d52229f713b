// The file that registers this host with its policy servers, and holds its shared secret.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "QxAgentAPI.h"
#include "config/QxConfigFile.h"

// Fills `init` from the file at `path`, or from the one that the registry names when that is null or empty,
// and logs in to the PKCS#11 token that the file asks for, which may prompt for a passphrase. `objectName`,
// unless it has no room at all, receives the name of the host configuration object. QX_SUCCESS, or QX_FAILURE
// without servers.
int ReadHostRegistrationFile(QxInitDef& init, std::span<char> objectName, const char* path) noexcept;

namespace qx {

struct CryptoSettings {
  std::string provider = "BSAFE";
  std::string pkcs11Library;
  std::string tokenLabel;
};

// The part of that which needs no system: into a cleared `init`, from the lines of the file at a canonical
// path. Nothing when they make no configuration.
std::optional<CryptoSettings> ParseHostRegistration(CQxConfigFile& file, std::string_view path,
                                                    QxInitDef& init, std::span<char> objectName);

}  // namespace qx
