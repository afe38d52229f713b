// The input is a RADIUS packet to read, and also a value to hide in a new one.
#include "QxTliBuffer.h"
#include "tests/fuzz/Fuzz.h"
#include "tli/QxRadius.h"

namespace qx::test {
namespace {

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kAttributeHeaderSize = 2;
constexpr std::size_t kTextRoom = 16;
constexpr std::size_t kPacketRoom = 1024;
constexpr std::uint8_t kPassword = 2;
constexpr std::uint8_t kAuthenticator[kRadiusBlockSize] = {1};
constexpr std::string_view kSecret = "secret";

void Read(ByteSpan packet) {
  QxRadius_GetCode(packet);
  QxRadius_GetIdentifier(packet);
  // The length field may claim more than was received, so the smaller of the two is the bound that
  // no attribute may cross.
  const std::size_t length = std::min<std::size_t>(QxRadius_GetLength(packet), packet.size());
  const int count = QxRadius_GetAttributeCount(packet);
  // Attributes are numbered from 1. The loop goes one past the count on purpose: for that number
  // all three getters must report nothing, and the return there ends the loop. A packet without
  // attributes still gets this one step.
  for (int number = 1; number <= count + 1; ++number) {
    const ByteSpan attribute = QxRadius_GetAttribute(number, packet);
    std::uint8_t type = 0;
    char text[kTextRoom];
    const bool found = QxRadius_GetAttributeType(number, packet, type);
    const bool fits = QxRadius_GetAttributeString(number, packet, text);
    if (number > count) return Check(attribute.empty() && !found && !fits);
    Check(found && type == attribute[0] && attribute.size() == attribute[1]);
    // The text needs a byte for its terminator. An attribute of 17 bytes has a value of 15, which
    // fits into 16, while one of 18 bytes does not fit.
    Check(fits == (attribute.size() - kAttributeHeaderSize < kTextRoom));
    Check(attribute.data() + attribute.size() <= packet.data() + length);
  }
}

// The exported serializer's tagged items have the form of attributes, so both readers find the same ones.
void ReadAsItems(ByteSpan packet) {
  if (!QxRadius_IsValid(packet)) return;
  Bytes block(packet.begin() + kHeaderSize, packet.end());
  const auto size = static_cast<std::int32_t>(block.size());
  CQxTliBuffer items(block.data(), size);
  items.SetDirection(CQxTliBuffer::Read);
  items.SetDataLength(size);

  int count = 0;
  void* value = nullptr;
  for (std::int32_t tag = 0, length = 0; items.Serialize(tag, length, value, false); ++count) {
    // The value must end within the block, which starts after the packet's header.
    Check(static_cast<std::uint8_t*>(value) + length <= block.data() + size);
  }
  // The serializer goes on beyond the packet's length field.
  Check(count >= QxRadius_GetAttributeCount(packet));
}

// The length field says where a new attribute goes, and it may lie.
void Extend(ByteSpan received) {
  const Bytes before(received.begin(), received.end());
  // The attribute is added to a copy, so that a refusal can be shown to have changed no byte.
  Bytes packet = before;
  if (QxRadius_AddAttribute(packet, kPassword, AsBytes("value"), kSecret) != QxRadiusResult::Success) {
    return Check(packet == before);
  }
  // A packet that was malformed before may take the attribute or not, and nothing more is asked of
  // it. A valid one must stay valid and gain exactly one attribute.
  if (!QxRadius_IsValid(before)) return;
  Check(QxRadius_IsValid(packet));
  Check(QxRadius_GetAttributeCount(packet) == QxRadius_GetAttributeCount(before) + 1);
}

// Hiding pads the value to whole blocks of 16 bytes and may spread it over several attributes. A
// value of 20 bytes comes back as 32, which is below 20 + 16, with the padding after the value.
// The strict bound also rules out a needless extra block: 16 bytes must come back as 16, and an
// empty value as nothing.
void HideAndUnhide(ByteSpan value) {
  Bytes packet(kPacketRoom);
  QxRadius_InitPacket(packet, 1, 1, kAuthenticator);
  if (QxRadius_AddLongAttribute(packet, kPassword, value, kSecret) != QxRadiusResult::Success) return;
  Check(QxRadius_IsValid(packet));
  Bytes joined;
  for (int number = 1; number <= QxRadius_GetAttributeCount(packet); ++number) {
    const ByteSpan hidden = QxRadius_GetAttribute(number, packet).subspan(kAttributeHeaderSize);
    joined.insert(joined.end(), hidden.begin(), hidden.end());
    // Each attribute is unhidden by itself, starting from the authenticator again. This happens in
    // place at the end of the joined bytes, so the packet stays as it was for the attributes still
    // to come.
    QxRadius_UnhideAttribute(std::span(joined).last(hidden.size()), kAuthenticator, kSecret);
  }
  Check(AsText(joined).starts_with(AsText(value)) && joined.size() < value.size() + kRadiusBlockSize);
}

}  // namespace

void Fuzz(ByteSpan input) {
  Read(input);
  ReadAsItems(input);
  Extend(input);
  HideAndUnhide(input);
}

}  // namespace qx::test
