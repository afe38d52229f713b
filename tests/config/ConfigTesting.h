// What the configuration tests share.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "QxAgentAPI.h"
#include "base/Text.h"
#include "config/QxConfigFileManagerList.h"
#include "config/ServerList.h"
#include "platform/File.h"
#include "tests/support/Helpers.h"

namespace qx::test {

// The text with this system's line ends.
inline std::string Native(std::string_view text) {
  std::string native;
  for (const char c : text) native.append(c == '\n' ? platform::LineEnd() : std::string_view(&c, 1));
  return native;
}

// "secret@time", or "unreadable".
inline std::string SecretOf(CQxConfigFileManager& manager) {
  char secret[kSharedSecretSize];
  std::int64_t time = -1;
  if (!manager.ReadSharedSecret(secret, time)) return "unreadable";
  return Format("%s@%s", secret, std::to_string(time).c_str());
}

enum class Pushed { Refused, PassedOver, Written };

inline Pushed Push(CQxConfigFileManager& manager, std::string_view secret, std::int64_t time) {
  bool written = false;
  const bool succeeded = manager.UpdateSharedSecret(secret, time, written);
  if (written) return Pushed::Written;
  return succeeded ? Pushed::PassedOver : Pushed::Refused;
}

// A file in a folder of its own, with a manager that has decoded nothing yet.
struct ManagedFile {
  explicit ManagedFile(std::string_view content) : path(folder.Write("Host.conf", Native(content))) {}

  TempDir folder;
  std::string path;
  CQxConfigFileManagerList list;
  CQxConfigFileManager& manager = *list.GetManager(path.c_str());
};

// A record that a reader fills, and that frees its servers.
struct Configuration : QxInitDef {
  Configuration() : QxInitDef{} {}
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;
  ~Configuration() { DropServers(*this); }

  // Each as "address:p1,p2,p3#cluster ".
  std::string Servers() const {
    std::string text;
    for (const QxServerDef& server : std::span(servers, serverCount)) {
      text += Format("%s:%d,%d,%d#%d ", server.address, server.altPort2, server.altPort1, server.port,
                     server.clusterSeq);
    }
    return text;
  }

  // The last server's "minimum,maximum,step,timeout".
  std::string Settings() const {
    if (serverCount == 0) return {};
    const QxServerDef& last = servers[serverCount - 1];
    return Format("%d,%d,%d,%d", last.minSocketsPerPort, last.maxSocketsPerPort, last.newSocketStep,
                  last.requestTimeout);
  }
};

}  // namespace qx::test
