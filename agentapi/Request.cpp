#include "agentapi/Request.h"

#include <array>
#include <charconv>
#include <utility>

#include "agentapi/QxAgentHandle.h"
#include "agentapi/RequestEngine.h"
#include "base/Bytes.h"
#include "base/Text.h"

namespace qx {

Request::Request(RequestKind kind, QxAgentHandle& handle) : kind_(kind), handle_(handle) {
  if (!packet_.IsValid()) Fail(Failure::NoPacket);
}

void Request::Add(Attr id, std::string_view text) {
  if (!std::in_range<std::int32_t>(text.size())) Fail(Failure::NotBuilt);
  AddBytes(id, text.data(), static_cast<std::int32_t>(text.size()));
}

void Request::AddIfGiven(Attr id, const char* text) {
  if (text) Add(id, text);
}

void Request::AddIfNotEmpty(Attr id, std::string_view text) {
  if (!text.empty()) Add(id, text);
}

void Request::AddNumber(Attr id, std::int32_t number) {
  std::array<std::uint8_t, sizeof(number)> bytes;
  Add(id, AsText(ByteWriter(bytes).WriteU32(number).Written()));
}

void Request::AddDecimal(Attr id, std::int32_t number) {
  std::array<char, sizeof("-2147483648")> digits;
  Add(id, {digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr});
}

void Request::AddBytes(Attr id, const void* bytes, std::int32_t length) {
  if (length < 0 || (length > 0 && !bytes)) Fail(Failure::NotBuilt);
  if (failure_ != Failure::None) return;
  if (!packet_.SetReqAttr(static_cast<std::int32_t>(id), bytes ? bytes : "", length)) Fail(Failure::NotBuilt);
}

void Request::AddAgentName(const QxResourceContext* resource) {
  const bool named = resource && resource->agentName[0] != '\0';
  Add(Attr::AgentName, named ? TextOf(resource->agentName) : TextOf(handle_.defaultAgentName));
}

void Request::AddResource(const QxResourceContext& resource) {
  AddAgentName(&resource);
  Add(Attr::Resource217, TextOf(resource.attr217));
  Add(Attr::Resource201, TextOf(resource.attr201));
  Add(Attr::Resource202, TextOf(resource.attr202));
}

void Request::AddSession(const QxSession& session) {
  Add(Attr::SessionId, TextOf(session.sessionId));
  Add(Attr::SessionSpec, TextOf(session.sessionSpec));
}

std::optional<ReplyMessage> Request::Exchange() {
  if (failure_ != Failure::None || !packet_.SetHdr(handle_.version, kind_.type)) {
    return Fail(Failure::NotBuilt);
  }

  const EngineResult sent = ProcessRequest(handle_, packet_);
  if (sent == EngineResult::TimedOut) return Fail(Failure::TimedOut);
  if (sent != EngineResult::Success) return Fail(Failure::Engine);

  std::optional<ReplyMessage> reply = ReplyMessage::Open(packet_);
  if (!reply) return Fail(Failure::Header);
  if (!Knows(reply->Type())) return Fail(Failure::ReplyType);
  return reply;
}

bool Request::Knows(QxAgentTliReplyType type) const {
  return type == QxAgentTliReplyType::Accept || type == QxAgentTliReplyType::Reject ||
         type == kind_.alsoAnsweredBy;
}

std::nullopt_t Request::Fail(Failure failure) {
  if (failure_ == Failure::None) failure_ = failure;
  return std::nullopt;
}

int Request::Result(const std::optional<ReplyMessage>& reply) const {
  if (failure_ != Failure::None) return failure_ == Failure::TimedOut ? QX_TIMED_OUT : QX_FAILURE;
  switch (reply->Type()) {
    case QxAgentTliReplyType::Accept: return QX_ACCEPTED;
    case QxAgentTliReplyType::Reject: return QX_REJECTED;
    case QxAgentTliReplyType::LoginPending: return QX_LOGIN_PENDING;
    case QxAgentTliReplyType::Deferred: return QX_DEFERRED;
  }
  return QX_FAILURE;
}

}  // namespace qx
