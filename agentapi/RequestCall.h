// The frame that every request call shares: its traces, its outputs, the null handle and the fence against
// exceptions. Inside it a call states only what is its own:
//
//   return RunRequestCall(kLogout, handle, {.transactionId = transactionId}, [&](Request& request) {
//     if (!session) return kFailure;
//     request.AddIfGiven(Attr::TransactionId, transactionId);
//     request.AddSession(*session);
//     return request.Send();
//   });
#pragma once

#include "QxAgentAPI.h"
#include "agentapi/AttributeArray.h"
#include "agentapi/Request.h"
#include "base/NoThrow.h"
#include "base/SourcePosition.h"
#include "logging/Trace.h"

namespace qx {

struct RequestCall {
  TraceSite site;
  RequestKind kind;
  bool tracesArguments = true;
  bool tracesNullHandle = true;  // false: that way out has no Leave record
};

// What a call's arguments record shows. Null is left out, and nothing is read unless tracing is on.
struct CallArguments {
  const char* transactionId = nullptr;
  const char* clientAddress = nullptr;
  const QxResourceContext* resource = nullptr;
  const QxRealmContext* realm = nullptr;
  const QxUserCredentials* credentials = nullptr;  // of which only the user name is shown
};

// Writes the Enter record and, when there are arguments, theirs.
[[gnu::cold]] void TraceEntry(TraceSite site, const CallArguments* arguments, SourcePosition where) noexcept;

// For a call that does its work through another: the records around `int body()`, and the fence.
template <typename Body>
int RunTracedCall(TraceSite site, const CallArguments& arguments, Body&& body,
                  SourcePosition where = SourcePosition::Here()) noexcept {
  if (IsTracing()) TraceEntry(site, &arguments, where);
  const int result = NoThrow(kFailure, body);
  if (IsTracing()) Tracer(where).Leave(site, result);
  return result;
}

// `int body(Request&)` checks the call's pointers, adds its attributes and sends.
template <typename Body>
int RunRequestCall(const RequestCall& call, void* handle, const CallArguments& arguments, Body&& body,
                   SourcePosition where = SourcePosition::Here()) noexcept {
  if (IsTracing()) TraceEntry(call.site, call.tracesArguments ? &arguments : nullptr, where);
  const int result = NoThrow(kFailure, [&]() -> int {
    if (!handle) return QX_NO_HANDLE;
    Request request(call.kind, *static_cast<QxAgentHandle*>(handle));
    return request.FailedAt() == Request::Failure::None ? body(request) : kFailure;
  });
  if (IsTracing() && (handle || call.tracesNullHandle)) Tracer(where).Leave(call.site, result);
  return result;
}

// For a call that returns an array: `int body(Request&, AttributeArray&)` also fills that. The output is
// reset before anything else, and receives the array only when the server has answered.
template <typename Body>
int RunRequestCall(const RequestCall& call, void* handle, const CallArguments& arguments,
                   AttributeOutput output, Body&& body,
                   SourcePosition where = SourcePosition::Here()) noexcept {
  const bool hasOutput = output.Reset();
  const auto withArray = [&](Request& request) {
    if (!hasOutput) return kFailure;
    AttributeArray array;
    const int result = body(request, array);
    if (result > 0) array.HandOver(*output.count, *output.records);
    return result;
  };
  return RunRequestCall(call, handle, arguments, withArray, where);
}

}  // namespace qx
