// The input is a decrypted message, and goes to every reader of one.
#include "QxAgentTliPacket.h"
#include "agentapi/ConfigurationData.h"
#include "agentapi/Replies.h"
#include "base/Text.h"
#include "config/ConfigObject.h"
#include "config/ServerList.h"
#include "tests/fuzz/Fuzz.h"

namespace qx::test {
namespace {

constexpr std::size_t kCountOffset = 12;
constexpr std::size_t kWordsAndNameSize = 72;
constexpr std::size_t kTransactHeaderSize = 5;
constexpr std::size_t kTransactRoom = 64;

// The records are those of the message, as a second reading of the format finds them.
void CheckRecords(const ReplyMessage& reply, ByteSpan message) {
  // Fuzz calls this only for a message with a whole header, and the offsets here rely on that. If
  // the count claims more records than can be read, ReadRecords must return false. The records it
  // did find are still compared below.
  AttributeArray all;
  const bool read = ReadRecords(reply, all);
  const std::uint32_t count = *ByteReader(message.subspan(kCountOffset)).ReadU32();
  Check(read == (all.Records().size() == count));

  ByteReader reader(message.subspan(CQxAgentTliPacket::kHeaderSize));
  for (const QxAttribute& record : all.Records()) {
    Check(reader.ReadU32() == static_cast<std::uint32_t>(record.id) && reader.Skip(kWordsAndNameSize));
    Check(reader.ReadU32() == static_cast<std::uint32_t>(record.length));
    // TakeUpTo stops at the end of the message, so a record that claims too much fails the
    // comparison instead of causing a read beyond the input.
    Check(std::ranges::equal(TakeUpTo(reader, record.length), AsBytes(record.value, record.length)));
    // The terminator sits just after the value and is not counted in its length.
    Check(record.value[record.length] == '\0' && IsTerminated(record.name));
  }
}

// The results of most readers are ignored, because the text fields must be terminated whether or
// not the reply made sense.
void ReadIntoFields(const ReplyMessage& reply) {
  QxRealmContext realm{};
  ReadRealm(reply, realm);
  Check(IsTerminated(realm.attr150) && IsTerminated(realm.attr203) && IsTerminated(realm.attr204) &&
        IsTerminated(realm.attr220));

  QxSession session{};
  AttributeArray rest;
  AuthorizationTexts texts;
  const bool read = ReadSession(reply, session);
  // The three ways to read a session must agree on whether the reply holds one.
  Check(ReadSession(reply, session, rest) == read && ReadAuthorization(reply, session, texts, rest) == read);
  Check(IsTerminated(session.sessionId) && IsTerminated(session.sessionSpec));
  ReadUpdatedAttributes(reply, rest);

  QxManagementContext context{};
  std::atomic<std::int64_t> sequence = 0;
  ReadManagement(reply, context, sequence, rest);
  Check(IsTerminated(context.data));
}

void ReadHostObject(const ReplyMessage& reply) {
  AttributeArray object;
  if (!ReadConfigurationReply(reply, object)) return;
  QxInitDef init{};
  // Success means exactly that there is at least one server to use.
  Check(ApplyHostConfigObject(object.Records(), init) == (init.serverCount > 0));
  for (const QxServerDef& server : std::span(init.servers, init.serverCount)) {
    Check(IsTerminated(server.address));
  }
  // Comes after the loop, which still reads the servers.
  DropServers(init);
}

// As a server that links the packet class would.
void ReadAsRequest(CQxAgentTliPacket& packet, ByteSpan message) {
  // The readers of replies were given this same packet, so the position is set to the first byte
  // after the header. Attributes of a request are an id, a length and a value, without the 72
  // bytes that a reply's records have between id and length.
  packet.SetDataPosition(CQxAgentTliPacket::kHeaderSize);
  Check(!TextOrEmpty(packet.GetName()).empty());
  ByteReader reader(message.subspan(CQxAgentTliPacket::kHeaderSize));
  for (QxAgentTli_ReqAttr_s attribute{}; packet.GetReqAttr(attribute);) {
    Check(reader.ReadU32() == static_cast<std::uint32_t>(attribute.id));
    Check(reader.ReadU32() == static_cast<std::uint32_t>(attribute.length));
    Check(std::ranges::equal(TakeUpTo(reader, attribute.length), AsBytes(attribute.value, attribute.length)));
  }
}

void ReadAsTransactAnswer(ByteSpan answer) {
  Bytes buffer(kTransactRoom);
  int length = 0;
  // A refused answer must leave the buffer as it was created. An accepted one copies the bytes
  // after the five of the header: for a length of 10, those at 5 to 14.
  if (ReadTransactAnswer(answer, length, buffer) == QX_FAILURE) return Check(buffer == Bytes(kTransactRoom));
  Check(std::ranges::equal(ByteSpan(buffer).first(length), answer.subspan(kTransactHeaderSize, length)));
}

}  // namespace

void Fuzz(ByteSpan input) {
  // Runs first because this format has its own short header, and the return below would skip it
  // for small inputs.
  ReadAsTransactAnswer(input);

  // The packet works on a copy, which must outlive both it and the reply. The input stays
  // untouched for the comparisons.
  Bytes block(input.begin(), input.end());
  const auto size = static_cast<std::int32_t>(block.size());
  CQxAgentTliPacket packet(block.data(), size, size, CQxAgentTliPacket::kProtocolVersion);
  const auto reply = ReplyMessage::Open(packet);
  // Only the size decides whether a reply opens, whatever the header says.
  Check(reply.has_value() == (size >= CQxAgentTliPacket::kHeaderSize));
  if (!reply) return;
  CheckRecords(*reply, input);
  ReadIntoFields(*reply);
  ReadHostObject(*reply);
  ReadAsRequest(packet, input);
}

}  // namespace qx::test
