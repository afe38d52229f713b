// The files of an installed agent: its host registration, and the logs that the environment switches on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Text.h"
#include "platform/Process.h"
#include "tests/support/Helpers.h"
#include "tests/support/StandInServer.h"

namespace qx::test {

class AgentFolder : public TempDir {
 public:
  // Returns the file's path.
  std::string Register(const StandInServer& server, std::string_view storedSecret,
                       std::string_view moreLines = {}) const {
    std::string text = Format("hostname=\"web1\"\npolicyserver=\"127.0.0.1,1,2,%d\"\n", server.Port());
    return Write("host.conf",
                 text.append("sharedsecret=\"").append(storedSecret).append("\"\n").append(moreLines));
  }

  // The lines that make a registration use the PKCS#11 module at this path.
  static std::string TokenLines(const std::string& module) {
    return "cryptoprovider=\"PKCS11\"\npkcs11library=\"" + module + "\"\n";
  }

  // The protocol debug log and all of the connection API's trace, in this process and its children.
  void SwitchLogsOn() {
    Write("config/trace.conf",
          "orax.enableFileLog=1\n"
          "orax.conapi.tcpip.logLevel=2\n"
          "orax.conapi.ipc.logLevel=2\n"
          "orax.conapi.logLevel=2\n"
          "orax.mon.monitoringApiLogLevel=2\n"
          "orax.logFile=" +
              ConApiTracePath() + "\n");
    root_.emplace("ORAX_PS_ROOT", Path());
    debugLog_.emplace("QX_TLI_LOG_FILE", Path("debug"));
  }

  std::string ConApiTracePath() const { return Path("conapi.log"); }
  // Of this process.
  std::string DebugLogPath() const { return Path("debug-" + std::to_string(platform::CurrentProcessId())); }

 private:
  std::optional<ScopedEnvironment> root_;
  std::optional<ScopedEnvironment> debugLog_;
};

}  // namespace qx::test
