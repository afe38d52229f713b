// Requests that carry one text, and a server that sends it back: they show who got whose reply.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "QxAgentAPI.h"
#include "QxAgentTliPacket.h"
#include "platform/Event.h"
#include "tests/support/StandInServer.h"

namespace qx::test {

inline constexpr std::uint32_t kEchoId = 164;

inline Reply Echo(const ReceivedRequest& request) {
  return Reply(kAccept).Add(kEchoId, request.Value(kEchoId));
}

// Echoes, but sends only `frameBytes` of each reply until the returned event is set.
inline std::shared_ptr<platform::Event> HoldEchoes(StandInServer& server, std::size_t frameBytes = 0) {
  auto release = std::make_shared<platform::Event>();
  server.OnRequest(
      [=](const ReceivedRequest& request) { return Echo(request).HoldUntil(release, frameBytes); });
  return release;
}

class EchoPacket : public CQxAgentTliPacket {
 public:
  explicit EchoPacket(std::string_view text) {
    SetReqAttr(kEchoId, text.data(), static_cast<std::int32_t>(text.size()));
    SetHdr(QX_API_VERSION_6, QxAgentTliPacketType::Tunnel);
  }

  // The text of the reply that has replaced the request; empty when there is none.
  std::string Echoed() {
    QxAgentTli_Hdr_s header{};
    QxAgentTli_RespAttr_s attribute{};
    SetDirection(Read);
    if (!GetHdr(header, true) || header.type != kAccept || !GetRespAttr(attribute)) return {};
    return {static_cast<const char*>(attribute.value), static_cast<std::size_t>(attribute.length)};
  }
};

}  // namespace qx::test
