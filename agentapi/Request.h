#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "QxAgentAPI.h"
#include "QxAgentTliPacket.h"
#include "agentapi/Attr.h"
#include "agentapi/ReplyMessage.h"

struct QxAgentHandle;

namespace qx {

// As an int, which a lambda can return beside a request's result.
inline constexpr int kFailure = QX_FAILURE;

// What a request is on the wire.
struct RequestKind {
  QxAgentTliPacketType type;
  // A reply type that the request knows besides Accept and Reject.
  std::optional<QxAgentTliReplyType> alsoAnsweredBy;
};

// One request and its reply, in one packet on the caller's stack. Attributes travel in the order they are
// added, and are copied at once, so the records they came from may be overwritten before Send. After one that
// cannot be added Send fails and sends nothing.
class Request {
 public:
  enum class Failure { None, NoPacket, NotBuilt, TimedOut, Engine, Header, ReplyType, Attributes };

  Request(RequestKind kind, QxAgentHandle& handle);

  QxAgentHandle& Handle() const { return handle_; }
  // The first thing that went wrong.
  Failure FailedAt() const { return failure_; }

  void Add(Attr id, std::string_view text);
  void AddIfGiven(Attr id, const char* text);
  void AddIfNotEmpty(Attr id, std::string_view text);
  void AddNumber(Attr id, std::int32_t number);
  void AddDecimal(Attr id, std::int32_t number);
  // A negative length, or a positive one without bytes, cannot be added.
  void AddBytes(Attr id, const void* bytes, std::int32_t length);

  // The resource's agent name; the handle's default when that is empty or there is no resource.
  void AddAgentName(const QxResourceContext* resource);
  // AgentName, Resource217, Resource201, Resource202.
  void AddResource(const QxResourceContext& resource);
  // SessionId, SessionSpec.
  void AddSession(const QxSession& session);

  // Sends the request, once, and returns the call's result. A reply of a known type is passed to
  // `bool read(const ReplyMessage&)`, whose false makes the call fail.
  template <typename Reader>
  int Send(Reader&& read) {
    const std::optional<ReplyMessage> reply = Exchange();
    if (reply && !read(*reply)) failure_ = Failure::Attributes;
    return Result(reply);
  }
  // For a call that looks only at the reply's type.
  int Send() { return Result(Exchange()); }

 private:
  std::optional<ReplyMessage> Exchange();
  bool Knows(QxAgentTliReplyType type) const;
  std::nullopt_t Fail(Failure failure);
  int Result(const std::optional<ReplyMessage>& reply) const;

  const RequestKind kind_;
  QxAgentHandle& handle_;
  CQxAgentTliPacket packet_;
  Failure failure_ = Failure::None;
};

}  // namespace qx
