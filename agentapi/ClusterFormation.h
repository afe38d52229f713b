#pragma once

#include <memory>
#include <vector>

#include "QxAgentAPI.h"
#include "client/QxCluster.h"

namespace qx {

// The clusters that `settings` describes, in order of priority, each with its servers and Disabled or Failed.
// Empty when not one server could be added; the reasons have been logged. The secret of `settings` is masked,
// unless it is in the file of `secretProvider`.
std::vector<std::unique_ptr<CQxCluster>> FormClusters(const QxInitDef& settings,
                                                      CQxConfigFileManager* secretProvider);

}  // namespace qx
