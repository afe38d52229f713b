#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "QxAgentTliPacket.h"
#include "agentapi/Attr.h"
#include "agentapi/AttributeArray.h"

namespace qx {

// Its texts last only as long as the visit in which it is met.
struct ReplyAttribute {
  // Adds it as the array's next record, as it is or with another value.
  void AppendTo(AttributeArray& array) const { AppendTo(array, value); }
  void AppendTo(AttributeArray& array, std::string_view otherValue) const;

  Attr id;
  std::int32_t word1;
  std::int32_t word2;
  std::string_view name;
  std::string_view value;  // any bytes, NULs included
};

// The reply that a packet holds. It needs no handle and no server: a packet attached to plain bytes will do.
class ReplyMessage {
 public:
  // Nothing when the packet is too short for a header.
  static std::optional<ReplyMessage> Open(CQxAgentTliPacket& packet);

  QxAgentTliReplyType Type() const { return type_; }
  // The header's attribute count, but never more than the message has bytes for: safe to size an array by.
  std::size_t Capacity() const;

  // Calls `bool visit(const ReplyAttribute&)` for each attribute that the header counts, from the first one
  // every time. False as soon as one is missing or the visitor refuses it.
  template <typename Visitor>
  [[nodiscard]] bool ForEach(Visitor&& visit) const {
    packet_.SetDataPosition(CQxAgentTliPacket::kHeaderSize);
    for (std::uint32_t i = 0; i < count_; ++i) {
      QxAgentTli_RespAttr_s raw;
      if (!packet_.GetRespAttr(raw) || !visit(View(raw))) return false;
    }
    return true;
  }

 private:
  ReplyMessage(CQxAgentTliPacket& packet, const QxAgentTli_Hdr_s& header);

  static ReplyAttribute View(const QxAgentTli_RespAttr_s& raw);

  CQxAgentTliPacket& packet_;
  QxAgentTliReplyType type_;
  std::uint32_t count_;  // unsigned, so that a negative count is one more that the message cannot back
};

}  // namespace qx
