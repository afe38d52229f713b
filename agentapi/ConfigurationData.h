// The request for a configuration object.
#pragma once

#include "agentapi/AttributeArray.h"
#include "agentapi/ReplyMessage.h"

enum class QxConfigObjectKind { Host = 0, Agent = 1 };

// A request call's result, with a record for each value of each of the object's properties. A null name is
// not sent, nor is an unknown kind. Only its failures are traced.
int FetchConfigurationData(void* handle, const char* objectName, QxConfigObjectKind kind,
                           qx::AttributeOutput output) noexcept;

namespace qx {

// The reply's part of that.
bool ReadConfigurationReply(const ReplyMessage& reply, AttributeArray& array);

}  // namespace qx
