#include "agentapi/QxSsoToken.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "agentapi/QxAgentKeyStore.h"
#include "base/Bytes.h"
#include "base/Text.h"
#include "platform/Entropy.h"

namespace {

using qx::Attr;

constexpr char kFieldEnd = '\t';

constexpr std::string_view kVersionKey = "VER=";
constexpr std::string_view kNameKey = "NAME=";
constexpr std::string_view kDnKey = "DN=";
constexpr std::string_view kAddressKey = "IPADDRESS=";
constexpr std::string_view kSessionIdKey = "SRVSESSIONID=";
constexpr std::string_view kSaveIdKey = "SAVEID=";
constexpr std::string_view kSpecKey = "SPC3=";
constexpr std::string_view kOtherSpecKey = "SRVSESSIONSPEC=";  // read, but never written
constexpr std::string_view kAuthTimeKey = "AUTHTIME=";
constexpr std::string_view kLastAccessKey = "LASTACCESSTIME=";
constexpr std::string_view kMaxTimeoutKey = "MAXTIMEOUT=";
constexpr std::string_view kIdleTimeoutKey = "IDLETIMEOUT=";

constexpr std::string_view kVersion = "401";
constexpr std::size_t kMinVersionLength = 2;
constexpr unsigned kRandomNumberMask = 0x7FFF;

enum class Group { Name, Dn, Address, SessionId, Spec, AuthTime, LastAccess, MaxTimeout, IdleTimeout };
constexpr std::size_t kGroupCount = 9;

// What makes two tokens of one session differ. It is no secret.
struct Chance {
  std::uint16_t key;
  std::uint16_t value;
  std::array<std::uint16_t, kGroupCount> places;
};

std::array<Group, kGroupCount> ShuffledGroups(const Chance& chance) {
  std::array<Group, kGroupCount> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i] = static_cast<Group>(i);
    std::swap(groups[i], groups[chance.places[i] % (i + 1)]);
  }
  return groups;
}

bool AppendGroup(qx::SecretString& text, Group group, const QxSession& session,
                 std::span<const QxAttribute> records, std::int32_t now) {
  const auto pair = [&](std::string_view key, std::string_view value) {
    return QxSsoToken_AppendPair(text, key, value);
  };
  switch (group) {
    case Group::Name: return QxSsoToken_AppendAttribute(Attr::UserName, kNameKey, records, text);
    case Group::Dn: return QxSsoToken_AppendAttribute(Attr::UserDn, kDnKey, records, text);
    case Group::Address: return QxSsoToken_AppendAttribute(Attr::ClientAddress, kAddressKey, records, text);
    case Group::SessionId:
      return pair(kSessionIdKey, qx::TextOf(session.sessionId)) && pair(kSaveIdKey, "NO");
    case Group::Spec: return pair(kSpecKey, qx::TextOf(session.sessionSpec));
    case Group::AuthTime: return pair(kAuthTimeKey, std::to_string(session.authTime));
    case Group::LastAccess: return pair(kLastAccessKey, std::to_string(now));
    case Group::MaxTimeout: return pair(kMaxTimeoutKey, std::to_string(session.maxTimeout));
    case Group::IdleTimeout: return pair(kIdleTimeoutKey, std::to_string(session.idleTimeout));
  }
  return false;
}

std::optional<std::string_view> FindValue(std::string_view text, std::string_view key) {
  for (std::size_t end = 0; (end = text.find(kFieldEnd)) != std::string_view::npos;
       text.remove_prefix(end + 1)) {
    const std::string_view field = text.substr(0, end);
    if (field.starts_with(key)) return field.substr(key.size());
  }
  return std::nullopt;
}

}  // namespace

bool QxSsoToken_AppendPair(qx::SecretString& text, std::string_view key, std::string_view value) {
  if (value.find(kFieldEnd) != std::string_view::npos) return false;
  if (text.size() + key.size() + value.size() + 1 > QxAgentKeyStore::kMaxTokenTextLength) return false;
  text.append(key).append(value).push_back(kFieldEnd);
  return true;
}

bool QxSsoToken_AppendAttribute(Attr id, std::string_view key, std::span<const QxAttribute> records,
                                qx::SecretString& text) {
  const auto record = std::ranges::find(records, id, qx::IdOf);
  if (record == records.end()) return QxSsoToken_AppendPair(text, qx::TrimRight(key, "="), {});
  if (!record->value) return false;
  std::string_view value = record->value;
  if (id == Attr::ClientAddress && value.starts_with('*')) value.remove_prefix(1);
  return QxSsoToken_AppendPair(text, key, value);
}

std::string_view QxSsoToken_GetField(std::string_view text, std::string_view key) {
  return FindValue(text, key).value_or("");
}

void QxSsoToken_SetAttribute(QxAttribute& record, Attr id, std::string_view value) {
  record.value = qx::NewText(value);
  record.id = static_cast<std::int32_t>(id);
  record.length = static_cast<std::int32_t>(value.size() + 1);
}

namespace qx {

std::optional<SecretString> WriteTokenText(const QxSession& session, std::span<const QxAttribute> records,
                                           std::int32_t now) {
  Chance chance{};
  if (!platform::ReadEntropy(AsMutableBytes(&chance, sizeof chance))) return std::nullopt;

  SecretString text;
  text.reserve(QxAgentKeyStore::kMaxTokenTextLength);
  bool whole = QxSsoToken_AppendPair(text, Format("%x=", chance.key & kRandomNumberMask),
                                     Format("%x", chance.value & kRandomNumberMask)) &&
               QxSsoToken_AppendPair(text, kVersionKey, kVersion);
  for (const Group group : ShuffledGroups(chance)) {
    whole = whole && AppendGroup(text, group, session, records, now);
  }
  if (!whole) return std::nullopt;
  return text;
}

void ReadTokenText(std::string_view text, std::string_view hostName, TokenContent& content) {
  const auto field = [&](std::string_view key) { return QxSsoToken_GetField(text, key); };
  const std::string_view version = field(kVersionKey);
  const std::string_view otherSpec = field(kOtherSpecKey);
  const std::pair<Attr, std::string_view> values[] = {
      {Attr::AgentName, hostName},
      {Attr::UserDn, field(kDnKey)},
      {Attr::SessionSpec, otherSpec.empty() ? field(kSpecKey) : otherSpec},
      {Attr::SessionId, field(kSessionIdKey)},
      {Attr::UserName, field(kNameKey)},
      {Attr::ClientAddress, field(kAddressKey)},
      {Attr::IdleTimeout, field(kIdleTimeoutKey)},
      {Attr::MaxTimeout, field(kMaxTimeoutKey)},
      {Attr::AuthTime, field(kAuthTimeKey)},
      {Attr::LastAccessTime, field(kLastAccessKey)},
  };

  content.version = version.size() >= kMinVersionLength ? ParseDecimal(version) : 0;
  content.format = otherSpec.empty() ? QX_TOKEN_FORMAT_SPC3 : QX_TOKEN_FORMAT_SRVSESSIONSPEC;
  content.records.Allocate(std::size(values));
  for (const auto& [id, value] : values) QxSsoToken_SetAttribute(content.records.Append(), id, value);
}

std::optional<SecretString> RenewTokenText(std::string_view text, std::int32_t now) {
  const auto lastAccess = FindValue(text, kLastAccessKey);
  if (!lastAccess) return std::nullopt;
  SecretString renewed(text);
  renewed.replace(lastAccess->data() - text.data(), lastAccess->size(), std::to_string(now));
  return renewed;
}

}  // namespace qx
