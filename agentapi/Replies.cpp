#include "agentapi/Replies.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>

#include "base/Text.h"

namespace qx {
namespace {

constexpr std::size_t kMaxDecimalLength = 31;

// What a call makes of one attribute.
enum class Field { Taken, None, Unreadable };

Field TakeText(std::span<char> field, std::string_view value) {
  CopyCut(field, UpToNul(value));
  return Field::Taken;
}

// For a field that was zeroed before the request. Only what an earlier value has covered needs zeroing again,
// which spares every web request a second pass over eight kilobytes.
Field TakeTextOverZeros(std::span<char> field, std::string_view value) {
  const std::size_t earlier = UpToNul({field.data(), field.size()}).size();
  CopyCut(field.first(std::min(field.size(), std::max(earlier, value.size()) + 1)), UpToNul(value));
  return Field::Taken;
}

Field TakeNumber(std::int32_t& field, std::string_view value) {
  const std::optional<std::uint32_t> number = ByteReader(AsBytes(value)).ReadU32();
  if (!number) return Field::Unreadable;
  field = static_cast<std::int32_t>(*number);
  return Field::Taken;
}

template <typename Number>
Field TakeDecimal(Number& field, std::string_view value) {
  field = ParseDecimal(value.substr(0, kMaxDecimalLength));
  return Field::Taken;
}

Field TakeNewText(std::unique_ptr<char[]>& text, std::string_view value) {
  text.reset(value.empty() ? nullptr : NewText(UpToNul(value)));
  return Field::Taken;
}

Field TakeSessionField(QxSession& session, Attr id, std::string_view value) {
  switch (id) {
    case Attr::Method: return TakeNumber(session.method, value);
    case Attr::IdleTimeout: return TakeNumber(session.idleTimeout, value);
    case Attr::MaxTimeout: return TakeNumber(session.maxTimeout, value);
    case Attr::Session153: return TakeNumber(session.attr153, value);
    case Attr::AuthTime: return TakeNumber(session.authTime, value);
    case Attr::LastAccessTime: return TakeNumber(session.lastAccessTime, value);
    case Attr::SessionId: return TakeText(session.sessionId, value);
    case Attr::SessionSpec: return TakeText(session.sessionSpec, value);
    default: return Field::None;
  }
}

// Offers each attribute to `Field take(id, value)`. What that has no field for goes to `rest`, if any.
template <typename Taker>
bool ReadFields(const ReplyMessage& reply, AttributeArray* rest, Taker take) {
  if (rest) rest->Allocate(reply.Capacity());
  return reply.ForEach([&](const ReplyAttribute& attribute) {
    const Field field = take(attribute.id, attribute.value);
    if (field == Field::None && rest) attribute.AppendTo(*rest);
    return field != Field::Unreadable;
  });
}

}  // namespace

bool ReadRealm(const ReplyMessage& reply, QxRealmContext& realm) {
  return ReadFields(reply, nullptr, [&](Attr id, std::string_view value) {
    switch (id) {
      case Attr::Realm150: return TakeTextOverZeros(realm.attr150, value);
      case Attr::Realm204: return TakeTextOverZeros(realm.attr204, value);
      case Attr::Realm203: return TakeTextOverZeros(realm.attr203, value);
      case Attr::Realm219: return TakeDecimal(realm.attr219, value);
      case Attr::Realm220: return TakeTextOverZeros(realm.attr220, value);
      default: return Field::None;
    }
  });
}

bool ReadSession(const ReplyMessage& reply, QxSession& session) {
  return ReadFields(reply, nullptr, std::bind_front(TakeSessionField, std::ref(session)));
}

bool ReadSession(const ReplyMessage& reply, QxSession& session, AttributeArray& rest) {
  return ReadFields(reply, &rest, std::bind_front(TakeSessionField, std::ref(session)));
}

bool ReadAuthorization(const ReplyMessage& reply, QxSession& session, AuthorizationTexts& texts,
                       AttributeArray& rest) {
  return ReadFields(reply, &rest, [&](Attr id, std::string_view value) {
    switch (id) {
      case Attr::FirstAuthorizationText: return TakeNewText(texts.first, value);
      case Attr::SecondAuthorizationText: return TakeNewText(texts.second, value);
      default: return TakeSessionField(session, id, value);
    }
  });
}

bool ReadUpdatedAttributes(const ReplyMessage& reply, AttributeArray& rest) {
  return ReadFields(reply, &rest, [](Attr id, std::string_view value) {
    // The method is read as every other call reads it, so that a short one spoils this reply too, and
    // dropped.
    std::int32_t method = 0;
    return id == Attr::Method ? TakeNumber(method, value) : Field::None;
  });
}

bool ReadManagement(const ReplyMessage& reply, QxManagementContext& context,
                    std::atomic<std::int64_t>& managementSeq, AttributeArray& rest) {
  const bool read = ReadFields(reply, &rest, [&](Attr id, std::string_view value) {
    switch (id) {
      case Attr::ManagementData: return TakeText(context.data, value);
      case Attr::ManagementSeq: return TakeDecimal(managementSeq, value);
      default: return Field::None;
    }
  });
  if (rest.Records().empty()) rest.Clear();
  return read;
}

bool ReadRecords(const ReplyMessage& reply, AttributeArray& all) {
  return ReadFields(reply, &all, [](Attr /*id*/, std::string_view /*value*/) { return Field::None; });
}

int ReadTransactAnswer(ByteSpan answer, int& length, MutableByteSpan buffer) {
  ByteReader reader(answer);
  const std::optional<std::uint8_t> code = reader.ReadU8();
  const std::optional<std::uint32_t> announced = reader.ReadU32();
  if (!code || !announced) return QX_FAILURE;
  length = static_cast<int>(*announced);

  const std::optional<ByteSpan> bytes = reader.Read(*announced);
  if (!bytes || bytes->size() > buffer.size()) return QX_FAILURE;
  std::ranges::copy(*bytes, buffer.begin());
  return static_cast<QxAgentTliReplyType>(*code) == QxAgentTliReplyType::Accept ? QX_ACCEPTED : QX_REJECTED;
}

}  // namespace qx
