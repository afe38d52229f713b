#pragma once

#include <optional>
#include <string>

#include "QxMonApi.h"

namespace qx::conapi {

// What stands behind a QxMonComponentHandle: a copy of the descriptor, and the documents made from it. It is
// used under the monitoring API's lock.
class MonitoredComponent {
 public:
  // The descriptor has its path and its callbacks.
  MonitoredComponent(const QxMonComponentDescriptor& descriptor, std::string hostId);

  // Whether the registration document keeps to its limit.
  bool PathFits() const;

  bool IsRegistered() const { return registered_; }
  // Takes the data a last time, and keeps it with the notice of the removal.
  void Unregister();

  // What a poll sends: the registration, then the present data or what Unregister has kept.
  std::string Documents() const;

 private:
  std::optional<std::string> FetchData() const;
  std::string Notice(const char* root) const;
  std::string DataDocument(const std::string& data) const;
  std::string Document(const char* root, const std::string& afterPath, const std::string& content) const;

  const std::string hostId_;
  const std::string path_;
  const std::string attributes_;
  const QxMonComponentCallbacks callbacks_;
  const std::string registration_;
  std::string pending_;
  bool registered_ = true;
};

}  // namespace qx::conapi
