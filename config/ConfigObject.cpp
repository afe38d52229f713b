#include "config/ConfigObject.h"

#include <algorithm>
#include <optional>

#include "base/Text.h"
#include "config/ConfigText.h"
#include "config/ServerList.h"

namespace qx {
namespace {

constexpr char kValueSeparator = '\x03';
constexpr std::string_view kClusterPrefix = "cluster_";
constexpr std::uint32_t kFailoverThreshold = 100;
constexpr ConnectionSettings kDefaultSettings = {
    .minSocketsPerPort = 2, .maxSocketsPerPort = 2, .newSocketStep = 2, .requestTimeout = 60};

struct Property {
  bool StartsCluster() const { return StartsWithIgnoreCase(name, kClusterPrefix); }

  std::string_view name;
  std::string_view value;
};

std::optional<Property> ParseProperty(std::string_view text) {
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Property{text.substr(0, equals), text.substr(equals + 1)};
}

// Within a cluster any record counts; elsewhere only those with the id of configuration data.
std::optional<Property> AnyProperty(const QxAttribute& record) {
  return ParseProperty(TextOrEmpty(record.value));
}

std::optional<Property> ConfigProperty(const QxAttribute& record) {
  return record.id == QX_ATTR_CONFIG_DATA ? AnyProperty(record) : std::nullopt;
}

bool StartsCluster(const QxAttribute& record) {
  const auto property = ConfigProperty(record);
  return property && property->StartsCluster();
}

class HostObjectParser {
 public:
  HostObjectParser(std::span<const QxAttribute> records, QxInitDef& init)
      : rest_(records), init_(init), clusterForm_(std::ranges::any_of(records, StartsCluster)) {}

  bool Run() {
    while (!rest_.empty()) {
      const auto property = ConfigProperty(TakeRecord());
      if (property && !Take(*property)) return false;
    }
    if (!clusterForm_) servers_.FormClusters(init_.failover != 0);
    return servers_.HandTo(init_, settings_);
  }

 private:
  const QxAttribute& TakeRecord() {
    const QxAttribute& record = rest_.front();
    rest_ = rest_.subspan(1);
    return record;
  }

  bool Take(const Property& property) {
    if (property.StartsCluster()) return TakeCluster(property);
    settings_.Set(property.name, property.value);
    if (clusterForm_) return true;

    if (EqualsIgnoreCase(property.name, "policyserver")) return servers_.Add(property.value, kStandardPorts);
    if (EqualsIgnoreCase(property.name, "enablefailover")) {
      init_.failover = IsYes(property.value) ? kFailoverThreshold : 0;
    }
    return true;
  }

  // "cluster_N=k" is followed by its k servers and its threshold, whatever those records are called.
  bool TakeCluster(const Property& heading) {
    const std::int32_t number = ParseDecimal(heading.name.substr(kClusterPrefix.size()));
    for (std::int32_t left = ParseDecimal(heading.value); left > 0 && !rest_.empty(); --left) {
      const auto server = AnyProperty(TakeRecord());
      if (server && !servers_.AddToCluster(server->value, number)) return false;
    }
    const auto threshold = rest_.empty() ? std::nullopt : AnyProperty(TakeRecord());
    // All clusters share one threshold.
    if (threshold && !thresholdTaken_) {
      init_.failover = static_cast<std::uint32_t>(ParseDecimal(threshold->value));
      thresholdTaken_ = true;
    }
    return true;
  }

  std::span<const QxAttribute> rest_;
  QxInitDef& init_;
  const bool clusterForm_;
  bool thresholdTaken_ = false;
  ServerList servers_;
  ConnectionSettings settings_ = kDefaultSettings;
};

}  // namespace

std::vector<std::string> SplitPropertyValues(std::string_view property) {
  std::vector<std::string> texts;
  auto parsed = ParseProperty(UpToNul(property));
  if (!parsed) return texts;

  const auto separators = std::ranges::count(parsed->value, kValueSeparator);
  if (separators > 0) texts.resize(separators + 1);
  for (std::string& text : texts) {
    text.append(parsed->name).append("=").append(TakeUntil(parsed->value, kValueSeparator));
  }
  return texts;
}

bool ApplyHostConfigObject(std::span<const QxAttribute> records, QxInitDef& init) {
  return HostObjectParser(records, init).Run();
}

}  // namespace qx
