#include "config/AgentConfigFile.h"

#include <algorithm>

#include "base/NoThrow.h"
#include "base/Text.h"
#include "config/ConfigText.h"
#include "config/ServerList.h"
#include "config/StoredSecret.h"
#include "platform/File.h"

namespace qx {
namespace {

// A line that is too long counts as several.
std::string_view TakeLine(std::string_view& text) {
  const std::string_view window = text.substr(0, kMaxConfigLine);
  const std::string_view line = window.substr(0, std::min(window.find('\n'), window.size() - 1) + 1);
  text.remove_prefix(line.size());
  return Trim(UpToNul(line));
}

class AgentConfigParser {
 public:
  AgentConfigParser(std::string_view agentName, QxInitDef& init) : wanted_(agentName), init_(init) {}

  bool Take(std::string_view name, std::string_view value) {
    if (EqualsIgnoreCase(name, "sharedsecret")) return StoreRc2Body(init_.sharedSecret, value);
    if (EqualsIgnoreCase(name, "policyserver")) return servers_.Add(value, kNoPorts);
    if (EqualsIgnoreCase(name, "agentname")) LookForAgent(value);
    if (EqualsIgnoreCase(name, "defaultagentname")) CopyCut(defaultName_, value);
    if (EqualsIgnoreCase(name, "enablefailover")) init_.failover = IsYes(value) ? 1 : 0;
    settings_.Set(name, value);
    return true;
  }

  bool Finish() {
    const std::string_view fallback = TextOf(defaultName_);
    if (!Found() && (wanted_.empty() || EqualsIgnoreCase(wanted_, fallback))) {
      CopyCut(init_.hostName, fallback);
    }
    return Found() && servers_.HandTo(init_, settings_);
  }

 private:
  bool Found() const { return !TextOf(init_.hostName).empty(); }

  void LookForAgent(std::string_view names) {
    while (!Found() && !names.empty()) {
      const std::string_view name = TakeToken(names, ", ");
      if (EqualsIgnoreCase(name, wanted_)) CopyCut(init_.hostName, name);
    }
  }

  const std::string_view wanted_;
  QxInitDef& init_;
  char defaultName_[sizeof(QxInitDef::hostName)] = {};
  ServerList servers_;
  ConnectionSettings settings_;
};

}  // namespace

bool ParseAgentConfig(std::string_view text, std::string_view agentName, QxInitDef& init) {
  AgentConfigParser parser(agentName, init);
  while (!text.empty()) {
    const std::string_view line = TakeLine(text);
    const NameValue pair = SplitNameValue(line);
    if (line.starts_with('#') || pair.value.empty()) continue;
    if (!parser.Take(pair.name, pair.value)) return false;
  }
  return parser.Finish();
}

}  // namespace qx

int ReadAgentConfigFile(QxInitDef& init, const char* agentName, const char* path) noexcept {
  init = {.version = QX_API_VERSION_4};
  const bool read = path && qx::NoThrow(false, [&] {
                      const auto text = qx::platform::ReadTextFile(path);
                      return text && qx::ParseAgentConfig(*text, qx::TextOrEmpty(agentName), init);
                    });
  return read ? QX_SUCCESS : QX_FAILURE;
}
