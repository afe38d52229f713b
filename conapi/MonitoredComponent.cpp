/*
 * Turns a component's descriptor and callback data into XML documents for polling. The
 * registration document is built once, in the constructor, and starts every answer from Documents.
 * While the component is registered, each poll fetches fresh data through the callbacks;
 * Unregister fetches it once more and stores it in `pending_`, which later polls send instead.
 */
#include "conapi/MonitoredComponent.h"

#include <utility>

#include "base/ScopeExit.h"
#include "base/Text.h"
#include "conapi/QxTrace.h"

namespace qx::conapi {
namespace {

constexpr const char* kNamespace = "http://qx.example/monitor";
constexpr std::size_t kMaxRegistrationLength = 1023;

}  // namespace

// Members are initialized in the order of their declaration. Notice reads `hostId_` and `path_`,
// so `registration_` must stay declared after both.
MonitoredComponent::MonitoredComponent(const QxMonComponentDescriptor& descriptor, std::string hostId)
    : hostId_(std::move(hostId)),
      path_(descriptor.componentPath),
      attributes_(TextOrEmpty(descriptor.attributes)),
      callbacks_(*descriptor.callbacks),
      registration_(Notice("ComponentRegistered")) {}

// Measures the whole document, so a long host ID leaves less room for the path. A size of 1023
// passes, 1024 does not.
bool MonitoredComponent::PathFits() const { return registration_.size() <= kMaxRegistrationLength; }

void MonitoredComponent::Unregister() {
  // Cleared first, so that polls stop calling the program's callbacks even if a step below throws.
  registered_ = false;
  // The notice first, so that it survives when there is no memory for the data.
  pending_ = Notice("ComponentUnRegistered");
  if (const auto data = FetchData()) pending_.insert(0, DataDocument(*data));
}

std::string MonitoredComponent::Documents() const {
  QxTrace_Format(kMonApiTrace.startUp, "Getting operational data from %s...", path_.c_str());
  if (!registered_) return registration_ + pending_;

  const auto data = FetchData();
  if (!data) {
    QxTrace_Write(kMonApiTrace.warning, "NULL operation data returned.");
    return registration_;
  }
  QxTrace_Format(kMonApiTrace.warning, "Returned data, %s", data->c_str());
  return registration_ + DataDocument(*data);
}

std::optional<std::string> MonitoredComponent::FetchData() const {
  char* data = callbacks_.getData ? callbacks_.getData(nullptr) : nullptr;
  if (!data) return std::nullopt;
  // The returned string is copied from `data` before this runs, so the program gets its memory
  // back only after the last use.
  const ScopeExit giveBack([&] {
    if (callbacks_.freeData) callbacks_.freeData(data);
  });
  return data;
}

std::string MonitoredComponent::Notice(const char* root) const { return Document(root, "", ""); }

std::string MonitoredComponent::DataDocument(const std::string& data) const {
  // The space separates the attributes from CompPath: `x='1'` yields `CompPath='...' x='1'>`.
  return Document("ComponentData", ' ' + attributes_, data);
}

std::string MonitoredComponent::Document(const char* root, const std::string& afterPath,
                                         const std::string& content) const {
  return Format(
      "<QXMON:%s xmlns:QXMON='%s'><Host HostId='%s'><QxComponent "
      "CompPath='%s'%s>%s</QxComponent></Host></QXMON:%s>",
      root, kNamespace, hostId_.c_str(), path_.c_str(), afterPath.c_str(), content.c_str(), root);
}

}  // namespace qx::conapi
