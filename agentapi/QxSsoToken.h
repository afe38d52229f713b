// The text inside a single-sign-on token: "KEY=value" fields, each ended by a TAB. There is no escaping, so
// what keeps one field from posing as another is that a value holds no TAB and a key counts only at the start
// of a field. Keys are given with their equals sign. Whatever builds a text throws when memory runs out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "QxAgentAPI.h"
#include "agentapi/Attr.h"
#include "agentapi/AttributeArray.h"
#include "base/Secret.h"

// False, with the text unchanged, for a value with a TAB or a text that would pass 4095 characters.
[[nodiscard]] bool QxSsoToken_AppendPair(qx::SecretString& text, std::string_view key,
                                         std::string_view value);
// The same with the value of the first record that has the id; without one, the bare key without its equals
// sign.
[[nodiscard]] bool QxSsoToken_AppendAttribute(qx::Attr id, std::string_view key,
                                              std::span<const QxAttribute> records, qx::SecretString& text);
// The value of the first field with that key, as a view into the text. Empty when there is none, or it has no
// TAB.
std::string_view QxSsoToken_GetField(std::string_view text, std::string_view key);
// Unlike that of a reply's record, this length counts the NUL.
void QxSsoToken_SetAttribute(QxAttribute& record, qx::Attr id, std::string_view value);

namespace qx {

// A new text, its fields in a random order. Nothing when a field is refused or the system has no entropy.
std::optional<SecretString> WriteTokenText(const QxSession& session, std::span<const QxAttribute> records,
                                           std::int32_t now);

struct TokenContent {
  int version = 0;
  int format = QX_TOKEN_FORMAT_SPC3;
  AttributeArray records;
};

// Any text can be read: a field that it lacks is empty.
void ReadTokenText(std::string_view text, std::string_view hostName, TokenContent& content);

// The text with `now` as its last access and nothing else changed. Nothing when it has no such field.
std::optional<SecretString> RenewTokenText(std::string_view text, std::int32_t now);

}  // namespace qx
