#include "agentapi/ConfigurationData.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "agentapi/Request.h"
#include "base/NoThrow.h"
#include "config/ConfigObject.h"
#include "logging/Trace.h"

namespace qx {
namespace {

constexpr TraceSite kSite{TraceComponent::Init, "FetchConfigurationData"};

// Empty for an attribute that makes one record as it is.
std::vector<std::string> ValuesOf(const ReplyAttribute& attribute) {
  return attribute.id == Attr::ConfigData ? SplitPropertyValues(attribute.value) : std::vector<std::string>();
}

// Null for what is not traced.
const char* TraceTextOf(Request::Failure failure) {
  switch (failure) {
    case Request::Failure::NoPacket: return "Invalid TLI packet";
    case Request::Failure::TimedOut: return "Timed out processing request.";
    case Request::Failure::Engine: return "Failed processing request.";
    case Request::Failure::Header: return "Failed to retrieve header from TLI packet.";
    case Request::Failure::ReplyType: return "Packet Response header indicates connection problems.";
    default: return nullptr;
  }
}

int Fetch(Request& request, const char* objectName, QxConfigObjectKind kind, AttributeArray& array) {
  if (kind == QxConfigObjectKind::Host) request.Add(Attr::ConfigKind, "host");
  if (kind == QxConfigObjectKind::Agent) request.Add(Attr::ConfigKind, "agent");
  request.AddIfGiven(Attr::ConfigData, objectName);
  return request.Send([&](const ReplyMessage& reply) { return ReadConfigurationReply(reply, array); });
}

}  // namespace

bool ReadConfigurationReply(const ReplyMessage& reply, AttributeArray& array) {
  // The array is sized before it is filled, so the first visit keeps each attribute's values for the second.
  std::vector<std::vector<std::string>> valuesOfEach;
  std::size_t records = 0;
  const bool complete = reply.ForEach([&](const ReplyAttribute& attribute) {
    records += std::max<std::size_t>(valuesOfEach.emplace_back(ValuesOf(attribute)).size(), 1);
    return true;
  });
  if (!complete) return false;

  array.Allocate(records);
  auto next = valuesOfEach.begin();
  return reply.ForEach([&](const ReplyAttribute& attribute) {
    // Taken out, so that each attribute's values are let go as soon as the array has its copies.
    const std::vector<std::string> values = std::move(*next++);
    if (values.empty()) attribute.AppendTo(array);
    for (const std::string& value : values) attribute.AppendTo(array, value);
    return true;
  });
}

}  // namespace qx

int FetchConfigurationData(void* handle, const char* objectName, QxConfigObjectKind kind,
                           qx::AttributeOutput output) noexcept {
  const bool hasOutput = output.Reset();
  if (!handle) {
    QX_TRACE(qx::kSite, "NULL Agent Handle");
    return QX_NO_HANDLE;
  }
  if (!hasOutput) return QX_FAILURE;
  return qx::NoThrow(qx::kFailure, [&] {
    qx::Request request({QxAgentTliPacketType::GetConfig}, *static_cast<QxAgentHandle*>(handle));
    qx::AttributeArray array;
    const int result = qx::Fetch(request, objectName, kind, array);
    if (const char* text = qx::TraceTextOf(request.FailedAt())) QX_TRACE(qx::kSite, "%s", text);
    if (result > 0) array.HandOver(*output.count, *output.records);
    return result;
  });
}
