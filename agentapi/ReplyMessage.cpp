#include "agentapi/ReplyMessage.h"

#include <algorithm>

#include "base/Bytes.h"
#include "base/Text.h"

namespace qx {
namespace {

// The id, two words, the name and the length of an empty value.
constexpr std::size_t kSmallestAttribute = 4 * sizeof(std::int32_t) + sizeof(QxAgentTli_RespAttr_s::name);

}  // namespace

void ReplyAttribute::AppendTo(AttributeArray& array, std::string_view otherValue) const {
  QxAttribute& record = array.Append(id, otherValue);
  record.word1 = word1;
  record.word2 = word2;
  CopyCut(record.name, name);
}

std::optional<ReplyMessage> ReplyMessage::Open(CQxAgentTliPacket& packet) {
  packet.SetDirection(CQxAgentTliPacket::Read);
  packet.SetDataPosition(0);
  QxAgentTli_Hdr_s header;
  if (!packet.GetHdr(header, /*consume=*/true)) return std::nullopt;
  return ReplyMessage(packet, header);
}

ReplyMessage::ReplyMessage(CQxAgentTliPacket& packet, const QxAgentTli_Hdr_s& header)
    : packet_(packet), type_(static_cast<QxAgentTliReplyType>(header.type)), count_(header.attributeCount) {}

std::size_t ReplyMessage::Capacity() const {
  const std::size_t bytes = packet_.GetDataLength() - CQxAgentTliPacket::kHeaderSize;
  return std::min<std::size_t>(count_, bytes / kSmallestAttribute);
}

ReplyAttribute ReplyMessage::View(const QxAgentTli_RespAttr_s& raw) {
  return {static_cast<Attr>(raw.id), raw.word1, raw.word2, TextOf(raw.name),
          AsText(AsBytes(raw.value, raw.length))};
}

}  // namespace qx
