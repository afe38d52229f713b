// The input is tried as a token, as the text inside one, and as the values that one is made of, a line each:
// user name, DN, address, session id and session spec.
#include <string>

#include "agentapi/QxAgentKeyStore.h"
#include "agentapi/QxSsoToken.h"
#include "base/Text.h"
#include "crypto/Base64.h"
#include "tests/fuzz/Fuzz.h"
#include "tests/support/FakeEntropy.h"

namespace qx::test {
namespace {

constexpr std::string_view kPhrase = "phrase";
constexpr std::int32_t kNow = 1'700'000'000;

std::string_view ValueOf(const TokenContent& content, Attr id) {
  return std::ranges::find(content.records.Records(), id, IdOf)->value;
}

void ReadSignedText(const QxAgentKeyStore& keys, std::string_view signedText) {
  const auto text = keys.DecryptToken(CRC2CryptoProviderString(kPhrase).EncryptWithHmac(signedText));
  // NULs at the end are padding. Any other NUL refuses the text, as does a length beyond the longest.
  const std::string_view plain = signedText.substr(0, signedText.find_last_not_of('\0') + 1);
  const bool acceptable =
      plain.size() <= QxAgentKeyStore::kMaxTokenTextLength && plain.find('\0') == std::string_view::npos;
  Check(text ? acceptable && *text == plain : !acceptable);
  if (!text) return;
  TokenContent before;
  ReadTokenText(*text, "host", before);

  const auto renewed = RenewTokenText(*text, kNow);
  if (!renewed) return;
  TokenContent after;
  ReadTokenText(*renewed, "host", after);
  Check(after.version == before.version && after.format == before.format);
  for (const QxAttribute& record : before.records.Records()) {
    const Attr id = IdOf(record);
    Check(ValueOf(after, id) == (id == Attr::LastAccessTime ? std::to_string(kNow) : record.value));
  }
}

// No value can pose as another field, or push one aside.
void WriteAndRead(const QxAgentKeyStore& keys, std::string_view lines) {
  AttributeArray records;
  records.Allocate(3);
  for (const Attr id : {Attr::UserName, Attr::UserDn, Attr::ClientAddress}) {
    if (!lines.empty()) records.Append(id, TakeUntil(lines, '\n'));
  }
  QxSession session{.idleTimeout = 1, .maxTimeout = 2, .authTime = 3};
  CopyCut(session.sessionId, TakeUntil(lines, '\n'));
  CopyCut(session.sessionSpec, TakeUntil(lines, '\n'));
  const auto written = WriteTokenText(session, records.Records(), kNow);
  if (!written) return;

  std::string token(CRC2CryptoProviderString::GetHmacEncryptedLength(written->size()), '\0');
  auto length = static_cast<int>(token.size());
  Check(keys.EncryptToken(*written, token.data(), length));
  TokenContent content;
  ReadTokenText(keys.DecryptToken(UpToNul(token)).value(), "host", content);

  for (const Attr id : {Attr::UserName, Attr::UserDn, Attr::ClientAddress}) {
    const auto record = std::ranges::find(records.Records(), id, IdOf);
    std::string_view given = record == records.Records().end() ? "" : record->value;
    if (id == Attr::ClientAddress && given.starts_with('*')) given.remove_prefix(1);
    Check(ValueOf(content, id) == given);
  }
  Check(ValueOf(content, Attr::SessionId) == TextOf(session.sessionId));
  Check(ValueOf(content, Attr::SessionSpec) == TextOf(session.sessionSpec));
  Check(ValueOf(content, Attr::IdleTimeout) == "1" && ValueOf(content, Attr::MaxTimeout) == "2");
  Check(ValueOf(content, Attr::AuthTime) == "3");
  Check(ValueOf(content, Attr::LastAccessTime) == std::to_string(kNow));
}

}  // namespace

void Fuzz(ByteSpan input) {
  // The order of a token's fields varies with the input, and with nothing else.
  const FakeEntropy repeatable(static_cast<std::uint8_t>(input.size()));
  const QxAgentKeyStore keys(kPhrase);
  Check(!keys.DecryptToken(AsText(input)) && !keys.DecryptToken(Base64Encode(input)));
  ReadSignedText(keys, AsText(input));
  WriteAndRead(keys, AsText(input));
}

}  // namespace qx::test
