/*
 * Builds replies as values that can be chained, copied and sent many times. Add encodes attributes
 * into the body, other setters only note how to deliver the reply, and Message puts the header in
 * front. Nothing is sent here: StandInConnection reads the delivery fields and acts on them.
 */
#include "tests/support/StandInServer.h"

namespace qx::test {
namespace {

constexpr std::size_t kHeaderSize = 20;
constexpr std::size_t kNameSize = 64;
constexpr std::uint32_t kServerVersion = 0x600;

void Append(Bytes& to, std::string_view bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

}  // namespace

// 0x600 gives the bytes 0, 0, 6, 0. The list of four characters keeps the zeros, which would end a
// C string.
std::string BigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::string ReceivedRequest::Value(std::uint32_t id) const {
  // The caller cannot tell a missing attribute from one with an empty value.
  const auto found = std::ranges::find(attributes, id, &Attribute::first);
  return found == attributes.end() ? std::string() : found->second;
}

Reply::Reply(std::uint8_t type) : type_(type) {}

Reply Reply::Raw(ByteSpan message) {
  Reply reply(0);
  // Without a type, Message returns the body as it is, and a claimed count has no effect.
  reply.type_.reset();
  reply.body_.assign(message.begin(), message.end());
  return reply;
}

Reply& Reply::Add(std::uint32_t id, std::string_view value, std::string_view name, std::uint32_t word1,
                  std::uint32_t word2) {
  std::string nameField(name);
  // Fills a short name with zero bytes and cuts a long one to 64.
  nameField.resize(kNameSize);
  Append(body_, BigEndian(id) + BigEndian(word1) + BigEndian(word2) + nameField);
  // Four numbers and the name make 80 bytes before the value, so a 4-byte value takes 84.
  Append(body_, BigEndian(static_cast<std::uint32_t>(value.size())));
  Append(body_, value);
  ++count_;
  return *this;
}

Reply& Reply::ClaimCount(std::uint32_t count) {
  claimedCount_ = count;
  return *this;
}

Reply& Reply::Delay(std::chrono::milliseconds delay) {
  delay_ = delay;
  return *this;
}

Reply& Reply::HoldUntil(std::shared_ptr<platform::Event> release, std::size_t frameBytes) {
  release_ = std::move(release);
  // CutOff sets the same field, so the later call decides. Copies of a reply share one event.
  firstBytes_ = frameBytes;
  return *this;
}

Reply& Reply::Trickle() {
  delivery_ = Delivery::Trickle;
  return *this;
}

Reply& Reply::CutOff(std::size_t frameBytes) {
  delivery_ = Delivery::CutOff;
  firstBytes_ = frameBytes;
  return *this;
}

Reply& Reply::Corrupt() {
  corrupt_ = true;
  return *this;
}

Reply& Reply::FollowedBy(ByteSpan extra) {
  extra_.assign(extra.begin(), extra.end());
  return *this;
}

Bytes Reply::Message() const {
  if (!type_) return body_;
  // Sized first, because the header states the whole length: a body of 84 bytes gives 104.
  Bytes message(kHeaderSize + body_.size());
  ByteWriter(message)
      .WriteU8(*type_)
      .WriteZeros(3)
      .WriteU32(kServerVersion)
      .WriteU32(static_cast<std::uint32_t>(message.size()))
      .WriteU32(claimedCount_.value_or(count_))
      .WriteZeros(4)
      .Write(body_);
  return message;
}

Reply NoReply() {
  // The type is never sent, since Deliver returns before it builds a message.
  Reply reply(kAccept);
  reply.delivery_ = Reply::Delivery::Silence;
  return reply;
}

Reply ResetConnection() {
  Reply reply(kAccept);
  reply.delivery_ = Reply::Delivery::Reset;
  return reply;
}

}  // namespace qx::test
